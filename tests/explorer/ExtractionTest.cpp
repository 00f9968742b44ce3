// Extraction core: the block writer, the replace driver, ExtractOne,
// BatchExtract, the progress decision and the open call, on writer-made
// packages and the real-world fixtures.

#include "explorer/Extraction.h"
#include "explorer/OpenSis.h"
#include "FileSizeLimit.h"
#include "KilledRun.h"
#include "OneEntryAnswers.h"
#include "platform/files/FileWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/ReservedNames.h"
#include "session/ZlibBuffer.h"
#include "sis/common/PathSanitizer.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

namespace w = sis::legacy::writer;
using namespace explorer;

// Failures list file names and sizes, not bytes.
namespace std {
inline void PrintTo(const map<QString, QByteArray> &m, ostream *os)
{
    for (const auto &[k, v] : m)
        *os << "\n  " << k.toStdString() << " (" << v.size() << " bytes)";
}
} // namespace std

namespace {

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

struct Host : ExtractionHost {
    QStringList messages;
    std::deque<ReplaceReply> replies;
    int questions = 0;
    std::deque<QString> saveAs;
    QStringList opened;
    QString browsed;
    std::vector<std::pair<int, QString>> statuses;
    QString resultHeader, resultList;
    std::function<void()> onQuestion;

    MsgAnswer message(const QString &text, MsgIcon, MsgButtons b) override
    {
        messages << text;
        return b == MsgButtons::OkCancel ? okCancel : MsgAnswer::Ok;
    }
    ReplaceReply askReplace(const ReplacePrompt &) override
    {
        ++questions;
        if (onQuestion)
            onQuestion();
        if (replies.empty())
            return {ReplaceAnswer::Yes, {}};
        ReplaceReply r = replies.front();
        replies.pop_front();
        return r;
    }
    QString saveAsPath(const QString &) override
    {
        if (saveAs.empty())
            return {};
        QString p = saveAs.front();
        saveAs.pop_front();
        return p;
    }
    void openWithAssociatedApp(const QString &path) override { opened << path; }
    QString chooseExtractionFolder() override { return browsed; }
    void showResult(const QString &h, const QString &l, const QString &) override
    {
        resultHeader = h;
        resultList = l;
    }
    void batchStatus(int row, const QString &s, int) override { statuses.emplace_back(row, s); }
    MsgAnswer okCancel = MsgAnswer::Ok;
};

QByteArray randomBytes(int n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

w::FileRecord fileRec(const QString &source, const QString &target, const QByteArray &data, quint32 kind = 0)
{
    w::FileRecord f;
    f.kind = kind;
    f.source = source;
    f.target = target;
    f.blocks = {data};
    return f;
}

// Every regular file below root, with its bytes.
std::map<QString, QByteArray> filesBelow(const QString &root)
{
    std::map<QString, QByteArray> m;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        m[p] = cvtest::readFile(p);
    }
    return m;
}

struct Opened {
    OpenSisResult r;
    QString out;
};

Opened openBytes(const QByteArray &bytes, const QString &name, Host &host, const QString &dir = cvtest::testDir())
{
    const QString path = dir + QStringLiteral("/") + name;
    EXPECT_TRUE(cvtest::writeFile(path, bytes));
    Opened o;
    o.out = dir + QStringLiteral("/out/");
    QDir().mkpath(o.out);
    OpenSisRequest req;
    req.path = path;
    req.outputFolder = o.out;
    o.r = OpenSISFile(req, host);
    return o;
}

ExtractSettings settingsFor(const Opened &o, bool flat = false)
{
    ExtractSettings s;
    s.extpath = o.out;
    s.extractAllToOne = flat;
    s.tempFolder = cvtest::testDir() + QStringLiteral("/tmp/");
    return s;
}


QByteArray zlibOf(const QByteArray &plain)
{
    return session::compressWhole(plain).bytes;
}

} // namespace

