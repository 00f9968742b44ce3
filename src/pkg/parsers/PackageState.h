#pragma once
// The parsed package state: what the statement parsers learn about the
// package while a script compiles, read by the header editor, the session
// files and the commands between compiles.
//
// Indexing convention: every list is a 0-based QStringList; the row the
// grammar calls i (counted from 1) is element i - 1. The parsers keep every
// count equal to the size of its list (they resize the list to the count
// whenever they set it), so `row(list, i)` is the only accessor needed.
//
// There is deliberately no blanket reset: the compiler clears exactly the
// values its compile start lists (some, such as ProductUid and
// LastPlatformStatement, survive from one compile to the next).

#include <QString>
#include <QStringList>

namespace cv::parsers {

struct PackageState
{
    // Languages statement ("&").
    int LanguageCount = 0;
    QStringList LanguageCodes; // upper-case codes, one per language
    QStringList LanguageNames; // English names, one per language
    QString LanguageStatement; // the statement as written, e.g. "&EN,FR"
    int LanguageNodeIndex = 0; // entry-tree index of the languages node (1-based; 0: none)

    // Header ("#").
    QStringList ComponentNames; // one package name per language; "<n>" codes kept as text
    QString AppUid;
    QString VersionMajor;
    QString VersionMinor;
    QString VersionBuild;
    QStringList HeaderOptions; // upper-case option words as written (never shortened)
    int HeaderOptionCount = 0;
    QString HeaderStatement;
    int HeaderCount = 0;

    // Dependencies and the product/platform line ("(" or "[").
    QString ProductIdStatement;    // as in the text, line breaks included
    QString LastPlatformStatement; // copy of ProductIdStatement, kept across compiles
    QString ProductUid;
    QStringList DependencyStatements; // ordinary dependencies, line breaks removed
    int DependencyCount = 0;

    // Signature ("*").
    QString SignatureStatement;
    int SignatureCount = 0;
    QString KeyFile;
    QString CertificateFile;
    QString KeyPassword;

    // Vendor names and logo (Symbian 9 only).
    QString UniqueVendorStatement;
    QString LocalizedVendorStatement;
    int LocalVendorCount = 0;
    QString LogoStatement;

    bool operator==(const PackageState &) const = default;

    // Row i (1-based) of a list; "" outside 1..size.
    static QString row(const QStringList &list, int i)
    {
        return (i >= 1 && i <= list.size()) ? list.at(i - 1) : QString();
    }
};

} // namespace cv::parsers
