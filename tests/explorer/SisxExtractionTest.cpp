// Symbian 9 extraction core: Form13's writers and ExtractOne on packages the
// SISX writer makes, the selected-file test, and every real-world SISX
// fixture against an independent decode.

#include "explorer/SisxExtraction.h"
#include "KilledRun.h"
#include "OneEntryAnswers.h"
#include "session/ZlibBuffer.h"
#include "sis/common/PathSanitizer.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <QRandomGenerator>

#include <zlib.h>

#include <deque>
#include <map>

namespace w = sisx::writer;
using namespace explorer;

namespace {

// The inode a path names now (0 for none).
inline quint64 inodeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

} // namespace

// Failures list file names and sizes, not bytes.
namespace std {
inline void PrintTo(const map<QString, QByteArray> &m, ostream *os)
{
    for (const auto &[k, v] : m)
        *os << "\n  " << k.toStdString() << " (" << v.size() << " bytes)";
}
} // namespace std

namespace {

struct Host : ExtractionHost {
    QStringList messages;
    std::deque<ReplaceReply> replies;
    QStringList asked;                 // the paths the question named
    QStringList replaceSaveAs;         // where each question's Save As starts
    std::deque<QString> saveAs;
    QStringList saveAsProposals;
    QStringList opened;
    QString browsed;
    int results = 0;
    QString resultHeader, resultList, resultFolder;
    bool ignoreErrors = false;

    MsgAnswer message(const QString &text, MsgIcon, MsgButtons) override
    {
        messages << text;
        return MsgAnswer::Ok;
    }
    ReplaceReply askReplace(const ReplacePrompt &p) override
    {
        asked << p.path;
        replaceSaveAs << p.saveAsPath;
        if (replies.empty())
            return {ReplaceAnswer::Yes, {}};
        ReplaceReply r = replies.front();
        replies.pop_front();
        return r;
    }
    QString saveAsPath(const QString &proposal) override
    {
        saveAsProposals << proposal;
        if (saveAs.empty())
            return {};
        QString p = saveAs.front();
        saveAs.pop_front();
        return p;
    }
    void openWithAssociatedApp(const QString &path) override { opened << path; }
    QString chooseExtractionFolder() override { return browsed; }
    void showResult(const QString &h, const QString &l, const QString &f) override
    {
        ++results;
        resultHeader = h;
        resultList = l;
        resultFolder = f;
    }
    bool ignoreProcessErrors() override { return ignoreErrors; }
};

QByteArray randomBytes(int n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

// Every regular file below root (relative path -> bytes).
std::map<QString, QByteArray> filesBelow(const QString &root)
{
    std::map<QString, QByteArray> m;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        m[p.mid(root.size())] = cvtest::readFile(p);
    }
    return m;
}

struct Opened {
    OpenSisResult r;
    SisxPackage pkg;
    QString dir;     // the test's folder ("/" at the end)
    QString out;     // the extraction folder ("/" at the end)
};

Opened openBytes(const QByteArray &bytes, const QString &name = QStringLiteral("MyApp.sis"),
                 const QString &dir = cvtest::testDir())
{
    Opened o;
    o.dir = dir + QStringLiteral("/");
    const QString path = o.dir + name;
    EXPECT_TRUE(cvtest::writeFile(path, bytes));
    o.out = o.dir + QStringLiteral("out/");
    OpenSisRequest req;
    req.path = path;
    req.outputFolder = o.out;
    req.sisxInput.extPath = o.out;
    ExtractionHost quiet;
    Host h;
    o.r = OpenSISFile(req, h);
    o.pkg = sisxPackageOf(o.r);
    return o;
}

ExtractSettings settingsFor(const Opened &o, bool flat = false)
{
    ExtractSettings s;
    s.extpath = o.out;
    s.extractAllToOne = flat;
    s.tempFolder = o.dir + QStringLiteral("tmp/");
    return s;
}

ExtractOneRequest allFiles()
{
    return ExtractOneRequest{};
}

ExtractOneRequest selectedNode(const QString &text, const QString &fileName = QString())
{
    ExtractOneRequest r;
    r.selectedOnly = true;
    r.Id = 1;
    r.nodeText = text;
    r.FileName = fileName;
    return r;
}

// The worked example: a compressed sys\bin\app.exe and a stored nameless
// file in private\.
struct Example {
    QByteArray app = randomBytes(5000, 1) + QByteArray(3000, 'a');
    QByteArray priv = randomBytes(700, 2);
    QByteArray bytes;
    Example()
    {
        w::Package p = w::basicPackage(0xA0001234, QStringLiteral("MyApp"));
        w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\sys\\bin\\app.exe"), app, 1, 0, true);
        w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\private\\"), priv, 1, 0, false);
        bytes = w::encodeSisx(p);
    }
};

} // namespace

TEST(SisxExtraction, WorkedExampleInBothFolderModes)
{
    const Example ex;
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat" : "folders");
        Opened o = openBytes(ex.bytes);
        QDir(o.out).removeRecursively();
        ASSERT_EQ(o.r.outcome, OpenOutcome::Sisx);
        ASSERT_EQ(o.pkg.SisxFileTable.size(), 2u);
        EXPECT_EQ(o.pkg.SisxFileTable[0].compression, QStringLiteral("1"));
        EXPECT_EQ(o.pkg.SisxFileTable[1].compression, QStringLiteral("0"));
        Host host;
        ExtractionState st;
        st.ExtractableFileCount = 2;
        const ExtractOneResult r = Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o, flat), st, host);
        std::map<QString, QByteArray> want;
        if (flat)
            want = {{QStringLiteral("bin/MyApp/app.exe"), ex.app}, {QStringLiteral("bin/MyApp/001"), ex.priv}};
        else
            want = {{QStringLiteral("bin/MyApp/sys/bin/app.exe"), ex.app},
                    {QStringLiteral("bin/MyApp/private/001"), ex.priv}};
        EXPECT_EQ(filesBelow(o.out), want);
        EXPECT_EQ(st.ExtractedFileCount, 2);
        EXPECT_FALSE(st.IsExtracting);
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(host.results, 1);
        EXPECT_EQ(host.resultHeader, QStringLiteral("The following files were extracted to ") + o.out + "bin/MyApp");
        // Each file named where it is: by its path below its target's
        // folders, by its name when every file is in the one folder the
        // header names.
        const QString folders = o.out + "bin/MyApp/";
        EXPECT_EQ(host.resultList.toStdString(),
                  (flat ? QStringLiteral("app.exe\r\n001 (renamed file, original file name is null)")
                        : folders + "sys/bin/app.exe\r\n" + folders + "private/001 (renamed file, original file name is null)")
                      .toStdString());
        EXPECT_EQ(host.resultFolder, o.out + "bin/MyApp");
        EXPECT_EQ(r.resultList, host.resultList + QStringLiteral("\r\n"));

        // No caller passes all files with a file name: it is all files.
        QDir(o.out).removeRecursively();
        Host named;
        ExtractOneRequest allNamed = allFiles();
        allNamed.FileName = QStringLiteral("open");
        Form13::ExtractOne(o.pkg, allNamed, settingsFor(o, flat), st, named);
        EXPECT_EQ(filesBelow(o.out), want);
        EXPECT_EQ(named.results, 1);
        EXPECT_TRUE(named.opened.isEmpty());

        // Extract Selected File: only app.exe, and the message names the
        // file where it went: below its target's folders, or in the
        // package folder when every file goes to one.
        QDir(o.out).removeRecursively();
        Host one;
        const QString node = QStringLiteral("File: \"") + o.pkg.SisxFileTable[0].source + "\"-\"!:\\sys\\bin\\app.exe\"";
        Form13::ExtractOne(o.pkg, selectedNode(node), settingsFor(o, flat), st, one);
        EXPECT_EQ(filesBelow(o.out).size(), 1u);
        EXPECT_EQ(filesBelow(o.out).begin()->second, ex.app);
        EXPECT_EQ(one.messages, QStringList{QStringLiteral("File extracted to ") + o.out
                                            + (flat ? "bin/MyApp/app.exe\r\n" : "bin/MyApp/sys/bin/app.exe\r\n")});
        EXPECT_TRUE(QFileInfo::exists(o.out + (flat ? "bin/MyApp/app.exe" : "bin/MyApp/sys/bin/app.exe")));
        EXPECT_EQ(one.results, 0);
    }
}