TEST(ExplorerSizeText, UnitsAndShownPath)
{
    QLocale::setDefault(QLocale::c());
    const QString dp = QLocale::system().decimalPoint();
    const struct { qint64 n; QString text; } sizes[] = {
        {1002, "1002 bytes"}, {1024, "1024 bytes"}, {1025, "1" + dp + "00 KB"},
        {1048575, "1024" + dp + "00 KB"}, {1048576, "1" + dp + "00 MB"}, {1048577, "1" + dp + "00 MB"},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(sizeText(c.n), c.text) << c.n;
    // The replace question's name line: whole, or cut between folders with
    // the cut a folder of its own, the file's name whole.
    const QString longName = QString(70, QLatin1Char('n')) + ".txt";
    const struct { QString path, shown; } paths[] = {
        {"/home/ann/ext/bin/Sub-EN/a.txt", "/home/ann/ext/bin/Sub-EN/a.txt"},
        {"/home/ann/corvane/ext/bin/Sub-EN..1/Documents/InstTest/file1.txt",
         "/home/ann/corvane/ext/\u2026/Documents/InstTest/file1.txt"},
        {"/home/ann/corvane/extraction/" + longName, "/home/ann/corvane/\u2026/" + longName},
        {"/" + longName, "/" + longName},
        {QString(80, QLatin1Char('x')), QString(80, QLatin1Char('x'))},
    };
    for (const auto &c : paths)
        EXPECT_EQ(shownPath(c.path).toStdString(), c.shown.toStdString());
}

TEST(ExplorerProgress, DrawsOnlyInRangeAndWhenNotShownElsewhere)
{
    ExtractionState s;
    s.HandledFileCount = 3;
    s.ExtractableFileCount = 12;
    EXPECT_EQ(percentDone(s), 25);
    const ProgressDrawing d = ProgressTask(25, false, s);
    EXPECT_TRUE(d.draw);
    EXPECT_EQ(d.text, "Extract file 3 of 12");
    EXPECT_TRUE(ProgressTask(100, false, s).draw);
    // Every file handled, one not written: the line counts those written.
    ExtractionState ended;
    ended.ExtractableFileCount = 12;
    ended.HandledFileCount = 12;
    ended.ExtractedFileCount = 11;
    EXPECT_EQ(ProgressTask(100, false, ended).text, "Extracted 11 of 12 files");
    EXPECT_FALSE(ProgressTask(101, false, s).draw);
    EXPECT_FALSE(ProgressTask(-1, false, s).draw);
    EXPECT_FALSE(ProgressTask(50, true, s).draw);
    s.IsBatchExtracting = true;
    EXPECT_FALSE(ProgressTask(50, false, s).draw);
}

// Which release and options word give zlib blocks. Formerly only 0x0001
// and 0x0011 inflated, so release-6 blocks under 0x0000 and 0x0003 came out
// raw although compressed, and release-5 blocks under 0x0001 were inflated.
TEST(ExplorerExtractOne, FormatsComeBackByteForByte)
{
    const struct { int release; quint16 options; bool zlib; } cases[] = {
        {6, 0x0000, true}, {6, 0x0003, true}, {6, 0x0001, true}, {6, 0x0009, false}, {5, 0x0001, false}, {5, 0x0000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("release %1 options %2").arg(c.release).arg(c.options).toStdString());
        Host host;
        w::Package p;
        p.release = c.release;
        p.options = c.options;
        const QByteArray a = randomBytes(70000, 1), b = QByteArray(5000, 'b');
        p.records = {fileRec("a.bin", "!:\\system\\apps\\x\\a.bin", a), fileRec("b.txt", "!:\\b.txt", b)};
        const QByteArray bytes = w::writeLegacySis(p);
        Opened o = openBytes(bytes, QStringLiteral("pkg%1.sis").arg(c.options), host);
        ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
        EXPECT_EQ(o.r.package.read.blocksCompressed, c.zlib);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        const auto before = filesBelow(cvtest::testDir());
        const ExtractOneResult r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        EXPECT_EQ(r.end, RunEnd::Common);
        EXPECT_EQ(st.ExtractedFileCount, 2);
        EXPECT_FALSE(st.IsExtracting);
        const QString root = o.out + "bin/" + o.r.SisBaseName + "/";
        EXPECT_EQ(cvtest::readFile(root + "system/apps/x/a.bin"), a);
        EXPECT_EQ(cvtest::readFile(root + "b.txt"), b);
        EXPECT_EQ(filesBelow(cvtest::testDir()).size(), before.size() + 2) << "nothing else is written";
        EXPECT_EQ(host.resultHeader, "The following files were extracted to " + o.out + "bin/" + o.r.SisBaseName);
        EXPECT_EQ(host.resultList, root + "system/apps/x/a.bin\r\n" + root + "b.txt");
        EXPECT_FALSE(QFileInfo(root + "b.txt").permissions() & QFileDevice::ExeOwner);
        QDir(o.out).removeRecursively();
    }
}

TEST(ExplorerExtractOne, ModesAndFileNames)
{
    Host host;
    w::Package p;
    const QByteArray a = randomBytes(3000, 2), b = randomBytes(4000, 3);
    p.records = {fileRec("c:\\src\\a.bin", "!:\\system\\a.bin", a), fileRec("c:\\src\\b.dat", "!:\\data\\b.dat", b)};
    Opened o = openBytes(w::writeLegacySis(p), "modes.sis", host);
    ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
    const QString root = o.out + "bin/modes/";

    // The main window's "Extract Selected File": the tree node names b.dat.
    {
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        ExtractOneRequest rq;
        rq.selectedOnly = true;
        rq.Id = 5;
        rq.nodeText = "\"c:\\src\\b.dat\"-\"!:\\data\\b.dat\" FILE";
        host.messages.clear();
        const auto r = ExtractOne(o.r.package, rq, settingsFor(o), st, host);
        EXPECT_EQ(r.written, QStringList{root + "data/b.dat"});
        EXPECT_EQ(cvtest::readFile(root + "data/b.dat"), b);
        EXPECT_FALSE(QFileInfo::exists(root + "system/a.bin"));
        EXPECT_EQ(host.messages, QStringList{"File extracted to " + root + "data/b.dat\r\n"});
    }
    // "null": the Save As dialog, written without a question; cancelled: nothing.
    {
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        ExtractOneRequest rq;
        rq.selectedOnly = true;
        rq.Id = 5;
        rq.FileName = "NULL";
        rq.nodeText = "FILE !:\\system\\a.bin";
        const QString chosen = cvtest::testDir() + "/chosen.bin";
        host.saveAs = {chosen};
        host.messages.clear();
        auto r = ExtractOne(o.r.package, rq, settingsFor(o), st, host);
        EXPECT_EQ(cvtest::readFile(chosen), a);
        EXPECT_EQ(host.messages, QStringList{"File extracted to " + chosen + "\r\n"});
        host.messages.clear();
        st.ExtractableFileCount = 2;
        r = ExtractOne(o.r.package, rq, settingsFor(o), st, host);
        EXPECT_TRUE(r.written.isEmpty());
        EXPECT_TRUE(host.messages.isEmpty()) << "a cancelled Save As reports nothing";
    }
    // "open": into the temp folder's Corvane folder, then opened; no message.
    {
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        ExtractOneRequest rq;
        rq.selectedOnly = true;
        rq.Id = 1;
        rq.FileName = "open";
        rq.nodeText = "FILE !:\\system\\a.bin";
        host.messages.clear();
        const auto r = ExtractOne(o.r.package, rq, settingsFor(o), st, host);
        const QString dest = cvtest::testDir() + "/tmp/Corvane/a.bin";
        EXPECT_EQ(cvtest::readFile(dest), a);
        EXPECT_EQ(host.opened, QStringList{dest});
        EXPECT_TRUE(host.messages.isEmpty());
        EXPECT_EQ(r.written, QStringList{dest});
    }
    // Content row (Id 0), flat mode: into bin/modes/ whatever the folders.
    {
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        ExtractOneRequest rq;
        rq.selectedOnly = true;
        rq.selectedContentRow = 0;
        const auto r = ExtractOne(o.r.package, rq, settingsFor(o, true), st, host);
        EXPECT_EQ(r.written, QStringList{root + "a.bin"});
    }
    // A node that matches no row in a package without null blocks.
    {
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        ExtractOneRequest rq;
        rq.selectedOnly = true;
        rq.Id = 1;
        rq.nodeText = "SIS Header";
        host.messages.clear();
        const auto r = ExtractOne(o.r.package, rq, settingsFor(o), st, host);
        EXPECT_EQ(r.end, RunEnd::Restart);
        EXPECT_FALSE(st.IsExtracting) << "every way out ends the run";
        EXPECT_EQ(host.messages, QStringList{kRestartMessage});
    }
}

// A package's file or folder never lands under a name the writers keep for
// their own files, where the next sweep or set recovery in that folder
// would take it for theirs (a journal so planted deletes or moves files):
// it is written with "_" for its leading ".", and the summary says so.
TEST(ExplorerExtractOne, APackagesFileNeverTakesAWritersReservedName)
{
    struct Name { QString target, written; };   // below the package's folder
    const Name names[] = {
        {"!:\\d\\.cvset999999999.AAAAAA", "d/_cvset999999999.AAAAAA"},
        {"!:\\d\\.cvkeep12.abcdef", "d/_cvkeep12.abcdef"},
        {"!:\\d\\.cv12.abcdef", "d/_cv12.abcdef"},
        {"!:\\.cvnew12.abcdef\\f.txt", "_cvnew12.abcdef/f.txt"},
        // No writer's form: written as named.
        {"!:\\d\\.cvset12.abc", "d/.cvset12.abc"},
        {"!:\\d\\.cvsettings", "d/.cvsettings"},
    };
    Host host;
    w::Package p;
    p.records.clear();
    for (const Name &n : names)
        p.records.push_back(fileRec("s", n.target, n.written.toUtf8()));
    Opened o = openBytes(w::writeLegacySis(p), "reserved.sis", host);
    ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
    const QString root = o.out + "bin/reserved/";
    const auto original = [&](const Name &n) { return root + n.target.mid(3).replace('\\', '/'); };
    const auto noReservedNameBelow = [](const QString &top) {
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(fileid::isReservedName(QFileInfo(path).fileName())) << path.toStdString();
        }
    };

    // Every file, into the folder: the summary names each renamed file.
    ExtractionState st;
    st.ExtractableFileCount = o.r.ExtractableFileCount;
    ExtractOne(o.r.package, ExtractOneRequest{}, settingsFor(o), st, host);
    for (const Name &n : names) {
        SCOPED_TRACE(n.written.toStdString());
        EXPECT_EQ(cvtest::readFile(root + n.written), n.written.toUtf8());
        const QString line = root + n.written
                             + (n.target.mid(3).replace('\\', '/') == n.written
                                    ? QString()
                                    : " (renamed file, original name " + original(n) + " is reserved for temporary files)");
        EXPECT_TRUE(host.resultList.split("\r\n").contains(line)) << host.resultList.toStdString();
    }
    noReservedNameBelow(o.out);

    // One file, into the folder and to be opened.
    QDir(o.out).removeRecursively();
    ExtractOneRequest one;
    one.selectedOnly = true;
    one.selectedContentRow = 0;
    host.messages.clear();
    ExtractOne(o.r.package, one, settingsFor(o), st, host);
    EXPECT_EQ(host.messages, QStringList{"File extracted to " + root + names[0].written + " (renamed file, original name "
                                         + original(names[0]) + " is reserved for temporary files)\r\n"});
    one.Id = 1;
    one.nodeText = "FILE " + names[0].target;
    one.FileName = "open";
    ExtractOne(o.r.package, one, settingsFor(o), st, host);
    EXPECT_EQ(host.opened, QStringList{cvtest::testDir() + "/tmp/Corvane/_cvset999999999.AAAAAA"});
    noReservedNameBelow(cvtest::testDir() + "/tmp");

    // A Batch Files run: its final message names them (BatchRenamed).
    QDir(o.out).removeRecursively();
    ExtractionState batch;
    batch.ExtractableFileCount = o.r.ExtractableFileCount;
    batch.IsBatchExtracting = true;
    batch.IsExtracting = true;
    EXPECT_EQ(BatchExtract(o.r.package, o.r.pathRead, settingsFor(o), batch, host), 1);
    EXPECT_EQ(batch.BatchRenamed.size(), 4) << batch.BatchRenamed.join("\n").toStdString();
    EXPECT_EQ(batch.ExtractedFileCount, qint64(std::size(names)));
    noReservedNameBelow(o.out);
}

TEST(ExplorerExtractOne, NullEntryAndNamelessFiles)
{
    Host host;
    w::Package p;
    w::FileRecord null;
    null.kind = 4;
    null.target = "!:\\system\\gone.dat";
    null.blocks = {QByteArray()};
    p.records = {fileRec("x1", "!:\\dir\\", "one"), fileRec("x2", "!:\\dir\\", "two"), null};
    Opened o = openBytes(w::writeLegacySis(p), "nameless.sis", host);
    ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
    ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
    const auto r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
    const QString dir = o.out + "bin/nameless/dir/";
    EXPECT_EQ(cvtest::readFile(dir + "1"), "one");
    EXPECT_EQ(cvtest::readFile(dir + "2"), "two");
    EXPECT_EQ(r.resultList, dir + "1" + kNamelessSuffix + "\r\n" + dir + "2" + kNamelessSuffix + "\r\n")
        << "the null entry is listed only when written";

    ExtractOneRequest rq;
    rq.selectedOnly = true;
    rq.Id = 1;
    rq.nodeText = "Header line";
    host.messages.clear();
    ExtractOne(o.r.package, rq, settingsFor(o), st, host);
    EXPECT_EQ(host.messages, QStringList{kNullFileMessage});
}

