// The byte source both SIS readers read through: bounds, refusals, and a
// file that changes between a reader's reads.

#include "ReaderListings.h"

#include "TestSupport.h"
#include "platform/files/FileWriterFault.h"
#include "sis/common/ByteSource.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QDir>
#include <QRandomGenerator>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace lw = sis::legacy::writer;
namespace xw = sisx::writer;

// The fixed seed gives the same bytes on each run, so a failure can be repeated and two packages
// built with the same arguments hold the same contents.
QByteArray randomBytes(int n, quint32 seed)
{
    QByteArray b(n, '\0');
    QRandomGenerator rng(seed);
    for (char &c : b)
        c = char(rng.generate() & 0xFF);
    return b;
}

QByteArray legacyFile(int files, int fileSize)
{
    lw::Package p;
    p.languages = {1, 2};
    p.componentNames = {QStringLiteral("Game"), QStringLiteral("Jeu")};
    // Stored uncompressed, the contents keep their full size, so the size of the package follows
    // from the number of files and the size given.
    p.compressBlocks = false;
    for (int i = 0; i < files; ++i) {
        lw::FileRecord f;
        // Records 3, 10, 17 and so on become kind 1 and get an empty target, so a listing also has
        // to deal with records that install to no path.
        f.kind = i % 7 == 3 ? 1 : 0;
        f.source = QStringLiteral("C:\\src\\file%1.dat").arg(i);
        f.target = f.kind == 1 ? QString() : QStringLiteral("!:\\System\\Apps\\Game\\file%1.dat").arg(i);
        // The index is the seed, so the files differ from one another.
        f.blocks = {randomBytes(fileSize, quint32(i))};
        p.records.push_back(f);
    }
    return lw::writeLegacySis(p);
}

QByteArray sisxFile(int files, int fileSize)
{
    xw::Package pkg = xw::basicPackage(0x20001234, QStringLiteral("Big"));
    for (int i = 0; i < files; ++i) {
        // Files 0, 5, 10 and so on become executables, which makes 12 of 60. The rest are data
        // files in the private folder that carries the package's own number, 20001234.
        const QString target = i % 5 == 0 ? QStringLiteral("!:\\sys\\bin\\prog%1.exe").arg(i)
                                          : QStringLiteral("!:\\private\\20001234\\file%1.dat").arg(i);
        xw::addFile(pkg.controller.install, pkg.unit(0), target, randomBytes(fileSize, quint32(i)));
    }
    return xw::encodeSisx(pkg);
}

// Fixed options, so that two listings of the same bytes can differ only through the source they
// were read from.
sis::legacy::ReadOptions legacyOptions()
{
    sis::legacy::ReadOptions o;
    o.SisBaseName = QStringLiteral("Game");
    o.outputFolder = QStringLiteral("/out/");
    return o;
}

sisx::SisxReadInput sisxInput()
{
    sisx::SisxReadInput in;
    in.filePath = QStringLiteral("/in/Big.sis");
    in.explore = true;
    in.extPath = QStringLiteral("/out");
    return in;
}

// What the reader of a format lists through a source, and whether the
// read was refused as damaged.
struct Listed {
    QString text;
    bool damaged = false;
};

// Gives both formats one shape, so a test can run the same checks on each. The text is filled in
// even when the read was refused, so callers look at the flag first.
Listed listThrough(bool legacy, sis::ByteSource &src)
{
    if (legacy) {
        const auto r = sis::legacy::readLegacySis(src, legacyOptions());
        return {sislisting::legacyListing(r), r.outcome == sis::legacy::ReadOutcome::Damaged};
    }
    const auto r = sisx::readSisx(sisxInput(), src);
    return {sislisting::sisxListing(r), r.outcome == sisx::SisxOutcome::Damaged};
}

