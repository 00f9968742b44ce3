// Batch Files runs: Extract All's statuses, stops, ends and summaries, and
// Export All's PKG files read back, on writer-made packages and the
// real-world fixtures.

#include "explorer/BatchFiles.h"
#include "explorer/SisxExtraction.h"
#include "platform/files/FileWriterFault.h"
#include "FileSizeLimit.h"
#include "session/PkgTextFile.h"
#include "session/ZlibBuffer.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <map>

namespace w = sis::legacy::writer;
using namespace explorer;

namespace {

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

struct Row {
    QString path, status;
    int colour = kColourRowText;
};

// The list and the host in one: rows in memory, messages recorded.
struct Batch : ExtractionHost, BatchList {
    std::vector<Row> rows;
    QStringList messages;
    bool isClosed = false;
    bool ignoreErrors = false; // "Ignored process error"
    std::function<void(int row, const QString &status)> onStatus;
    int hidden = 0;

    MsgAnswer message(const QString &text, MsgIcon, MsgButtons) override
    {
        messages << text;
        return MsgAnswer::Ok;
    }
    ReplaceReply askReplace(const ReplacePrompt &) override { return {ReplaceAnswer::Yes, {}}; }
    bool ignoreProcessErrors() override { return ignoreErrors; }
    void showResult(const QString &header, const QString &list, const QString &) override
    {
        messages << header + "\r\n\r\n" + list;
    }
    void batchStatus(int row, const QString &s, int colour) override
    {
        if (row >= 1 && row <= int(rows.size())) {
            rows[row - 1].status = s;
            if (colour != -1)
                rows[row - 1].colour = colour;
        }
        if (onStatus)
            onStatus(row, s);
    }
    int rowCount() override { return int(rows.size()); }
    QString rowPath(int row) override { return rows.at(row - 1).path; }
    QString rowStatus(int row) override { return rows.at(row - 1).status; }
    bool closed() override { return isClosed; }
    void hideMainProgress() override { ++hidden; }

    QStringList statuses() const
    {
        QStringList s;
        for (const Row &r : rows)
            s << r.status;
        return s;
    }
};

w::FileRecord fileRec(const QString &name, const QByteArray &data)
{
    w::FileRecord f;
    f.source = name;
    f.target = "!:\\" + name;
    f.blocks = {data};
    return f;
}

// A stored package of n small files, written under dir.
QString package(const QString &name, int n, quint16 options = 0x0009, quint16 installFiles = 0)
{
    w::Package p;
    p.options = options;
    p.installFiles = installFiles;
    for (int i = 0; i < n; ++i)
        p.records.push_back(fileRec(QStringLiteral("f%1.txt").arg(i), QByteArray(100 + i, char('a' + i))));
    const QString path = cvtest::testDir() + "/" + name;
    EXPECT_TRUE(cvtest::writeFile(path, w::writeLegacySis(p)));
    return path;
}

BatchSettings settings()
{
    BatchSettings s;
    s.extpath = cvtest::testDir() + "/out/";
    s.tempFolder = cvtest::testDir() + "/tmp/";
    s.open.outputFolder = s.extpath;
    QDir().mkpath(s.extpath);
    return s;
}

// Extract All over the paths and a good package after them: every path is
// marked unreadable and left out of the count; the good one is extracted.
void expectUnreadableBeforeAGoodRow(const QStringList &paths, const BatchSettings &s,
                                    const QString &status = kProcessErrorStatus, int colour = kColourProcessError)
{
    Batch b;
    for (const QString &p : paths)
        b.rows.push_back({p});
    b.rows.push_back({package("good.sis", 1)});
    ExtractionState st;
    ExtractAll(s, st, b, b);
    QStringList want(paths.size(), status);
    want << "Extracted 1 of 1";
    EXPECT_EQ(b.statuses(), want);
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ(b.rows[size_t(i)].colour, colour);
    EXPECT_EQ(b.messages.last(), "File extraction completed, 1 of " + QString::number(b.rows.size())
                                     + " sis file(s) extracted to " + s.extpath + "bin");
}

} // namespace