// Records that store nothing (a removed "*.*", a file created when run, a
// folder target) write no file, in both formats of block and in a batch;
// the counters count what is written.
TEST(ExplorerExtractOne, RecordsWithoutDataWriteNothing)
{
    for (const quint16 options : {quint16(0x0009), quint16(0x0001)}) {
        SCOPED_TRACE(options);
        // 0x0001: the writer stores the blocks compressed.
        w::Package p;
        p.options = options;
        p.records = {fileRec("readme", "!:\\system\\apps\\x\\readme.txt", "read me"),
                     fileRec("", "!:\\system\\wtldata\\*.*", {}, 4), fileRec("", "!:\\system\\data\\x.ini", {}, 4),
                     fileRec("folder", "!:\\system\\folder\\", {}), fileRec("null", "!:\\system\\null.dat", {})};
        Host host;
        Opened o = openBytes(w::writeLegacySis(p), "nodata.sis", host);
        ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
        EXPECT_EQ(o.r.ExtractableFileCount, 1);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        const auto r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        EXPECT_EQ(st.ExtractedFileCount, 1);
        EXPECT_EQ(ProgressTask(percentDone(st), false, st).text, "Extracted 1 of 1 files");
        std::map<QString, QByteArray> want{{o.out + "bin/nodata/system/apps/x/readme.txt", "read me"}};
        EXPECT_EQ(filesBelow(o.out), want);
        EXPECT_EQ(r.resultList, o.out + "bin/nodata/system/apps/x/readme.txt\r\n");

        QDir(o.out).removeRecursively();
        st.BatchRow = 1;
        EXPECT_EQ(BatchExtract(o.r.package, "nodata.sis", settingsFor(o), st, host), 1);
        EXPECT_EQ(filesBelow(o.out), want);
        ASSERT_FALSE(host.statuses.empty());
        EXPECT_EQ(host.statuses.back().second, "Extracted 1 of 1");
        QDir(o.out).removeRecursively();
    }
}

TEST(ExplorerExtractOne, ReplaceAnswers)
{
    const struct {
        const char *name;
        std::vector<ReplaceAnswer> answers;
        int written;   // files replaced (of three existing)
        int questions;
        bool stopped;
    } cases[] = {
        {"yes", {ReplaceAnswer::Yes, ReplaceAnswer::Yes, ReplaceAnswer::Yes}, 3, 3, false},
        {"yes to all", {ReplaceAnswer::YesToAll}, 3, 1, false},
        {"no", {ReplaceAnswer::No, ReplaceAnswer::Yes, ReplaceAnswer::No}, 1, 3, false},
        {"no to all", {ReplaceAnswer::Yes, ReplaceAnswer::NoToAll}, 1, 2, true},
        {"closed", {ReplaceAnswer::Closed}, 0, 1, true},
    };
    for (bool zlib : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (zlib ? " zlib" : " stored"));
            Host host;
            w::Package p;
            p.options = zlib ? 0x0001 : 0x0009;
            p.records = {fileRec("a", "!:\\a", "new a"), fileRec("b", "!:\\b", "new b"), fileRec("c", "!:\\c", "new c")};
            Opened o = openBytes(w::writeLegacySis(p), "rep.sis", host);
            const QString root = o.out + "bin/rep/";
            QDir().mkpath(root);
            for (const char *n : {"a", "b", "c"})
                cvtest::writeFile(root + n, "old");
            for (auto a : c.answers)
                host.replies.push_back({a, {}});
            ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
            ExtractOne(o.r.package, {}, settingsFor(o), st, host);
            int replaced = 0;
            for (const char *n : {"a", "b", "c"})
                replaced += cvtest::readFile(root + n).startsWith("new");
            EXPECT_EQ(replaced, c.written);
            EXPECT_EQ(host.questions, c.questions);
            EXPECT_EQ(st.stopped(), c.stopped);
            EXPECT_EQ(filesBelow(root).size(), 3u) << "no temporary file left";
            // One summary in every case: what was written, what was kept
            // and what a stop left.
            EXPECT_EQ(host.resultHeader.startsWith("The extraction was not complete: "), c.written < 3)
                << host.resultHeader.toStdString();
            EXPECT_EQ(host.resultList.contains("Stopped at \"No to all\""), c.stopped);
        }
    }
}

// A look that fails, at the file about to be replaced or at a folder on
// its way, is no free name and no file to ask about: nothing is asked,
// nothing written over, and the summary names the file with the system's
// reason (the look before the question used to ask, the folder's look to
// take the failure for "nothing there").
TEST(ExplorerExtractOne, AFailedLookKeepsTheFileAndSaysWhy)
{
    w::Package p;
    p.options = 0x0009;
    p.records = {fileRec("a", "!:\\a", "new a"), fileRec("b", "!:\\sub\\b", "new b")};
    const QByteArray bytes = w::writeLegacySis(p);
    const struct {
        const char *what;
        const char *failing; // the path below the package's folder whose look fails
    } cases[] = {{"the file there", "a"}, {"a folder on the way", "sub"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        Opened o = openBytes(bytes, "look.sis", host);
        const QString root = o.out + "bin/look/";
        QDir().mkpath(root + "sub");
        cvtest::writeFile(root + "a", "old");
        cvtest::writeFile(root + "sub/b", "old");
        const QByteArray victim = QFile::encodeName(root + c.failing);
        fileid::testing::setStatHook(
            [&](int, const char *name, struct stat &) { return victim == name ? EIO : 0; });
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        fileid::testing::setStatHook({});
        EXPECT_EQ(host.questions, 1) << "only the file seen is asked about";
        EXPECT_EQ(cvtest::readFile(root + "a"), c.failing == std::string("a") ? "old" : "new a");
        EXPECT_EQ(cvtest::readFile(root + "sub/b"), c.failing == std::string("a") ? "new b" : "old");
        const QString failing = QString::fromUtf8(c.failing);
        EXPECT_TRUE(host.resultHeader.startsWith("The extraction was not complete: 1 of 2 files"))
            << host.resultHeader.toStdString();
        EXPECT_TRUE(host.resultList.contains("cannot look at " + root + failing + ": Input/output error"))
            << host.resultList.toStdString();
    }
}

// Once "Yes" is given, every look at the file replaced is a check too
// (the writer's own, and the one that keeps the package itself from being
// written over): each one failing in turn keeps the old file and names it
// with the system's reason. The package's check said so nowhere before: a
// look that failed there counted as another file.
TEST(ExplorerExtractOne, EachFailedLookAtTheFileReplacedKeepsItAndSaysWhy)
{
    const QByteArray bytes = [] {
        w::Package p;
        p.options = 0x0009;
        p.records = {fileRec("a", "!:\\a", "new a")};
        return w::writeLegacySis(p);
    }();
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    bool packageCheckSeen = false;
    for (int k = 0;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 40) << "the looks at the file replaced never end";
        Host host;
        Opened o = openBytes(bytes, "itself.sis", host);
        const QString root = o.out + "bin/itself/";
        QDir().mkpath(root);
        cvtest::writeFile(root + "a", "old");
        const QByteArray victim = QFile::encodeName(root + "a");
        int seen = 0;
        bool failed = false;
        host.onQuestion = [&] {
            fileid::testing::setStatHook([&](int, const char *name, struct stat &) {
                if (victim != name || seen++ != k)
                    return 0;
                failed = true;
                return EIO;
            });
        };
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        fileid::testing::setStatHook({});
        EXPECT_EQ(host.questions, 1);
        if (!failed) {
            // Past the last look: the run replaces the file.
            EXPECT_EQ(cvtest::readFile(root + "a"), "new a");
            break;
        }
        EXPECT_EQ(cvtest::readFile(root + "a"), "old");
        const QString said = host.resultList;
        EXPECT_TRUE(said.contains(root + "a") && said.contains(eio)) << said.toStdString();
        packageCheckSeen = packageCheckSeen || said.contains("cannot look at " + root + "a");
    }
    EXPECT_TRUE(packageCheckSeen) << "the check against the package itself looks through the one look";
}

// A name the package writes twice into a folder the run makes (hidden
// until the run ends) is asked about as a file already there: the answer
// decides whose bytes stay, and the first file is no reason to ask about
// the others.
TEST(ExplorerExtractOne, ANameWrittenTwiceIntoANewFolderIsAskedAbout)
{
    for (bool zlib : {false, true}) {
        for (const ReplaceAnswer answer : {ReplaceAnswer::Yes, ReplaceAnswer::No}) {
            SCOPED_TRACE(std::string(zlib ? "zlib" : "stored") + (answer == ReplaceAnswer::Yes ? " yes" : " no"));
            Host host;
            w::Package p;
            p.options = zlib ? 0x0001 : 0x0009;
            p.records = {fileRec("a1", "!:\\new\\a", "first a"), fileRec("b", "!:\\new\\b", "b"),
                         fileRec("a2", "!:\\new\\a", "second a")};
            Opened o = openBytes(w::writeLegacySis(p), "twice.sis", host);
            host.replies.push_back({answer, {}});
            ExtractionState st;
            st.ExtractableFileCount = o.r.ExtractableFileCount;
            ExtractOne(o.r.package, {}, settingsFor(o), st, host);
            EXPECT_EQ(host.questions, 1);
            const QString folder = o.out + "bin/twice/new/";
            const std::map<QString, QByteArray> want{
                {folder + "a", answer == ReplaceAnswer::Yes ? "second a" : "first a"}, {folder + "b", "b"}};
            EXPECT_EQ(filesBelow(o.out), want);
            QDir(o.out).removeRecursively();
        }
    }
}