// Moves the modification time and keeps the access time. Without it, a rewrite in the same clock
// step as the previous write could leave the time unchanged. The assertions leave this helper, not
// the test that calls it.
void setModified(const QString &path, qint64 secondsLater)
{
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += secondsLater;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST(ByteSource, ReadsStayInsideTheSizeAtOpen)
{
    const QString path = cvtest::testDir() + QStringLiteral("/f.bin");
    const QByteArray bytes = randomBytes(100, 1);
    ASSERT_TRUE(cvtest::writeFile(path, bytes));
    auto file = sis::FileByteSource::open(path);
    ASSERT_TRUE(file);
    sis::MemoryByteSource memory(bytes);
    // The file and the memory source must answer alike, so both go through the same checks. The
    // casts give the list one element type.
    for (sis::ByteSource *src : {static_cast<sis::ByteSource *>(file.get()), static_cast<sis::ByteSource *>(&memory)}) {
        EXPECT_EQ(src->size(), 100);
        QByteArray out;
        EXPECT_TRUE(src->read(96, 4, out));
        EXPECT_EQ(out, bytes.mid(96, 4));
        // An empty read exactly at the end is allowed, since 100 + 0 does not pass the size of
        // 100.
        EXPECT_TRUE(src->read(100, 0, out));
        // 97 + 4 = 101, one byte past the end.
        EXPECT_FALSE(src->read(97, 4, out));
        EXPECT_FALSE(src->read(-1, 2, out));
        EXPECT_FALSE(src->read(0, -1, out));
        // Adding 1 to the largest qint64 would overflow, so the range has to be checked without
        // forming that sum.
        EXPECT_FALSE(src->read(1, std::numeric_limits<qint64>::max(), out));
        // A refused read must not leave the four bytes of the first read in the buffer, where a
        // caller could take them for its result.
        EXPECT_TRUE(out.isEmpty());
        // Reads refused for their range do not damage the source.
        EXPECT_TRUE(src->verify());
        EXPECT_TRUE(src->read(0, 100, out));
        EXPECT_EQ(out, bytes);
    }
    // A file cut after the open: the bytes past the cut are damage, never
    // a short or stale read.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 50), 0);
    // Opened at 50 bytes, and that size stays the limit for its reads after the file is cut to 20.
    auto cut = sis::FileByteSource::open(path);
    ASSERT_TRUE(cut);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 20), 0);
    char b[8];
    // Bytes 40 to 47 lie inside the 50 known at the open but past the cut at 20, so the range
    // check lets the read through and the missing bytes are what marks the damage.
    EXPECT_FALSE(cut->read(40, 8, b));
    EXPECT_TRUE(cut->damaged());
    EXPECT_FALSE(cut->verify());
    // Bytes 0 to 7 still exist in the file, yet the read fails: once damaged, a source gives out
    // nothing more.
    EXPECT_FALSE(cut->read(0, 8, b));
}

