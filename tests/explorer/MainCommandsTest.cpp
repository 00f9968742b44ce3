// The main window's extract, export and launch commands against fakes of
// the extractors, the export job and the window openers.
#include "explorer/MainCommands.h"
#include "platform/UserInteraction.h"
#include "platform/files/FileWriterFault.h"
#include "session/FileLock.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace explorer;

namespace {

// Records every call in order; the extractors hold their `done` until
// told to finish, like a run on the worker.
struct Recorder {
    QStringList log;
    bool readSucceeds = true;
    std::function<void()> pending;

    MainExtractCalls calls()
    {
        MainExtractCalls c;
        c.DisableMenu = [this] { log << "DisableMenu"; };
        c.EnableMenu = [this] { log << "EnableMenu"; };
        c.resetRunFlags = [this] { log << "reset"; };
        c.readOldFormatAgain = [this] {
            log << "read";
            return readSucceeds;
        };
        const auto extractor = [this](const char *name) {
            return [this, name](const ExtractOneRequest &rq, std::function<void()> done) {
                log << QStringLiteral("%1(%2,%3,%4,%5)")
                           .arg(QLatin1String(name))
                           .arg(rq.selectedOnly ? -1 : 0)
                           .arg(rq.Id)
                           .arg(rq.FileName, rq.nodeText);
                pending = std::move(done);
            };
        };
        c.extractOldFormat = extractor("Form8");
        c.extractSisx = extractor("Form13");
        c.lastRunWhole = [this] { return runWhole; };
        c.ExportSIS = [this](int n, const QString &path, std::function<void(bool)> done) {
            log << QStringLiteral("export %1 %2").arg(n).arg(path);
            pendingExport = std::move(done);
        };
        c.focusEntryTree = [this] { log << "focus"; };
        return c;
    }
    void finishRun()
    {
        ASSERT_TRUE(pending);
        auto done = std::move(pending);
        pending = nullptr;
        done();
    }
    void finishExport(bool ok)
    {
        ASSERT_TRUE(pendingExport);
        auto done = std::move(pendingExport);
        pendingExport = nullptr;
        done(ok);
    }
    bool runWhole = true;
    std::function<void(bool)> pendingExport;
};

MainExtractState stateOf(int platform, int node = 0, bool rows = true)
{
    MainExtractState s;
    s.TargetPlatform = platform;
    s.SelectedNodeIndex = node;
    s.selectedNodeText = node ? QStringLiteral("\"readme.txt\" - \"!:\\readme.txt\"") : QString();
    s.hasFileRows = rows;
    return s;
}

} // namespace

TEST(MainExtractCommands, ExtractAllDispatchesByPlatform)
{
    // The old format is read again first; the menus come back and the tree
    // takes the focus only once the run has ended.
    Recorder r;
    mnExtract_Click(stateOf(0), r.calls());
    EXPECT_EQ(r.log, QStringList({"DisableMenu", "reset", "read", "Form8(0,0,,)"}));
    r.finishRun();
    EXPECT_EQ(r.log.mid(4), QStringList({"EnableMenu", "focus"}));

    // A failed read extracts nothing; the menus still come back.
    Recorder failed;
    failed.readSucceeds = false;
    mnExtract_Click(stateOf(0), failed.calls());
    EXPECT_EQ(failed.log, QStringList({"DisableMenu", "reset", "read", "EnableMenu", "focus"}));

    // A Symbian 9 package is extracted as read (no second read), whatever
    // non-zero platform value.
    for (int platform : {1, 2}) {
        Recorder s;
        mnExtract_Click(stateOf(platform), s.calls());
        EXPECT_EQ(s.log, QStringList({"DisableMenu", "reset", "Form13(0,0,,)"})) << platform;
        s.finishRun();
        EXPECT_EQ(s.log.mid(3), QStringList({"EnableMenu", "focus"}));
    }

    // An extractor not there yet ends the command as if nothing ran.
    Recorder none;
    MainExtractCalls c = none.calls();
    c.extractSisx = nullptr;
    mnExtract_Click(stateOf(1), c);
    EXPECT_EQ(none.log, QStringList({"DisableMenu", "reset", "EnableMenu", "focus"}));
}

