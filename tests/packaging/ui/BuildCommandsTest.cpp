// The main window's build offscreen, with the real Ambrik writing the real
// makesis into the tool folder: success in both formats, an error line in
// the tree and the PKG view, a refused key password, and Stop Build.
#include "packaging/ui/BuildCommands.h"

#include "MakesisSupport.h"
#include "mainwindow/ui/Form1.h"
#include "platform/EndSignals.h"
#include "platform/UserInteraction.h"
#include "platform/files/FileWriterFault.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/PkgTextFile.h"
#include "shell/Module1.h"
#include "sis/legacy/LegacySisReader.h"
#include "ScreenShot.h"
#include "ToolWorld.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/toolrun/ToolBatchRun.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <sys/stat.h>

namespace {

using uitest::messageSeen;

class Build : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        ASSERT_TRUE(Module1::SetUpWorkFolders());
        Module1::InstallFolder = cvtest::binDir();
        Module1::AgentsDisabled = false;
        buildui::hooks = {};
        buildui::hooks.clock = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
        for (const char *key : {"asksavesis", "autosign", "recompile"}) {
            Module1::ReadSetting("Corvane", "general", key, "True");
            Module1::WriteSetting("Corvane", "general", key, "False");
        }
        dir = cvtest::testDir() + "/work/";
        QDir().mkpath(dir + "out");
        cvtest::writeFile(dir + "a.txt", "a");
    }
    void TearDown() override
    {
        buildui::StopBuild();
        cvtest::MainWindowTest::TearDown();
        buildui::hooks = {};
        Module1::AgentsDisabled = true;
    }
    Form1 &window(int platform, const QString &script)
    {
        Form1 &f = Form1::instance();
        buildui::RegisterBuildCommands(f);
        f.show();
        // The platform lives in the session, as when the user chose it.
        f.session.TargetPlatform = platform;
        EXPECT_EQ(f.Render(script), Form1::RenderStatus::Done);
        f.session.OutputSisPath = dir + "out/App.sis";
        return f;
    }
    QString script(const QString &more = {}) const
    {
        return "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"" + dir + "a.txt\"-\"!:\\data\\a.txt\"\r\n" + more;
    }
    // An older-format build whose encrypted key has no password given:
    // makesis stands waiting at the prompt.
    Form1 &buildThatWaitsForAPassword()
    {
        mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
        Form1 &f = window(0, script("*\"" + dir + "key.pem\",\"" + dir + "cert.pem\"\r\n"));
        f.runCommand("mnBuild_Click");
        EXPECT_TRUE(cvtest::spinUntil([&] {
            return cvtest::readFile(Module1::ToolFolder + "op.res").contains("Writing digital signature");
        }));
        return f;
    }
    QString dir;
};

} // namespace

TEST_F(Build, SucceedsInBothFormatsAndReplacesTheTargetWhole)
{
    for (int platform : {0, 1}) {
        ScriptedInteraction boxes;
        Form1 &f = window(platform, script());
        cvtest::writeFile(dir + "out/App.sis", "old target");
        boxes.messageAnswers = {MsgAnswer::Yes}; // replace it
        ASSERT_TRUE(f.session.LastBuilt.isEmpty());
        f.runCommand("mnBuild_Click");
        EXPECT_TRUE(f.state.IsBuildActive);
        EXPECT_TRUE(f.Text2->isVisible());
        EXPECT_EQ(f.panelText(1), "Build sis file...");
        ASSERT_TRUE(messageSeen(boxes, "File " + dir + "out/App.sis created")) << platform;
        EXPECT_FALSE(f.state.IsBuildActive);
        EXPECT_FALSE(f.Text2->isVisible());
        const QByteArray built = cvtest::readFile(dir + "out/App.sis");
        EXPECT_EQ(built, cvtest::readFile(Module1::ToolFolder + "cv.sis"));
        EXPECT_FALSE(mktest::rebuiltScript(built, platform).isEmpty());
        const QString log = QString::fromUtf8(cvtest::readFile(Module1::WindowsFolder + "built_log.txt"));
        EXPECT_TRUE(log.contains("Built date: 2026-01-02 time: 03:04:05")) << qPrintable(log);
        EXPECT_TRUE(log.contains("Created " + dir + "out/App.sis"));
        // Project Properties' Last Built: the build's date and time.
        EXPECT_TRUE(f.session.LastBuilt.contains("04:05") && f.session.LastBuilt.contains("26")) << qPrintable(f.session.LastBuilt);
        // A second build to the same target replaces it without asking.
        const int asked = boxes.messages.size();
        f.runCommand("mnBuild_Click");
        ASSERT_TRUE(cvtest::spinUntil([&] { return boxes.messages.size() > asked; }, 30000));
        EXPECT_TRUE(boxes.messages.back().text.endsWith(" created")) << qPrintable(boxes.messages.back().text);
        Form1::unload();
        QApplication::processEvents();
    }
}

// The save dialog asks the replace question once, about the name it
// gives; No builds nothing and keeps the file.
TEST_F(Build, TheSaveDialogAsksTheReplaceQuestionOnce)
{
    ScriptedInteraction boxes;
    // A failed build first: after it the replace question is asked again
    // (a build that succeeded or was stopped would skip it).
    Form1 &f = window(1, script("\"" + dir + "missing.txt\"-\"!:\\m.txt\"\r\n"));
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(messageSeen(boxes, "Session Error: "));
    ASSERT_FALSE(f.state.IsBuildActive);
    ASSERT_EQ(f.Render(script()), Form1::RenderStatus::Done);

    Module1::WriteSetting("Corvane", "general", "asksavesis", "True");
    const QString target = dir + "out/App.sis";
    cvtest::writeFile(target, "old target");
    boxes.fileAnswers = {{true, {target}, 0}};
    boxes.messageAnswers = {MsgAnswer::No}; // keep it
    const qsizetype asked = boxes.messages.size();
    f.runCommand("mnBuild_Click");
    ASSERT_EQ(boxes.fileDialogs.size(), 1);
    EXPECT_EQ(boxes.fileDialogs[0].title, "Save SIS File As");
    ASSERT_EQ(boxes.messages.size(), asked + 1);
    EXPECT_EQ(boxes.messages.back().text, target + " already exists.\r\nDo you want to replace it?");
    EXPECT_FALSE(f.state.IsBuildActive);
    EXPECT_EQ(cvtest::readFile(target), "old target");
}