TEST(ByteSource, PipesFoldersAndMissingFilesAreRefusedAtOnce)
{
    const QString dir = cvtest::testDir();
    const QString pipe = dir + QStringLiteral("/pipe/x.sis");
    // A folder that carries a package's name, so the name alone cannot get it accepted.
    const QString folder = dir + QStringLiteral("/folder/x.sis");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/pipe")));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Opening a pipe for reading normally blocks until a writer appears. None does here, so a
    // plain open would hang the test instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The last entry is an empty path, which must be refused with a reason like the others.
    for (const QString &path : {pipe, folder, dir + QStringLiteral("/missing.sis"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        QString why;
        EXPECT_FALSE(sis::FileByteSource::open(path, &why));
        EXPECT_FALSE(why.isEmpty());
        // The readers' own open functions report such a path as Invalid, not as Damaged, which is
        // kept for a package that was opened and then found broken.
        EXPECT_EQ(sis::legacy::openLegacySisFile(path, legacyOptions()).outcome, sis::legacy::ReadOutcome::Invalid);
        EXPECT_EQ(sisx::openSisxFile(path, sisxInput()).outcome, sisx::SisxOutcome::Invalid);
    }
}

// Every look the source takes (at its open, at each verify, and when a
// writer asks whether a path is the package) is the writers' one look: one
// that fails is a failure naming the file and the system's reason, never a
// kind of file, an unchanged file or "another file".
TEST(ByteSource, ALookThatFailsIsAFailureNamingTheFile)
{
    const QString dir = cvtest::testDir();
    const QString path = dir + QStringLiteral("/p.sis");
    const QString other = dir + QStringLiteral("/other.bin");
    ASSERT_TRUE(cvtest::writeFile(path, randomBytes(64, 7)));
    ASSERT_TRUE(cvtest::writeFile(other, "x"));
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    // Fails the looks at one name ("" for a descriptor) from the moment it is set.
    const auto failLooksAt = [](const QByteArray &name) {
        // The hook returns the error to report, or 0 to let the look go ahead. It keeps its own
        // copy of the name because it stays set after this lambda returns.
        fileid::testing::setStatHook([name](int, const char *looked, struct stat &) { return name == looked ? EIO : 0; });
    };
    struct Row {
        const char *name;
        QByteArray failing;   // the name whose looks fail
        std::function<QString(sis::FileByteSource *&)> act;   // what was said, "" for nothing
        QString named;   // the file the words must name
    };
    std::unique_ptr<sis::FileByteSource> opened;
    // The first three rows fail looks made through a descriptor, which carry no name, and yet the
    // words must name the package. The last fails the look at the other path, so that path must be
    // named instead.
    const Row rows[] = {
        {"the open", "", [&](sis::FileByteSource *&) {
             QString why;
             EXPECT_FALSE(sis::FileByteSource::open(path, &why)) << "a failed look is no regular file";
             return why;
         }, path},
        {"a verify", "", [&](sis::FileByteSource *&src) {
             EXPECT_FALSE(src->verify()) << "a failed look is no unchanged file";
             EXPECT_TRUE(src->damaged());
             return src->damage();
         }, path},
        {"the package at its own name", "", [&](sis::FileByteSource *&src) {
             QString failure;
             EXPECT_EQ(src->checkFileAt(path, &failure), std::nullopt);
             return failure;
         }, path},
        {"the path asked about", QFile::encodeName(other), [&](sis::FileByteSource *&src) {
             QString failure;
             EXPECT_EQ(src->checkFileAt(other, &failure), std::nullopt) << "a failed look is not another file";
             return failure;
         }, other},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh source for each row, because the failed verify leaves its source damaged.
        opened = sis::FileByteSource::open(path);
        ASSERT_TRUE(opened);
        sis::FileByteSource *src = opened.get();
        // Without a fault the answers are the plain ones.
        EXPECT_EQ(src->checkFileAt(path), true);
        EXPECT_EQ(src->checkFileAt(other), false);
        // A path where nothing exists is a plain "no", not a failed look.
        EXPECT_EQ(src->checkFileAt(dir + QStringLiteral("/missing")), false);
        failLooksAt(row.failing);
        const QString said = row.act(src);
        // Removed before the checks, so that the next row's open and plain answers are not hit by
        // the fault.
        fileid::testing::setStatHook({});
        EXPECT_TRUE(said.contains(row.named) && said.contains(eio)) << said.toStdString();
    }
}

TEST(ByteSource, ListingReadsHeadersNotFileContents)
{
    // 60 files of 64 KiB: a listing needs the header, records and names
    // (and an executable's first bytes), a small part of the 3.9 MB.
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "old format" : "sisx");
        const QString path = cvtest::testDir() + QStringLiteral("/big.sis");
        // 60 files of 65,536 bytes make 3,932,160 bytes of contents in either format.
        const QByteArray bytes = legacy ? legacyFile(60, 64 * 1024) : sisxFile(60, 64 * 1024);
        ASSERT_TRUE(cvtest::writeFile(path, bytes));
        auto src = sis::FileByteSource::open(path);
        ASSERT_TRUE(src);
        const Listed listed = listThrough(legacy, *src);
        EXPECT_FALSE(listed.damaged);
        // A tenth of the package is about 393,000 bytes, or some 6,500 for each of the 60 files.
        // Reading even a few of them whole would be enough to pass the limit.
        EXPECT_LT(src->bytesFetched(), bytes.size() / 10) << bytes.size();
        // The same as read from memory.
        sis::MemoryByteSource memory(bytes);
        EXPECT_EQ(listThrough(legacy, memory).text.toStdString(), listed.text.toStdString());
    }
}