// A Symbian 9 file damaged before any row is marked as damaged, as the
// reader's box says, and a file that is no package at all as unreadable;
// Export All marks them alike, and the run goes on with the next row.
TEST(BatchFilesExtract, DamagedSymbianNineFileIsMarkedDamaged)
{
    QStringList paths, statuses;
    const QString damaged = cvtest::testDir() + "/damaged.sis";
    ASSERT_TRUE(cvtest::writeFile(damaged, QByteArray::fromHex("7A1A2010000000000100008000000000"
                                                               "0C000000FFFF0000")
                                               + QByteArray(40, 'x')));
    paths << damaged;
    statuses << kDamagedStatus;
    const QString text = cvtest::testDir() + "/text.sis";
    ASSERT_TRUE(cvtest::writeFile(text, "this is no package at all"));
    paths << text;
    statuses << kProcessErrorStatus;
    if (!cvtest::fixturesDir().isEmpty()) {
        paths << cvtest::fixture("sisx/malformed-tsignsis-corrupted.sis");
        statuses << kDamagedStatus;
    }
    const BatchSettings s = settings();
    for (int i = 0; i < paths.size(); ++i)
        expectUnreadableBeforeAGoodRow({paths[i]}, s, statuses[i], statuses[i] == kDamagedStatus ? kColourRed
                                                                                                    : kColourProcessError);

    ExtractionState st;
    Batch e;
    for (const QString &p : paths)
        e.rows.push_back({p});
    ExportAll(s, st, e, e);
    EXPECT_EQ(e.statuses(), statuses);
}

// A Symbian 9 file cut inside its data area (the controller whole) cannot
// be extracted whole: its row says it is corrupted, as the reader's box
// does, and it is not counted, whatever part of its files lies before the cut.
TEST(BatchFilesExtract, SymbianNineFileWithACutDataAreaIsMarkedDamaged)
{
    namespace sw = sisx::writer;
    sw::Package p = sw::basicPackage(0xA0001260, "Cut");
    for (int i = 0; i < 6; ++i)
        sw::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\data\\f%1.bin").arg(i),
                    QByteArray(4000, char('a' + i)), 1, 0, false);
    const QByteArray whole = sw::encodeSisx(p);
    QStringList cut;
    cut << cvtest::testDir() + "/cut.sis";
    ASSERT_TRUE(cvtest::writeFile(cut.last(), whole.left(whole.size() / 2)));
    if (!cvtest::fixturesDir().isEmpty()) {
        for (const char *name : {"eka2l1-ifblock.sis", "uncompressed-eshell_hybrid.sis"}) {
            const QByteArray bytes = cvtest::readFile(cvtest::fixture(QStringLiteral("sisx/") + name));
            cut << cvtest::testDir() + "/half-" + name;
            ASSERT_TRUE(cvtest::writeFile(cut.last(), bytes.left(bytes.size() / 2)));
        }
    }
    expectUnreadableBeforeAGoodRow(cut, settings(), kDamagedStatus, kColourRed);
}

