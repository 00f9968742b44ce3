// Opening the real SIS Explorer from the main window: the extract controls
// from the package opened last, and the explorer's lists emptied only on a
// first showing; the first window at start-up chosen by general\loadform.

#include "commands/extra/ui/ToolLaunchers.h"
#include "explorer/ui/BatchFilesFace.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "mainwindow/ui/Form1.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"

#include "ScreenShot.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Runs what the windows have queued, so that a check sees the settled state and not one still
// waiting in the event queue.
void settle()
{
    // Deferred deletions are sent by hand because processEvents() does not deliver them while no
    // event loop is running. Without this, an object released with deleteLater() would still exist
    // at the next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Gives each test a shown main window that can open a real Form8. The package details, the saved
// flag and the hooks are shared by the whole process and outlive a test, so they are reset here
// and not in the tests.
class ToolLaunchers : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        // The main window reaches the explorer through this factory, so it has to be set before a
        // test calls LoadExplorerForm(). explorer() relies on it making a Form8.
        Form1::hooks.makeExplorer = [] { return new Form8; };
        InstallToolLaunchers();
        MainWindowPackage() = {};
        Form2::SavedExtractableFlag = 0;
        Form1::instance().show();
        settle();
    }
    void TearDown() override
    {
        // A test that never opened the explorer has none to delete. One that did loses it here,
        // before Form2 and the main window are torn down.
        if (QWidget *e = Form1::ExplorerWindow())
            delete e;
        Form2::unload();
        cvtest::MainWindowTest::TearDown();
        MainWindowPackage() = {};
        // The start-up test puts its own command line into these hooks; left in place, its paths
        // would reach the next test.
        BatchFilesFace::hooks = {};
    }
    // Null both when no explorer exists and when the window is not a Form8, hence the ASSERT_NE
    // before each use.
    static Form8 *explorer() { return qobject_cast<Form8 *>(Form1::ExplorerWindow()); }
};

} // namespace

TEST_F(ToolLaunchers, ExplorerTakesItsExtractControlsFromTheOpenedPackage)
{
    Form1 &f = Form1::instance();
    QAction *etr = f.action("mnEtr"), *etrA = f.action("mnEtrA");
    // Leave stands for a control that keeps its earlier state. That can only be told from On or
    // Off by starting once disabled and once enabled, which is why each case runs with both values
    // of before.
    enum Ctl { Leave, On, Off };
    // The count text decides first: empty leaves all as it was, and "4" switches the controls off
    // and drops the extractable count from 3 to 0 on both platforms. "1" keeps the 3, and switches
    // the controls on for platform 0 only.
    const struct {
        const char *countText;
        int packageFiles, extractable, platform;
        Ctl controls;
        int extractableAfter;
    } cases[] = {
        {"", 4, 3, 0, Leave, 3},  {"4", 4, 3, 0, Off, 0}, {"4", 4, 3, 1, Off, 0},
        {"1", 4, 3, 0, On, 3},    {"1", 4, 3, 1, Leave, 3},
    };
    for (const auto &c : cases) {
        for (bool before : {false, true}) {
            SCOPED_TRACE(testing::Message() << '"' << c.countText << "\" platform " << c.platform << " before " << before);
            MainWindowPackage().SisInstallFileCountText = QLatin1String(c.countText);
            f.session.PackageFileCount = c.packageFiles;
            f.session.ExtractableFileCount = c.extractable;
            f.session.TargetPlatform = c.platform;
            etr->setEnabled(before);
            etrA->setEnabled(before);
            // Shown already: the explorer keeps its button states but for
            // those the package sets.
            Form1::LoadExplorerForm();
            // The first call is there to have a Form8 whose Command2 can be preset. The second
            // one, made while the window is shown, is the call whose effect on that button is
            // checked.
            Form8 *e = explorer();
            ASSERT_NE(e, nullptr);
            e->Command2->setEnabled(before);
            Form1::LoadExplorerForm();
            EXPECT_TRUE(e->isVisible());
            EXPECT_EQ(e->windowTitle(), "SIS Explorer");
            const bool expected = c.controls == Leave ? before : c.controls == On;
            EXPECT_EQ(e->Command2->isEnabled(), expected);
            EXPECT_EQ(etr->isEnabled(), expected);
            EXPECT_EQ(etrA->isEnabled(), expected);
            EXPECT_EQ(f.session.ExtractableFileCount, c.extractableAfter);
            // Ends the showing, so that the next pass opens the explorer from its hidden state
            // again.
            e->hide();
        }
    }
}

