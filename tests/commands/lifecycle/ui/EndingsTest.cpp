// The program's endings through the real close guard, with the real Save
// Session As and the real statements of collected files: the agent check
// (Ambrik missing at activation) and the update check (Ambrik missing when
// the update timer runs it) both end by closing the main window, so a
// changed session is offered for saving first.

#include "commands/extra/ui/ExtraCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"

#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/Connectivity.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"
#include "shell/desktop/Companions.h"
#include "shell/desktop/ui/DesktopHooks.h"
#include "shell/startup/Startup.h"

#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSessionManager>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

void settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

enum class Ending { AgentCheck, UpdateCheck };

class Endings : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        ASSERT_TRUE(Module1::SetUpWorkFolders());
        Module1::InstallFolder = cvtest::testDir() + QStringLiteral("/install");
        QDir().mkpath(Module1::InstallFolder);
        Module1::AmbrikPath = Module1::InstallFolder + QStringLiteral("/Ambrik");
        lifecycleui::hooks = {};
        InstallDesktopHooks();
        Module1::WriteSetting("Corvane", "general", "drag", "True");
    }
    void TearDown() override
    {
        settle();
        cvtest::MainWindowTest::TearDown();
        lifecycleui::hooks = {};
        Module1::EndThroughClose = nullptr;
        Module1::AgentsDisabled = false;
    }
    // The main window with the real commands and a changed, never saved session.
    Form1 &changedSession()
    {
        Form1 &m = Form1::instance();
        RegisterDesktopCommands(m);
        lifecycleui::RegisterLifecycleCommands(m);
        RegisterExtraCommands(m);
        m.show();
        settle();
        m.action(QStringLiteral("mnNew"))->trigger();
        settle();
        m.session.IsSessionSaved = false;
        m.state.settings.IsDragEnabled = true;
        ui.messages.clear();
        // Agents on (a test program is not named Corvane, which turns them
        // off at load); Ambrik is missing.
        Module1::AgentsDisabled = false;
        QFile::remove(Module1::AmbrikPath);
        return m;
    }
    void end(Form1 &m, Ending ending)
    {
        if (ending == Ending::AgentCheck)
            m.Form_Activate();
        else
            m.Timer8_Timer();
        settle();
    }

    ScriptedInteraction ui;
    desktop::RecordingLauncher launcher;
    desktop::FixedConnectivity network{true};
};

const QString kQuestion = QStringLiteral("Unnamed has changed, do you want to save the session?");

} // namespace

TEST_F(Endings, CancelKeepsTheWindowAndTheSession)
{
    for (Ending ending : {Ending::AgentCheck, Ending::UpdateCheck}) {
        const int which = int(ending);
        Form1 &m = changedSession();
        const QString script = m.session.SessionScript;
        ui.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Cancel};
        end(m, ending);
        ASSERT_EQ(ui.messages.size(), 2) << which;
        EXPECT_EQ(ui.messages[0].text, "Corvane Error: File Ambrik not found") << which;
        EXPECT_EQ(ui.messages[1].text, kQuestion) << which;
        EXPECT_EQ(endings, 0) << which;
        EXPECT_TRUE(m.isVisible()) << which;
        EXPECT_EQ(m.session.SessionScript, script) << which;
        EXPECT_TRUE(Module1::AgentsDisabled) << which;
        Form1::unload();
        settle();
    }
}

TEST_F(Endings, YesSavesThroughSaveAsThenTheProgramEnds)
{
    for (Ending ending : {Ending::AgentCheck, Ending::UpdateCheck}) {
        const int which = int(ending);
        Form1 &m = changedSession();
        const QString path = cvtest::testDir() + QStringLiteral("/ended%1.cpf").arg(which);
        FileDialogAnswer a;
        a.accepted = true;
        a.paths = {path};
        ui.fileAnswers.push_back(a);
        ui.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Yes};
        end(m, ending);
        ASSERT_EQ(ui.messages.size(), 2) << which;
        EXPECT_EQ(ui.messages[1].text, kQuestion) << which;
        ASSERT_EQ(ui.fileDialogs.size(), 1) << which;
        EXPECT_TRUE(QFile::exists(path)) << which;
        EXPECT_EQ(endings, 1) << which;
        // Dragging was paused by the save when the window closed; the
        // preference stays on.
        EXPECT_EQ(Module1::ReadSetting("Corvane", "general", "drag", "True"), "True") << which;
        Form1::unload();
        settle();
        endings = 0;
        ui.messages.clear();
        ui.fileDialogs.clear();
    }
}