// Whatever stands at the target is asked about before the build, a
// dangling link too (taken for a free name, it was replaced without a
// word); a look at it that fails builds nothing and says why.
TEST_F(Build, TheReplaceQuestionSeesWhatStandsAtTheTarget)
{
    const QString target = dir + "out/App.sis";
    const QString question = target + " already exists.\r\nDo you want to replace it?";
    {
        SCOPED_TRACE("a dangling link");
        ASSERT_TRUE(QFile::link(dir + "out/gone.sis", target));
        ScriptedInteraction boxes;
        boxes.messageAnswers = {MsgAnswer::No};
        Form1 &f = window(1, script());
        QTest::keyClick(&f, Qt::Key_F3);
        ASSERT_TRUE(messageSeen(boxes, target));
        EXPECT_EQ(boxes.messages.front().text, question);
        EXPECT_FALSE(f.state.IsBuildActive);
        EXPECT_TRUE(QFileInfo(target).isSymLink());
        Form1::unload();
        QApplication::processEvents();
        QFile::remove(target);
    }
    ASSERT_TRUE(cvtest::writeFile(target, "the user's"));
    const QByteArray victim = QFile::encodeName(target);
    for (int k = 0;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 20) << "the looks at the target never end";
        ScriptedInteraction boxes;
        boxes.messageAnswers = {MsgAnswer::No};
        Form1 &f = window(1, script());
        int seen = 0;
        bool failed = false;
        fileid::testing::setStatHook([&](int, const char *name, struct stat &) {
            if (victim != name || seen++ != k)
                return 0;
            failed = true;
            return EIO;
        });
        QTest::keyClick(&f, Qt::Key_F3);
        fileid::testing::setStatHook({});
        ASSERT_TRUE(messageSeen(boxes, ""));
        const QString said = boxes.messages.front().text;
        EXPECT_FALSE(f.state.IsBuildActive);
        EXPECT_EQ(cvtest::readFile(target), "the user's");
        Form1::unload();
        QApplication::processEvents();
        if (!failed) {
            // Past the last look: the question, answered No.
            EXPECT_EQ(said, question);
            break;
        }
        EXPECT_TRUE(said.startsWith("Cannot write " + target + ": ") && said.contains("cannot look at " + target)
                    && said.endsWith("Input/output error"))
            << qPrintable(said);
    }
}

// A reopened session names its SIS file without a folder: the save dialog
// offers it beside the session's file, whether or not the preference asks
// at every build; a target with a folder is offered where it is.
TEST_F(Build, TheSaveDialogOffersABareTargetBesideTheSessionFile)
{
    struct Case { const char *asks; QString sessionFile, target, folder; };
    const Case cases[] = {
        {"False", dir + "out/walk.cpf", "walk", dir + "out"},
        {"True", dir + "out/walk.cpf", "walk.sisx", dir + "out"},
        {"True", dir + "out/walk.cpf", dir + "App.sis", ""},
        {"False", "walk", "walk", ""}, // a session made from a SIS file has no folder of its own
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.sessionFile + " " + c.target));
        ScriptedInteraction boxes;
        Module1::WriteSetting("Corvane", "general", "asksavesis", c.asks);
        Form1 &f = window(1, script());
        f.session.SessionFilePath = c.sessionFile;
        f.session.OutputSisPath = c.target;
        boxes.fileAnswers = {{false, {}, 0}}; // cancelled: nothing is built
        f.runCommand("mnBuild_Click");
        ASSERT_EQ(boxes.fileDialogs.size(), 1);
        EXPECT_EQ(boxes.fileDialogs[0].folder, c.folder);
        EXPECT_FALSE(f.state.IsBuildActive);
        Form1::unload();
        QApplication::processEvents();
    }
}

namespace {
// What came before the build whose replace question is looked at.
enum class Before { Success, Stop, Failure };
} // namespace

