#pragma once
// What the build and signing window tests share: the program's folders and
// agents as at start-up (the real Ambrik found beside the tests), waiting
// for a message box, and counting a package's signatures.

#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"
#include "sis/sisx/signing/SisxSignatures.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QFile>

namespace uitest {

// The main window's test with the signing world ended after each test: the
// signing run forgotten, the build stopped, the build's hooks cleared and
// the agents off again, as the next test expects them.
class SigningWindowTest : public cvtest::MainWindowTest
{
protected:
    void TearDown() override
    {
        signui::state().run.reset();
        signui::state().busy = false;
        buildui::StopBuild();
        cvtest::MainWindowTest::TearDown();
        buildui::hooks = {};
        Module1::AgentsDisabled = true;
    }
};

// On top of cvtest::MainWindowTest's world: folders made, agents on, the
// build's hooks cleared, a window directory of our own.
inline bool setUpToolWorld()
{
    if (!windowdir::WindowDirectory::instance()->open() || !Module1::SetUpWorkFolders())
        return false;
    Module1::InstallFolder = cvtest::binDir();
    Module1::AgentsDisabled = false;
    buildui::hooks = {};
    return true;
}

// The tool world with automatic signing on and the build's other
// questions (save dialog, recompile) off, the settings read first.
inline bool setUpAutoSignWorld()
{
    if (!setUpToolWorld())
        return false;
    for (const char *key : {"asksavesis", "autosign", "recompile"}) {
        Module1::ReadSetting("Corvane", "general", key, "True");
        Module1::WriteSetting("Corvane", "general", key, "False");
    }
    Module1::WriteSetting("Corvane", "general", "autosign", "True");
    return true;
}

// Waits until a message box whose text starts with start has been shown.
inline bool messageSeen(const ScriptedInteraction &boxes, const QString &start, int ms = 60000)
{
    return cvtest::spinUntil([&] {
        for (const MessageRequest &m : boxes.messages)
            if (m.text.startsWith(start))
                return true;
        return false;
    }, ms);
}

// The menus' own table as the idle window has them: every item and button
// of the main window after EnableMenu with nothing running.
inline mainwindow::CommandLooks idleLooks(Form1 &f)
{
    f.EnableMenu();
    return f.commandLooks();
}

// Every item and button of the table is as the idle window had it: a job
// that has ended holds none of them.
inline void expectIdleMenus(const Form1 &f, const mainwindow::CommandLooks &idle)
{
    EXPECT_FALSE(f.isBuildRunning());
    const mainwindow::CommandLooks now = f.commandLooks();
    for (const auto &[name, look] : idle.items) {
        const auto it = now.items.find(name);
        ASSERT_TRUE(it != now.items.end()) << qPrintable(name);
        EXPECT_EQ(it->second.enabled, look.enabled) << "item " << qPrintable(name);
        EXPECT_EQ(it->second.visible, look.visible) << "item " << qPrintable(name);
    }
    for (const auto &[key, look] : idle.buttons) {
        const auto it = now.buttons.find(key);
        ASSERT_TRUE(it != now.buttons.end()) << qPrintable(key);
        EXPECT_EQ(it->second.enabled, look.enabled) << "button " << qPrintable(key);
        EXPECT_EQ(it->second.visible, look.visible) << "button " << qPrintable(key);
    }
}

// The signature chains of a Symbian 9 package; -1 when it does not read.
inline int chainsOf(const QString &path)
{
    const auto s = sisx::signing::SignedSisx::parse(cvtest::readFile(path));
    return s ? int(s->chains().size()) : -1;
}

// The robot, as the deployment agent's start-up writes it.
inline bool deployRobot()
{
    QFile::remove(Module1::ToolFolder + "Quillon");
    return QFile::copy(cvtest::binDir() + "/Quillon", Module1::ToolFolder + "Quillon");
}

} // namespace uitest
