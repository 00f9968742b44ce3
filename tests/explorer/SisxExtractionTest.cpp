// Symbian 9 extraction core: Form13's writers and ExtractOne on packages the
// SISX writer makes, the selected-file test, and every real-world SISX
// fixture against an independent decode.

#include "explorer/SisxExtraction.h"
#include "session/ZlibBuffer.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zlib.h>

#include <deque>
#include <map>

namespace w = sisx::writer;
using namespace explorer;

namespace {

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

struct Host : ExtractionHost {
    QStringList messages;
    std::deque<ReplaceReply> replies;
    QStringList asked;                 // the paths the question named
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

Opened openBytes(const QByteArray &bytes, const QString &name = QStringLiteral("MyApp.sis"))
{
    Opened o;
    o.dir = cvtest::testDir() + QStringLiteral("/");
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
        EXPECT_EQ(host.resultList, QStringLiteral("app.exe\r\n001 (renamed file, original file name is null)"));
        EXPECT_EQ(host.resultFolder, o.out + "bin/MyApp");
        EXPECT_EQ(r.resultList, host.resultList + QStringLiteral("\r\n"));

        // Extract Selected File: only app.exe, and the message names the
        // package folder whatever subfolder the file went into.
        QDir(o.out).removeRecursively();
        Host one;
        const QString node = QStringLiteral("File: \"") + o.pkg.SisxFileTable[0].source + "\"-\"!:\\sys\\bin\\app.exe\"";
        Form13::ExtractOne(o.pkg, selectedNode(node), settingsFor(o, flat), st, one);
        EXPECT_EQ(filesBelow(o.out).size(), 1u);
        EXPECT_EQ(filesBelow(o.out).begin()->second, ex.app);
        EXPECT_EQ(one.messages, QStringList{QStringLiteral("File extracted to ") + o.out + "bin/MyApp/app.exe\r\n"});
        EXPECT_EQ(one.results, 0);
    }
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