// F3 asks before it replaces an existing file, except the very file this
// session's last build wrote, however the target is spelled: after a
// failure or a stop (which wrote nothing), for another target, and in
// another session it asks again.
TEST_F(Build, OnlyTheFileThisSessionBuiltIsReplacedWithoutAsking)
{
    mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    const QString waits = script("*\"" + dir + "key.pem\",\"" + dir + "cert.pem\"\r\n");
    const QString fails = script("\"" + dir + "missing.txt\"-\"!:\\m.txt\"\r\n");
    cvtest::writeFile(dir + "other.pkg", script().toUtf8());
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(0); };
    const struct Case {
        const char *name;
        Before before;
        bool anotherTarget;
        bool anotherSession;
        bool asked;
        const char *spelled = "out/demo.sis"; // the second build's target
    } cases[] = {
        {"same target after success", Before::Success, false, false, false},
        {"same target spelled with ./ after success", Before::Success, false, false, false, "out/./demo.sis"},
        {"same target spelled with .. after success", Before::Success, false, false, false, "out/../out/demo.sis"},
        {"same target through a link after success", Before::Success, false, false, false, "link/demo.sis"},
        {"same target after a stop", Before::Stop, false, false, true},
        {"same target after a failure", Before::Failure, false, false, true},
        {"another existing target after success", Before::Success, true, false, true},
        {"another session after success", Before::Success, false, true, true},
    };
    QFile::link(dir + "out", dir + "link");
    const QString built = dir + "out/demo.sis", other = dir + "out/target.sis";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction boxes;
        Module1::WriteSetting("Corvane", "general", "asksavesis", "True");
        cvtest::writeFile(built, "the user's demo");
        cvtest::writeFile(other, "the user's target");
        Form1 &f = window(0, c.before == Before::Stop ? waits : c.before == Before::Failure ? fails : script());
        const auto pressF3 = [&](const QString &target) {
            boxes.fileAnswers.push_back({true, {target}, 0});
            QTest::keyClick(&f, Qt::Key_F3);
        };
        // The first build, to demo.sis: it asks (the user's file is there).
        boxes.messageAnswers = {MsgAnswer::Yes};
        pressF3(built);
        ASSERT_GE(boxes.messages.size(), 1);
        ASSERT_EQ(boxes.messages[0].text, built + " already exists.\r\nDo you want to replace it?");
        switch (c.before) {
        case Before::Success:
            ASSERT_TRUE(messageSeen(boxes, "File " + built + " created"));
            break;
        case Before::Stop:
            ASSERT_TRUE(cvtest::spinUntil([&] { return f.Text2->toPlainText().contains("Writing digital signature"); }));
            QTest::keyClick(&f, Qt::Key_F4);
            ASSERT_TRUE(messageSeen(boxes, "Stop build is completed"));
            break;
        case Before::Failure:
            ASSERT_TRUE(messageSeen(boxes, "Session Error: "));
            break;
        }
        ASSERT_FALSE(f.state.IsBuildActive);
        if (c.anotherSession)
            ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, dir + "other.pkg"), session::OpenOutcome::Opened);
        else
            ASSERT_EQ(f.Render(script()), Form1::RenderStatus::Done);

        // The second build, to the target the session holds (a save dialog
        // would ask about an existing file itself); No keeps the file.
        const QString target = c.anotherTarget ? other : dir + c.spelled;
        const QByteArray before = cvtest::readFile(target);
        const qsizetype shown = boxes.messages.size();
        boxes.messageAnswers = {MsgAnswer::No};
        Module1::WriteSetting("Corvane", "general", "asksavesis", "False");
        f.session.OutputSisPath = target;
        QTest::keyClick(&f, Qt::Key_F3);
        ASSERT_TRUE(cvtest::spinUntil([&] { return boxes.messages.size() > shown; }, 30000))
            << "the question, or the message of the build's end";
        const bool asked = boxes.messages[shown].text == target + " already exists.\r\nDo you want to replace it?";
        EXPECT_EQ(asked, c.asked) << qPrintable(boxes.messages[shown].text);
        if (asked) {
            EXPECT_FALSE(f.state.IsBuildActive);
            EXPECT_EQ(cvtest::readFile(target), before);
        } else {
            EXPECT_EQ(boxes.messages[shown].text, "File " + target + " created");
        }
        Form1::unload();
        QApplication::processEvents();
    }
}

// The package is never written over a file the build reads, however the
// target names it: the command refuses before anything starts.
TEST_F(Build, TheTargetIsNeverAFileTheBuildReads)
{
    QDir().mkpath(dir + "sub");
    cvtest::writeFile(dir + "data.sis", "the source's bytes");
    QFile::link(dir + "data.sis", dir + "link.sis");
    for (const char *spelled : {"data.sis", "./data.sis", "sub/../data.sis", "/data.sis", "link.sis"}) {
        SCOPED_TRACE(spelled);
        ScriptedInteraction boxes;
        Form1 &f = window(1, script("\"" + dir + "data.sis\"-\"!:\\data\\d.sis\"\r\n"));
        f.session.OutputSisPath = dir + spelled;
        QTest::keyClick(&f, Qt::Key_F3);
        ASSERT_FALSE(boxes.messages.isEmpty());
        EXPECT_EQ(boxes.messages[0].text, "File " + dir + spelled
                                              + " is one of the files the package is built from\r\n"
                                                "Please choose other target file");
        EXPECT_EQ(boxes.messages[0].icon, MsgIcon::Critical);
        EXPECT_FALSE(f.state.IsBuildActive);
        EXPECT_EQ(cvtest::readFile(dir + "data.sis"), "the source's bytes");
        EXPECT_TRUE(QFileInfo(dir + "link.sis").isSymLink());
        Form1::unload();
        QApplication::processEvents();
    }
}