// A one-entry run the user stops (Cancel at the replace question, or the
// close prompt's OK) ends without a message; formerly it said the SIS files
// were corrupted. One that writes nothing unstopped still says so.
TEST(ExplorerExtractOne, StoppedOneEntryRunClaimsNoCorruption)
{
    Host host;
    w::Package p;
    p.records = {fileRec("c:\\src\\b.dat", "!:\\data\\b.dat", "new bytes")};
    Opened o = openBytes(w::writeLegacySis(p), "one.sis", host);
    ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
    const QString target = o.out + "bin/one/data/b.dat";
    ASSERT_TRUE(QDir().mkpath(o.out + "bin/one/data"));
    ASSERT_TRUE(cvtest::writeFile(target, "old"));
    ExtractOneRequest node;
    node.selectedOnly = true;
    node.Id = 5;
    node.nodeText = "\"c:\\src\\b.dat\"-\"!:\\data\\b.dat\" FILE";
    ExtractOneRequest row;
    row.selectedOnly = true;
    row.selectedContentRow = 0;
    for (const ExtractOneRequest &rq : {node, row}) {
        ExtractionState st;
        host.messages.clear();
        host.replies = {{ReplaceAnswer::NoToAll, {}}};
        const auto r = ExtractOne(o.r.package, rq, settingsFor(o), st, host);
        EXPECT_EQ(host.questions > 0, true);
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("|").toStdString();
        EXPECT_EQ(r.end, RunEnd::Common);
        EXPECT_TRUE(st.stopped());
        EXPECT_FALSE(st.IsExtracting);
        EXPECT_EQ(cvtest::readFile(target), "old");
    }
    // A node that matches no entry, unstopped: the message stays.
    ExtractionState st;
    host.messages.clear();
    node.nodeText = "no such entry";
    EXPECT_EQ(ExtractOne(o.r.package, node, settingsFor(o), st, host).end, RunEnd::Restart);
    EXPECT_EQ(host.messages, QStringList{kRestartMessage});
}

// A one-entry run whose only file the user declines (No at the replace
// question, its Save As cancelled) writes nothing and says nothing: no
// "corrupted" and no "null" message for the user's own No. A node matching
// nothing, and a null entry selected by its row, keep their messages.
TEST(ExplorerExtractOne, DeclinedOneEntryRunClaimsNoCorruption)
{
    for (bool zlib : {false, true}) {
        Host host;
        w::Package p;
        p.options = zlib ? 0x0001 : 0x0009;
        w::FileRecord null;
        null.kind = 4;
        null.target = "!:\\system\\gone.dat";
        null.blocks = {QByteArray()};
        // The null entry makes a declined file show "null" before the mend.
        p.records = {fileRec("c:\\src\\b.dat", "!:\\data\\b.dat", "new bytes"), null};
        Opened o = openBytes(w::writeLegacySis(p), "dec.sis", host);
        ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
        const QString target = o.out + "bin/dec/data/b.dat";
        ASSERT_TRUE(QDir().mkpath(o.out + "bin/dec/data"));
        ExtractOneRequest node;
        node.selectedOnly = true;
        node.Id = 5;
        node.nodeText = "\"c:\\src\\b.dat\"-\"!:\\data\\b.dat\" FILE";
        ExtractOneRequest row;
        row.selectedOnly = true;
        row.selectedContentRow = 0;
        for (const auto &[how, rq] : {std::pair{"node", node}, std::pair{"row", row}}) {
            for (const auto &a : explorertest::kOneEntryAnswers) {
                SCOPED_TRACE(std::string(a.name) + ", " + how + (zlib ? ", zlib" : ", stored"));
                ASSERT_TRUE(cvtest::writeFile(target, "old"));
                ExtractionState st;
                host.messages.clear();
                host.questions = 0;
                host.replies = {a.reply};
                const auto r = ExtractOne(o.r.package, rq, settingsFor(o), st, host);
                EXPECT_EQ(host.questions, 1);
                EXPECT_EQ(cvtest::readFile(target), a.replaced ? "new bytes" : "old");
                EXPECT_EQ(host.messages, a.replaced ? QStringList{"File extracted to " + target + "\r\n"}
                                                    : QStringList{})
                    << host.messages.join("|").toStdString();
                EXPECT_EQ(r.end, RunEnd::Common);
                EXPECT_EQ(r.declined, a.declined);
                EXPECT_EQ(st.stopped(), a.stopped);
                EXPECT_FALSE(st.IsExtracting);
                EXPECT_EQ(filesBelow(o.out + "bin/dec/data").size(), 1u) << "no temporary file left";
            }
        }
        // Nothing declined: a node matching nothing says "null" (the package
        // holds a null entry); so does the null entry's own row, which a
        // compressed package never writes.
        ExtractionState st;
        host.messages.clear();
        node.nodeText = "no such entry";
        auto r = ExtractOne(o.r.package, node, settingsFor(o), st, host);
        EXPECT_FALSE(r.declined);
        EXPECT_EQ(host.messages, QStringList{kNullFileMessage});
        if (zlib) {
            host.messages.clear();
            row.selectedContentRow = 1;
            r = ExtractOne(o.r.package, row, settingsFor(o), st, host);
            EXPECT_FALSE(r.declined);
            EXPECT_EQ(host.messages, QStringList{kNullFileMessage});
        }
    }
    // Without a null entry a node matching nothing still ends with the
    // restart message, and a file answered No does not.
    Host host;
    w::Package p;
    p.records = {fileRec("c:\\src\\b.dat", "!:\\data\\b.dat", "new bytes")};
    Opened o = openBytes(w::writeLegacySis(p), "plain.sis", host);
    const QString target = o.out + "bin/plain/data/b.dat";
    ASSERT_TRUE(QDir().mkpath(o.out + "bin/plain/data"));
    ASSERT_TRUE(cvtest::writeFile(target, "old"));
    ExtractOneRequest node;
    node.selectedOnly = true;
    node.Id = 5;
    node.nodeText = "FILE !:\\data\\b.dat";
    ExtractionState st;
    host.replies = {{ReplaceAnswer::No, {}}};
    EXPECT_EQ(ExtractOne(o.r.package, node, settingsFor(o), st, host).end, RunEnd::Common);
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("|").toStdString();
    node.nodeText = "SIS Header";
    EXPECT_EQ(ExtractOne(o.r.package, node, settingsFor(o), st, host).end, RunEnd::Restart);
    EXPECT_EQ(host.messages, QStringList{kRestartMessage});
    EXPECT_EQ(cvtest::readFile(target), "old");
}

TEST(ExplorerExtractOne, SaveAsKeepsTheOldFile)
{
    Host host;
    w::Package p;
    p.records = {fileRec("a", "!:\\a", "new a")};
    Opened o = openBytes(w::writeLegacySis(p), "saveas.sis", host);
    const QString root = o.out + "bin/saveas/";
    QDir().mkpath(root);
    cvtest::writeFile(root + "a", "old");
    const QString other = cvtest::testDir() + "/other";
    host.replies.push_back({ReplaceAnswer::SaveAs, other});
    ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
    ExtractOne(o.r.package, {}, settingsFor(o), st, host);
    EXPECT_EQ(cvtest::readFile(root + "a"), "old");
    EXPECT_EQ(cvtest::readFile(other), "new a");
}

// "Save As..." in the replace question onto the package being extracted,
// named as it is or through a link: nothing is written, the package keeps
// its bytes.
TEST(ExplorerExtractOne, SaveAsNeverGoesOverThePackageItself)
{
    w::Package p;
    p.records = {fileRec("a", "!:\\a", "new a")};
    const QByteArray sis = w::writeLegacySis(p);
    const QString link = cvtest::testDir() + "/self-link.sis";
    for (const QString &name : {QStringLiteral("self.sis"), QStringLiteral("self-link.sis")}) {
        SCOPED_TRACE(name.toStdString());
        Host host;
        Opened o = openBytes(sis, "self.sis", host);
        const QString self = cvtest::testDir() + "/self.sis";
        if (name.contains("link") && !QFileInfo::exists(link))
            ASSERT_TRUE(QFile::link(self, link));
        const QString root = o.out + "bin/self/";
        QDir().mkpath(root);
        cvtest::writeFile(root + "a", "old");
        host.replies.push_back({ReplaceAnswer::SaveAs, cvtest::testDir() + "/" + name});
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        EXPECT_EQ(cvtest::readFile(self), sis);
        EXPECT_EQ(cvtest::readFile(root + "a"), "old");
    }
}