// "Extract All Files" of a Symbian 9 package with embedded packages builds
// each of them, innermost first, where the session's embedded-SIS lines
// name them, once every file is written; the menus come back after the
// last. A run that did not go through every file builds nothing, and a
// package that cannot be built ends the exports with the failure message.
TEST(MainExtractCommands, ExtractAllBuildsTheEmbeddedPackages)
{
    ScriptedInteraction ui;
    MainExtractState s = stateOf(1);
    s.PackageFileNames = QStringList{"Main", "Inner", "Outer"};
    s.EmbeddedComponentsFolder = "/out/bin/Main/Embedded Components/";
    const QString inner = "export 1 /out/bin/Main/Embedded Components/Inner.sis";
    const QString outer = "export 2 /out/bin/Main/Embedded Components/Outer.sis";

    Recorder r;
    mnExtract_Click(s, r.calls());
    r.finishRun();
    EXPECT_EQ(r.log.mid(3), QStringList({inner}));
    r.finishExport(true);
    EXPECT_EQ(r.log.mid(3), QStringList({inner, outer}));
    r.finishExport(true);
    EXPECT_EQ(r.log.mid(3), QStringList({inner, outer, "EnableMenu", "focus"}));
    EXPECT_TRUE(ui.messages.isEmpty());

    // A run that moved the session to another extraction folder builds
    // the packages where the session names them now.
    Recorder moved;
    MainExtractCalls movedCalls = moved.calls();
    QString now = s.EmbeddedComponentsFolder;
    movedCalls.embeddedComponentsFolderAfterRun = [&now] { return now; };
    mnExtract_Click(s, movedCalls);
    now = "/program/bin/Main/Embedded Components/";
    moved.finishRun();
    EXPECT_EQ(moved.log.mid(3), QStringList({"export 1 /program/bin/Main/Embedded Components/Inner.sis"}));

    Recorder stopped;
    stopped.runWhole = false;
    mnExtract_Click(s, stopped.calls());
    stopped.finishRun();
    EXPECT_EQ(stopped.log.mid(3), QStringList({"EnableMenu", "focus"}));

    Recorder failing;
    mnExtract_Click(s, failing.calls());
    failing.finishRun();
    failing.finishExport(false);
    EXPECT_EQ(failing.log.mid(3), QStringList({inner, "EnableMenu", "focus"}));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, exportFailureText());
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);

    // A package without embedded ones, and the old format, build nothing.
    for (int platform : {0, 1}) {
        MainExtractState one = stateOf(platform);
        one.PackageFileNames = QStringList{"Main"};
        Recorder plain;
        mnExtract_Click(one, plain.calls());
        plain.finishRun();
        EXPECT_FALSE(plain.log.filter("export").size()) << platform;
        EXPECT_TRUE(plain.log.endsWith("focus")) << platform;
    }
}