// The question over a nameless file names the numbered file; its Save As
// starts from the folder for a stored file and from the numbered file for
// a compressed one; the shortened name line uses "/" throughout.
TEST(SisxExtraction, SaveAsOfANamelessFileAndTheShownPath)
{
    w::Package p = w::basicPackage(0xA0001234, QStringLiteral("MyApp"));
    w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\private\\"), randomBytes(300, 3), 1, 0, false);
    w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\zipped\\"), QByteArray(3000, 'z'), 1, 0, true);
    Opened o = openBytes(w::encodeSisx(p));
    ExtractionState st;
    Host first;
    Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, first);
    ASSERT_EQ(st.ExtractedFileCount, 2);
    Host again;
    Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, again);
    const QString root = o.out + "bin/MyApp/";
    EXPECT_EQ(again.asked, (QStringList{root + "private/001", root + "zipped/002"}));
    EXPECT_EQ(again.replaceSaveAs, (QStringList{root + "private/", root + "zipped/002"}));
    const QString shown = shownPath(root + "zipped/002");
    EXPECT_FALSE(shown.contains('\\')) << shown.toStdString();
    EXPECT_TRUE(shown == root + "zipped/002" || (shown.contains(QStringLiteral("/\u2026/")) && shown.endsWith("/zipped/002")))
        << shown.toStdString();
}

TEST(SisxExtraction, NamelessNumbersRestartEachRun)
{
    w::Package p = w::basicPackage(0xA0001235, QStringLiteral("Nameless"));
    const QByteArray a = randomBytes(100, 3), b = randomBytes(200, 4);
    w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\data\\"), a, 1, 0, true);
    w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\data\\"), b, 1, 0, false);
    Opened o = openBytes(w::encodeSisx(p), QStringLiteral("Nameless.sis"));
    ASSERT_EQ(o.pkg.SisxFileTable.size(), 2u);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Host host;
        host.replies = {{ReplaceAnswer::Yes, {}}, {ReplaceAnswer::Yes, {}}};
        ExtractionState st;
        Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, host);
        const auto files = filesBelow(o.out);
        EXPECT_EQ(files, (std::map<QString, QByteArray>{{QStringLiteral("bin/Nameless/data/001"), a},
                                                        {QStringLiteral("bin/Nameless/data/002"), b}}));
        // The second run meets both files and asks under the same numbers.
        if (run == 1)
            EXPECT_EQ(host.asked, (QStringList{o.out + "bin/Nameless/data/001", o.out + "bin/Nameless/data/002"}));
        else
            EXPECT_TRUE(host.asked.isEmpty());
    }
}

TEST(SisxExtraction, FindFileRowForNode)
{
    using sis::legacy::FileListRow;
    const auto legacyRow = [](QString original, QString target, QString type, QString uid = {}) {
        FileListRow r;
        r.original = original;
        r.target = target;
        r.type = type;
        r.uid = uid;
        return r;
    };
    const auto sisxRow = [](QString source) {
        sisx::SisxFileRow r;
        r.source = source;
        return r;
    };
    const std::vector<FileListRow> legacy = {
        legacyRow({}, QStringLiteral("c:\\null.dat"), QStringLiteral("FILENULL")),
        legacyRow(QStringLiteral("readme.txt"), {}, QStringLiteral("FILETEXT")),
        legacyRow(QStringLiteral("inner.sis"), {}, QStringLiteral("EMBEDDED SIS"), QStringLiteral("0x10001234")),
        legacyRow(QStringLiteral("app.app"), QStringLiteral("!:\\system\\apps\\x\\app.app"), QStringLiteral("FILE")),
    };
    const sisx::SisxFileTable sisx = {sisxRow(QStringLiteral("/out/bin/A/sys/bin/app.exe")),
                                      sisxRow(QStringLiteral("/out/bin/A/readme.txt")),
                                      sisxRow(QStringLiteral("/out/bin/A/second/readme.txt"))};
    const sisx::SisxFileTable none;
    struct Case {
        const char *node;
        bool withSisx;
        int row;
    };
    const Case cases[] = {
        // A null record (no source) never makes a node a file.
        {"FILENULL \"\"-\"c:\\null.dat\"", false, 0},
        // A record without target: its kind or its UID, any letter case.
        {"Show text: \"readme.txt\"-\"\", FILETEXT", false, 2},
        {"embedded sis @\"inner.sis\"", false, 3},
        {"@\"x.sis\",(0x10001234)", false, 3},
        // A record with a target needs its kind and its target.
        {"File (FILE): \"app.app\"-\"!:\\System\\Apps\\X\\app.app\"", false, 4},
        {"Copy: \"app.app\"-\"!:\\System\\Apps\\X\\app.app\"", false, 0},
        {"FILE \"app.app\"", false, 0},
        // Symbian 9: the tail from the last "/" on, "/" included; the first
        // row wins, and a Symbian 9 row wins over an old-format one.
        {"\"/HOME/BIN/A/README.TXT\"-\"!:\\readme.txt\", embedded sis", true, 2},
        {"\"/HOME/BIN/A/README.TXT\"-\"!:\\readme.txt\", embedded sis", false, 3},
        {"\"/out/bin/A/sys/bin/app.exe\"-\"!:\\sys\\bin\\app.exe\"", true, 1},
        {"\"readme.txt\"-\"!:\\readme.txt\"", true, 0},
        {"Show text: \"x\\readme.txt\", FILETEXT", true, 2},
        {"", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(FindFileRowForNode(QString::fromUtf8(c.node), legacy, c.withSisx ? sisx : none), c.row);
    }
    // A Symbian 9 row without a source matches every non-empty node (its
    // empty tail is in any text).
    EXPECT_EQ(FindFileRowForNode(QStringLiteral("anything"), {}, {sisxRow({})}), 1);
    EXPECT_EQ(FindFileRowForNode(QString(), {}, {sisxRow({})}), 0);
}

namespace {

// Five named files of one package, compressed and stored by turns.
struct Five {
    std::vector<QByteArray> contents;
    QByteArray bytes;
    Five()
    {
        w::Package p = w::basicPackage(0xA0001236, QStringLiteral("Five"));
        for (int i = 0; i < 5; ++i) {
            contents.push_back(randomBytes(400 + 100 * i, 10 + quint32(i)));
            w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\data\\f%1.bin").arg(i + 1), contents.back(),
                       1, 0, i % 2 == 0);
        }
        bytes = w::encodeSisx(p);
    }
};

QString fiveTarget(const Opened &o, int i)
{
    return o.out + QStringLiteral("bin/Five/data/f%1.bin").arg(i);
}

} // namespace