TEST_F(Endings, YesWithASaveAsCancelledKeepsTheWindowAndNoEnds)
{
    for (Ending ending : {Ending::AgentCheck, Ending::UpdateCheck}) {
        const int which = int(ending);
        Form1 &m = changedSession();
        ui.fileAnswers.push_back(FileDialogAnswer{});
        ui.messageAnswers = {MsgAnswer::Ok, MsgAnswer::Yes};
        end(m, ending);
        ASSERT_EQ(ui.fileDialogs.size(), 1) << which;
        EXPECT_EQ(endings, 0) << which;
        EXPECT_TRUE(m.isVisible()) << which;
        EXPECT_FALSE(m.session.IsSessionSaved) << which;

        // No then ends it.
        Module1::AgentsDisabled = false;
        ui.messageAnswers = {MsgAnswer::Ok, MsgAnswer::No};
        end(m, ending);
        EXPECT_EQ(endings, 1) << which;
        Form1::unload();
        settle();
        endings = 0;
        ui.messages.clear();
        ui.fileDialogs.clear();
    }
}

TEST_F(Endings, CollectingFromFoldersAddsTheRealStatements)
{
    const QString root = cvtest::testDir() + QStringLiteral("/collect");
    QDir().mkpath(root);
    for (const char *name : {"data.bin", "readme.txt", "bad\"name.bin"})
        ASSERT_TRUE(cvtest::writeFile(root + "/" + QLatin1String(name), "x"));
    Form1 &m = changedSession();
    Module1::AgentsDisabled = true;
    const int before = m.session.tree.count();
    FileDialogAnswer pick;
    pick.accepted = true;
    pick.paths = {root};
    ui.fileAnswers.push_back(pick);
    m.action(QStringLiteral("mnCLF"))->trigger();
    settle();
    EXPECT_EQ(m.session.tree.count(), before + 2) << m.session.SessionScript.toStdString();
    EXPECT_TRUE(m.session.SessionScript.contains("\"" + root + "/data.bin\"-\"")) << m.session.SessionScript.toStdString();
    EXPECT_TRUE(m.session.SessionScript.contains("\"" + root + "/readme.txt\"-\""));
    EXPECT_FALSE(m.session.SessionScript.contains("bad"));
}

// The desktop's end of session (a logout) asks about an unsaved session as
// Exit does when the session manager lets the program ask: Cancel asks the
// session manager to cancel the logout and keeps the program, its session
// and its undo snapshots; No ends it. Without leave to ask it ends at once,
// as after SIGTERM.
TEST_F(Endings, TheDesktopsEndOfSessionAsksAboutAnUnsavedSession)
{
    Form1 &m = changedSession();
    Module1::AgentsDisabled = true;
    m.SaveUndo();
    const QString snapshots = Module1::ToolFolder;
    ASSERT_FALSE(QDir(snapshots).entryList(QDir::Files).isEmpty());
    QStringList calls;
    const Form1::SessionEndRequest request{[&] {
                                               calls << "ask";
                                               return true;
                                           },
                                           [&] { calls << "release"; }, [&] { calls << "cancel"; }};
    const QString script = m.session.SessionScript;

    ui.messageAnswers = {MsgAnswer::Cancel};
    Form1::CommitSessionData(request);
    settle();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, kQuestion);
    EXPECT_EQ(calls, QStringList({"ask", "release", "cancel"}));
    EXPECT_EQ(endings, 0);
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(m.session.SessionScript, script);
    EXPECT_FALSE(QDir(snapshots).entryList(QDir::Files).isEmpty());

    calls.clear();
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    Form1::CommitSessionData(request);
    settle();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(calls, QStringList({"ask", "release"}));
    EXPECT_EQ(endings, 1);
    Form1::unload();
    settle();

    // The session manager's own request, which gives no leave to ask here
    // (offscreen): no question, the end.
    endings = 0;
    changedSession();
    Module1::AgentsDisabled = true;
    Form1::InstallSessionEnd();
    QSessionManager *manager = qApp->findChild<QSessionManager *>();
    ASSERT_NE(manager, nullptr);
    ASSERT_FALSE(manager->allowsInteraction());
    emit qApp->commitDataRequest(*manager);
    settle();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(endings, 1);
}