// With "Ignored process error" ticked, a package found damaged, of either
// format, shows no box where its row says it is damaged: only the row says
// so. A package whose script Export All writes all the same (its data area
// cut, its controller whole) still shows the reader's box there. Unticked,
// the reader's box is there, one per package.
TEST(BatchFilesExtract, IgnoredProcessErrorKeepsTheBoxesOfDamagedPackagesAway)
{
    namespace sw = sisx::writer;
    struct Damaged {
        QString path;
        QString exported; // the row of Export All
    };
    QList<Damaged> damaged;
    damaged.push_back({cvtest::testDir() + "/damaged.sis", kDamagedStatus});
    ASSERT_TRUE(cvtest::writeFile(damaged.last().path, QByteArray::fromHex("7A1A2010000000000100008000000000"
                                                                           "0C000000FFFF0000")
                                                           + QByteArray(40, 'x')));
    sw::Package p = sw::basicPackage(0xA0001261, "Cut");
    for (int i = 0; i < 4; ++i)
        sw::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\data\\f%1.bin").arg(i),
                    QByteArray(4000, char('a' + i)), 1, 0, false);
    const QByteArray whole = sw::encodeSisx(p);
    damaged.push_back({cvtest::testDir() + "/cutdata.sis", "Exported"});
    ASSERT_TRUE(cvtest::writeFile(damaged.last().path, whole.left(whole.size() - 3000)));
    const QString legacy = package("legacy.sis", 3);
    damaged.push_back({cvtest::testDir() + "/cutlegacy.sis", kDamagedStatus});
    ASSERT_TRUE(cvtest::writeFile(damaged.last().path, cvtest::readFile(legacy).left(80)));
    if (!cvtest::fixturesDir().isEmpty())
        damaged.push_back({cvtest::fixture("sisx/malformed-tsignsis-corrupted.sis"), kDamagedStatus});

    const BatchSettings s = settings();
    for (const bool ignore : {false, true}) {
        for (const bool extract : {true, false}) {
            SCOPED_TRACE(std::string(extract ? "Extract All" : "Export All") + (ignore ? ", ignored" : ""));
            Batch b;
            b.ignoreErrors = ignore;
            QStringList want;
            int wantBoxes = 0;
            for (const Damaged &d : std::as_const(damaged)) {
                b.rows.push_back({d.path});
                want << (extract ? kDamagedStatus : d.exported);
                wantBoxes += !ignore || want.last() != kDamagedStatus;
            }
            b.rows.push_back({package("good.sis", 1)});
            want << (extract ? "Extracted 1 of 1" : "Exported");
            ExtractionState st;
            if (extract)
                ExtractAll(s, st, b, b);
            else
                ExportAll(s, st, b, b);
            EXPECT_EQ(b.statuses(), want);
            int boxes = 0;
            for (const QString &m : std::as_const(b.messages))
                boxes += m.contains("dammaged") || m.contains("cut or damaged");
            EXPECT_EQ(boxes, wantBoxes) << b.messages.join("|").toStdString();
        }
    }
}

TEST(BatchFilesExtract, ExtractedAndUnreadableRows)
{
    Batch b;
    const BatchSettings s = settings();
    b.rows = {{package("one.sis", 3)}, {cvtest::testDir() + "/missing.sis"}};
    ExtractionState st;
    const BatchRunResult r = ExtractAll(s, st, b, b);
    EXPECT_EQ(r.end, BatchEnd::Finished);
    EXPECT_EQ(b.statuses(), (QStringList{"Extracted 3 of 3", "Internal process error"}));
    EXPECT_EQ(b.rows[0].colour, kColourExtracted);
    EXPECT_EQ(b.rows[1].colour, kColourProcessError);
    EXPECT_EQ(b.messages, QStringList{"File extraction completed, 1 of 2 sis file(s) extracted to " + s.extpath + "bin"});
    EXPECT_EQ(b.hidden, 1);
    EXPECT_EQ(cvtest::readFile(s.extpath + "bin/one/f2.txt"), QByteArray(102, 'c'));
    EXPECT_FALSE(st.IsBatchExtracting);
    EXPECT_FALSE(st.IsExtracting);
}

// A package's file named as the writers name their own files lands under
// another name ("_" for its leading "."), and the run's final message says
// which, for either format.
TEST(BatchFilesExtract, FilesWithAWritersReservedNameAreRenamedAndNamed)
{
    w::Package old;
    old.options = 0x0009;
    old.records = {fileRec(".cvset999999999.AAAAAA", "journal?"), fileRec("plain.txt", "plain")};
    const QString oldPath = cvtest::testDir() + "/old.sis";
    ASSERT_TRUE(cvtest::writeFile(oldPath, w::writeLegacySis(old)));
    sisx::writer::Package nine = sisx::writer::basicPackage(0x10000032, QStringLiteral("Nine"));
    sisx::writer::addFile(nine.controller.install, nine.unit(0), QStringLiteral("!:\\.cvkeep12.abcdef"), "kept?");
    const QString ninePath = cvtest::testDir() + "/nine.sis";
    ASSERT_TRUE(cvtest::writeFile(ninePath, sisx::writer::encodeSisx(nine)));

    Batch b;
    const BatchSettings s = settings();
    b.rows = {{oldPath}, {ninePath}};
    ExtractionState st;
    const BatchRunResult r = ExtractAll(s, st, b, b);
    EXPECT_EQ(b.statuses(), (QStringList{"Extracted 2 of 2", "Extracted 1 of 1"}));
    EXPECT_EQ(cvtest::readFile(s.extpath + "bin/old/_cvset999999999.AAAAAA"), "journal?");
    EXPECT_EQ(cvtest::readFile(s.extpath + "bin/nine/_cvkeep12.abcdef"), "kept?");
    EXPECT_FALSE(QFileInfo::exists(s.extpath + "bin/old/.cvset999999999.AAAAAA"));
    EXPECT_FALSE(QFileInfo::exists(s.extpath + "bin/nine/.cvkeep12.abcdef"));
    EXPECT_EQ(r.message.toStdString(),
              ("File extraction completed, 2 of 2 sis file(s) extracted to " + s.extpath + "bin\r\n" + s.extpath
                  + "bin/old/_cvset999999999.AAAAAA (renamed file, original name " + s.extpath
                  + "bin/old/.cvset999999999.AAAAAA is reserved for temporary files)\r\n" + s.extpath
                  + "bin/nine/_cvkeep12.abcdef (renamed file, original name " + s.extpath
                  + "bin/nine/.cvkeep12.abcdef is reserved for temporary files)")
                  .toStdString());
}