// "No to all" at the third of five existing files: one and two are
// replaced, three to five keep their old bytes, the summary lists the two
// files and says the other three were not extracted.
TEST(SisxExtraction, NoToAllAtTheThirdOfFive)
{
    const Five five;
    Opened o = openBytes(five.bytes, QStringLiteral("Five.sis"));
    ASSERT_EQ(o.pkg.SisxFileTable.size(), 5u);
    ExtractionState st;
    Host first;
    Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, first);
    ASSERT_EQ(st.ExtractedFileCount, 5);
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(cvtest::writeFile(fiveTarget(o, i), "old"));

    Host host;
    host.replies = {{ReplaceAnswer::Yes, {}}, {ReplaceAnswer::Yes, {}}, {ReplaceAnswer::NoToAll, {}}};
    const ExtractOneResult r = Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, host);
    EXPECT_EQ(host.asked.size(), 3);
    EXPECT_EQ(cvtest::readFile(fiveTarget(o, 1)), five.contents[0]);
    EXPECT_EQ(cvtest::readFile(fiveTarget(o, 2)), five.contents[1]);
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(cvtest::readFile(fiveTarget(o, i)), QByteArray("old"));
    EXPECT_TRUE(st.IsExtractionAborted);
    EXPECT_FALSE(st.IsExtracting);
    EXPECT_EQ(host.results, 1);
    EXPECT_EQ(host.resultHeader, "The extraction was not complete: 2 of 5 files were extracted to " + o.out + "bin/Five");
    EXPECT_EQ(host.resultList, QStringLiteral("Not extracted:\r\nStopped at \"No to all\": 3 more file(s) not "
                                              "extracted\r\n\r\nExtracted:\r\n")
                                   + fiveTarget(o, 1) + "\r\n" + fiveTarget(o, 2));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(r.written.size(), 2);
    // No temporary file was left beside them.
    EXPECT_EQ(filesBelow(o.out).size(), 5u);

    // "Yes to all" lasts one run: the next run asks again. (Whoever
    // requests a run clears the stop first, as the windows do.)
    st.IsExtractionAborted = false;
    Host yesAll;
    yesAll.replies = {{ReplaceAnswer::YesToAll, {}}};
    Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, yesAll);
    EXPECT_EQ(yesAll.asked.size(), 1);
    EXPECT_EQ(st.ExtractedFileCount, 5);
    Host again;
    again.replies = {{ReplaceAnswer::No, {}}, {ReplaceAnswer::No, {}}, {ReplaceAnswer::No, {}},
                     {ReplaceAnswer::No, {}}, {ReplaceAnswer::No, {}}};
    Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, again);
    EXPECT_EQ(again.asked.size(), 5);
    // Declined files are no errors: no box; the summary says each was kept.
    EXPECT_TRUE(again.messages.isEmpty());
    EXPECT_EQ(again.results, 1);
    QStringList kept;
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(again.resultList.contains(keptLine(fiveTarget(o, i)))) << i;
        kept << fiveTarget(o, i);
    }
    // A build of the package's script packs those files: the summary says
    // so, naming each.
    EXPECT_TRUE(again.resultList.contains("A build of the package's script packs the kept files as they are, not "
                                          "the SIS file's own: "
                                          + kept.join(", ")))
        << qPrintable(again.resultList);
}

// A one-entry run whose file the user declines ends without a message,
// as does one whose node matches nothing; "Yes" reports the file.
TEST(SisxExtraction, DeclinedOneEntryRunShowsNothing)
{
    const Five five;
    Opened o = openBytes(five.bytes, QStringLiteral("Five.sis"));
    const auto &t = o.pkg.SisxFileTable;
    ASSERT_EQ(t.size(), 5u);
    // f1 is stored compressed, f2 as it is.
    for (int i : {1, 2}) {
        for (const auto &a : explorertest::kOneEntryAnswers) {
            SCOPED_TRACE(std::string(a.name) + (i == 1 ? ", zlib" : ", stored"));
            ASSERT_TRUE(QDir().mkpath(o.out + "bin/Five/data"));
            ASSERT_TRUE(cvtest::writeFile(fiveTarget(o, i), "old"));
            ExtractionState st;
            Host host;
            host.replies = {a.reply};
            const auto r = Form13::ExtractOne(o.pkg, selectedNode("FILE " + sourceTail(t[std::size_t(i - 1)].source)),
                                              settingsFor(o), st, host);
            EXPECT_EQ(host.asked.size(), 1);
            EXPECT_EQ(cvtest::readFile(fiveTarget(o, i)),
                      a.replaced ? five.contents[std::size_t(i - 1)] : QByteArray("old"));
            EXPECT_EQ(host.messages, a.replaced ? QStringList{kFileExtractedTo + fiveTarget(o, i) + "\r\n"}
                                                : QStringList{});
            EXPECT_EQ(r.declined, a.declined);
            EXPECT_EQ(st.stopped(), a.stopped);
            EXPECT_FALSE(st.IsExtracting);
            EXPECT_EQ(host.results, 0);
        }
    }
    ExtractionState st;
    Host none;
    const auto r = Form13::ExtractOne(o.pkg, selectedNode(QStringLiteral("SIS Header")), settingsFor(o), st, none);
    EXPECT_TRUE(none.messages.isEmpty());
    EXPECT_TRUE(none.asked.isEmpty());
    EXPECT_FALSE(r.declined);
    EXPECT_FALSE(st.IsExtracting);
}

