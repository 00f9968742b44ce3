/*
 * Checks how the main window starts its companion programs Ambrik and Trovik, by timer and by
 * menu, and how it ends when Ambrik is missing. The fixture sets up the folders and a placeholder
 * Ambrik and installs the hooks; mainWindow() then creates the window and registers its commands.
 * Program starts, the network state and message boxes are all replaced by test objects.
 * Timer8_Timer is called directly, so no test waits for the timer's ten seconds.
 */
#include "shell/desktop/ui/DesktopHooks.h"

#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/Connectivity.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"
#include "shell/desktop/Companions.h"
#include "shell/startup/Startup.h"

#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Keeps the event loop going for a fixed 200 ms instead of stopping when it is empty, so that work
// queued a little later, such as the close, is handled too.
void settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

class DesktopHooks : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        ASSERT_TRUE(Module1::SetUpWorkFolders());
        Module1::InstallFolder = cvtest::testDir() + QStringLiteral("/install");
        Module1::AmbrikPath = Module1::InstallFolder + QStringLiteral("/Ambrik");
        ASSERT_TRUE(cvtest::writeFile(Module1::AmbrikPath, "x"));
        // Comes last, when the paths and the Ambrik file are ready, and before a test asks for the
        // window.
        InstallDesktopHooks();
    }
    void TearDown() override
    {
        // Lets pending events run while the window is still there. The Module1 values reset below
        // are global and would otherwise carry over into the next test.
        settle();
        cvtest::MainWindowTest::TearDown();
        Module1::EndThroughClose = nullptr;
        Module1::AgentsDisabled = false;
    }
    // The main window with its agents on (a test program is not named
    // Corvane, which turns them off at load).
    Form1 &mainWindow()
    {
        Form1 &main = Form1::instance();
        RegisterDesktopCommands(main);
        Module1::AgentsDisabled = false;
        return main;
    }

    desktop::RecordingLauncher launcher;
    desktop::FixedConnectivity network{true};
    ScriptedInteraction boxes;
};

} // namespace

TEST_F(DesktopHooks, Timer8StartsAmbrikThenTrovikAndStops)
{
    Form1 &main = mainWindow();
    ASSERT_TRUE(main.Timer8->isActive());
    EXPECT_EQ(main.Timer8->interval(), 10000);

    main.Timer8_Timer();
    ASSERT_EQ(launcher.detached().size(), 1);
    EXPECT_EQ(launcher.detached()[0].arguments, QStringList{QStringLiteral("Trovik")});
    // Trovik's file is not there yet, so the timer stays on for another try.
    EXPECT_TRUE(main.Timer8->isActive());

    ASSERT_TRUE(cvtest::writeFile(Module1::TempFolder + QStringLiteral("Corvane/Trovik"), "x"));
    main.Timer8_Timer();
    ASSERT_EQ(launcher.detached().size(), 2);
    EXPECT_EQ(launcher.detached()[1].program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(launcher.detached()[1].arguments, QStringList{Module1::ToolFolder + QStringLiteral("ccn.bat")});
    EXPECT_FALSE(main.Timer8->isActive());

    // From then on only the menu starts Trovik.
    EXPECT_TRUE(main.runCommand(QStringLiteral("mnCheckUpdate_Click")));
    EXPECT_EQ(launcher.detached().size(), 3);
    EXPECT_TRUE(boxes.messages.isEmpty());
}

TEST_F(DesktopHooks, TheMenuItemOfflineSaysWhy)
{
    Form1 &main = mainWindow();
    network.online = false;
    // Offline, the timer's tick says nothing and stays active. The single message counted below
    // therefore belongs to the menu command.
    main.Timer8_Timer();
    EXPECT_TRUE(main.Timer8->isActive());
    EXPECT_TRUE(main.runCommand(QStringLiteral("mnCheckUpdate_Click")));
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages[0].text, QStringLiteral("Software update requires the internet connection"));
    EXPECT_EQ(boxes.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(boxes.messages[0].title, QStringLiteral("Corvane"));
    EXPECT_TRUE(launcher.detached().isEmpty());
}

// A missing Ambrik ends the program through the main window's close: a
// close prompt answered Cancel keeps it running, without agents.
TEST_F(DesktopHooks, AMissingAmbrikEndsThroughTheNormalClose)
{
    Form1 &main = mainWindow();
    QFile::remove(Module1::AmbrikPath);
    int guards = 0;
    Form1::hooks.closeGuard = [&guards] {
        ++guards;
        return false;
    };
    EXPECT_EQ(Module1::RunAmbrik(0), nullptr);
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages[0].text, QStringLiteral("Corvane Error: File Ambrik not found"));
    // RunAmbrik returns before the close has happened, so the guard is counted only after the
    // events have run.
    settle();
    EXPECT_EQ(guards, 1);
    EXPECT_EQ(endings, 0);
    EXPECT_TRUE(Module1::AgentsDisabled);
    main.Timer8_Timer();
    EXPECT_TRUE(launcher.detached().isEmpty());

    // Closing goes through.
    Form1::hooks.closeGuard = nullptr;
    // The refused close left the agents off, and with them off a tick does nothing, as just shown.
    Module1::AgentsDisabled = false;
    main.Timer8_Timer();
    EXPECT_EQ(boxes.messages.size(), 2);
    settle();
    EXPECT_EQ(endings, 1);
}

TEST_F(DesktopHooks, TheShortcutIsMadeAtSetUpWhenMissing)
{
    const QString desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The folder must exist before the window is made, because no shortcut is created without it.
    ASSERT_TRUE(QDir().mkpath(desktopFolder));
    mainWindow();
    EXPECT_TRUE(QFile::exists(desktopFolder + QStringLiteral("/Corvane.desktop")));
}