TEST(BatchFilesExtract, EmptyListStubsAndNoFile)
{
    {
        Batch b;
        ExtractionState st;
        EXPECT_EQ(ExtractAll(settings(), st, b, b).end, BatchEnd::Empty);
        EXPECT_TRUE(b.messages.isEmpty());
    }
    {
        // Stubs: installed-files count equal to the file count (no data).
        Batch b;
        const BatchSettings s = settings();
        b.rows = {{package("stub1.sis", 2, 0x0009, 2)}, {package("stub2.sis", 0)}};
        ExtractionState st;
        ExtractAll(s, st, b, b);
        EXPECT_EQ(b.statuses(), (QStringList{"", ""}));
        EXPECT_EQ(b.messages, QStringList{"No file extracted"});
        EXPECT_EQ(b.hidden, 0);
        EXPECT_EQ(cvtest::filesBelow(s.extpath), 0);
    }
    // Every file already there and kept ("No" each time, or "No to all"
    // at the first): the row says the files were kept, not that the
    // package has none; the next package is asked about afresh.
    for (const ReplaceAnswer answer : {ReplaceAnswer::No, ReplaceAnswer::NoToAll}) {
        SCOPED_TRACE(answer == ReplaceAnswer::No ? "No" : "No to all");
        struct Declining : Batch {
            ReplaceAnswer answer = ReplaceAnswer::No;
            ReplaceReply askReplace(const ReplacePrompt &) override { return {answer, {}}; }
        } b;
        b.answer = answer;
        const BatchSettings s = settings();
        b.rows = {{package("one.sis", 2)}, {package("two.sis", 1)}};
        ExtractionState first;
        ExtractAll(s, first, b, b);
        b.messages.clear();
        ExtractionState st;
        ExtractAll(s, st, b, b);
        EXPECT_EQ(b.statuses(), (QStringList{kKeptStatus, kKeptStatus}));
        EXPECT_EQ(b.rows[0].colour, kColourNoFile);
        EXPECT_EQ(b.messages, QStringList{"No file extracted"});
    }
}

TEST(BatchFilesExtract, StopDuringTheSecondOfFiveRows)
{
    Batch b;
    const BatchSettings s = settings();
    for (int i = 1; i <= 5; ++i)
        b.rows.push_back({package(QStringLiteral("p%1.sis").arg(i), 4)});
    ExtractionState st;
    // "Stop" arrives while the second package writes its first file.
    b.onStatus = [&](int row, const QString &status) {
        if (row == 2 && status.startsWith("Extracting"))
            st.IsBatchStopRequested = true;
    };
    ExtractAll(s, st, b, b);
    EXPECT_EQ(b.statuses(), (QStringList{"Extracted 4 of 4", "Extracted 1 of 4", "", "", ""}));
    EXPECT_EQ(b.messages, QStringList{"File extraction completed, 2 of 5 sis file(s) extracted to " + s.extpath + "bin"});
    EXPECT_FALSE(st.IsBatchStopRequested) << "the next run starts cleared";
    EXPECT_FALSE(QFileInfo::exists(s.extpath + "bin/p3"));
}