// The selected entry: the first row whose source tail is in the node's
// text; a node without any tail writes nothing and shows nothing; rows
// without an Offset are passed over.
TEST(SisxExtraction, SelectionAndRowsWithoutOffset)
{
    const Five five;
    Opened o = openBytes(five.bytes, QStringLiteral("Five.sis"));
    const auto &t = o.pkg.SisxFileTable;
    ASSERT_EQ(t.size(), 5u);
    ExtractionState st;

    // Both tails in the text: the first in table order (f2 before f4).
    Host both;
    Form13::ExtractOne(o.pkg, selectedNode("x" + sourceTail(t[3].source) + " y" + sourceTail(t[1].source)),
                       settingsFor(o), st, both);
    EXPECT_EQ(filesBelow(o.out), (std::map<QString, QByteArray>{{"bin/Five/data/f2.bin", five.contents[1]}}));
    EXPECT_EQ(both.messages.size(), 1);

    QDir(o.out).removeRecursively();
    Host none;
    Form13::ExtractOne(o.pkg, selectedNode(QStringLiteral("\"f2.bin\"-\"!:\\data\\f2.bin\"")), settingsFor(o), st,
                       none);
    EXPECT_TRUE(filesBelow(o.out).empty());
    EXPECT_TRUE(none.messages.isEmpty());
    EXPECT_EQ(none.results, 0);
    EXPECT_FALSE(st.IsExtracting);

    // Without an Offset a row has no data: passed over, also as a match.
    SisxPackage noData = o.pkg;
    noData.SisxFileTable[1].offset.clear();
    Host skip;
    Form13::ExtractOne(noData, selectedNode(sourceTail(t[1].source) + sourceTail(t[3].source)), settingsFor(o), st,
                       skip);
    EXPECT_EQ(filesBelow(o.out), (std::map<QString, QByteArray>{{"bin/Five/data/f4.bin", five.contents[3]}}));
    for (auto &row : noData.SisxFileTable)
        row.offset.clear();
    QDir(o.out).removeRecursively();
    Host empty;
    Form13::ExtractOne(noData, allFiles(), settingsFor(o), st, empty);
    EXPECT_TRUE(filesBelow(o.out).empty());
    EXPECT_TRUE(empty.messages.isEmpty());
    EXPECT_EQ(empty.results, 0);
    EXPECT_FALSE(st.IsExtracting);
}

// A stub (a bare controller: its rows carry no data) and a package
// without files write and show nothing.
TEST(SisxExtraction, StubPackage)
{
    w::Package p = w::basicPackage(0xA0001237, QStringLiteral("Stub"));
    Opened empty = openBytes(w::encodeSisx(p), QStringLiteral("Empty.sis"));
    ASSERT_EQ(empty.r.outcome, OpenOutcome::Sisx);
    EXPECT_TRUE(empty.pkg.SisxFileTable.empty());
    w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\a.txt"), "a");
    Opened o = openBytes(w::encodeController(p.controller), QStringLiteral("Stub.sis"));
    ASSERT_EQ(o.r.outcome, OpenOutcome::Sisx);
    EXPECT_TRUE(o.r.sisx.isStubSis);
    ASSERT_EQ(o.pkg.SisxFileTable.size(), 1u);
    EXPECT_TRUE(o.pkg.SisxFileTable[0].offset.isEmpty());
    ExtractionState none;
    Host quiet;
    Form13::ExtractOne(empty.pkg, allFiles(), settingsFor(empty), none, quiet);
    EXPECT_TRUE(quiet.messages.isEmpty());
    ExtractionState st;
    for (const ExtractOneRequest &rq : {allFiles(), selectedNode("/a.txt"), selectedNode("/a.txt", "open")}) {
        Host host;
        const ExtractOneResult r = Form13::ExtractOne(o.pkg, rq, settingsFor(o), st, host);
        EXPECT_EQ(r.end, RunEnd::Common);
        EXPECT_TRUE(host.messages.isEmpty());
        EXPECT_EQ(host.results, 0);
        EXPECT_FALSE(st.IsExtracting);
    }
    EXPECT_TRUE(filesBelow(o.dir + "out/").empty());
}

// No folder set: the browser is asked; cancelled, the run ends silently
// and stopped.
TEST(SisxExtraction, NoExtractionFolder)
{
    const Example ex;
    Opened o = openBytes(ex.bytes);
    ExtractSettings s = settingsFor(o);
    s.extpath = QStringLiteral("   ");
    ExtractionState st;
    Host cancel;
    const ExtractOneResult r = Form13::ExtractOne(o.pkg, allFiles(), s, st, cancel);
    EXPECT_EQ(r.end, RunEnd::NoFolder);
    EXPECT_TRUE(st.IsExtractionAborted);
    EXPECT_FALSE(st.IsExtracting);
    EXPECT_TRUE(cancel.messages.isEmpty());
    st.IsExtractionAborted = false; // the next run's request
    Host chosen;
    chosen.browsed = o.dir + "browsed";
    Form13::ExtractOne(o.pkg, allFiles(), s, st, chosen);
    EXPECT_EQ(cvtest::readFile(o.dir + "browsed/bin/MyApp/sys/bin/app.exe"), ex.app);
}