// A build that failed has ended, even while its makesis is still on its
// way out: the next build asks nothing about a build still running, and
// goes on to the save dialog and the replace question.
TEST_F(Build, AFailedBuildWhoseToolLingersIsNotTakenForARunningOne)
{
    ScriptedInteraction boxes;
    // makesis as a script that reports its error at once and ends late.
    buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
    Form1 &f = window(0, script());
    const QString tool = Module1::ToolFolder + "makesis";
    QFile::remove(tool);
    cvtest::writeFile(tool, ("#!/bin/sh\necho 'Processing " + Module1::ToolFolder + "cv.pkg...'\necho '"
                             + Module1::ToolFolder + "cv.pkg(3) : error: cannot read the source file'\nsleep 30\n")
                                .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(messageSeen(boxes, "Session Error: "));
    ASSERT_TRUE(buildui::buildRunAlive()) << "the tool has not ended yet";

    Module1::WriteSetting("Corvane", "general", "asksavesis", "True");
    const QString target = dir + "out/App.sis";
    cvtest::writeFile(target, "old target");
    boxes.fileAnswers = {{true, {target}, 0}};
    boxes.messageAnswers = {MsgAnswer::No};
    const qsizetype shown = boxes.messages.size();
    f.runCommand("mnBuild_Click");
    EXPECT_EQ(boxes.fileDialogs.size(), 1);
    ASSERT_EQ(boxes.messages.size(), shown + 1);
    EXPECT_EQ(boxes.messages.back().text, target + " already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(cvtest::readFile(target), "old target");
}

// The program's own folder is full: the deployment agent could not write
// makesis (none is there), or makesis could not write its work copy. The
// build ends with the reason, the work copy named as itself, instead of
// standing at 0% or at 100% without a word.
TEST_F(Build, AToolOrWorkCopyThatCouldNotBeWrittenEndsTheBuildWithItsReason)
{
    buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
    const QString tool = Module1::ToolFolder + "makesis";
    const QString cvSis = Module1::ToolFolder + "cv.sis";
    struct Case
    {
        const char *what;
        QByteArray makesis;   // "" : no makesis at all
        const char *said;     // in the box
    };
    const Case cases[] = {
        {"no makesis", {}, "makesis"},
        {"the work copy cannot be written",
         "#!/bin/sh\necho 'Processing " + Module1::ToolFolder.toUtf8() + "cv.pkg...'\necho 'Packing file 1 of 1'\n"
             "echo 'error: cannot write the SIS file \"" + cvSis.toUtf8() + "\": No space left on device'\nexit 1\n",
         "No space left on device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInteraction boxes;
        Form1 &f = window(0, script());
        QFile::remove(tool);
        if (!c.makesis.isEmpty()) {
            ASSERT_TRUE(cvtest::writeFile(tool, c.makesis));
            ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        f.runCommand("mnBuild_Click");
        ASSERT_TRUE(messageSeen(boxes, "Error to build SIS file", 20000)) << "the build stands without a word";
        const QString text = boxes.messages.back().text;
        EXPECT_TRUE(text.contains(QLatin1String(c.said))) << qPrintable(text);
        EXPECT_FALSE(text.contains(f.session.OutputSisPath)) << "the target was not what failed: " << qPrintable(text);
        if (!c.makesis.isEmpty())
            EXPECT_TRUE(text.contains(cvSis)) << qPrintable(text);
        EXPECT_EQ(boxes.messages.back().icon, MsgIcon::Critical);
        EXPECT_TRUE(cvtest::spinUntil([&] { return !Module1::IsBuilding && !f.state.IsBuildActive; }, 5000));
        EXPECT_FALSE(f.findChild<QProgressBar *>("BuildProgress")->isVisible()) << "no progress bar left standing";
        if (c.makesis.isEmpty())
            EXPECT_NE(f.panelText(1), "Build sis file...");
        buildui::StopBuild();
    }
}

// F3 into a folder that does not exist: the message says what is really
// wrong, not that another program holds the file.
TEST_F(Build, ATargetInAMissingFolderIsNamedWithTheReason)
{
    ScriptedInteraction boxes;
    Form1 &f = window(0, script());
    f.session.OutputSisPath = dir + "gone/App.sis";
    f.runCommand("mnBuild_Click");
    ASSERT_FALSE(boxes.messages.isEmpty());
    EXPECT_EQ(boxes.messages.back().text,
              "Cannot write " + dir + "gone/App.sis: the folder " + dir + "gone does not exist");
    EXPECT_FALSE(f.state.IsBuildActive);
}

TEST_F(Build, AnErrorOnLineThreeIsMarkedInTheTreeAndTheTextView)
{
    for (bool pkgView : {false, true}) {
        ScriptedInteraction boxes;
        Form1 &f = window(1, "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"" + dir + "missing.txt\"-\"!:\\m.txt\"\r\n");
        f.state.IsPkgEditorView = pkgView;
        f.runCommand("mnBuild_Click");
        const QString start = pkgView ? "PKG Line Error: " : "Session Error: ";
        ASSERT_TRUE(messageSeen(boxes, start)) << pkgView;
        const MessageRequest &m = boxes.messages.back();
        EXPECT_TRUE(m.text.contains("missing.txt")) << qPrintable(m.text);
        EXPECT_TRUE(m.text.contains("cannot read the source file")) << qPrintable(m.text);
        EXPECT_EQ(f.TreeView1->currentItem(), f.treeItem(3));
        EXPECT_TRUE(f.treeItem(3)->font(0).bold());
        EXPECT_EQ(f.treeItem(3)->icon(0).pixmap(16).toImage(), artwork::treeImage("check").pixmap(16).toImage())
            << "image 8 of the tree's list";
        EXPECT_TRUE(f.Text1->textCursor().selectedText().contains("missing.txt"));
        EXPECT_FALSE(f.state.IsBuildActive);
        EXPECT_FALSE(QFileInfo::exists(dir + "out/App.sis")) << "nothing was created for the failed build";
        const QString log = QString::fromUtf8(cvtest::readFile(Module1::WindowsFolder + "built_log.txt"));
        EXPECT_TRUE(log.contains("Error Line: \"" + dir + "missing.txt\"")) << qPrintable(log);
        Form1::unload();
        QApplication::processEvents();
    }
}

TEST_F(Build, AWrongKeyPasswordEndsTheBuildAndItsRun)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    Form1 &f = window(0, script("*\"" + dir + "key.pem\",\"" + dir + "cert.pem\",KEY=\"wrong\"\r\n"));
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(messageSeen(boxes, "The private key password is not correct!"));
    EXPECT_FALSE(f.state.IsBuildActive);
    EXPECT_TRUE(cvtest::spinUntil([] { return !buildui::buildRunAlive(); }, 5000));
    // Its console went with it.
    EXPECT_TRUE(windowdir::WindowDirectory::instance()->findWindow(toolrun::consoleClassName(), QString()).isNull());
    EXPECT_FALSE(QFileInfo::exists(dir + "out/App.sis"));
}

// The program ended during a build (SIGTERM: the end is recorded, then the
// program's jobs are stopped and waited for): makesis ends with it, and no
// work folder of it is left in the temp folder.
TEST_F(Build, TheProgramsEndEndsTheBuildsRunAndLeavesNoWorkFolder)
{
    ScriptedInteraction boxes;
    buildThatWaitsForAPassword();
    const auto workFolders = [] { return QDir(Module1::TempFolder).entryList({"MKS*"}, QDir::Dirs); };
    ASSERT_EQ(workFolders().size(), 1);
    struct Forget { ~Forget() { platform::forgetEndRequest(); } } forget;
    platform::recordEndRequest();
    platform::stopAndJoinJobs();
    EXPECT_FALSE(buildui::buildRunAlive());
    EXPECT_TRUE(workFolders().isEmpty()) << qPrintable(workFolders().join(' '));
}

TEST_F(Build, StopBuildDuringARunAndAfterIt)
{
    ScriptedInteraction boxes;
    Form1 &f = buildThatWaitsForAPassword();
    f.runCommand("mnSB_Click");
    ASSERT_FALSE(boxes.messages.isEmpty());
    EXPECT_EQ(boxes.messages.back().text, "Stop build is completed and successful");
    EXPECT_FALSE(buildui::buildRunAlive());
    EXPECT_TRUE(QDir(Module1::TempFolder).entryList({"MKS*"}, QDir::Dirs).isEmpty());
    EXPECT_FALSE(f.state.IsBuildActive);
    // After the build has ended Stop Build does nothing.
    const int count = boxes.messages.size();
    f.runCommand("mnSB_Click");
    EXPECT_EQ(boxes.messages.size(), count);
}

// The log is the record of every build: one stopped with F4 leaves a
// record that says so, after what makesis had written by then.
TEST_F(Build, AStoppedBuildIsLoggedAsStopped)
{
    ScriptedInteraction boxes;
    Form1 &f = buildThatWaitsForAPassword();
    ASSERT_TRUE(cvtest::spinUntil([&] { return f.Text2->toPlainText().contains("Writing digital signature"); }));
    f.activateWindow();
    ASSERT_TRUE(cvtest::spinUntil([&] { return QApplication::activeWindow() == &f; }, 5000));
    QTest::keyClick(&f, Qt::Key_F4);
    ASSERT_TRUE(messageSeen(boxes, "Stop build is completed"));
    const QString log = QString::fromUtf8(cvtest::readFile(Module1::WindowsFolder + "built_log.txt"));
    EXPECT_TRUE(log.contains("Writing digital signature")) << qPrintable(log);
    EXPECT_TRUE(log.endsWith("Build stopped: no SIS file made\r\n\r\n")) << qPrintable(log);
}

// The build's progress bar lies over the status bar's second panel, where
// the window's own progress box goes, at any window size: the panels keep
// their width and the compile report in panel 5 is not pushed aside.
TEST_F(Build, TheProgressBarLiesOverTheSecondStatusPanel)
{
    ScriptedInteraction boxes;
    Form1 &f = buildThatWaitsForAPassword();
    auto *bar = f.findChild<QProgressBar *>(QStringLiteral("BuildProgress"));
    ASSERT_NE(bar, nullptr);
    QWidget *strip = f.StatusBar1->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QSize size : {QSize(724, 449), QSize(560, 360), QSize(1400, 950)}) {
        f.resize(size);
        QApplication::processEvents();
        EXPECT_TRUE(bar->isVisible());
        const QRect box(f.Picture3->mapTo(&f, QPoint()), f.Picture3->size());
        const QRect at(bar->mapTo(&f, QPoint()), bar->size());
        EXPECT_FALSE(box.isEmpty());
        EXPECT_EQ(at, box) << "the bar stands in the progress box over panel 2";
        for (QWidget *w : f.StatusBar1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w != strip)
                EXPECT_FALSE(w->geometry().intersects(strip->geometry())) << "a widget squeezes the panels";
    }
    f.runCommand("mnSB_Click");
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(Build, StopBuildAfterTheRunHasGoneSaysSo)
{
    ScriptedInteraction boxes;
    Form1 &f = buildThatWaitsForAPassword();
    // The run ends behind the monitor's back (its console closed from
    // outside) between two of its ticks.
    f.Timer2->stop();
    auto *dir = windowdir::WindowDirectory::instance();
    const windowdir::WindowHandle console = dir->findWindow(toolrun::consoleClassName(), QString());
    ASSERT_FALSE(console.isNull());
    ASSERT_TRUE(dir->postClose(console));
    ASSERT_TRUE(cvtest::spinUntil([] { return !buildui::buildRunAlive(); }, 5000));
    f.runCommand("mnSB_Click");
    ASSERT_FALSE(boxes.messages.isEmpty());
    EXPECT_TRUE(boxes.messages.back().text.startsWith("Error while Corvane try to stop makesis from build sis file"))
        << qPrintable(boxes.messages.back().text);
    EXPECT_EQ(boxes.messages.back().icon, MsgIcon::Critical);
    EXPECT_FALSE(f.state.IsBuildActive);
}

namespace {
// Makes a folder refuse new files, also for root (an immutable folder);
// false when this machine allows neither.
bool lockFolder(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    auto refuses = [&] {
        QFile probe(path + "/probe");
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
        return false;
    };
    if (refuses())
        return true;
    QProcess::execute("chattr", {"+i", path});
    return refuses();
}
void unlockFolder(const QString &path)
{
    QProcess::execute("chattr", {"-i", path});
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

TEST_F(Build, AFailedCopyKeepsTheOldTarget)
{
    ScriptedInteraction boxes;
    Form1 &f = window(0, script());
    cvtest::writeFile(dir + "out/App.sis", "old target");
    if (!lockFolder(dir + "out")) {
        unlockFolder(dir + "out");
        GTEST_SKIP() << "no way here to make a folder refuse new files";
    }
    boxes.messageAnswers = {MsgAnswer::Yes};
    f.runCommand("mnBuild_Click");
    const bool seen = messageSeen(boxes, "Error to build SIS file");
    unlockFolder(dir + "out");
    ASSERT_TRUE(seen);
    EXPECT_EQ(boxes.messages.back().icon, MsgIcon::Critical);
    EXPECT_TRUE(boxes.messages.back().text.contains(buildui::kFeedbackAddress));
    EXPECT_EQ(cvtest::readFile(dir + "out/App.sis"), "old target");
    for (const MessageRequest &m : boxes.messages)
        EXPECT_FALSE(m.text.endsWith(" created")) << qPrintable(m.text);
    EXPECT_EQ(QDir(dir + "out").entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

// The work copy of the script cannot be written (a folder holds its name):
// the build ends there with the failure message and never starts makesis
// on an earlier copy.
TEST_F(Build, AnUnwritableWorkCopyStopsTheBuild)
{
    ScriptedInteraction boxes;
    Form1 &f = window(0, script());
    ASSERT_TRUE(QDir().mkpath(Module1::ToolFolder + "cv.pkg/held"));
    f.runCommand("mnBuild_Click");
    ASSERT_FALSE(boxes.messages.empty());
    const MessageRequest &m = boxes.messages.back();
    EXPECT_TRUE(m.text.startsWith("Error to build SIS file\r\n")) << qPrintable(m.text);
    EXPECT_GT(m.text.split("\r\n").value(1).size(), 0) << "the reason is given";
    EXPECT_EQ(m.icon, MsgIcon::Critical);
    EXPECT_FALSE(f.state.IsBuildActive);
    EXPECT_FALSE(Module1::IsBuilding);
    EXPECT_FALSE(f.Text2->isVisible());
    EXPECT_TRUE(f.XTab2->isVisible());
    EXPECT_NE(f.panelText(1), "Build sis file...");
    EXPECT_FALSE(buildui::buildRunAlive());
    EXPECT_FALSE(QFileInfo::exists(Module1::ToolFolder + "cv.bat"));
    EXPECT_TRUE(QFileInfo(Module1::ToolFolder + "cv.pkg").isDir());
}

TEST_F(Build, CompileTakesASnapshotForAnEditOfTheSameLength)
{
    ScriptedInteraction boxes;
    Form1 &f = window(0, script());
    f.state.IsPkgEditorView = true;
    auto snapshots = [] { return QDir(Module1::ToolFolder).entryList({"UN*"}, QDir::Files).size(); };
    const qsizetype before = snapshots();
    // One letter replaced by another: the length stays, the text changes.
    QString text = f.textValue();
    text.replace("App", "Apq");
    f.Text1->setPlainText(text.replace("\r\n", "\n")); // as typed
    f.runCommand("mnCompile_Click");
    const qsizetype after = snapshots();
    EXPECT_GT(after, before) << "a same-length edit is a change";
    EXPECT_TRUE(f.session.SessionScript.contains("Apq"));
    EXPECT_FALSE(f.session.IsSessionSaved);
    // Nothing changed: no snapshot.
    f.runCommand("mnCompile_Click");
    EXPECT_EQ(snapshots(), after);
}

// The window while it builds and after an error, for a look.
TEST_F(Build, Screenshots)
{
    ScriptedInteraction boxes;
    mktest::writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    QString many;
    for (int i = 0; i < 300; ++i)
        many += "\"" + dir + "a.txt\"-\"!:\\data\\f" + QString::number(i) + ".txt\"\r\n";
    Form1 &f = window(0, script(many + "*\"" + dir + "key.pem\",\"" + dir + "cert.pem\"\r\n"));
    f.resize(1000, 700);
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(cvtest::spinUntil([&] { return f.Text2->toPlainText().contains("Writing digital signature"); }, 60000));
    cvtest::shot(&f, "building");
    f.runCommand("mnSB_Click");
    Form1::unload();
    QApplication::processEvents();
    Form1 &g = window(1, "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n;a comment\r\n\"" + dir + "missing.txt\"-\"!:\\m.txt\"\r\n");
    g.resize(1000, 700);
    g.runCommand("mnBuild_Click");
    ASSERT_TRUE(messageSeen(boxes, "Session Error: "));
    cvtest::shot(&g, "after-error");
}

namespace {
struct FakeOpener : desktop::UrlOpener
{
    QList<QUrl> opened;
    bool open(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};
} // namespace

// One build at a time: the window's Build starts none while one runs. A
// build started past the dispatcher asks about the one still running.
TEST_F(Build, ABuildWhileOneRunsAsksAndClosesTheFirstRun)
{
    ScriptedInteraction boxes;
    Form1 &f = buildThatWaitsForAPassword();
    ASSERT_TRUE(buildui::buildRunAlive());
    f.runCommand("mnBuild_Click");
    QTest::keyClick(&f, Qt::Key_F3);
    EXPECT_TRUE(boxes.messages.isEmpty()) << qPrintable(boxes.messages.value(0).text);
    // Cancel keeps the first build.
    boxes.messageAnswers = {MsgAnswer::Cancel};
    buildui::mnBuild_Click();
    EXPECT_TRUE(boxes.messages.back().text.startsWith("Corvane detects that previous build process is not finish."));
    EXPECT_TRUE(buildui::buildRunAlive());
    // OK closes it and builds again (the script now without its signature).
    ASSERT_EQ(f.Render(script()), Form1::RenderStatus::Done);
    boxes.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Ok};
    buildui::mnBuild_Click();
    bool canceled = false;
    for (const MessageRequest &m : boxes.messages)
        canceled = canceled || m.text == "Previous process was canceled.";
    EXPECT_TRUE(canceled);
    ASSERT_TRUE(messageSeen(boxes, "File " + dir + "out/App.sis created"));
}

TEST_F(Build, AutomaticSigningTakesOverASymbian9Build)
{
    ScriptedInteraction boxes;
    Module1::WriteSetting("Corvane", "general", "autosign", "True");
    QStringList signedTargets;
    buildui::hooks.ShowMakeKey = [&](const QString &target) { signedTargets << target; };
    Form1 &f = window(1, script());
    f.runCommand("mnBuild_Click");
    ASSERT_TRUE(cvtest::spinUntil([&] { return !signedTargets.isEmpty(); }, 30000));
    EXPECT_EQ(signedTargets, QStringList{dir + "out/App.sis"});
    EXPECT_FALSE(QFileInfo::exists(dir + "out/App.sis")) << "the signing writes the target, not the monitor";
    EXPECT_TRUE(boxes.messages.isEmpty());
    // The build's record waits for the signing to say what was made.
    EXPECT_FALSE(QFileInfo::exists(Module1::WindowsFolder + "built_log.txt"));
    buildui::SigningEnded(false);
    const QString log = QString::fromUtf8(cvtest::readFile(Module1::WindowsFolder + "built_log.txt"));
    EXPECT_TRUE(log.endsWith("No SIS file made (not signed)\r\n\r\n")) << qPrintable(log);
}

TEST_F(Build, ExportBuildsOnePackageTab)
{
    Form1 &f = window(1, script());
    // The makesis of the platform already in the tool folder.
    QFile::remove(Module1::ToolFolder + "makesis");
    ASSERT_TRUE(QFile::copy(cvtest::binDir() + "/makesis-sisx", Module1::ToolFolder + "makesis"));
    f.state.TabScripts = {script(), "&EN\r\n#{\"B\"},(0x10203041),1,0,0\r\n\"" + dir + "missing.txt\"-\"!:\\m.txt\"\r\n"};
    struct Case { int tab; const char *target; bool ok; };
    for (const Case &c : {Case{0, "out/tab0.sisx", true}, Case{1, "out/tab1.sisx", false}, Case{7, "out/tab7.sisx", false}}) {
        std::optional<bool> result;
        buildui::ExportSIS(c.tab, dir + c.target, [&](bool ok) { result = ok; });
        EXPECT_FALSE(result.has_value()) << "the answer never comes from inside the call";
        ASSERT_TRUE(cvtest::spinUntil([&] { return result.has_value(); }, 60000)) << c.tab;
        EXPECT_EQ(*result, c.ok) << c.tab;
        EXPECT_EQ(QFileInfo::exists(dir + c.target), c.ok) << c.tab;
    }
    EXPECT_FALSE(mktest::rebuiltScript(cvtest::readFile(dir + "out/tab0.sisx"), 1).isEmpty());
}

TEST_F(Build, TheBuiltLogOpensThroughTheOpener)
{
    FakeOpener opener;
    desktop::UrlOpener *previous = desktop::UrlOpener::setInstance(&opener);
    Form1 &f = window(0, script());
    f.runCommand("mnBL_Click");
    desktop::UrlOpener::setInstance(previous);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front(), QUrl::fromLocalFile(Module1::WindowsFolder + "built_log.txt"));
}

// Export SIS File builds a package tab with the makesis of the package's
// own format, whatever the tool folder held before: none at all (no build
// yet), or the other format's from an earlier build.
TEST_F(Build, ExportWritesTheToolOfThePackageFormatFirst)
{
    const QString sisx = cvtest::binDir() + "/makesis-sisx";
    const QString legacy = cvtest::binDir() + "/makesis-legacy";
    const struct { int platform; QString leftBefore; QString script; } cases[] = {
        {1, QString(), "&EN\r\n#{\"Nine\"},(0x20203040),1,0,0\r\n%{\"V\"}\r\n:\"V\"\r\n\"" + dir + "a.txt\"-\"!:\\data\\a.txt\"\r\n"},
        {1, legacy, "&EN\r\n#{\"Nine\"},(0x20203040),1,0,0\r\n%{\"V\"}\r\n:\"V\"\r\n\"" + dir + "a.txt\"-\"!:\\data\\a.txt\"\r\n"},
        {0, sisx, script()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.platform);
        QFile::remove(Module1::ToolFolder + "makesis");
        if (!c.leftBefore.isEmpty())
            ASSERT_TRUE(QFile::copy(c.leftBefore, Module1::ToolFolder + "makesis"));
        Form1 &f = window(c.platform, script());
        f.state.TabScripts = QStringList{f.session.SessionScript, c.script};
        const QString target = dir + "out/Exported.sis";
        QFile::remove(target);
        std::optional<bool> result;
        buildui::ExportSIS(1, target, [&](bool ok) { result = ok; });
        ASSERT_TRUE(cvtest::spinUntil([&] { return result.has_value(); }, 60000));
        EXPECT_TRUE(*result);
        EXPECT_FALSE(mktest::rebuiltScript(cvtest::readFile(target), c.platform).isEmpty());
        Form1::unload();
        QApplication::processEvents();
    }
}

namespace {

// Every target a script names ("...-"target"), in order.
QStringList scriptTargets(const QString &script)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("-\\s*\"([^\"]+)\""));
    for (auto it = re.globalMatch(script); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The targets a built file lists: the independent lister for Symbian 9
// (its Python quoting undone), our own reader for the older format.
QStringList listedTargets(const QString &sis, int platform)
{
    QStringList out;
    if (platform == 1) {
        const QString listing = mktest::sisxListing(sis);
        EXPECT_FALSE(listing.isEmpty()) << qPrintable(sis);
        static const QRegularExpression re(QStringLiteral("FILE target='([^']*)'"));
        for (auto it = re.globalMatch(listing); it.hasNext();)
            out << it.next().captured(1).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return out;
    }
    sis::legacy::ReadOptions o;
    o.SisBaseName = "listed";
    o.outputFolder = cvtest::testDir() + "/listed/";
    const auto read = sis::legacy::readLegacySis(cvtest::readFile(sis), o);
    EXPECT_EQ(read.outcome, sis::legacy::ReadOutcome::Read);
    for (const auto &row : read.fileList)
        out << row.target;
    return out;
}

} // namespace

// A user's own PKG names its sources relative to its folder. Each fixture
// script, copied with stand-ins of its sources into a project folder far
// from the tool folder, is opened and built from the window in its
// platform's format, and the built file lists every target of the script.
TEST_F(Build, FixtureScriptsWithTheirSourcesBuildFromTheWindow)
{
    CV_REQUIRE_FIXTURES();
    // Sources on a drive or at the root of the author's machine cannot be made.
    const QStringList unreachable = {"old-FlashSMS_2ndFp3.pkg", "v9-ucs2jpn-utf16.pkg"};
    const QDir fixtures(cvtest::fixturesDir() + "/pkg");
    // Deep enough for "..\..\..\..\" sources, which stay inside the test folder.
    const QString project = cvtest::testDir() + "/home/me/work/projects/app/";
    int built = 0;
    for (const QString &name : fixtures.entryList({"*.pkg"}, QDir::Files)) {
        if (unreachable.contains(name))
            continue;
        SCOPED_TRACE(name.toStdString());
        const int platform = name.startsWith("v9-") ? 1 : 0;
        QDir(cvtest::testDir() + "/home").removeRecursively();
        QDir().mkpath(project);
        ASSERT_TRUE(QFile::copy(fixtures.filePath(name), project + name));
        const QString script = session::decodePkgText(cvtest::readFile(project + name));
        mktest::writeStandIns(script, platform, project);

        ScriptedInteraction boxes;
        Form1::hooks.askPlatform = [platform](int) { return std::optional<int>(platform); };
        Form1 &f = Form1::instance();
        buildui::RegisterBuildCommands(f);
        f.show();
        ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, project + name), session::OpenOutcome::Opened);
        ASSERT_EQ(f.session.TargetPlatform, platform);
        const QString target = dir + "out/" + QFileInfo(name).completeBaseName() + (platform ? ".sisx" : ".sis");
        boxes.fileAnswers.push_back({true, {target}, 0});
        f.runCommand("mnBuild_Click");
        ASSERT_TRUE(cvtest::spinUntil([&] { return !boxes.messages.isEmpty(); }, 60000));
        ASSERT_EQ(boxes.messages.front().text, "File " + target + " created") << qPrintable(f.Text2->toPlainText());

        const QStringList listed = listedTargets(target, platform);
        for (const QString &t : scriptTargets(script))
            EXPECT_TRUE(listed.contains(t)) << qPrintable(t) << " not in " << qPrintable(listed.join(" | "));
        ++built;
        Form1::unload();
        QApplication::processEvents();
    }
    EXPECT_GE(built, 10);
}

// The package-tab export takes relative sources from the session file's
// folder as the build does; a session never saved takes them as they are.
TEST_F(Build, ExportTakesRelativeSourcesFromTheSessionFolder)
{
    const QString project = cvtest::testDir() + "/proj/";
    cvtest::writeFile(project + "data/app.txt", "app");
    const QString relative = "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n\"data\\app.txt\"-\"!:\\data\\app.txt\"\r\n";
    for (bool saved : {true, false}) {
        SCOPED_TRACE(saved);
        Form1 &f = window(1, relative);
        QFile::remove(Module1::ToolFolder + "makesis");
        ASSERT_TRUE(QFile::copy(cvtest::binDir() + "/makesis-sisx", Module1::ToolFolder + "makesis"));
        f.session.SessionFilePath = saved ? project + "app.pkg" : QStringLiteral("Untitled");
        f.state.TabScripts = {f.session.SessionScript};
        const QString target = dir + "out/tab.sisx";
        QFile::remove(target);
        std::optional<bool> result;
        buildui::ExportSIS(0, target, [&](bool ok) { result = ok; });
        ASSERT_TRUE(cvtest::spinUntil([&] { return result.has_value(); }, 60000));
        EXPECT_EQ(*result, saved);
        EXPECT_EQ(QFileInfo::exists(target), saved);
        Form1::unload();
        QApplication::processEvents();
    }
}

// makesis that writes its package and then waits for input: the monitor
// waits for its end only so long, closes it and says so in the record; the
// package counts only when makesis said it made it.
TEST_F(Build, AMakesisThatDoesNotEndAfterItsPackageIsClosedAndSaidSo)
{
    buildui::hooks.runAmbrik = [] { return std::shared_ptr<desktop::StartedRun>(); };
    buildui::hooks.makesisEndBoundMs = 1000;
    const QString tool = Module1::ToolFolder + "makesis", cvSis = Module1::ToolFolder + "cv.sis";
    const QString target = dir + "out/App.sis", log = Module1::WindowsFolder + "built_log.txt";
    const QString cut = "makesis had not ended 1.0 seconds after it wrote " + cvSis
                        + ": it was closed, and what it said may be cut short.";
    struct Case { const char *what; bool says; QString box; };
    const Case cases[] = {
        {"it said Created", true, "File " + target + " created"},
        {"it said nothing", false,
         "Error to build SIS file\r\n" + cut + "\r\nmakesis did not say it created the package."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInteraction boxes;
        cvtest::writeFile(target, "old target");
        QFile::remove(log);
        Form1 &f = window(0, script());
        f.session.OutputSisPath = target;
        QFile::remove(tool);
        ASSERT_TRUE(cvtest::writeFile(tool, QByteArray("#!/bin/sh\nfor a; do out=$a; done\necho 'Processing'\n"
                                                        "printf 'the package' > \"$out\"\n")
                                                 + (c.says ? "echo \"Created $out\"\n" : "") + "read x\n"));
        ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        boxes.messageAnswers = {MsgAnswer::Yes};
        f.runCommand("mnBuild_Click");
        ASSERT_TRUE(messageSeen(boxes, c.box.left(20), 20000)) << qPrintable(boxes.messages.isEmpty() ? QString() : boxes.messages.back().text);
        EXPECT_TRUE(boxes.messages.back().text.startsWith(c.box)) << qPrintable(boxes.messages.back().text);
        EXPECT_FALSE(buildui::buildRunAlive()) << "the run was closed";
        EXPECT_EQ(cvtest::readFile(target), c.says ? QByteArray("the package") : QByteArray("old target"));
        const QString written = QString::fromUtf8(cvtest::readFile(log));
        EXPECT_TRUE(written.contains(cut)) << qPrintable(written);
        EXPECT_EQ(written.contains("Created " + target), c.says) << qPrintable(written);
        EXPECT_TRUE(cvtest::spinUntil([&] { return !Module1::IsBuilding && !f.state.IsBuildActive; }, 5000));
        Form1::unload();
        QApplication::processEvents();
    }
    buildui::hooks.makesisEndBoundMs = 10000;
}