// A zlib failure ends the run at the next row with no summary; formerly the
// caption stayed "Stop" and IsBatchExtracting set: now it ends as any run.
TEST(BatchFilesExtract, ZlibFailureEndsTheRunLikeAnyOther)
{
    Batch b;
    const BatchSettings s = settings();
    w::Package p;
    p.options = 0x0001;
    p.records = {fileRec("z.txt", QByteArray(5000, 'z'))};
    QByteArray bytes = w::writeLegacySis(p);
    const QByteArray stream = session::compressWhole(QByteArray(5000, 'z')).bytes;
    const int at = bytes.indexOf(stream);
    ASSERT_GE(at, 0);
    bytes[at + stream.size() / 2] = char(bytes[at + stream.size() / 2] ^ 0x55);
    bytes[at + stream.size() / 2 + 1] = char(bytes[at + stream.size() / 2 + 1] ^ 0x55);
    cvtest::writeFile(cvtest::testDir() + "/bad.sis", bytes);
    b.rows = {{cvtest::testDir() + "/bad.sis"}, {package("next.sis", 1)}};
    ExtractionState st;
    const BatchRunResult r = ExtractAll(s, st, b, b);
    EXPECT_EQ(r.end, BatchEnd::Failed);
    EXPECT_EQ(b.statuses(), (QStringList{"No file", ""}));
    ASSERT_EQ(b.messages.size(), 1);
    EXPECT_TRUE(b.messages[0].startsWith("Extraction Error: "));
    EXPECT_FALSE(st.IsBatchExtracting);
    EXPECT_FALSE(st.IsBatchStopRequested);
    EXPECT_FALSE(QFileInfo::exists(s.extpath + "bin/next"));
}

TEST(BatchFilesExtract, ClosedWindowAndSymbian9Rows)
{
    {
        Batch b;
        const BatchSettings s = settings();
        b.rows = {{package("a.sis", 1)}, {package("b.sis", 1)}};
        b.onStatus = [&](int row, const QString &status) {
            if (row == 1 && status.startsWith("Extracted"))
                b.isClosed = true;
        };
        ExtractionState st;
        EXPECT_EQ(ExtractAll(s, st, b, b).end, BatchEnd::Closed);
        EXPECT_TRUE(b.messages.isEmpty());
        EXPECT_EQ(b.rows[1].status, "");
    }
    CV_REQUIRE_FIXTURES();
    // A Symbian 9 row is extracted whole beside the old-format ones.
    Batch b;
    const BatchSettings s = settings();
    b.rows = {{cvtest::fixturesDir() + "/sisx/tsignsis-simple.sis"}, {package("old.sis", 1)}};
    ExtractionState st;
    ExtractAll(s, st, b, b);
    ASSERT_TRUE(b.rows[0].status.startsWith("Extracted ")) << b.rows[0].status.toStdString();
    EXPECT_NE(b.rows[0].status, "Extracted 0 of 0");
    EXPECT_GT(cvtest::filesBelow(s.extpath + "bin/tsignsis-simple"), 0);
    EXPECT_EQ(b.rows[1].status, "Extracted 1 of 1");
    EXPECT_EQ(b.messages, QStringList{"File extraction completed, 2 of 2 sis file(s) extracted to " + s.extpath + "bin"})
        << "no result window of its own in a batch";
}

// The window is closed just as a row's extraction is about to start (after
// the row was shown): the row writes nothing, also a Symbian 9 row, whose
// extraction formerly cleared the stop and wrote the whole package.
TEST(BatchFilesExtract, CloseJustBeforeARowHolds)
{
    struct ClosingBatch : Batch {
        ExtractionState *st = nullptr;
        void showRow(int) override
        {
            // In the order the window's close sets them.
            isClosed = true;
            st->IsBatchStopRequested = true;
            st->IsExtractionAborted = true;
        }
    };
    QStringList rows{package("old.sis", 2)};
    if (!cvtest::fixturesDir().isEmpty())
        rows << cvtest::fixturesDir() + "/sisx/tsignsis-simple.sis";
    for (const QString &row : rows) {
        SCOPED_TRACE(row.toStdString());
        ClosingBatch b;
        const BatchSettings s = settings();
        b.rows = {{row}};
        ExtractionState st;
        b.st = &st;
        EXPECT_EQ(ExtractAll(s, st, b, b).end, BatchEnd::Closed);
        EXPECT_EQ(cvtest::filesBelow(s.extpath + "bin"), 0);
        EXPECT_TRUE(b.messages.isEmpty());
    }
}

