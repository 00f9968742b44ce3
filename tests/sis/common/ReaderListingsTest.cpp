// Every fixture lists exactly as recorded in listings/: a change to either
// reader that moves one character of a row, a table or a rebuilt script
// shows here as a difference to the recorded text. Setting
// CV_WRITE_LISTINGS to a folder writes the listings there instead.

#include "ReaderListings.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString recordedPath(const QString &name)
{
    return qEnvironmentVariable("CV_SOURCE_DIR") + QStringLiteral("/tests/sis/common/listings/") + name
           + QStringLiteral(".txt");
}

void check(const QString &name, const QString &listing)
{
    SCOPED_TRACE(name.toStdString());
    const QString writeTo = qEnvironmentVariable("CV_WRITE_LISTINGS");
    if (!writeTo.isEmpty()) {
        ASSERT_TRUE(cvtest::writeFile(writeTo + QLatin1Char('/') + name + QStringLiteral(".txt"), listing.toUtf8()));
        return;
    }
    ASSERT_TRUE(QFile::exists(recordedPath(name))) << recordedPath(name).toStdString();
    const QString recorded = QString::fromUtf8(cvtest::readFile(recordedPath(name)));
    EXPECT_EQ(listing.toStdString(), recorded.toStdString());
}

QStringList fixtureFiles(const QString &folder)
{
    const QDir dir(cvtest::fixture(folder));
    QStringList out;
    for (const QString &n : dir.entryList(QDir::Files, QDir::Name)) {
        if (n.endsWith(QStringLiteral(".sis"), Qt::CaseInsensitive))
            out << n;
    }
    return out;
}

} // namespace

TEST(ReaderListings, OldFormatFixtures)
{
    CV_REQUIRE_FIXTURES();
    const QStringList names = fixtureFiles(QStringLiteral("sis"));
    ASSERT_EQ(names.size(), 6);
    for (const QString &n : names) {
        for (bool extractPathSources : {true, false}) {
            sis::legacy::ReadOptions o;
            o.outputFolder = QStringLiteral("/out/");
            o.UseExtractPathSources = extractPathSources;
            const QString path = cvtest::fixture(QStringLiteral("sis/") + n);
            const QString listing = sislisting::legacyListing(sis::legacy::openLegacySisFile(path, o));
            check(QStringLiteral("sis-") + n + (extractPathSources ? QStringLiteral("-paths") : QStringLiteral("-names")),
                  listing);
            // The same bytes held in memory list the same.
            o.SisBaseName = sis::sisBaseNameOf(n);
            EXPECT_EQ(sislisting::legacyListing(sis::legacy::readLegacySis(cvtest::readFile(path), o)).toStdString(),
                      listing.toStdString());
        }
    }
}

TEST(ReaderListings, SisxFixtures)
{
    CV_REQUIRE_FIXTURES();
    const QStringList names = fixtureFiles(QStringLiteral("sisx"));
    ASSERT_EQ(names.size(), 8);
    for (const QString &n : names) {
        const QString path = cvtest::fixture(QStringLiteral("sisx/") + n);
        // The old-format reader hands these on untouched.
        sis::legacy::ReadOptions o;
        o.outputFolder = QStringLiteral("/out/");
        EXPECT_EQ(sis::legacy::openLegacySisFile(path, o).outcome, sis::legacy::ReadOutcome::NotOldFormat);
        for (bool explore : {true, false}) {
            sisx::SisxReadInput in;
            in.bytes = cvtest::readFile(path);
            in.filePath = QStringLiteral("/in/") + n;
            in.explore = explore;
            in.extPath = QStringLiteral("/out");
            const QString listing = sislisting::sisxListing(sisx::readSisx(in));
            check(QStringLiteral("sisx-") + n + (explore ? QStringLiteral("-explore") : QStringLiteral("-open")),
                  listing);
            // The same file read through a file source lists the same.
            EXPECT_EQ(sislisting::sisxListing(sisx::openSisxFile(path, in)).toStdString(), listing.toStdString());
        }
    }
}
