#pragma once
// Screenshots of the dialogs go to <build>/screens for a look.
#include "ScreenShot.h"
#include "TestSupport.h"

#include "mainwindow/ui/Form1.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include <QApplication>

using cvtest::shot;

// Tests on a main window that is loaded on demand and unloaded after each
// test, without agents, command line or shutdown.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windowdir::WindowDirectory::setInstance(nullptr);
        Module1::AgentsDisabled = true;
        Form1::endProgram = [] {};
        Form1::hooks = {};
        Form1::hooks.commandLine = [] { return QString(); };
    }
    void TearDown() override
    {
        unloadDialogs();
        Form1::unload();
        QApplication::processEvents();
        Form1::hooks = {};
        Form1::endProgram = nullptr;
    }
    virtual void unloadDialogs() {}
};
