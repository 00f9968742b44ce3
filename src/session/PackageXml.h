#pragma once
// The XML body of package files and undo snapshots: the Info values, the
// entries, the format's own escapes, the writer and the element-by-element
// reader.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace session {

// The session-wide values a package file carries (the Info items), plus the
// signing fields that restoration takes back from the signature entry.
// List elements are held 0-based: element 1 of a list is index 0.
struct PackageInfoValues {
    int targetPlatform = 0;
    int languageCount = 0;
    QString languageStatement;
    QStringList languageCodes;
    QStringList languageNames;
    QStringList componentNames;
    int headerOptionCount = 0;
    QStringList headerOptions;
    QString headerStatement;
    int headerCount = 0;
    QString versionMajor;
    QString versionMinor;
    QString versionBuild;
    QString productIdStatement;
    QString productUid;
    int dependencyCount = 0;
    QStringList dependencyStatements;
    int signatureCount = 0;
    int signatureAlgorithm = 0;
    bool isStubSis = false;
    QString lastBuilt;
    QString projectName;
    QString projectDescription;
    QString appUid;
    QString projectOwner;
    int fileSoftMajor = 0;
    int fileSoftMinor = 0;
    int fileSoftBuild = 0;
    // Not Info items: restored from the signature entry's text.
    QString keyFile;
    QString certificateFile;
    QString keyPassword;

    bool operator==(const PackageInfoValues &) const = default;
};

// One PKG item: the entry's ID (its display tag without the colon, or IF,
// ELSEIF, ELSE, ENDIF) and its plain statement.
struct CpfEntry {
    QString id;
    QString statement;
    bool operator==(const CpfEntry &) const = default;
};

// One Info item as read: its ID and its value lines (still escaped).
struct CpfInfoItem {
    QString id;
    QStringList lines;
};

struct PackageDocument {
    QString version;           // the root's Version attribute
    QList<CpfInfoItem> info;   // in file order
    QList<CpfEntry> entries;   // in file order, statements un-escaped
};

// The writer's version numbers from a version text: its leading numbers
// ("4.06" gives 4 and 6; "0.1.0" gives 0 and 1); a missing part is 0.
void softVersionFrom(const QString &programVersion, int *major, int *minor);

// A statement as one line of the script: line breaks removed, blanks at
// both ends trimmed (node n of the tree must stay line n).
QString statementLine(const QString &statement);

// Escapes of the format (no XML entities are used).
QString escapeStatement(const QString &statement);
QString escapeInfoValue(const QString &value);
QString unescapeValue(const QString &value);

// Builds the XML body (UTF-8, CR LF after every line). `values` must carry
// the writer version already (see softVersionFrom).
QByteArray buildPackageXml(const PackageInfoValues &values, const QList<CpfEntry> &entries,
                           const QString &programVersion);

// Reads the XML body element by element. False when the text is not
// well-formed XML.
bool parsePackageXml(const QByteArray &xml, PackageDocument *doc, QString *error = nullptr);

// Applies the Info items in file order onto `values`, which holds what the
// load keeps (the Info values from before the load). The project
// properties and writer version are emptied first, as every load does.
// False (and *badItem set) when an item that must be a number or a truth
// value is not one, or a count is out of range.
bool applyInfoItems(const QList<CpfInfoItem> &items, PackageInfoValues *values, QString *badItem = nullptr);

// The largest list count a package file may declare.
constexpr int kMaxInfoListCount = 65535;

} // namespace session