// Inflation is capped by the recorded length and must end properly.
TEST(ExplorerBlockWriter, DamagedAndOversizedStreams)
{
    const QByteArray plain = randomBytes(200000, 4);
    const QByteArray z = zlibOf(plain);
    QByteArray damaged = z;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    const QByteArray bomb = zlibOf(QByteArray(20 * 1024 * 1024, '\0'));
    const struct { const char *name; QByteArray stream; qint64 recorded; WriteResult result; } cases[] = {
        {"whole", z, plain.size(), WriteResult::Written},
        {"recorded longer than the stream gives", z, plain.size() + 1, WriteResult::ZlibCorrupt},
        {"recorded shorter", z, plain.size() - 1, WriteResult::ZlibBufferTooSmall},
        {"cut", z.left(z.size() - 10), plain.size(), WriteResult::ZlibCorrupt},
        {"cut in half", z.left(z.size() / 2), plain.size(), WriteResult::ZlibCorrupt},
        {"damaged", damaged, plain.size(), WriteResult::ZlibCorrupt},
        {"bomb", bomb, 1000, WriteResult::ZlibBufferTooSmall},
        {"not zlib", QByteArray(100, 'x'), 100, WriteResult::ZlibCorrupt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ExtractionState st;
        sis::MemoryByteSource src(QByteArray("head") + c.stream);
        const QString dir = cvtest::testDir() + "/w/";
        QDir().mkpath(dir);
        BlockWrite b;
        b.offset = 4;
        b.length = c.stream.size();
        b.uncompressed = c.recorded;
        b.zlib = true;
        b.dest = dir + "f";
        b.root = dir;
        const WriteOutcome out = writeBlock(src, b, st, host);
        EXPECT_EQ(out.result, c.result);
        if (c.result == WriteResult::Written)
            EXPECT_EQ(cvtest::readFile(dir + "f"), plain);
        else
            EXPECT_TRUE(QDir(dir).isEmpty()) << "nothing written, no temporary file";
        QDir(dir).removeRecursively();
    }
}

TEST(ExplorerExtractOne, ZlibErrorIsReportedAndNotListed)
{
    Host host;
    w::Package p;
    p.records = {fileRec("a", "!:\\a", randomBytes(5000, 5)), fileRec("b", "!:\\b", "bee")};
    QByteArray bytes = w::writeLegacySis(p);
    Opened o0 = openBytes(bytes, "z.sis", host);
    // Damage the first stored block (file order: b's block first or a's;
    // find a's by its length).
    const auto &rows = o0.r.package.read.storedBlocks;
    const auto it = std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r.uncompress == 5000; });
    ASSERT_NE(it, rows.end());
    bytes[int(it->offset) + int(it->length) / 2] = char(bytes[int(it->offset) + int(it->length) / 2] ^ 0xff);
    Opened o = openBytes(bytes, "z.sis", host);
    host.messages.clear();
    ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
    const auto r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
    // Named once, in the summary after the run, with what was wrong.
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
    EXPECT_TRUE(host.resultList.startsWith("Not extracted:\r\nError while extracting " + o.out
                                           + "bin/z/a: its stored data is damaged\r\n"))
        << host.resultList.toStdString();
    EXPECT_EQ(r.written.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(o.out + "bin/z/a"));
    EXPECT_EQ(st.ExtractedFileCount, 1);
}

TEST(ExplorerExtractOne, BlockAtTheEndAndOneByteBeyond)
{
    Host host;
    w::Package p;
    p.options = 0x0009;
    p.records = {fileRec("a", "!:\\a", "first"), fileRec("b", "!:\\b", "last block")};
    const QByteArray bytes = w::writeLegacySis(p);
    {
        Opened o = openBytes(bytes, "end.sis", host);
        qint64 maxEnd = 0;
        for (const auto &r : o.r.package.read.storedBlocks)
            maxEnd = std::max<qint64>(maxEnd, r.offset + r.length);
        ASSERT_EQ(maxEnd, bytes.size());
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        EXPECT_EQ(ExtractOne(o.r.package, {}, settingsFor(o), st, host).end, RunEnd::Common);
        EXPECT_EQ(st.ExtractedFileCount, 2);
    }
    {
        Opened o = openBytes(bytes.chopped(1), "cut.sis", host);
        host.messages.clear();
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        const auto r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        EXPECT_EQ(r.end, RunEnd::CorruptedBlock);
        EXPECT_TRUE(host.messages.contains(kCorruptedMessage));
        EXPECT_FALSE(st.IsExtracting);
    }
}

TEST(ExplorerExtractOne, NoFolderAndUnwritableFolder)
{
    Host host;
    w::Package p;
    p.records = {fileRec("a", "!:\\a", "a")};
    Opened o = openBytes(w::writeLegacySis(p), "nf.sis", host);
    ExtractSettings s = settingsFor(o);
    s.extpath.clear();
    ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
    auto r = ExtractOne(o.r.package, {}, s, st, host);
    EXPECT_EQ(r.end, RunEnd::NoFolder);
    EXPECT_TRUE(st.stopped());
    EXPECT_FALSE(st.IsExtracting);

    const QString file = cvtest::testDir() + "/plainfile";
    cvtest::writeFile(file, "x");
    s.extpath = file + "/";
    host.messages.clear();
    r = ExtractOne(o.r.package, {}, s, st, host);
    EXPECT_EQ(r.end, RunEnd::FailurePath);
    EXPECT_EQ(host.messages, QStringList{kPathInvalidMessage});
    EXPECT_FALSE(st.IsExtracting);
}

TEST(ExplorerExtractOne, HostileNamesStayUnderTheirRoot)
{
    const QStringList targets = {"!:\\..\\..\\x", "\\etc\\x", ":", QString("a") + QChar(1) + "b\\c" + QChar(10),
                                 "!:\\sub\\", "..\\..\\..\\..\\tmp\\evil", "!:\\a/../../b"};
    for (bool flat : {false, true}) {
        for (const char *mode : {"", "open", "null"}) {
            SCOPED_TRACE(std::string(mode) + (flat ? " flat" : ""));
            Host host;
            w::Package p;
            p.records.clear();
            for (const QString &t : targets)
                p.records.push_back(fileRec("s", t, "data"));
            Opened o = openBytes(w::writeLegacySis(p), "hostile.sis", host);
            ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
            const QString top = cvtest::testDir();
            const auto before = filesBelow(top);
            ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
            ExtractOneRequest rq;
            QStringList written;
            if (QString(mode).isEmpty()) {
                written = ExtractOne(o.r.package, rq, settingsFor(o, flat), st, host).written;
            } else {
                for (int i = 0; i < int(targets.size()); ++i) {
                    rq.selectedOnly = true;
                    rq.Id = 0;
                    rq.selectedContentRow = i;
                    rq.FileName = mode;
                    written += ExtractOne(o.r.package, rq, settingsFor(o, flat), st, host).written;
                }
            }
            const QString root = o.out + "bin/";
            for (const QString &f : written)
                EXPECT_TRUE(sis::liesUnder(root, f)) << f.toStdString();
            const auto after = filesBelow(top);
            for (const auto &[path, data] : after) {
                if (!before.count(path))
                    EXPECT_TRUE(sis::liesUnder(root, path)) << path.toStdString();
                else
                    EXPECT_EQ(before.at(path), data);
            }
            QDir(o.out).removeRecursively();
        }
    }
}

TEST(ExplorerExtractOne, StopInsideALargeBlockLeavesNoTarget)
{
    for (bool zlib : {false, true}) {
        SCOPED_TRACE(zlib ? "zlib" : "stored");
        Host host;
        w::Package p;
        p.options = zlib ? 0x0001 : 0x0009;
        const QByteArray big = randomBytes(6 * 1024 * 1024, 6);
        // File order is the reverse of the script: "first" is written first.
        p.records = {fileRec("big", "!:\\big", big), fileRec("first", "!:\\first", "early")};
        const QByteArray bytes = w::writeLegacySis(p);
        Opened o = openBytes(bytes, "stop.sis", host);
        auto *file = dynamic_cast<sis::FileByteSource *>(o.r.package.source.get());
        ASSERT_NE(file, nullptr);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        qint64 reads = 0;
        file->setReadHook([&](qint64, qint64 len) {
            if (len > 4096 && ++reads == 2)
                st.IsExtractionAborted = true;   // the close prompt's OK
        });
        const auto r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        const QString root = o.out + "bin/stop/";
        const auto files = filesBelow(root);
        EXPECT_FALSE(QFileInfo::exists(root + "big"));
        EXPECT_EQ(files.size(), std::size_t(QFileInfo::exists(root + "first") ? 1 : 0)) << "no temporary file";
        EXPECT_TRUE(st.stopped());
        EXPECT_TRUE(host.resultList.isEmpty()) << "a stopped run shows no result window";
        (void)r;
    }
}

