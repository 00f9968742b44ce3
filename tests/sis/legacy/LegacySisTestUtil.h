/*
 * Builds legacy packages, reads them back and picks the results apart for assertions. A test fills
 * a writer package, often from records made here, and passes it on to be serialised and parsed
 * with fixed options. Each such read also goes through a file on disk, so the in-memory and file
 * paths are checked against each other.
 */
#pragma once
// Small helpers of the old-format reader tests.

#include "sis/legacy/LegacySisReader.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "../common/ReaderListings.h"
#include "TestSupport.h"

#include <QStringList>

#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sislegacytest {

namespace w = sis::legacy::writer;

inline sis::legacy::ReadOptions options(bool extractPathSources = true)
{
    sis::legacy::ReadOptions o;
    o.SisBaseName = QStringLiteral("Game");
    o.outputFolder = QStringLiteral("/out/");
    o.UseExtractPathSources = extractPathSources;
    return o;
}

// Reads the bytes from memory, and again from a file: both reads must list
// the same.
inline sis::legacy::LegacySisRead readBytes(const QByteArray &bytes, const sis::legacy::ReadOptions &o)
{
    auto r = sis::legacy::readLegacySis(bytes, o);
    const QString listing = sislisting::legacyListing(r);
    // The flag and base name are joined to the bytes, so one package read under different options
    // gives a different first argument.
    sislisting::dumpListing(bytes + char(o.UseExtractPathSources) + o.SisBaseName.toUtf8(), listing);
    const QString path = cvtest::testDir() + QStringLiteral("/written.sis");
    // The file pass runs only for non-empty bytes that were written successfully.
    if (cvtest::writeFile(path, bytes) && !bytes.isEmpty()) {
        const QString fromFile = sislisting::legacyListing(sis::legacy::openLegacySisFile(path, o));
        EXPECT_EQ(fromFile.toStdString(), listing.toStdString()) << "read through a file";
    }
    return r;
}

inline sis::legacy::LegacySisRead read(const w::Package &p, bool extractPathSources = true)
{
    return readBytes(w::writeLegacySis(p), options(extractPathSources));
}

inline QStringList lines(const QString &script)
{
    QStringList l = script.split(QStringLiteral("\r\n"));
    // A script ending in a line break splits with an empty last piece: "a\r\nb\r\n" gives a, b and
    // "". Only that one piece goes, so blank lines before it still count.
    if (!l.isEmpty() && l.back().isEmpty())
        l.removeLast();
    return l;
}

// The first row with the label wins. The marker text keeps a missing row distinct from one with an
// empty value.
inline QString valueOf(const std::vector<sis::legacy::InfoRow> &rows, const QString &label)
{
    for (const auto &r : rows) {
        if (r.label == label)
            return r.value;
    }
    return QStringLiteral("<absent>");
}

inline w::FileRecord file(quint32 kind, const QString &source, const QString &target, quint32 details = 0,
                          bool multi = false)
{
    w::FileRecord f;
    f.kind = kind;
    f.source = source;
    f.target = target;
    f.details = details;
    f.multiLanguage = multi;
    // The content follows from the source name, so files with different sources hold different
    // data. There is one block even when multi is true.
    f.blocks = {QByteArray("data of ") + source.toUtf8()};
    return f;
}

} // namespace sislegacytest