// "Open..." and Save As, for a stored and a compressed row.
TEST(SisxExtraction, OpenAndSaveAs)
{
    const Example ex;
    Opened o = openBytes(ex.bytes);
    const auto &t = o.pkg.SisxFileTable;
    const QString appNode = sourceTail(t[0].source);    // compressed
    const QString privNode = sourceTail(t[1].source);   // stored, nameless
    ASSERT_EQ(privNode, QStringLiteral("/"));
    ExtractionState st;
    st.ExtractableFileCount = 2;
    const QString corvane = o.dir + "tmp/Corvane/";

    // Open: into the temp folder's Corvane folder, replacing silently, opened.
    ASSERT_TRUE(QDir().mkpath(corvane));
    ASSERT_TRUE(cvtest::writeFile(corvane + "app.exe", "older"));
    Host open;
    Form13::ExtractOne(o.pkg, selectedNode(appNode, "OPEN"), settingsFor(o), st, open);
    EXPECT_EQ(cvtest::readFile(corvane + "app.exe"), ex.app);
    EXPECT_EQ(open.opened, QStringList{corvane + "app.exe"});
    EXPECT_TRUE(open.asked.isEmpty());
    EXPECT_TRUE(open.messages.isEmpty());
    EXPECT_TRUE(filesBelow(o.out).empty());

    // A stored row opened: the nameless file gets the run's first number.
    SisxPackage storedOnly = o.pkg;
    storedOnly.SisxFileTable.erase(storedOnly.SisxFileTable.begin());
    ASSERT_TRUE(cvtest::writeFile(corvane + "001", "older"));
    Host openStored;
    Form13::ExtractOne(storedOnly, selectedNode("x/y", "open"), settingsFor(o), st, openStored);
    EXPECT_EQ(cvtest::readFile(corvane + "001"), ex.priv);
    EXPECT_EQ(openStored.opened, QStringList{corvane + "001"});
    EXPECT_TRUE(openStored.asked.isEmpty());

    // Save As of the compressed row: proposed by its name, no question.
    Host save;
    save.saveAs = {o.dir + "chosen.exe"};
    ASSERT_TRUE(cvtest::writeFile(o.dir + "chosen.exe", "older"));
    Form13::ExtractOne(o.pkg, selectedNode(appNode, "null"), settingsFor(o), st, save);
    EXPECT_EQ(save.saveAsProposals, QStringList{"app.exe"});
    EXPECT_EQ(cvtest::readFile(o.dir + "chosen.exe"), ex.app);
    EXPECT_TRUE(save.asked.isEmpty());
    EXPECT_EQ(save.messages, QStringList{"File extracted to " + o.dir + "chosen.exe\r\n"});

    // Save As of the stored row: the replace question for an existing file.
    ASSERT_TRUE(cvtest::writeFile(o.dir + "chosen.bin", "older"));
    Host saveStored;
    saveStored.saveAs = {o.dir + "chosen.bin"};
    saveStored.replies = {{ReplaceAnswer::No, {}}};
    Form13::ExtractOne(storedOnly, selectedNode("/", "null"), settingsFor(o), st, saveStored);
    EXPECT_EQ(saveStored.asked, QStringList{o.dir + "chosen.bin"});
    EXPECT_EQ(cvtest::readFile(o.dir + "chosen.bin"), QByteArray("older"));
    EXPECT_TRUE(saveStored.messages.isEmpty());
    Host saveStoredYes;
    saveStoredYes.saveAs = {o.dir + "chosen.bin"};
    Form13::ExtractOne(storedOnly, selectedNode("/", "null"), settingsFor(o), st, saveStoredYes);
    EXPECT_EQ(cvtest::readFile(o.dir + "chosen.bin"), ex.priv);
    EXPECT_EQ(saveStoredYes.messages, QStringList{"File extracted to " + o.dir + "chosen.bin\r\n"});

    // Cancelled: nothing written, nothing said.
    for (const SisxPackage *p : {&o.pkg, &storedOnly}) {
        Host cancel;
        const auto before = filesBelow(o.dir);
        Form13::ExtractOne(*p, selectedNode(p == &o.pkg ? appNode : QStringLiteral("/"), "null"), settingsFor(o), st,
                           cancel);
        EXPECT_EQ(cancel.saveAsProposals.size(), 1);
        EXPECT_TRUE(cancel.messages.isEmpty());
        EXPECT_EQ(filesBelow(o.dir), before);
    }
}

// Damaged tables and streams: a block past the end, lengths past 32 and 63
// bits, an unreadable offset, a zlib bomb, a short and a damaged stream, a
// compressed length of 0. Nothing is written, the old file survives, and
// the failure is reported: at once for one file, in the summary of a run
// over every file ("Ignored process error" or not).
TEST(SisxExtraction, DamagedRowsWriteNothing)
{
    const QByteArray zeros(20 * 1024 * 1024, '\0');
    w::Package p = w::basicPackage(0xA0001238, QStringLiteral("Damaged"));
    w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\d\\bomb.bin"), zeros, 1, 0, true);
    w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\d\\stored.bin"), randomBytes(600, 20), 1, 0,
               false);
    Opened o = openBytes(w::encodeSisx(p), QStringLiteral("Damaged.sis"));
    ASSERT_EQ(o.pkg.SisxFileTable.size(), 2u);
    const sisx::SisxFileRow zrow = o.pkg.SisxFileTable[0];
    const sisx::SisxFileRow srow = o.pkg.SisxFileTable[1];
    const qint64 size = o.pkg.source->size();
    const QString bombTarget = o.out + "bin/Damaged/d/bomb.bin";
    const QString storedTarget = o.out + "bin/Damaged/d/stored.bin";

    struct Case {
        const char *what;
        std::function<void(sisx::SisxFileRow &)> damage;
        bool zlib;
        const char *zlibBox;
        const char *reason;
    };
    const auto hex = [](quint64 n) { return QString::number(n, 16).toUpper(); };
    const char *beyond = "its data lies beyond the end of the package file";
    const char *damaged = "its stored data is damaged";
    const std::vector<Case> cases = {
        {"block past the end", [&](sisx::SisxFileRow &r) { r.offset = hex(quint64(size - 10)); }, false, nullptr,
         beyond},
        {"offset past 4 GB", [&](sisx::SisxFileRow &r) { r.offset = hex(0x100000010ull); }, false, nullptr, beyond},
        {"length past 63 bits", [&](sisx::SisxFileRow &r) { r.uncompressedLength = ~0ull; }, false, nullptr, beyond},
        {"offset not hexadecimal", [&](sisx::SisxFileRow &r) { r.offset = "12G"; }, false, nullptr, beyond},
        {"compressed block past the end", [&](sisx::SisxFileRow &r) { r.length = quint64(size); }, true, nullptr,
         beyond},
        {"bomb", [&](sisx::SisxFileRow &r) { r.uncompressedLength = 1000; }, true,
         "Extraction Error: Buffer to small", "its data inflates to more than recorded"},
        {"short stream", [&](sisx::SisxFileRow &r) { r.uncompressedLength += 1; }, true,
         "Extraction Error: Input file corrupted  ", damaged},
        {"cut stream", [&](sisx::SisxFileRow &r) { r.length -= 8; }, true, "Extraction Error: Input file corrupted  ",
         damaged},
        {"not zlib", [&](sisx::SisxFileRow &r) { r.offset = hex(zrow.offset.toULongLong(nullptr, 16) + 2); }, true,
         "Extraction Error: Input file corrupted  ", damaged},
        {"compressed length 0", [&](sisx::SisxFileRow &r) { r.length = 0; }, true, nullptr,
         "the package records no stored data for it"},
    };
    for (const Case &c : cases) {
        for (const bool selected : {false, true}) {
            for (const bool ignore : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (selected ? " selected" : " all") + (ignore ? " ignored" : ""));
                SisxPackage pkg = o.pkg;
                pkg.SisxFileTable = {c.zlib ? zrow : srow};
                c.damage(pkg.SisxFileTable[0]);
                const QString target = c.zlib ? bombTarget : storedTarget;
                QDir(o.out).removeRecursively();
                ASSERT_TRUE(QDir().mkpath(o.out + "bin/Damaged/d"));
                ASSERT_TRUE(cvtest::writeFile(target, "old"));
                Host host;
                host.ignoreErrors = ignore;
                ExtractionState st;
                Form13::ExtractOne(pkg, selected ? selectedNode(sourceTail(pkg.SisxFileTable[0].source)) : allFiles(),
                                   settingsFor(o), st, host);
                EXPECT_EQ(cvtest::readFile(target), QByteArray("old"));
                EXPECT_EQ(filesBelow(o.out).size(), 1u) << "no temporary file left";
                EXPECT_EQ(st.ExtractedFileCount, 0);
                EXPECT_FALSE(st.IsExtracting);
                // One file: its boxes at once; every file: the run's one
                // summary names it with the reason.
                const QString line = (c.zlib ? "Error while extracting " : "Error while cutting ") + target + ": "
                                     + QString::fromUtf8(c.reason);
                QStringList want;
                if (selected && c.zlibBox)
                    want << QString::fromUtf8(c.zlibBox);
                if (selected)
                    want << line;
                EXPECT_EQ(host.messages, want);
                EXPECT_EQ(host.results, selected ? 0 : 1);
                if (!selected) {
                    EXPECT_EQ(host.resultList, "Not extracted:\r\n" + line);
                }
            }
        }
    }
}