// A stop given once the run was requested, before its first step (the close
// prompt's OK a moment after "Extract File"), holds: the run never clears it
// itself (formerly it did, and the whole package was written).
TEST(ExplorerExtractOne, StopBeforeTheFirstStepHolds)
{
    Host host;
    w::Package p;
    p.options = 0x0009;
    p.records = {fileRec("a", "!:\\a", "a"), fileRec("b", "!:\\b", "b")};
    const QByteArray bytes = w::writeLegacySis(p);
    {
        Opened o = openBytes(bytes, "early.sis", host);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        st.IsExtractionAborted = true;
        ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        EXPECT_EQ(st.ExtractedFileCount, 0);
        EXPECT_TRUE(filesBelow(o.out + "bin/early/").empty());
        EXPECT_TRUE(st.stopped());
        EXPECT_FALSE(st.IsExtracting);
        EXPECT_TRUE(host.resultList.isEmpty());
    }
    {
        Opened o = openBytes(bytes, "early2.sis", host);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        st.IsExtracting = true;
        st.IsExtractionAborted = true;
        BatchExtract(o.r.package, o.r.pathRead, settingsFor(o), st, host);
        EXPECT_EQ(st.ExtractedFileCount, 0);
        EXPECT_TRUE(filesBelow(o.out + "bin/early2/").empty());
    }
}

TEST(ExplorerBatchExtract, StatusesStopAndCorruption)
{
    Host host;
    w::Package p;
    p.options = 0x0009;
    p.records = {fileRec("a", "!:\\a", "a"), fileRec("b", "!:\\b", "b"), fileRec("c", "!:\\c", "c")};
    const QByteArray bytes = w::writeLegacySis(p);
    {
        Opened o = openBytes(bytes, "b1.sis", host);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        st.BatchRow = 2;
        st.IsExtracting = true;
        EXPECT_EQ(BatchExtract(o.r.package, o.r.pathRead, settingsFor(o), st, host), 1);
        ASSERT_FALSE(host.statuses.empty());
        EXPECT_EQ(host.statuses.back(), std::make_pair(2, QString("Extracted 3 of 3")));
        EXPECT_TRUE(st.BatchSummary.isEmpty());
    }
    {
        // "No to all" stops a copying package too, and adds no summary line.
        Opened o = openBytes(bytes, "b1.sis", host);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        st.IsExtracting = true;
        host.replies = {{ReplaceAnswer::NoToAll, {}}};
        EXPECT_EQ(BatchExtract(o.r.package, o.r.pathRead, settingsFor(o), st, host), 1);
        EXPECT_EQ(host.questions, 1);
        EXPECT_EQ(st.ExtractedFileCount, 0);
        EXPECT_TRUE(st.BatchSummary.isEmpty());
    }
    {
        // A stop request leaves a shortfall: the summary names the package.
        Opened o = openBytes(bytes, "b2.sis", host);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        st.IsExtracting = true;
        st.IsBatchStopRequested = true;
        EXPECT_EQ(BatchExtract(o.r.package, "b2.sis", settingsFor(o), st, host), 1);
        EXPECT_EQ(st.BatchSummary, "b2.sis is corrupted\r\n");
    }
    {
        Opened o = openBytes(bytes.chopped(1), "b3.sis", host);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        st.IsExtracting = true;
        host.messages.clear();
        host.statuses.clear();
        EXPECT_EQ(BatchExtract(o.r.package, "b3.sis", settingsFor(o), st, host), 0);
        EXPECT_EQ(host.messages, QStringList{"File b3.sis is corrupted or dammaged!"});
        EXPECT_EQ(host.statuses.back().second, QString("Corrupted@extracted %1 of 3").arg(st.ExtractedFileCount));
        EXPECT_EQ(st.BatchSucceededCount, 1);
    }
}

TEST(ExplorerOpen, RenameOffer)
{
    Host host;
    w::Package p;
    p.records = {fileRec("a", "!:\\a", "a")};
    const QByteArray bytes = w::writeLegacySis(p);
    const QString dir = cvtest::testDir();
    // Plain rename.
    Opened o = openBytes(bytes, "game.sisx", host);
    EXPECT_TRUE(o.r.renamed);
    EXPECT_EQ(o.r.pathRead, dir + "/game.sis");
    EXPECT_EQ(o.r.outcome, OpenOutcome::OldFormat);
    EXPECT_EQ(o.r.package.read.outcome, sis::legacy::ReadOutcome::Read);
    // game.sis taken: game1.sis.
    o = openBytes(bytes, "game.sisx", host);
    EXPECT_EQ(o.r.pathRead, dir + "/game1.sis");
    EXPECT_EQ(cvtest::readFile(dir + "/game.sis"), bytes);
    // game1.sis taken as well: nothing is replaced or renamed.
    cvtest::writeFile(dir + "/game1.sis", "keep");
    host.messages.clear();
    o = openBytes(bytes, "game.sisx", host);
    EXPECT_FALSE(o.r.renamed);
    EXPECT_EQ(cvtest::readFile(dir + "/game1.sis"), "keep");
    EXPECT_TRUE(host.messages.contains("File " + dir + "/game.sisx could not be renamed to " + dir + "/game1.sis"));
    EXPECT_EQ(o.r.package.read.outcome, sis::legacy::ReadOutcome::Read);
    // Cancel keeps the name.
    QFile::remove(dir + "/game.sis");
    host.okCancel = MsgAnswer::Cancel;
    o = openBytes(bytes, "game.sisx", host);
    EXPECT_FALSE(o.r.renamed);
    EXPECT_TRUE(QFileInfo::exists(dir + "/game.sisx"));
}

TEST(ExplorerOpen, EarlyEndsLeaveNoPackage)
{
    Host host;
    OpenSisRequest rq;
    rq.path = cvtest::testDir() + "/missing.sis";
    EXPECT_EQ(OpenSISFile(rq, host).outcome, OpenOutcome::Missing);
    EXPECT_TRUE(host.messages.isEmpty());
}

// Files that are no package are refused with the same message, whatever
// their size: an empty one used to open nothing without a word.
TEST(ExplorerOpen, FilesThatAreNoPackageSaySo)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        OpenOutcome outcome;
    };
    const Case cases[] = {
        {"empty.sis", QByteArray(), OpenOutcome::Empty},
        {"empty.SISX", QByteArray(), OpenOutcome::Empty},
        {"notes.sis", "plain text, renamed\r\n", OpenOutcome::Sisx},
        {"noise.sisx", QByteArray(300, '\x5a'), OpenOutcome::Sisx},
        {"three.sis", QByteArray("\x7a\x1a\x20", 3), OpenOutcome::Sisx},
    };
    for (const Case &c : cases) {
        for (bool explore : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (explore ? " explore" : " open"));
            Host host;
            OpenSisRequest rq;
            rq.path = cvtest::testDir() + "/" + c.name;
            rq.explore = explore;
            ASSERT_TRUE(cvtest::writeFile(rq.path, c.bytes));
            const OpenSisResult r = OpenSISFile(rq, host);
            EXPECT_EQ(r.outcome, c.outcome);
            EXPECT_FALSE(r.readable());
            EXPECT_TRUE(r.RebuiltScript.isEmpty());
            EXPECT_EQ(host.messages, QStringList{"This is not the valid SIS file!"});
        }
    }
}

// Every real-world old-format file extracts: one file per block that
// stores data, equal to an independent decode of its block; nothing for
// records that store nothing (removed files, folder targets); nothing else
// is written, and the counters agree with what was written.
TEST(ExplorerFixtures, EveryFixtureExtracts)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixturesDir() + "/sis");
    for (const QString &name : dir.entryList({"*.sis", "*.SIS"}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        Host host;
        const QByteArray bytes = cvtest::readFile(dir.filePath(name));
        Opened o = openBytes(bytes, name, host);
        ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        host.replies.assign(1000, {ReplaceAnswer::YesToAll, {}});
        const auto before = filesBelow(cvtest::testDir());
        const auto r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        EXPECT_EQ(r.end, RunEnd::Common);
        std::map<QString, QByteArray> expected;
        for (const auto &row : o.r.package.read.storedBlocks) {
            if (row.length == 0 || (o.r.package.read.blocksCompressed && row.uncompress == 0))
                continue;
            const QByteArray raw = bytes.mid(int(row.offset), int(row.length));
            QByteArray want = raw;
            if (o.r.package.read.blocksCompressed) {
                want.resize(int(row.uncompress));
                uLongf len = row.uncompress;
                ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(want.data()), &len,
                                     reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size())),
                          Z_OK);
                ASSERT_EQ(len, row.uncompress);
            }
            QString path = row.name;
            ASSERT_FALSE(path.endsWith('/')) << "nameless blocks have no fixture here";
            expected[path] = want;
        }
        EXPECT_EQ(st.ExtractedFileCount, qint64(expected.size()));
        EXPECT_EQ(o.r.ExtractableFileCount, qint64(expected.size())) << "Extract file N of N";
        EXPECT_EQ(host.questions, 0) << "no block is written over another";
        std::map<QString, QByteArray> written = filesBelow(cvtest::testDir());
        for (const auto &[path, data] : before)
            written.erase(path);
        EXPECT_EQ(written, expected);
        QDir(o.out).removeRecursively();
    }
}