// Before each embedded package is built over its place: nothing there, no
// question; a file there, the question; a look that fails, no question and
// no build, the failure named (it used to count as a free place and the
// file there was built over without a word).
TEST(MainExtractCommands, TheLookBeforeEachEmbeddedBuild)
{
    const QString folder = cvtest::testDir() + "/Embedded Components/";
    QDir().mkpath(folder);
    const QString inner = folder + "Inner.sis";
    const struct {
        const char *what;
        bool there;
        int lookError;
        QStringList exports;
        QString said;
    } cases[] = {
        {"nothing there", false, 0, {"export 1 " + inner, "export 2 " + folder + "Outer.sis"}, {}},
        {"a file there, kept", true, 0, {"export 2 " + folder + "Outer.sis"},
         inner + " already exists.\r\nDo you want to replace it?"},
        {"a look that fails", true, EIO, {}, "cannot look at " + inner + ": Input/output error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(inner);
        if (c.there)
            ASSERT_TRUE(cvtest::writeFile(inner, "the user's"));
        ScriptedInteraction ui;
        ui.messageAnswers = {MsgAnswer::No};
        MainExtractState s = stateOf(1);
        s.PackageFileNames = QStringList{"Main", "Inner", "Outer"};
        s.EmbeddedComponentsFolder = folder;
        Recorder r;
        MainExtractCalls calls = r.calls();
        calls.ExportSIS = [&r](int n, const QString &path, std::function<void(bool)> done) {
            r.log << QStringLiteral("export %1 %2").arg(n).arg(path);
            done(true);
        };
        mnExtract_Click(s, calls);
        const QByteArray victim = QFile::encodeName(inner);
        fileid::testing::setStatHook(
            [&](int, const char *name, struct stat &) { return victim == name ? c.lookError : 0; });
        r.finishRun();
        fileid::testing::setStatHook({});
        EXPECT_EQ(r.log.filter("export").join('\n').toStdString(), c.exports.join('\n').toStdString());
        EXPECT_TRUE(r.log.endsWith("focus"));
        ASSERT_EQ(ui.messages.size(), c.said.isEmpty() ? 0 : 1);
        if (!c.said.isEmpty())
            EXPECT_TRUE(ui.messages[0].text.contains(c.said)) << ui.messages[0].text.toStdString();
        if (c.there)
            EXPECT_EQ(cvtest::readFile(inner), "the user's");
    }
}

TEST(MainExtractCommands, SelectedFileCommands)
{
    struct Row {
        const char *fileName;
        int platform;
        const char *expected;
    };
    const QString node = "\"readme.txt\" - \"!:\\readme.txt\"";
    for (const Row &row : {Row{"", 0, "Form8(-1,7,,%1)"}, Row{"null", 0, "Form8(-1,7,null,%1)"},
                           Row{"open", 1, "Form13(-1,7,open,%1)"}, Row{"", 1, "Form13(-1,7,,%1)"}}) {
        Recorder r;
        extractSelected(stateOf(row.platform, 7), r.calls(), row.fileName);
        // No second read, no menu steps: the extractor's own.
        EXPECT_EQ(r.log, QStringList(QString::fromLatin1(row.expected).arg(node))) << row.fileName;
        r.finishRun();
        EXPECT_EQ(r.log.last(), "focus");
    }

    // The Tools menu's item: once with a node and file rows, else nothing.
    struct Tools {
        int node;
        bool rows;
        int runs;
    };
    for (const Tools &t : {Tools{0, true, 0}, Tools{3, false, 0}, Tools{3, true, 1}}) {
        Recorder r;
        mnExtractFile2_Click(stateOf(1, t.node, t.rows), r.calls());
        EXPECT_EQ(r.log.size(), t.runs) << t.node << t.rows;
    }
}

TEST(MainExportCommands, ExportNames)
{
    struct Row {
        const char *chosen;
        const char *expected;
    };
    const Row rows[] = {
        {"/out/Game", "/out/Game.sis"},
        {"/out/Game.txt", "/out/Game.sis"},
        {"/out/Game.SISX", "/out/Game.SISX"},
        {"/out/Game.Sis", "/out/Game.Sis"},
        {"/out/my.folder/Game", "/out/my.folder/Game.sis"},
        {"/out/my.folder/Game.txt", "/out/my.folder/Game.sis"},
        {"/out/Game.", "/out/Game.sis"},
        {"/out/Game.tar.gz", "/out/Game.tar.sis"},
        {"Game", "Game.sis"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(exportAsTarget(r.chosen), r.expected) << r.chosen;

    const QString folder = "/x/bin/pkg/Embedded Components/";
    EXPECT_EQ(exportTarget(folder, "Inner Game"), folder + "Inner Game.sis");
    EXPECT_EQ(exportTarget("/x/bin/pkg/Embedded Components", "Inner"), folder + "Inner.sis");
    // Names read from the package stay one component below the folder.
    for (const char *hostile : {"../../etc/passwd", "..", "a\\..\\..\\b", "/abs/name", "c:x", ""}) {
        const std::optional<QString> p = exportTarget(folder, hostile);
        ASSERT_TRUE(p) << hostile;
        EXPECT_TRUE(p->startsWith(folder)) << hostile;
        EXPECT_FALSE(p->mid(folder.size()).contains('/')) << hostile;
        EXPECT_TRUE(p->endsWith(".sis")) << hostile;
    }
    EXPECT_EQ(exportTarget(QString(), "Inner"), std::nullopt);
}

TEST(MainExportCommands, ExportAsAndExport)
{
    const QString dir = cvtest::testDir() + "/exports/";
    QDir().mkpath(dir);
    struct Job {
        int n = -1;
        QString path;
        std::function<void(bool)> done;
    } job;
    int locks = 0;
    ExportCalls calls;
    calls.ExportSIS = [&job](int n, const QString &path, std::function<void(bool)> done) {
        job.n = n;
        job.path = path;
        job.done = std::move(done);
    };
    calls.isFileLocked = [&locks](const QString &path) {
        ++locks;
        return session::IsFileLocked(path);
    };
    const QStringList names = {"Main", "Inner", "Deeper"};
    const QString failure = "Error while export sis file, make sure...\r\n\r\nYou already extract all file components.\r\n\r\n"
                            "Some components in pkg not found or renamed.\r\n\r\nWhen you export multi-level embedded sis file,"
                            "\r\n\r\n lower level embedded sis files were exported.";
    EXPECT_EQ(exportFailureText(), failure);

    // Cancelled dialog: nothing.
    {
        ScriptedInteraction ui;
        mnExportAs_Click(2, names, calls);
        ASSERT_EQ(ui.fileDialogs.size(), 1);
        EXPECT_EQ(ui.fileDialogs[0].fileName, "Deeper");
        EXPECT_EQ(ui.fileDialogs[0].title, "Save SIS File As");
        EXPECT_EQ(ui.fileDialogs[0].filter, "SIS File (.sis,.sisx) (*.sis *.sisx)");
        EXPECT_EQ(job.n, -1);
        EXPECT_TRUE(ui.messages.isEmpty());
    }
    // A new name without extension: the lock test, then the job; the
    // message only when the job reports its own success.
    {
        ScriptedInteraction ui;
        ui.fileAnswers = {{true, {dir + "Game"}, 0}};
        mnExportAs_Click(1, names, calls);
        EXPECT_EQ(job.n, 1);
        EXPECT_EQ(job.path, dir + "Game.sis");
        EXPECT_EQ(locks, 1);
        EXPECT_TRUE(ui.messages.isEmpty()); // nothing before the job ends
        EXPECT_FALSE(QFileInfo::exists(dir + "Game.sis")); // the lock test made nothing
        job.done(true);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, "File " + dir + "Game.sis ready exported.");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    }
    // A failed job beside an older file at the target: the failure message.
    cvtest::writeFile(dir + "Game.sis", "older");
    {
        ScriptedInteraction ui;
        ui.fileAnswers = {{true, {dir + "Game"}, 0}};
        ui.messageAnswers = {MsgAnswer::Yes};
        job = {};
        mnExportAs_Click(1, names, calls);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, dir + "Game.sis already exists.\r\nDo you want to replace it?");
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(job.path, dir + "Game.sis");
        job.done(false);
        ASSERT_EQ(ui.messages.size(), 2);
        EXPECT_EQ(ui.messages[1].text, failure);
        EXPECT_EQ(ui.messages[1].icon, MsgIcon::Exclamation);
    }
    // No to the replace question: no lock test, no job.
    {
        ScriptedInteraction ui;
        ui.fileAnswers = {{true, {dir + "Game"}, 0}};
        ui.messageAnswers = {MsgAnswer::No};
        job = {};
        locks = 0;
        mnExportAs_Click(1, names, calls);
        EXPECT_EQ(job.n, -1);
        EXPECT_EQ(locks, 0);
        EXPECT_EQ(ui.messages.size(), 1);
    }
    // A name of another type: the dialog gives the SIS name in its place
    // and asks about that file.
    {
        ScriptedInteraction ui;
        ui.fileAnswers = {{true, {dir + "Game.txt"}, 0}};
        ui.messageAnswers = {MsgAnswer::No};
        job = {};
        mnExportAs_Click(1, names, calls);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, dir + "Game.sis already exists.\r\nDo you want to replace it?");
        EXPECT_EQ(job.n, -1);
        EXPECT_FALSE(QFileInfo::exists(dir + "Game.txt.sis"));
    }
    // An export that ended false with a known reason: the message gives
    // that cause alone, not the guesses at others; one that refused its
    // target has said why already, and nothing more is told.
    {
        ScriptedInteraction ui;
        ui.fileAnswers = {{true, {dir + "Full.sisx"}, 0}};
        ExportCalls full = calls;
        full.ExportSIS = [](int, const QString &, std::function<void(bool)> done) { done(false); };
        full.failureReason = [&] { return "Cannot write " + dir + "Full.sisx: No space left on device"; };
        mnExportAs_Click(1, names, full);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text,
                  "Error while export sis file\r\n\r\nCannot write " + dir + "Full.sisx: No space left on device");
        ui.messages.clear();
        ui.fileAnswers = {{true, {dir + "Refused.sisx"}, 0}};
        full.failureReason = [] { return QString(); };
        full.failureTold = [] { return true; };
        mnExportAs_Click(1, names, full);
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.value(0).text.toStdString();
    }
    // A locked target is reported and not touched.
    {
        ScriptedInteraction ui;
        ui.fileAnswers = {{true, {dir + "Locked.sisx"}, 0}};
        ExportCalls locked = calls;
        locked.isFileLocked = [](const QString &) { return true; };
        job = {};
        mnExportAs_Click(1, names, locked);
        EXPECT_EQ(job.n, -1);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text,
                  "File " + dir + "Locked.sisx can not access, file is already lock by other application");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    }
    // The real lock test on a folder that does not exist: reported, and
    // nothing made there.
    {
        ScriptedInteraction ui;
        ui.fileAnswers = {{true, {dir + "missing/Game"}, 0}};
        ExportCalls real = calls;
        real.isFileLocked = nullptr;
        job = {};
        mnExportAs_Click(1, names, real);
        EXPECT_EQ(job.n, -1);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text,
                  "Cannot write " + dir + "missing/Game.sis: the folder " + dir + "missing does not exist");
        EXPECT_FALSE(QFileInfo::exists(dir + "missing"));
    }
    // "Export SIS File": no dialog, no question, no lock test.
    {
        ScriptedInteraction ui;
        job = {};
        locks = 0;
        const QString folder = dir + "Embedded Components/";
        mnExportSIS_Click(2, names, folder, calls);
        EXPECT_TRUE(ui.fileDialogs.isEmpty());
        EXPECT_EQ(job.n, 2);
        EXPECT_EQ(job.path, folder + "Deeper.sis");
        EXPECT_EQ(locks, 0);
        job.done(true);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, "File " + folder + "Deeper.sis ready exported.");
    }
    // Without the export job: the failure message, at once.
    {
        ScriptedInteraction ui;
        mnExportSIS_Click(1, names, dir, ExportCalls{});
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, failure);
    }
}

TEST(MainLaunchCommands, ExplorerAndBatchFiles)
{
    QStringList log;
    LaunchCalls c;
    c.enableItem = [&log](const QString &item, bool on) { log << item + (on ? " on" : " off"); };
    c.DisableMenu = [&log] { log << "DisableMenu"; };
    c.explorerDefaultPointer = [&log] { log << "pointer"; };
    c.LoadExplorerForm = [&log] { log << "LoadExplorerForm"; };
    c.LoadBatchForm = [&log] { log << "LoadBatchForm"; };
    c.hideBatchTabStrip = [&log] { log << "hide XTab1"; };
    {
        ScriptedInteraction ui;
        mnExplor_Click("/s/session.cpf", c);
        EXPECT_TRUE(log.isEmpty());
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, "Please select menu File ---> Close Session before start SIS Explorer");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
    }
    {
        ScriptedInteraction ui;
        mnExplor_Click(QString(), c);
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(log, QStringList({"mnBatchExtraction off", "DisableMenu", "mnCL off", "pointer", "LoadExplorerForm"}));
    }
    log.clear();
    mnBatchExtraction_Click(c);
    EXPECT_EQ(log, QStringList({"LoadBatchForm", "hide XTab1"}));
}