// An empty file stored compressed is written empty; the writer packs
// nested packages, stored and compressed, and all come back byte for byte.
TEST(SisxExtraction, WriterPackagesComeBackByteForByte)
{
    w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
    pkg.data.resize(3);
    const QByteArray mainFile = randomBytes(70000, 30), inner = randomBytes(3000, 31), alpha = randomBytes(5, 32);
    w::addFile(pkg.controller.install, pkg.data[0], QStringLiteral("!:\\sys\\bin\\main.exe"), mainFile, 1, 0, true);
    w::addFile(pkg.controller.install, pkg.data[0], QStringLiteral("!:\\data\\empty.dat"), QByteArray(), 1, 0, true);
    sisx::Controller in = w::basicController(0x10000004, QStringLiteral("Inner"));
    in.dataIndex = 1;
    w::addFile(in.install, pkg.data[2], QStringLiteral("c:\\inner\\inner.bin"), inner, 1, 0, false);
    sisx::Controller al = w::basicController(0x10000002, QStringLiteral("Alpha"));
    al.dataIndex = 1;
    w::addFile(al.install, pkg.data[1], QStringLiteral("!:\\alpha.txt"), alpha, 1, 0, true);
    al.install.controllers.push_back(in);
    pkg.controller.install.controllers.push_back(al);
    Opened o = openBytes(w::encodeSisx(pkg), QStringLiteral("Main.sis"));
    ASSERT_EQ(o.pkg.SisxFileTable.size(), 4u);
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        QDir(o.out).removeRecursively();
        Host host;
        ExtractionState st;
        Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o, flat), st, host);
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
        std::map<QString, QByteArray> want;
        if (flat)
            want = {{"bin/Main/main.exe", mainFile}, {"bin/Main/empty.dat", {}}, {"bin/Main/inner.bin", inner},
                    {"bin/Main/alpha.txt", alpha}};
        else
            want = {{"bin/Main/sys/bin/main.exe", mainFile},
                    {"bin/Main/data/empty.dat", {}},
                    {"bin/Main/Embedded Components/Alpha/alpha.txt", alpha},
                    {"bin/Main/Embedded Components/Inner/inner/inner.bin", inner}};
        EXPECT_EQ(filesBelow(o.out), want);
        EXPECT_EQ(st.ExtractedFileCount, 4);
    }
}

// Hostile targets and embedded package names stay under their roots, in
// both folder modes and when opened; nothing else on disk changes.
TEST(SisxExtraction, HostileTargetsStayUnderTheirRoots)
{
    w::Package pkg = w::basicPackage(0x10000011, QStringLiteral("Hostile"));
    pkg.data.resize(3);
    const QStringList targets = {QStringLiteral("!:\\..\\..\\..\\escape1.txt"), QStringLiteral("\\..\\escape2.txt"),
                                 QStringLiteral("c:\\a\\..\\..\\..\\escape3.txt"), QStringLiteral("!:\\x\\:\\..\\."),
                                 QStringLiteral("..\\..\\escape4.txt"), QStringLiteral("!:\\\x01\x1f.txt")};
    int seed = 40;
    for (const QString &t : targets)
        w::addFile(pkg.controller.install, pkg.data[0], t, randomBytes(50, quint32(seed++)), 1, 0, seed % 2 == 0);
    for (const QString &name : {QStringLiteral(".."), QStringLiteral("..\\..\\Evil"), QStringLiteral("/etc")}) {
        sisx::Controller c = w::basicController(0x10000020 + quint32(seed), name);
        c.dataIndex = 1;
        w::addFile(c.install, pkg.data[1], QStringLiteral("!:\\..\\..\\embedded.txt"), randomBytes(60, quint32(seed++)));
        pkg.controller.install.controllers.push_back(c);
    }
    Opened o = openBytes(w::encodeSisx(pkg), QStringLiteral("Hostile.sis"));
    ASSERT_EQ(o.r.outcome, OpenOutcome::Sisx);
    ASSERT_GE(o.pkg.SisxFileTable.size(), 7u);
    const auto before = filesBelow(o.dir);
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        QDir(o.out).removeRecursively();
        Host host;
        host.replies.assign(20, {ReplaceAnswer::YesToAll, {}});
        ExtractionState st;
        Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o, flat), st, host);
        const auto files = filesBelow(o.out);
        EXPECT_EQ(st.ExtractedFileCount, qint64(o.pkg.SisxFileTable.size()));
        for (const auto &[path, bytes] : files)
            EXPECT_TRUE(path.startsWith("bin/Hostile/")) << path.toStdString();
        // Outside the extraction folder only the package itself.
        std::map<QString, QByteArray> rest = filesBelow(o.dir);
        std::erase_if(rest, [](const auto &kv) { return kv.first.startsWith("out/"); });
        EXPECT_EQ(rest, before);
    }
    // Opened or saved one by one, each stays in the temp folder's Corvane
    // folder (the Save As name is the user's choice).
    Host host;
    ExtractionState st;
    for (const auto &row : o.pkg.SisxFileTable)
        Form13::ExtractOne(o.pkg, selectedNode(sourceTail(row.source), "open"), settingsFor(o), st, host);
    EXPECT_FALSE(host.opened.isEmpty());
    for (const QString &p : host.opened)
        EXPECT_TRUE(sis::liesUnder(o.dir + "tmp/Corvane/", p)) << p.toStdString();
    for (const auto &[path, bytes] : filesBelow(o.dir + "tmp/"))
        EXPECT_TRUE(path.startsWith("Corvane/") && path.count('/') == 1) << path.toStdString();
}