// The copying writers test the whole file: one cut before the last block's
// offset refuses every copied block, also those before the cut; inflating
// still extracts the blocks whose data is there.
TEST(ExplorerExtractOne, CutShortFileRefusesEveryCopy)
{
    for (bool zlib : {false, true}) {
        SCOPED_TRACE(zlib ? "zlib" : "stored");
        Host host;
        w::Package p;
        p.options = zlib ? 0x0001 : 0x0009;
        p.records = {fileRec("a", "!:\\a", randomBytes(3000, 8)), fileRec("b", "!:\\b", randomBytes(3000, 9)),
                     fileRec("c", "!:\\c", randomBytes(3000, 10))};
        const QByteArray whole = w::writeLegacySis(p);
        Opened full = openBytes(whole, "whole.sis", host);
        const auto &rows = full.r.package.read.storedBlocks;
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_LT(rows.front().offset, rows.back().offset);
        // The first block whole, the second cut, the last beyond the end.
        const qint64 cut = rows.back().offset - 1;
        ASSERT_GE(cut, qint64(rows.front().offset + rows.front().length));
        Opened o = openBytes(whole.left(int(cut)), "cutshort.sis", host);
        host.messages.clear();
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        const auto r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        EXPECT_EQ(r.end, RunEnd::CorruptedBlock);
        EXPECT_EQ(r.written.size(), zlib ? 1 : 0);
        EXPECT_EQ(host.messages.count(kCorruptedMessage), zlib ? 1 : 2);
    }
}

namespace {

// A one-file package, and the bytes of another of its layout and size.
std::pair<w::Package, QByteArray> packageAndLookAlike()
{
    w::Package nc;
    nc.options = 0x0009;
    nc.records = {fileRec("a.txt", "!:\\a.txt", QByteArray(4000, 'A'))};
    w::Package other = nc;
    other.records = {fileRec("a.txt", "!:\\a.txt", randomBytes(4000, 40))};
    return {nc, w::writeLegacySis(other)};
}

} // namespace

// A package file rewritten in place (the same inode, as `cp other.sis nc.sis`
// does) after it was opened, or while a block is read, with a package of the
// same layout and size, its modification time put back or not: nothing of
// the other package is written, and the file is named. One file, or all.
TEST(ExplorerExtractOne, PackageRewrittenInPlaceIsRefused)
{
    const auto [nc, otherBytes] = packageAndLookAlike();
    ASSERT_EQ(otherBytes.size(), w::writeLegacySis(nc).size());
    enum When { AfterOpen, AfterOpenSameTime, DuringRead };
    for (const When when : {AfterOpen, AfterOpenSameTime, DuringRead}) {
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(testing::Message() << "when " << when << (selected ? " selected" : " all"));
            Host host;
            Opened o = openBytes(w::writeLegacySis(nc), "nc.sis", host);
            ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
            const QString path = o.r.pathRead;
            struct stat before{};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
            const auto rewrite = [&] {
                ASSERT_TRUE(cvtest::writeFile(path, otherBytes));
                if (when == AfterOpenSameTime) {
                    const struct timespec times[2] = {before.st_atim, before.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
                }
            };
            bool rewritten = false;
            if (when == DuringRead) {
                auto *file = dynamic_cast<sis::FileByteSource *>(o.r.package.source.get());
                ASSERT_NE(file, nullptr);
                file->setReadHook([&](qint64, qint64 len) {
                    if (len >= 4000 && !rewritten) {
                        rewritten = true;
                        rewrite();
                    }
                });
            } else {
                rewrite();
                rewritten = true;
            }
            struct stat after{};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
            ASSERT_EQ(after.st_ino, before.st_ino) << "rewritten in place";
            ExtractionState st;
            st.ExtractableFileCount = o.r.ExtractableFileCount;
            ExtractOneRequest rq;
            rq.selectedOnly = selected;
            rq.selectedContentRow = 0;
            const ExtractOneResult r = ExtractOne(o.r.package, rq, settingsFor(o), st, host);
            EXPECT_TRUE(rewritten);
            EXPECT_TRUE(r.sourceChanged);
            EXPECT_TRUE(r.written.isEmpty());
            EXPECT_EQ(st.ExtractedFileCount, 0);
            EXPECT_FALSE(st.IsExtracting);
            EXPECT_TRUE(filesBelow(o.out).empty()) << "nothing written, no temporary file left";
            // One file: told at once; all: in the run's one summary.
            const QString told = selected ? host.messages.value(0) : host.resultList;
            EXPECT_EQ(host.messages.size(), selected ? 1 : 0) << host.messages.join("|").toStdString();
            EXPECT_EQ(host.resultHeader.isEmpty(), selected);
            EXPECT_TRUE(told.contains("File " + path + " has changed since it was opened")) << told.toStdString();
            QDir(o.out).removeRecursively();
        }
    }
}

// The check a run asks before each file: the first time against the
// identity the package was opened with, then through the open file's own
// stamp. A rewrite in place with its time put back is seen at any ask,
// with times to the nanosecond or to the second; so is an identity taken
// from another open of a file that changed in between.
TEST(ExplorerExtractOne, EveryAskOfARunSeesARewriteInPlace)
{
    const auto [nc, otherBytes] = packageAndLookAlike();
    for (const bool wholeSeconds : {false, true}) {
        for (const int asksBefore : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << (wholeSeconds ? "whole seconds" : "nanoseconds") << ", rewritten after "
                                            << asksBefore << " asks");
            Host host;
            Opened o = openBytes(w::writeLegacySis(nc), "nc.sis", host);
            const QString path = o.r.pathRead;
            const QByteArray name = QFile::encodeName(path);
            struct stat before{};
            ASSERT_EQ(::stat(name.constData(), &before), 0);
            if (wholeSeconds) {
                // As a file system that keeps whole seconds shows it; opened again.
                before.st_mtim.tv_nsec = 0;
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
                OpenSisRequest req;
                req.path = path;
                req.outputFolder = o.out;
                o.r = OpenSISFile(req, host);
                ASSERT_EQ(o.r.package.identity.stamp.modifiedNs % 1000000000, 0);
            }
            PackageWatch watch(o.r.package.identity, *o.r.package.source);
            for (int i = 0; i < asksBefore; ++i)
                ASSERT_EQ(watch.changed(), QString());
            ASSERT_TRUE(cvtest::writeFile(path, otherBytes));
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
            EXPECT_NE(watch.changed(), QString());
            EXPECT_NE(watch.changed(), QString()) << "and at every ask after";
        }
    }
    // The identity of one open, the source of a later one after a change.
    Host host;
    Opened first = openBytes(w::writeLegacySis(nc), "nc.sis", host);
    const PackageIdentity opened = first.r.package.identity;
    Opened again = openBytes(otherBytes, "nc.sis", host);
    PackageWatch watch(opened, *again.r.package.source);
    EXPECT_NE(watch.changed(), QString());
}

namespace {

// Fourteen small files and one of 1 MB (the eighth), stored or compressed.
QByteArray fifteenFiles(bool zlib)
{
    w::Package p;
    p.options = zlib ? 0x0001 : 0x0009;
    for (int i = 1; i <= 15; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        p.records.push_back(fileRec(name, "!:\\" + name, randomBytes(i == 8 ? 1024 * 1024 : 2000, quint32(i))));
    }
    return w::writeLegacySis(p);
}

} // namespace

// A disk with about 200 KB free (a file size limit, SIGXFSZ ignored): the
// 1 MB file is not written, whether it replaces a file or is new (new files
// are not synced: the failure shows at their write). The run lists the
// fourteen files written and names the fifteenth with the system's reason,
// once, in its one summary; a one-file run says the same, not that the package is corrupted; a
// Batch Files package keeps the line for its final message and is not
// called corrupted.
TEST(ExplorerExtractOne, FilesNotWrittenAreNamedWithTheReason)
{
    for (const bool zlib : {false, true}) {
        for (const bool replacing : {true, false}) {
            SCOPED_TRACE(zlib ? "zlib" : "stored");
            SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
            Host host;
            Opened o = openBytes(fifteenFiles(zlib), "fifteen.sis", host);
            ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
            const QString root = o.out + "bin/" + o.r.SisBaseName + "/";
            const QString big = root + "f08.bin";
            const QString line =
                (zlib ? "Error while extracting " : "Error while cutting ") + big + ": File too large";
            if (replacing)
                ASSERT_TRUE(cvtest::writeFile(big, "old"));
            // The old file as it was, or still no file.
            const auto untouched = [&] {
                return replacing ? cvtest::readFile(big) == "old" : !QFileInfo::exists(big);
            };
            const int code = cvtest::runWithFileSizeLimit(200 * 1024, [&] {
                Host h;
                ExtractionState st;
                st.ExtractableFileCount = o.r.ExtractableFileCount;
                const ExtractOneResult r = ExtractOne(o.r.package, {}, settingsFor(o), st, h);
                if (r.written.size() != 14 || r.written.contains(big))
                    return 1;
                // One summary: not complete, the file not written first.
                if (r.resultList.count("\r\n") != 14
                    || !h.resultHeader.startsWith("The extraction was not complete: 14 of 15 files")
                    || !h.resultList.startsWith("Not extracted:\r\n" + line + "\r\n\r\nExtracted:\r\n"))
                    return 2;
                if (!h.messages.isEmpty() || r.notWritten != QStringList{line})
                    return 3;
                if (!untouched())
                    return 4;
                // The one file alone.
                Host one;
                ExtractOneRequest rq;
                rq.selectedOnly = true;
                rq.selectedContentRow = 7;
                ExtractionState st1;
                const ExtractOneResult r1 = ExtractOne(o.r.package, rq, settingsFor(o), st1, one);
                if (!r1.written.isEmpty() || one.messages != QStringList{line} || r1.end == RunEnd::Restart)
                    return 5;
                // A Batch Files package.
                Host batch;
                ExtractionState sb;
                sb.ExtractableFileCount = o.r.ExtractableFileCount;
                sb.IsExtracting = true;
                sb.BatchRow = 1;
                if (BatchExtract(o.r.package, o.r.pathRead, settingsFor(o), sb, batch) != 1)
                    return 6;
                if (sb.BatchNotWritten != QStringList{line} || !sb.BatchSummary.isEmpty() || !batch.messages.isEmpty())
                    return 7;
                if (sb.ExtractedFileCount != 14 || !untouched())
                    return 8;
                return 0;
            });
            EXPECT_EQ(code, 0) << "1 list, 2 result, 3 message, 4 old file, 5 one file, 6-8 batch";
            EXPECT_TRUE(untouched());
            QDir(o.out).removeRecursively();
        }
    }
}

