#pragma once
// The real main window with the explorer's hooks installed, a tool folder
// and an extraction folder (general\extpath) of the test's own; the
// explorer, the main window and the package they kept are gone afterwards.

#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "ExplorerPackages.h"
#include "mainwindow/ui/Form1.h"
#include "shell/Module1.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace explorertest {

class MainWindowFixture : public cvtest::MainWindowTest
{
protected:
    QString out; // the extraction folder, "/" at the end

    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        out = setUpMainWindowWorld();
    }
    void TearDown() override
    {
        if (auto *e = qobject_cast<Form8 *>(Form1::ExplorerWindow())) {
            e->waitForRun();
            delete e;
        }
        cvtest::MainWindowTest::TearDown();
        Form8::hooks() = {};
        MainWindowPackage() = {};
        Module1::ToolFolder.clear();
    }
    static Form8 *explorerWindow() { return qobject_cast<Form8 *>(Form1::ExplorerWindow()); }
    static void waitForRun()
    {
        if (Form8 *e = explorerWindow())
            e->waitForRun();
    }
};

} // namespace explorertest