// A package's file never lands under a name the writers keep for their own
// files (fileid::isReservedName): it is written with "_" for its leading
// ".", and the summary says so; a name of no writer's form stays.
TEST(SisxExtraction, APackagesFileNeverTakesAWritersReservedName)
{
    w::Package pkg = w::basicPackage(0x10000031, QStringLiteral("Reserved"));
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\d\\.cvset999999999.AAAAAA"), "journal?", 1, 0,
               true);
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\d\\.cvkeep12.abcdef"), "kept?", 1, 0, false);
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\d\\.cvsettings"), "plain", 1, 0, false);
    Opened o = openBytes(w::encodeSisx(pkg), QStringLiteral("Reserved.sis"));
    ASSERT_EQ(o.r.outcome, OpenOutcome::Sisx);
    Host host;
    ExtractionState st;
    Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, host);
    EXPECT_EQ(filesBelow(o.out), (std::map<QString, QByteArray>{{"bin/Reserved/d/_cvset999999999.AAAAAA", "journal?"},
                                                                {"bin/Reserved/d/_cvkeep12.abcdef", "kept?"},
                                                                {"bin/Reserved/d/.cvsettings", "plain"}}));
    const QString d = o.out + "bin/Reserved/d/";
    EXPECT_EQ(host.resultList.split("\r\n"),
              (QStringList{d + "_cvset999999999.AAAAAA (renamed file, original name " + d
                               + ".cvset999999999.AAAAAA is reserved for temporary files)",
                           d + "_cvkeep12.abcdef (renamed file, original name " + d
                               + ".cvkeep12.abcdef is reserved for temporary files)",
                           d + ".cvsettings"}));
    // Opened: into the temp folder's Corvane folder, renamed too.
    Form13::ExtractOne(o.pkg, selectedNode(sourceTail(o.pkg.SisxFileTable[0].source), "open"), settingsFor(o), st, host);
    EXPECT_EQ(host.opened, QStringList{o.dir + "tmp/Corvane/_cvset999999999.AAAAAA"});
}

// A file that cannot be written (a folder holds its name) is not counted,
// is reported, and what was there survives; a batch run shows neither the
// result nor the "File extracted to " box.
TEST(SisxExtraction, UnwritableTargetAndBatchRuns)
{
    const Five five;
    Opened o = openBytes(five.bytes, QStringLiteral("Five.sis"));
    ExtractionState st;
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(cvtest::writeFile(fiveTarget(o, i) + "/kept", "old"));
    Host host;
    host.replies.assign(5, {ReplaceAnswer::Yes, {}});
    Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, host);
    EXPECT_EQ(st.ExtractedFileCount, 0);
    EXPECT_EQ(host.asked.size(), 5);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(cvtest::readFile(fiveTarget(o, i) + "/kept"), QByteArray("old"));
    EXPECT_EQ(filesBelow(o.out).size(), 5u) << "no temporary file left";
    // The one summary after the run names each file with the system's reason.
    QStringList want = {"Not extracted:"};
    for (int i = 1; i <= 5; ++i)
        want << (i % 2 ? "Error while extracting " : "Error while cutting ") + fiveTarget(o, i) + ": it is a folder";
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("|").toStdString();
    EXPECT_EQ(host.results, 1);
    EXPECT_EQ(host.resultList.toStdString(), want.join("\r\n").toStdString());

    QDir(o.out).removeRecursively();
    Host batch;
    st.IsBatchExtracting = true;
    Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, batch);
    Form13::ExtractOne(o.pkg, selectedNode(sourceTail(o.pkg.SisxFileTable[0].source)), settingsFor(o), st, batch);
    EXPECT_EQ(st.ExtractedFileCount, 1);
    EXPECT_EQ(batch.results, 0);
    EXPECT_TRUE(batch.messages.isEmpty());
    EXPECT_TRUE(st.BatchNotWritten.isEmpty());
}

// Every real-world SISX file: each stored file is written once, to a path
// of its own (language variants included), and nothing else; its bytes
// equal a decode made here (zlib or raw) and their SHA-1 the hash of its
// file description; the malformed ones are refused with nothing written.
TEST(SisxExtraction, EveryFixture)
{
    CV_REQUIRE_FIXTURES();
    const QDir dir(cvtest::fixturesDir() + "/sisx");
    const QStringList names = dir.entryList({"*.sis", "*.SIS"}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = cvtest::readFile(dir.filePath(name));
        Opened o = openBytes(bytes, name);
        QDir(o.out).removeRecursively();
        ExtractionState st;
        st.ExtractableFileCount = o.r.ExtractableFileCount;
        Host host;
        if (name.startsWith("malformed-")) {
            EXPECT_FALSE(o.r.readable());
            Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, host);
            EXPECT_TRUE(filesBelow(o.out).empty());
            EXPECT_EQ(st.ExtractedFileCount, 0);
            continue;
        }
        ASSERT_TRUE(o.r.readable());
        std::map<QString, QByteArray> want;
        int rows = 0, repeats = 0;
        for (const sisx::SisxFileRow &row : o.pkg.SisxFileTable) {
            if (row.offset.isEmpty() || row.sharedWith >= 0)
                continue;
            ++rows;
            const qint64 at = qint64(row.offset.toULongLong(nullptr, 16));
            QByteArray data;
            if (row.compression == "1") {
                data.resize(qsizetype(row.uncompressedLength));
                uLongf len = uLongf(row.uncompressedLength);
                const QByteArray stream = bytes.mid(at, qsizetype(row.length));
                ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(data.data()), &len,
                                     reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size())),
                          Z_OK);
                ASSERT_EQ(len, row.uncompressedLength);
            } else {
                data = bytes.mid(at, qsizetype(row.uncompressedLength));
                ASSERT_EQ(quint64(data.size()), row.uncompressedLength);
            }
            const QString file = lastComponent(row.extractPath);
            const bool langPair = name == "tsishelper-test1.sis" && file.contains("lang");
            const bool knownMismatch = name == "uncompressed-eshell_hybrid.sis" && file.endsWith(".exe");
            if (langPair)
                EXPECT_TRUE(row.hash.isEmpty());
            else if (knownMismatch)
                EXPECT_NE(QCryptographicHash::hash(data, QCryptographicHash::Sha1), row.hash);
            else
                EXPECT_EQ(QCryptographicHash::hash(data, QCryptographicHash::Sha1), row.hash) << file.toStdString();
            ASSERT_FALSE(row.extractPath.endsWith('/'));
            if (want.count(row.extractPath))
                ++repeats;
            want[row.extractPath] = data;   // the later row replaces ("Yes")
        }
        const auto before = filesBelow(o.dir);
        const ExtractOneResult r = Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, host);
        EXPECT_EQ(r.end, RunEnd::Common);
        EXPECT_EQ(filesBelow(o.out), want);
        std::map<QString, QByteArray> rest = filesBelow(o.dir);
        std::erase_if(rest, [](const auto &kv) { return kv.first.startsWith("out/"); });
        EXPECT_EQ(rest, before) << "nothing outside the extraction folder";
        EXPECT_EQ(st.ExtractedFileCount, rows);
        EXPECT_EQ(o.r.ExtractableFileCount, rows);
        EXPECT_EQ(repeats, 0);
        EXPECT_TRUE(host.asked.isEmpty()) << host.asked.join('|').toStdString();
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
        EXPECT_EQ(host.results, rows ? 1 : 0);
    }
}