// A file that replaces one is synced before its rename, so a crash leaves
// its old bytes or its new ones; new files are not synced one by one (a
// flush each on a real disk).
TEST(ExplorerExtractOne, OnlyAReplacedFileIsSyncedAndBeforeItsRename)
{
    for (const bool zlib : {false, true}) {
        SCOPED_TRACE(zlib ? "zlib" : "stored");
        Host host;
        w::Package p;
        p.options = zlib ? 0x0001 : 0x0009;
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            p.records.push_back(fileRec(name, "!:\\" + name, randomBytes(3000, quint32(i))));
        }
        Opened o = openBytes(w::writeLegacySis(p), "three.sis", host);
        ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
        const QString root = o.out + "bin/" + o.r.SisBaseName + "/";
        const QString old = root + "f2.bin";
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(cvtest::writeFile(old, "old"));
        // Per file, the syncs counted as its bytes were all written and as
        // it was about to be renamed over its target.
        std::map<QString, std::pair<quint64, quint64>> seen;
        fileid::testing::setWriteFault([&](const QString &t) {
            seen[t].first = fileid::syncCount();
            return 0;
        });
        fileid::testing::setRenameFault([&](const QString &t) {
            seen[t].second = fileid::syncCount();
            return 0;
        });
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        const ExtractOneResult r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
        fileid::testing::setWriteFault({});
        fileid::testing::setRenameFault({});
        EXPECT_EQ(r.written.size(), 3);
        EXPECT_EQ(host.questions, 1);
        EXPECT_EQ(cvtest::readFile(old), randomBytes(3000, 2));
        ASSERT_EQ(seen.size(), 3u);
        for (const auto &[path, syncs] : seen)
            EXPECT_EQ(syncs.second - syncs.first, path == old ? 1u : 0u) << path.toStdString();
        QDir(o.out).removeRecursively();
    }
}

// The run's hidden folder cannot take its real name at the end for a
// reason of the disk (an I/O error at the rename, or a name taken there
// whose look then fails): every file in it is named as not extracted with
// the system's reason, in Extract All's summary and in the lines Batch
// Files keeps for its own; nothing is said of a name taken.
TEST(ExplorerExtractOne, AFinalMoveTheDiskRefusesNamesTheSystemsReason)
{
    const struct {
        const char *what;
        int renameError;
        bool lookFails;
    } faults[] = {{"the rename", EIO, false}, {"the look at what took the name", EEXIST, true}};
    for (const auto &fault : faults) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::string(fault.what) + (batch ? ", Batch Files" : ", Extract All"));
            w::Package p;
            p.records = {fileRec("a", "!:\\new\\a.txt", "a"), fileRec("b", "!:\\new\\deep\\b.txt", "b")};
            Host host;
            Opened o = openBytes(w::writeLegacySis(p), "refused.sis", host);
            ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
            const QString root = o.out + "bin/refused";
            const QByteArray rootName = QFile::encodeName(root);
            bool placing = false;
            fileid::testing::setPlaceFault([&](const QString &to) {
                placing = placing || to == root;
                return to == root ? fault.renameError : 0;
            });
            fileid::testing::setStatHook([&](int, const char *name, struct stat &) {
                return placing && fault.lookFails && rootName == name ? EIO : 0;
            });
            const QString reason = fault.lookFails ? "cannot look at " + root + ": Input/output error"
                                                   : QStringLiteral("Input/output error");
            ExtractionState st;
            st.ExtractableFileCount = o.r.ExtractableFileCount;
            QStringList lines;
            if (batch) {
                st.IsExtracting = true;
                st.BatchRow = 1;
                BatchExtract(o.r.package, o.r.pathRead, settingsFor(o), st, host);
                lines = st.BatchNotWritten;
            } else {
                const ExtractOneResult r = ExtractOne(o.r.package, {}, settingsFor(o), st, host);
                lines = r.notWritten;
                EXPECT_TRUE(r.written.isEmpty());
                EXPECT_TRUE(host.resultList.contains("Error while extracting " + root + "/new/a.txt: " + reason))
                    << qPrintable(host.resultList);
            }
            fileid::testing::setPlaceFault({});
            fileid::testing::setStatHook({});
            lines.sort();
            EXPECT_EQ(lines, (QStringList{"Error while extracting " + root + "/new/a.txt: " + reason,
                                          "Error while extracting " + root + "/new/deep/b.txt: " + reason}));
            EXPECT_EQ(st.ExtractedFileCount, 0);
            EXPECT_FALSE(QFileInfo::exists(root));
            EXPECT_EQ(QDir(o.out + "bin").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
                << "a hidden folder left";
            QDir(o.out).removeRecursively();
        }
    }
}

// A run killed (SIGKILL) in the middle of a file, by "Extract File" or
// Batch Files, into new folders or over the files of an earlier run: no
// cut file is left under a real name (new files wait in a hidden folder
// until the run ends; a file that replaces one is renamed over it once
// whole), and the next run into the folder sweeps what the killed one left
// and writes the package whole.
TEST(ExplorerExtractOne, ARunKilledMidFileLeavesNoCutFileUnderARealName)
{
    const QByteArray big = randomBytes(3 * 1024 * 1024, 7);
    const QMap<QString, QByteArray> whole = {{"bin/kill/a/one.bin", randomBytes(3000, 8)},
                                             {"bin/kill/a/b/big.bin", big},
                                             {"bin/kill/c/last.bin", randomBytes(3000, 9)}};
    int row = 0;
    for (const bool zlib : {false, true}) {
        for (const bool batch : {false, true}) {
            for (const bool over : {false, true}) {
                SCOPED_TRACE(testing::Message() << (zlib ? "zlib" : "stored") << (batch ? ", Batch Files" : "")
                                                << (over ? ", over an earlier run's files" : ", new folders"));
                w::Package p;
                p.options = zlib ? 0x0001 : 0x0009;
                // Written in this order: last.bin, big.bin, one.bin.
                p.records = {fileRec("last", "!:\\c\\last.bin", whole["bin/kill/c/last.bin"]),
                             fileRec("big", "!:\\a\\b\\big.bin", big),
                             fileRec("one", "!:\\a\\one.bin", whole["bin/kill/a/one.bin"])};
                Host host;
                const QString dir = cvtest::testDir() + QStringLiteral("/run %1").arg(++row);
                ASSERT_TRUE(QDir().mkpath(dir));
                Opened o = openBytes(w::writeLegacySis(p), "kill.sis", host, dir);
                ASSERT_EQ(o.r.outcome, OpenOutcome::OldFormat);
                                if (over) {
                    for (auto it = whole.cbegin(); it != whole.cend(); ++it)
                        ASSERT_TRUE(cvtest::writeFile(o.out + it.key(), "earlier " + it.key().toUtf8()));
                }
                const auto run = [&] {
                    Host h;
                    ExtractionState st;
                    st.ExtractableFileCount = o.r.ExtractableFileCount;
                    if (batch) {
                        st.IsExtracting = true;
                        BatchExtract(o.r.package, o.r.pathRead, settingsFor(o), st, h);
                    } else {
                        ExtractOne(o.r.package, {}, settingsFor(o), st, h);
                    }
                };
                // Killed in big.bin, once its first megabyte was read.
                const auto &rows = o.r.package.read.storedBlocks;
                const auto bigRow = std::max_element(rows.begin(), rows.end(),
                                                     [](const auto &a, const auto &b) { return a.length < b.length; });
                const int status = cvtest::runKilledWithin(*o.r.package.source, bigRow->offset + 1024 * 1024,
                                                           bigRow->offset + bigRow->length, run);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed in big.bin";

                cvtest::expectNothingCutShownThenWhole(o.out, whole, over, run);
            }
        }
    }
}
