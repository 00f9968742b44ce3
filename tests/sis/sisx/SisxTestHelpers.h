#pragma once
// Shared helpers of the SISX reader tests.

#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "../common/ReaderListings.h"
#include "TestSupport.h"

#include <QStringList>

#include <functional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sisxtest {

using namespace sisx;
namespace w = sisx::writer;

inline SisxReadResult read(const QByteArray &bytes, const std::function<void(SisxReadInput &)> &tweak = {})
{
    SisxReadInput in;
    in.bytes = bytes;
    in.filePath = QStringLiteral("/in/Bundle.sis");
    in.explore = true;
    in.extPath = QStringLiteral("/out");
    if (tweak)
        tweak(in);
    auto r = readSisx(in);
    const QString listing = sislisting::sisxListing(r);
    sislisting::dumpListing(in.bytes + in.filePath.toUtf8() + in.extPath.toUtf8() + char(in.explore)
                                + char(in.extractAllToOne) + char(in.sourceNameStyle)
                                + in.sourceExtensions.join(QLatin1Char(',')).toUtf8(),
                            listing);
    // The same bytes read from a file list the same.
    const QString path = cvtest::testDir() + QStringLiteral("/written.sis");
    if (!in.mainWindow && cvtest::writeFile(path, in.bytes)) {
        const QString fromFile = sislisting::sisxListing(openSisxFile(path, in));
        EXPECT_EQ(fromFile.toStdString(), listing.toStdString()) << "read through a file";
    }
    return r;
}

inline SisxReadResult read(const w::Package &pkg, const std::function<void(SisxReadInput &)> &tweak = {})
{
    return read(w::encodeSisx(pkg), tweak);
}

// The lines of a package script, without the two trailing blanks.
inline QStringList lines(const SisxReadResult &r, int package = 0)
{
    QString s = r.tabScripts.value(package);
    if (s.endsWith(QLatin1String("  ")))
        s.chop(2);
    if (s.endsWith(QLatin1String("\r\n")))
        s.chop(2);
    if (package > 0 && s.startsWith(QLatin1String("\r\n")))
        s.remove(0, 2);
    return s.split(QStringLiteral("\r\n"));
}

// The script lines after the header part (the ;Date, ;Time, languages,
// header and vendor lines).
inline QStringList body(const SisxReadResult &r, int package = 0)
{
    return lines(r, package).mid(6);
}

// A condition node of any operator, sound or not.
inline Expression op(quint32 o, std::vector<Expression> children = {}, quint32 value = 0)
{
    Expression e;
    e.op = o;
    e.value = value;
    e.children = std::move(children);
    return e;
}

} // namespace sisxtest
