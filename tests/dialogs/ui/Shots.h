#pragma once
// Screenshots of the dialogs go to <build>/screens for a look.
#include "MainWindowTest.h"
#include "ScreenShot.h"
#include "TestSupport.h"

using cvtest::shot;

// Tests on a main window that is loaded on demand and unloaded after each
// test, without agents, command line or shutdown; a test's dialogs go
// first.
class MainWindowTest : public cvtest::MainWindowTest
{
protected:
    void TearDown() override
    {
        unloadDialogs();
        cvtest::MainWindowTest::TearDown();
    }
    virtual void unloadDialogs() {}
};
