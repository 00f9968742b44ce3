#pragma once
// The world of a widget test around Corvane's main window: no window
// directory of another test, agents off, no build running, the main
// window's hooks cleared, no command line, and the program's end counted
// instead of taken. Afterwards the window is gone and the same is cleared
// again. A test that needs more calls this SetUp first and changes what it
// needs after; one with windows of its own closes them in its TearDown
// before calling this one.

#include "TestSupport.h"
#include "mainwindow/ui/Form1.h"
#include "platform/WorkFoldersHold.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace cvtest {

// Runs what is posted, deferred deletions included.
inline void settleEvents()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The program's end, taken by a test: a real end may have taken the work
// folders alone (to remove them), a hold kept until the process has gone.
// This process goes on to the next case, whose agents would wait out that
// hold: it holds them shared again, as a started program does.
inline void stayAfterEnd()
{
    folders::holdWorkFolders(0);
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windowdir::WindowDirectory::setInstance(nullptr);
        Module1::AgentsDisabled = true;
        Module1::IsBuilding = false;
        Form1::endProgram = [this] {
            ++endings;
            stayAfterEnd();
        };
        Form1::hooks = {};
        Form1::hooks.commandLine = [] { return QString(); };
    }
    void TearDown() override
    {
        Form1::unload();
        settleEvents();
        Form1::hooks = {};
        Form1::endProgram = nullptr;
        Module1::IsBuilding = false;
        windowdir::WindowDirectory::setInstance(nullptr);
    }
    // The program's tool folder in the test's own folder, made: undo
    // snapshots and work copies land there.
    static void useOwnToolFolder()
    {
        Module1::ToolFolder = testDir() + QStringLiteral("/bin/");
        QDir().mkpath(Module1::ToolFolder);
    }
    // The main window, loaded and shown.
    static Form1 &shown()
    {
        Form1 &f = Form1::instance();
        f.show();
        settleEvents();
        return f;
    }
    // How many times the program would have ended.
    int endings = 0;
};

} // namespace cvtest