// A package file rewritten in place (the same inode, as `cp other.sis
// nc.sis` does) after it was opened, or while a file is read from it:
// nothing of the other package is written and the file is named, for every
// file and for one.
TEST(SisxExtraction, PackageRewrittenInPlaceIsRefused)
{
    const auto package = [](quint32 seed) {
        w::Package p = w::basicPackage(0xA0001250, QStringLiteral("Nc"));
        w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\data\\a.txt"), randomBytes(100000, seed), 1, 0,
                   false);
        w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\data\\b.bin"), randomBytes(100000, seed + 1),
                   1, 0, true);
        return w::encodeSisx(p);
    };
    const QByteArray otherBytes = package(60);
    for (const bool duringRead : {false, true}) {
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(std::string(duringRead ? "during the read" : "after the open") + (selected ? " one" : " all"));
            Opened o = openBytes(package(50), QStringLiteral("Nc.sis"));
            ASSERT_EQ(o.pkg.SisxFileTable.size(), 2u);
            const QString path = o.r.pathRead;
            const auto inode = inodeOf(path);
            bool rewritten = false;
            if (duringRead) {
                auto *file = dynamic_cast<sis::FileByteSource *>(o.pkg.source.get());
                ASSERT_NE(file, nullptr);
                file->setReadHook([&](qint64, qint64) {
                    if (!rewritten)
                        rewritten = cvtest::writeFile(path, otherBytes);
                });
            } else {
                rewritten = cvtest::writeFile(path, otherBytes);
            }
            Host host;
            ExtractionState st;
            const auto r = Form13::ExtractOne(
                o.pkg, selected ? selectedNode(sourceTail(o.pkg.SisxFileTable[0].source)) : allFiles(), settingsFor(o),
                st, host);
            EXPECT_TRUE(rewritten);
            EXPECT_EQ(inodeOf(path), inode) << "rewritten in place";
            EXPECT_TRUE(r.sourceChanged);
            EXPECT_TRUE(r.written.isEmpty());
            EXPECT_EQ(st.ExtractedFileCount, 0);
            EXPECT_TRUE(filesBelow(o.out).empty()) << "nothing written, no temporary file left";
            // One file: told at once; all: in the run's one summary.
            EXPECT_EQ(host.results, selected ? 0 : 1);
            EXPECT_EQ(host.messages.size(), selected ? 1 : 0) << host.messages.join("|").toStdString();
            const QString told = selected ? host.messages.value(0) : host.resultList;
            EXPECT_TRUE(told.contains("File " + path + " has changed since it was opened")) << told.toStdString();
            QDir(o.out).removeRecursively();
        }
    }
}

// A run killed (SIGKILL) in the middle of a file, into new folders or over
// the files of an earlier run: no cut file is left under a real name, and
// the next run into the folder sweeps what the killed one left and writes
// the package whole.
TEST(SisxExtraction, ARunKilledMidFileLeavesNoCutFileUnderARealName)
{
    const QByteArray big = randomBytes(3 * 1024 * 1024, 7);
    const QMap<QString, QByteArray> whole = {{"bin/Kill/a/one.bin", randomBytes(3000, 8)},
                                             {"bin/Kill/a/b/big.bin", big},
                                             {"bin/Kill/c/last.bin", randomBytes(3000, 9)}};
    int row = 0;
    for (const bool compressed : {false, true}) {
        for (const bool over : {false, true}) {
            SCOPED_TRACE(testing::Message() << (compressed ? "compressed" : "stored")
                                            << (over ? ", over an earlier run's files" : ", new folders"));
            w::Package p = w::basicPackage(0xA0001234, QStringLiteral("Kill"));
            for (const char *target : {"a/one.bin", "a/b/big.bin", "c/last.bin"})
                w::addFile(p.controller.install, p.unit(0), "!:\\" + QString(target).replace('/', '\\'),
                           whole["bin/Kill/" + QString(target)], 1, 0, compressed);
            const QString dir = cvtest::testDir() + QStringLiteral("/run %1").arg(++row);
            ASSERT_TRUE(QDir().mkpath(dir));
            Opened o = openBytes(w::encodeSisx(p), QStringLiteral("Kill.sis"), dir);
            ASSERT_EQ(o.r.outcome, OpenOutcome::Sisx);
                        if (over) {
                for (auto it = whole.cbegin(); it != whole.cend(); ++it)
                    ASSERT_TRUE(cvtest::writeFile(o.out + it.key(), "earlier " + it.key().toUtf8()));
            }
            const auto run = [&] {
                Host h;
                ExtractionState st;
                st.ExtractableFileCount = 3;
                Form13::ExtractOne(o.pkg, allFiles(), settingsFor(o), st, h);
            };
            // Killed in big.bin, once its first megabyte was read.
            const Form13::RowBlock b = Form13::blockOfRow(o.pkg.SisxFileTable.at(1));
            ASSERT_EQ(b.uncompressed, big.size());
            const qint64 stored = b.zlib ? b.compressed : b.uncompressed;
            const int status = cvtest::runKilledWithin(*o.pkg.source, b.offset + 1024 * 1024, b.offset + stored, run);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed in big.bin";

            cvtest::expectNothingCutShownThenWhole(o.out, whole, over, run);
        }
    }
}