TEST_F(ToolLaunchers, ExplorerKeepsItsListsWhileShown)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = Form1::instance();
    f.session.ExtractableFileCount = 7;
    Form1::LoadExplorerForm();
    Form8 *e = explorer();
    ASSERT_NE(e, nullptr);
    // The session's count is copied when the explorer opens from hidden. It therefore stays 7
    // below, although the session changes to 2 while the window is shown, and becomes 2 only after
    // hiding and reopening.
    EXPECT_EQ(Form2::SavedExtractableFlag, 7);
    // Centred on the screen.
    const QRect screen = e->screen()->geometry();
    // One pixel of slack covers the halves lost in the integer divisions: a width of 801 gives
    // 400.
    EXPECT_LE(std::abs(e->x() + e->width() / 2 - screen.width() / 2), 1);
    EXPECT_LE(std::abs(e->y() + e->height() / 2 - screen.height() / 2), 1);

    e->RenderExplorerTree(cvtest::fixture("sis/er5-IMAP4.SIS"));
    // The lists must hold something here, or the later checks that they are kept and then emptied
    // would prove nothing.
    ASSERT_FALSE(e->opened.RebuiltScript.isEmpty());
    ASSERT_FALSE(e->opened.package.read.fileList.empty());
    ASSERT_TRUE(e->Command6->isEnabled());
    cvtest::shot(e, "explorer-opened-from-main-window");
    // Opened again while shown: all kept.
    f.session.ExtractableFileCount = 2;
    Form1::LoadExplorerForm();
    EXPECT_FALSE(e->opened.RebuiltScript.isEmpty());
    EXPECT_FALSE(e->opened.package.read.fileList.empty());
    EXPECT_TRUE(e->Command6->isEnabled());
    EXPECT_EQ(Form2::SavedExtractableFlag, 7);
    // Closed, then opened: a fresh start.
    e->Command1->setEnabled(false);
    e->hide();
    Form1::LoadExplorerForm();
    EXPECT_TRUE(e->opened.RebuiltScript.isEmpty());
    EXPECT_TRUE(e->opened.package.read.fileList.empty());
    // Command1 was switched off just before hiding, and Command6 was on from the opened package.
    // Both have to change for the reopening to count as a fresh start.
    EXPECT_TRUE(e->Command1->isEnabled());
    EXPECT_FALSE(e->Command2->isEnabled());
    EXPECT_FALSE(e->Command6->isEnabled());
    EXPECT_EQ(Form2::SavedExtractableFlag, 2);
}

TEST_F(ToolLaunchers, StartUpOpensTheWindowTheSettingNames)
{
    InstallExplorerHooks();
    InstallToolLaunchers();
    const auto setLoadForm = [](const char *value) {
        Module1::ReadSetting("Corvane", "general", "loadform", QString());
        Module1::WriteSetting("Corvane", "general", "loadform", QLatin1String(value));
    };
    // Three arguments, one of them twice.
    BatchFilesFace::hooks = {};
    // Replaces the real arguments of the test program. The repeated /p/a.sis is to be dropped and
    // the order of first appearance kept, which leaves two paths.
    BatchFilesFace::hooks.commandLine = [] { return QStringList{"/p/a.sis", "/p/B.sis", "/p/a.sis"}; };
    Form1 &f = Form1::instance();

    // "2": the splash hands over to Batch Files, the main window stays hidden.
    setLoadForm("2");
    // SetUp() has shown the main window already. Hiding it makes its visibility after the timer
    // the result of the start-up choice alone.
    f.hide();
    // Called directly, so the test does not wait for the splash to time out.
    f.Timer3_Timer();
    BatchFilesFace *batch = BatchFilesFace::find();
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->form.isVisible());
    EXPECT_EQ(batch->form.windowTitle(), "Batch Files");
    EXPECT_EQ(batch->paths(), (QStringList{"/p/a.sis", "/p/B.sis"}));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Form1::BatchFilesWindow(), &batch->form);
    cvtest::shot(&batch->form, "batch-files-at-start-up");
    Form2::unload();
    settle();

    // The same start through the first-window choice (no splash).
    Form1::LoadBatchForm();
    batch = BatchFilesFace::find();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->paths(), (QStringList{"/p/a.sis", "/p/B.sis"}));
    // After this no Batch Files face may be left: the last check takes a null find() as proof that
    // the "0" start opened none.
    Form2::unload();
    settle();

    // "0": the main window itself; no tool opens.
    setLoadForm("0");
    f.hide();
    f.Timer3_Timer();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(BatchFilesFace::find(), nullptr);
}