TEST(ByteSource, FileChangedBetweenReadsIsDamaged)
{
    enum class Change { Cut, Grow, Rewrite, Replace };
    const QString path = cvtest::testDir() + QStringLiteral("/x.sis");
    const QString other = cvtest::testDir() + QStringLiteral("/other.sis");
    for (bool legacy : {true, false}) {
        // The sizes are chosen so that a listing takes several fetches, which the check on the
        // count below confirms; with too few there would be hardly any points between reads to
        // test.
        const QByteArray bytes = legacy ? legacyFile(200, 500) : sisxFile(40, 3000);
        const QByteArray replacement = legacy ? legacyFile(3, 10) : sisxFile(3, 10);
        ASSERT_TRUE(cvtest::writeFile(path, bytes));
        Listed unchanged;
        int fetches = 0;
        {
            auto src = sis::FileByteSource::open(path);
            ASSERT_TRUE(src);
            // A first run without changes counts the fetches. The loops below then use that count
            // to place a change before each of them in turn.
            src->setReadHook([&](qint64, qint64) { ++fetches; });
            unchanged = listThrough(legacy, *src);
            ASSERT_FALSE(unchanged.damaged);
        }
        ASSERT_GT(fetches, 3);
        for (Change change : {Change::Cut, Change::Grow, Change::Rewrite, Change::Replace}) {
            for (int at = 0; at < fetches; ++at) {
                SCOPED_TRACE(::testing::Message() << (legacy ? "old format" : "sisx") << ", change " << int(change)
                                                  << " before read " << at);
                // The previous round cut, extended, overwrote or replaced the file, so the
                // original is written back before the new open.
                ASSERT_TRUE(cvtest::writeFile(path, bytes));
                auto src = sis::FileByteSource::open(path);
                ASSERT_TRUE(src);
                const qint64 sizeAtOpen = src->size();
                int n = 0;
                // Runs before the bytes are fetched, so the change is in place when the read
                // happens. A failed assertion in here leaves the hook alone and not the test.
                src->setReadHook([&](qint64 pos, qint64 len) {
                    // Holds after the file has grown too: the size at the open stays the limit.
                    EXPECT_LE(pos + len, sizeAtOpen);
                    // Counts the calls and acts on one of them: with at = 2, the first two fetches
                    // pass and the third makes the change.
                    if (n++ != at)
                        return;
                    const QByteArray name = QFile::encodeName(path);
                    switch (change) {
                    case Change::Cut:
                        // Half the position lies before the bytes about to be fetched, so they are
                        // gone; at position 0 the file becomes empty.
                        ASSERT_EQ(::truncate(name.constData(), pos / 2), 0);
                        break;
                    case Change::Grow: {
                        QFile f(path);
                        ASSERT_TRUE(f.open(QIODevice::Append));
                        // The old bytes all stay where they were, so the reads themselves still
                        // succeed and the damage has to be noticed from the file's changed state.
                        f.write(QByteArray(100, 'x'));
                        break;
                    }
                    case Change::Rewrite: {
                        QFile f(path);
                        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                        // ReadWrite does not empty the file, so up to 64 bytes at the front are
                        // overwritten and the size stays the same.
                        f.write(QByteArray(int(qMin<qint64>(sizeAtOpen, 64)), '\xFF'));
                        f.close();
                        // Done after the close, since a later flush would set the time again. With
                        // the size unchanged, the time is what gives the rewrite away.
                        setModified(path, 5);
                        break;
                    }
                    case Change::Replace:
                        ASSERT_TRUE(cvtest::writeFile(other, replacement));
                        // The rename puts a new file under the name, while the open source keeps
                        // reading the old one through its descriptor.
                        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), name.constData()), 0);
                        break;
                    }
                });
                const Listed listed = listThrough(legacy, *src);
                if (change == Change::Replace) {
                    // The old contents are still whole behind the descriptor, so the listing must
                    // match the unchanged run and show nothing of the replacement.
                    EXPECT_FALSE(listed.damaged);
                    EXPECT_EQ(listed.text, unchanged.text);
                } else {
                    EXPECT_TRUE(listed.damaged);
                }
            }
        }
    }
}
