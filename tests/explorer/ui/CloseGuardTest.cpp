// The main window's close guard with an extraction running in the SIS
// Explorer, in the main window (through the hidden explorer) and in the
// Batch Files tool: Cancel keeps the run and the window, OK stops the run
// at its next check (no temporary file left) before the program ends.
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "explorer/ui/BatchFilesFace.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "MainWindowFixture.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using explorertest::filesBelow;
using explorertest::Interaction;
using explorertest::randomBytes;
using explorertest::setSetting;
using explorertest::writePackage;

namespace {

const QString kQuestion = QStringLiteral("Files extraction is in progress.  Do you want to exit?");

class CloseGuard : public explorertest::MainWindowFixture
{
protected:
    Interaction ui;

    void SetUp() override
    {
        lifecycleui::hooks = {}; // the explorer's hooks fill the guard's
        MainWindowFixture::SetUp();
        setSetting("loadform", "0");
        BatchFilesFace::hooks = {};
        BatchFilesFace::hooks.commandLine = [] { return QStringList(); };
    }
    void TearDown() override
    {
        explorertest::unloadBatchFiles();
        MainWindowFixture::TearDown();
        Form2::hooks = {};
        BatchFilesFace::hooks = {};
        lifecycleui::hooks = {};
    }
    Form1 &mainWindow()
    {
        Form1 &m = Form1::instance();
        lifecycleui::RegisterLifecycleCommands(m);
        RegisterExtractionCommands(m);
        m.show();
        return m;
    }

    // The run is held inside its large block: Cancel keeps everything as
    // it was; OK (the block let go a moment later, while the guard waits)
    // ends the run before the program ends, with no trace of the block.
    void cancelThenOk(Form1 &m, std::atomic<bool> &release, const std::function<bool()> &running)
    {
        // A failing check never leaves the run held.
        struct Release {
            std::atomic<bool> &r;
            ~Release() { r = true; }
        } atEnd{release};
        ui.messages.clear();
        ui.messageAnswers = {MsgAnswer::Cancel};
        m.close();
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, kQuestion);
        EXPECT_EQ(endings, 0);
        EXPECT_TRUE(m.isVisible());
        EXPECT_TRUE(running());
        EXPECT_TRUE(m.state.IsExtracting || explorerWindow()->isVisible());

        ui.messageAnswers = {MsgAnswer::Ok};
        QTimer::singleShot(100, [&release] { release = true; });
        m.close();
        EXPECT_EQ(ui.messages.size(), 2);
        EXPECT_EQ(endings, 1);
        EXPECT_FALSE(running()) << "the program would end under the run";
        EXPECT_FALSE(m.state.IsExtracting);
        EXPECT_FALSE(explorerWindow()->state.IsExtracting);
        EXPECT_FALSE(QFileInfo::exists(out + "bin/run/big.bin"));
        for (const QString &f : filesBelow(out))
            EXPECT_EQ(f, "bin/run/small.txt");
    }
};

} // namespace

TEST_F(CloseGuard, RunOfTheVisibleExplorer)
{
    Form1 &m = mainWindow();
    Form1::LoadExplorerForm();
    Form8 *w = explorerWindow();
    ASSERT_NE(w, nullptr);
    w->RenderExplorerTree(writePackage("run.sis", 8 * 1024 * 1024));
    explorertest::ReadPause pause(w->opened.package.source);
    ASSERT_TRUE(pause.ok);
    w->Command2->click();
    ASSERT_TRUE(cvtest::spinUntil([&] { return pause.inBlock.load(); }));
    // Only the explorer knows of this run.
    EXPECT_FALSE(m.state.IsExtracting);
    cancelThenOk(m, pause.release, [w] { return w->running(); });
    EXPECT_TRUE(w->Command1->isEnabled());
}

TEST_F(CloseGuard, RunOfTheMainWindow)
{
    Form1 &m = mainWindow();
    ASSERT_EQ(m.openPath(session::OpenEntry::DropOnWindow, writePackage("run.sis", 8 * 1024 * 1024)),
              session::OpenOutcome::Opened);
    explorertest::ReadPause pause(MainWindowPackage().package.source);
    ASSERT_TRUE(pause.ok);
    m.runCommand("mnEtrA_Click");
    ASSERT_TRUE(cvtest::spinUntil([&] { return pause.inBlock.load(); }));
    ASSERT_TRUE(m.state.IsExtracting);
    cancelThenOk(m, pause.release, [] { return explorerWindow()->running(); });
    EXPECT_TRUE(m.Picture3->isHidden());
}

// The batch is closed in on while it writes c1's large file (just after
// its replace question): it stops there, and c2 is never reached.
TEST_F(CloseGuard, RunOfTheBatchFilesTool)
{
    Form1 &m = mainWindow();
    Form1::LoadBatchForm();
    BatchFilesFace *f = BatchFilesFace::find();
    ASSERT_NE(f, nullptr);
    const QStringList rows = {writePackage("c1.sis", 24 * 1024 * 1024), writePackage("c2.sis", 24 * 1024 * 1024)};
    f->OpenMultiFiles(rows);
    QDir().mkpath(out + "bin/c1");
    cvtest::writeFile(out + "bin/c1/big.bin", "old");
    ui.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Ok};
    ui.during = [&] {
        EXPECT_TRUE(m.state.IsBatchExtracting);
        QTimer::singleShot(0, &m, [&m] { m.close(); });
    };
    f->Command52->click();
    ASSERT_TRUE(cvtest::spinUntil([&] { return endings == 1; }));
    EXPECT_FALSE(f->running()) << "the program would end under the run";
    EXPECT_FALSE(m.state.IsExtracting);
    EXPECT_FALSE(m.state.IsBatchExtracting);
    ASSERT_EQ(ui.messages.size(), 2) << "no summary once the run is stopped";
    EXPECT_EQ(ui.messages[1].text, kQuestion);
    // big.bin is the old file or the whole new one, never a part of it.
    const QByteArray big = cvtest::readFile(out + "bin/c1/big.bin");
    EXPECT_TRUE(big == "old" || big == randomBytes(24 * 1024 * 1024));
    for (const QString &file : filesBelow(out))
        EXPECT_TRUE(file == "bin/c1/big.bin" || file == "bin/c1/small.txt") << file.toStdString();
}

// Nothing running: the guard asks nothing about extraction.
TEST_F(CloseGuard, NoRunAsksNothing)
{
    Form1 &m = mainWindow();
    Form1::LoadBatchForm();
    (void)Form1::LoadedExplorerWindow();
    m.close();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(endings, 1);
}