TEST(BatchFilesExport, PkgFileNames)
{
    const struct { const char *path, *name; } cases[] = {
        {"/x/Game.sisx", "Game.pkg"}, {"/x/a.b.SIS", "a.b.pkg"}, {"/x/noext", "noext.pkg"}, {"/x/ sp .sis", "sp.pkg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pkgFileNameFor(c.path), c.name) << c.path;
}

// Exported files read back to the rebuilt script, the kanji one too; a file
// the readers refuse is not exported and not counted; an open that fails
// ends the loop.
TEST(BatchFilesExport, ExportedFilesReadBackToTheScript)
{
    // An old-format package with kanji in its names: its script needs more
    // than a Windows code page.
    w::Package kanji;
    kanji.componentNames = {QStringLiteral(u"漢字ゲーム")};
    kanji.records = {fileRec(QStringLiteral(u"漢字.txt"), "kanji")};
    const QString kanjiPath = cvtest::testDir() + "/kanji.sis";
    cvtest::writeFile(kanjiPath, w::writeLegacySis(kanji));
    std::vector<QString> paths = {package("old.sis", 2), kanjiPath};
    if (!cvtest::fixturesDir().isEmpty()) {
        paths.push_back(cvtest::fixturesDir() + "/sisx/tsignsis-pkg_kanji.SIS");
        paths.push_back(cvtest::fixturesDir() + "/sisx/eka2l1-ifblock.sis");
        paths.push_back(cvtest::fixturesDir() + "/sis/er5-IMAP4.SIS");
    }
    const QString notSis = cvtest::testDir() + "/text.sis";
    cvtest::writeFile(notSis, "this is no package at all");
    Batch b;
    const BatchSettings s = settings();
    for (const QString &p : paths)
        b.rows.push_back({p});
    b.rows.push_back({notSis});
    b.rows.push_back({cvtest::testDir() + "/missing.sis"});
    b.rows.push_back({package("after.sis", 1)});
    ExtractionState st;
    ExportAll(s, st, b, b);

    const QString folder = s.extpath + "bin/PKG Files/";
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_EQ(b.rows[i].status, "Exported");
        OpenSisRequest rq;
        rq.path = paths[i];
        rq.outputFolder = s.extpath;
        ExtractionHost quiet;
        const QString script = OpenSISFile(rq, quiet).RebuiltScript;
        ASSERT_FALSE(script.isEmpty());
        const QByteArray bytes = cvtest::readFile(folder + pkgFileNameFor(paths[i]));
        EXPECT_EQ(session::decodePkgText(bytes), script + "\r\n");
    }
    const size_t n = paths.size();
    EXPECT_EQ(b.rows[n].status, "Internal process error");
    EXPECT_FALSE(QFileInfo::exists(folder + "text.pkg"));
    EXPECT_EQ(b.rows[n + 1].status, "Internal process error");
    EXPECT_EQ(b.rows[n + 2].status, "") << "a failed open ends the loop";
    EXPECT_EQ(b.messages.last(), QStringLiteral("File exporting completed, %1 of %2 sis file(s) exported to ")
                                         .arg(n)
                                         .arg(b.rows.size())
                                     + folder);
    // The kanji script is kept whole: UTF-8 with its mark.
    const QByteArray kanjiPkg = cvtest::readFile(folder + "kanji.pkg");
    EXPECT_TRUE(kanjiPkg.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(session::decodePkgText(kanjiPkg).contains(QStringLiteral(u"漢字ゲーム")));
    if (n > 2) {
        EXPECT_TRUE(session::decodePkgText(cvtest::readFile(folder + "tsignsis-pkg_kanji.pkg"))
                        .contains(";<---Main SIS File PKG--->"));
    }
}

TEST(BatchFilesExport, UnwritableFolderAndStop)
{
    {
        Batch b;
        BatchSettings s = settings();
        QDir().mkpath(s.extpath + "bin");
        cvtest::writeFile(s.extpath + "bin/PKG Files", "a file where the folder goes");
        b.rows = {{package("old.sis", 1)}};
        ExtractionState st;
        ExportAll(s, st, b, b);
        EXPECT_EQ(b.statuses(), QStringList{"Internal process error"});
        // The one summary: not completed, then the script that was not
        // written and why.
        EXPECT_EQ(b.messages.last(), "File exporting not completed, 0 of 1 sis file(s) exported to " + s.extpath
                                         + "bin/PKG Files/\r\n\r\nNot exported:\r\nCannot write " + s.extpath
                                         + "bin/PKG Files/old.pkg: " + s.extpath + "bin/PKG Files is not a folder");
    }
    {
        Batch b;
        BatchSettings s = settings();
        s.extpath = cvtest::testDir() + "/out2/";
        b.rows = {{package("a.sis", 1)}, {package("b.sis", 1)}};
        ExtractionState st;
        b.onStatus = [&](int row, const QString &status) {
            if (row == 1 && status == "Exported")
                st.IsBatchStopRequested = true;
        };
        ExportAll(s, st, b, b);
        EXPECT_EQ(b.statuses(), (QStringList{"Exported", ""}));
        EXPECT_FALSE(st.IsBatchStopRequested);
        EXPECT_EQ(b.messages.last(), "File exporting completed, 1 of 2 sis file(s) exported to " + s.extpath + "bin/PKG Files/");
    }
}

// Extract All onto a disk with about 200 KB free (a file size limit,
// SIGXFSZ ignored): the packages with a file too large for it are not
// counted as extracted, their rows show what was written in red, and the
// one summary at the end says the extraction did not complete and names
// each file not written with the system's reason. No box per file.
TEST(BatchFilesExtract, FilesNotWrittenAreNamedOnceAndTheRunIsNotCompleted)
{
    const BatchSettings s = settings();
    w::Package old;
    old.options = 0x0009;
    for (int i = 0; i < 4; ++i)
        old.records.push_back(fileRec(QStringLiteral("o%1.bin").arg(i), QByteArray(i == 2 ? 1024 * 1024 : 1000, 'o')));
    const QString oldPath = cvtest::testDir() + "/old.sis";
    ASSERT_TRUE(cvtest::writeFile(oldPath, w::writeLegacySis(old)));
    namespace sw = sisx::writer;
    sw::Package nine = sw::basicPackage(0xA0001261, "Nine");
    for (int i = 0; i < 3; ++i)
        sw::addFile(nine.controller.install, nine.unit(0), QStringLiteral("!:\\data\\n%1.bin").arg(i),
                    QByteArray(i == 1 ? 1024 * 1024 : 1000, 'n'), 1, 0, false);
    const QString ninePath = cvtest::testDir() + "/nine.sis";
    ASSERT_TRUE(cvtest::writeFile(ninePath, sw::encodeSisx(nine)));
    const QString good = package("good.sis", 1);

    const QString want = "File extraction not completed, 1 of 3 sis file(s) extracted to " + s.extpath + "bin\r\n\r\n"
                         + "Not extracted:\r\n"
                         + "Error while cutting " + s.extpath + "bin/old/o2.bin: File too large\r\n"
                         + "Error while cutting " + s.extpath + "bin/nine/data/n1.bin: File too large";
    const int code = cvtest::runWithFileSizeLimit(200 * 1024, [&] {
        Batch b;
        b.rows = {{oldPath, {}}, {ninePath, {}}, {good, {}}};
        ExtractionState st;
        ExtractAll(s, st, b, b);
        if (b.messages != QStringList{want}) {
            std::fprintf(stderr, "%s\n", qPrintable(b.messages.join("|")));
            return 1;
        }
        if (b.statuses() != QStringList{"Extracted 3 of 4", "Extracted 2 of 3", "Extracted 1 of 1"}) {
            std::fprintf(stderr, "%s\n", qPrintable(b.statuses().join("|")));
            return 2;
        }
        if (b.rows[0].colour != kColourRed || b.rows[1].colour != kColourRed || b.rows[2].colour != kColourExtracted)
            return 3;
        return 0;
    });
    EXPECT_EQ(code, 0) << "1 message, 2 statuses, 3 colours";
}

// A failure at each file of a run (the first, a middle one, the last; the
// writer's seam failing it at its flush as a full disk would): that file
// keeps its old bytes, the others are written, and the failure is named once
// with the system's reason, in the one summary of the run (the explorer's
// run, either format, or Batch Files).
TEST(BatchFilesExtract, AFailureAtEachFileKeepsItsOldBytesAndNamesIt)
{
    const BatchSettings s = settings();
    QList<QByteArray> contents;
    for (int i = 0; i < 3; ++i)
        contents << QByteArray(3000 + i, char('a' + i));
    w::Package old;
    old.options = 0x0009;
    for (int i = 0; i < 3; ++i)
        old.records.push_back(fileRec(QStringLiteral("o%1.bin").arg(i), contents[i]));
    const QString oldPath = cvtest::testDir() + "/old.sis";
    ASSERT_TRUE(cvtest::writeFile(oldPath, w::writeLegacySis(old)));
    namespace sw = sisx::writer;
    sw::Package nine = sw::basicPackage(0xA0001262, "Nine");
    for (int i = 0; i < 3; ++i)
        sw::addFile(nine.controller.install, nine.unit(0), QStringLiteral("!:\\data\\n%1.bin").arg(i), contents[i], 1,
                    0, false);
    const QString ninePath = cvtest::testDir() + "/nine.sis";
    ASSERT_TRUE(cvtest::writeFile(ninePath, sw::encodeSisx(nine)));

    for (const bool sisx : {false, true}) {
        for (const bool batch : {false, true}) {
            for (int failing = 0; failing < 3; ++failing) {
                SCOPED_TRACE(testing::Message() << (sisx ? "Symbian 9" : "older format") << (batch ? " batch" : " explorer")
                                                << " file " << failing);
                QStringList targets;
                for (int i = 0; i < 3; ++i)
                    targets << s.extpath + (sisx ? QStringLiteral("bin/nine/data/n%1.bin") : QStringLiteral("bin/old/o%1.bin")).arg(i);
                QDir(s.extpath + "bin").removeRecursively();
                for (const QString &t : targets)
                    ASSERT_TRUE(cvtest::writeFile(t, "old"));
                const QString failed = targets[failing];
                fileid::testing::setWriteFault([&](const QString &p) { return p == failed ? ENOSPC : 0; });
                Batch b;
                ExtractionState st;
                const QString path = sisx ? ninePath : oldPath;
                if (batch) {
                    b.rows = {{path, {}}};
                    ExtractAll(s, st, b, b);
                } else {
                    OpenSisRequest rq = s.open;
                    rq.path = path;
                    const OpenSisResult opened = OpenSISFile(rq, b);
                    ExtractSettings es;
                    es.extpath = s.extpath;
                    es.tempFolder = s.tempFolder;
                    st.ExtractableFileCount = opened.ExtractableFileCount;
                    if (sisx)
                        Form13::ExtractOne(sisxPackageOf(opened), {}, es, st, b);
                    else
                        ExtractOne(opened.package, {}, es, st, b);
                }
                fileid::testing::setWriteFault({});
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(cvtest::readFile(targets[i]), i == failing ? QByteArray("old") : contents[i]) << i;
                const QString line = "Error while cutting " + failed + ": No space left on device";
                ASSERT_EQ(b.messages.size(), 1) << b.messages.join("|").toStdString();
                EXPECT_EQ(b.messages.join("|").count(failed), 1) << b.messages.join("|").toStdString();
                EXPECT_TRUE(b.messages.last().contains("Not extracted:\r\n" + line)) << b.messages.last().toStdString();
                if (batch) {
                    EXPECT_TRUE(b.messages.last().startsWith("File extraction not completed, 0 of 1"));
                    EXPECT_EQ(b.rows[0].status, "Extracted 2 of 3");
                    EXPECT_EQ(b.rows[0].colour, kColourRed);
                } else {
                    EXPECT_TRUE(b.messages.last().startsWith("The extraction was not complete: 2 of 3 files"));
                }
            }
        }
    }
}
