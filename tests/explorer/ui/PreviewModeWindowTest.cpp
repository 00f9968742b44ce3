// The main window in Preview & Extract Mode: Timer10's tick on the real
// controls, the mode commands and the banner, the Tools menu as it drops
// down, the launchers and the package list's exports through the window;
// and a screenshot of the preview with the Tools menu open.
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "header/ui/Form11.h"
#include "ExplorerPackages.h"
#include "MainWindowFixture.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "ScreenShot.h"
#include "shell/Module1.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const char *const kFour[] = {"mnExtractFile", "mnExtractFile2", "mnExtractFileToFolder", "mnOpenWith"};

class PreviewWindow : public explorertest::MainWindowFixture
{
protected:
    ScriptedInteraction ui;

    Form1 &opened(const QString &path)
    {
        Form1 &f = Form1::instance();
        RegisterExtractionCommands(f);
        RegisterToolCommands(f);
        f.show();
        EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Opened);
        QApplication::processEvents(); // the side panel laid out once adopted
        return f;
    }
    // What the side strip shows: its captions and the one panel visible.
    static QString shownPanel(Form1 &f)
    {
        QStringList shown;
        for (QWidget *w : {static_cast<QWidget *>(f.pc), static_cast<QWidget *>(f.Picture1),
                           static_cast<QWidget *>(f.Picture9), static_cast<QWidget *>(f.Picture12),
                           static_cast<QWidget *>(f.Picture16)})
            if (!w->isHidden())
                shown << w->objectName();
        return shown.join(',');
    }
    static QStringList sideTabs(Form1 &f)
    {
        QStringList out;
        for (int i = 0; i < f.XTab2->tabCount(); ++i)
            out << f.XTab2->caption(i);
        return out;
    }
    static bool enabled(Form1 &f, const char *item) { return f.action(item)->isEnabled(); }
};

} // namespace

TEST_F(PreviewWindow, TickKeepsBannerPanelsAndCommandsInLine)
{
    Form1 &f = opened(explorertest::writePackage("tick.sis", 100));
    ASSERT_FALSE(f.session.IsEditMode);
    f.Timer10_Timer();
    EXPECT_EQ(f.Picture11->text(), "  Preview & Extract Mode");
    // Old format: one tab, no hash frames.
    EXPECT_EQ(sideTabs(f), QStringList{"Properties"});
    EXPECT_EQ(shownPanel(f), "pc");
    EXPECT_TRUE(f.Frame13->isHidden());
    EXPECT_TRUE(f.Frame11->isHidden());
    // Another panel made visible by other code gives way at the next tick.
    f.Picture12->show();
    f.pc->hide();
    f.Timer10_Timer();
    EXPECT_EQ(shownPanel(f), "pc");

    // The selected-file commands follow the node the panel shows.
    int row = 0;
    Form1::hooks.FindFileRowForNode = [&row](const QString &) { return row; };
    f.state.InfoNodeIndex = 1;
    f.Timer10_Timer();
    for (const char *item : kFour)
        EXPECT_FALSE(enabled(f, item)) << item;
    row = 2;
    f.Timer10_Timer();
    for (const char *item : kFour)
        EXPECT_TRUE(enabled(f, item)) << item;
    // A node beyond the tree leaves them as they are.
    row = 0;
    f.state.InfoNodeIndex = 100000;
    f.Timer10_Timer();
    for (const char *item : kFour)
        EXPECT_TRUE(enabled(f, item)) << item;

    // Edit Mode set elsewhere: the banner and the palettes within a tick.
    f.session.IsEditMode = true;
    f.Timer10_Timer();
    EXPECT_EQ(f.Picture11->text(), "              Edit Mode");
    EXPECT_EQ(shownPanel(f), "Picture9");
    EXPECT_EQ(sideTabs(f), QStringList{"Quick Menu"});
}

TEST_F(PreviewWindow, ModeCommandsAndBanner)
{
    Form1 &f = opened(explorertest::writePackage("mode.sis", 100));
    // The Mode menu as it drops down.
    f.mnMode_Click();
    EXPECT_TRUE(enabled(f, "mnEditMode"));
    EXPECT_TRUE(enabled(f, "mnPreview"));
    EXPECT_TRUE(enabled(f, "mnExtract"));

    // Save Session runs "Edit Mode" by name.
    ASSERT_TRUE(f.runCommand("mnEditMode_Click"));
    EXPECT_TRUE(f.session.IsEditMode);
    EXPECT_FALSE(enabled(f, "mnExtract"));
    EXPECT_TRUE(ui.messages.isEmpty());

    // Back through the banner: the preview's side tabs at once.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), f.Picture11->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.Picture11, &press);
    EXPECT_FALSE(f.session.IsEditMode);
    EXPECT_EQ(sideTabs(f), QStringList{"Properties"});
    EXPECT_EQ(shownPanel(f), "pc");
    EXPECT_TRUE(enabled(f, "mnExtract"));
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 5), f.Picture11->mapToGlobal(QPointF(6, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.Picture11, &move);
    EXPECT_TRUE(f.Picture11->toolTip().startsWith("Allow to preview the sis contents"));

    // An edited preview: the switch, then the message; nothing to extract.
    f.runCommand("mnEditMode_Click");
    f.XTab1->setCaption(0, "mode-modified");
    f.session.ExtractableFileCount = 0;
    f.runCommand("mnPreview_Click");
    EXPECT_FALSE(f.session.IsEditMode);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text,
              "File extraction is not available due to session modification\r\n\r\nTo extract file, please re-open file again");
    EXPECT_FALSE(enabled(f, "mnExtract"));
    // Choosing it again in the mode does nothing.
    f.runCommand("mnPreview_Click");
    EXPECT_EQ(ui.messages.size(), 1);

    // With no SIS file behind the session, neither the menu nor the banner previews.
    f.runCommand("mnEditMode_Click");
    f.session.OpenedSisPath.clear();
    f.mnMode_Click();
    EXPECT_FALSE(enabled(f, "mnPreview"));
    QApplication::sendEvent(f.Picture11, &press);
    EXPECT_TRUE(f.session.IsEditMode);
    f.Timer10_Timer();
    EXPECT_EQ(f.Picture11->text(), "              Edit Mode");
}

TEST_F(PreviewWindow, LeavingThePackageListLaysOutEditModeAtOnce)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = opened(cvtest::fixture("sisx/tsishelper-test1.sis"));
    ASSERT_EQ(f.session.TargetPlatform, 1);
    // A package with embedded packages: four side tabs (set as the open
    // from a SIS file sets them).
    f.state.SisxPackageCount = 2;
    f.state.SidePanelTab = 4;
    f.ChangeTab();
    ASSERT_EQ(sideTabs(f), QStringList({"Prop", "Cap", "Sig", "SISC"}));
    f.XTab2->setCurrentTab(3);
    f.Timer10_Timer();
    EXPECT_EQ(shownPanel(f), "Picture16");
    EXPECT_FALSE(f.Frame13->isHidden());

    f.runCommand("mnEditMode_Click");
    EXPECT_TRUE(f.session.IsEditMode);
    EXPECT_EQ(sideTabs(f), QStringList{"Quick Menu"});
    EXPECT_EQ(shownPanel(f), "Picture9");
    f.Timer10_Timer();
    EXPECT_EQ(shownPanel(f), "Picture9");
}

TEST_F(PreviewWindow, ToolsMenuAndLaunchers)
{
    Form1 &f = opened(explorertest::writePackage("tools.sis", 100));
    QMenu *tools = f.menu("mnTool");
    emit tools->aboutToShow();
    EXPECT_TRUE(enabled(f, "mnExtract"));
    EXPECT_TRUE(f.toolbarButton("extract")->isVisible());
    EXPECT_FALSE(enabled(f, "mnCancelCompile"));
    // Edit Mode: all six off and the button hidden, even for an opened package.
    f.session.IsEditMode = true;
    emit tools->aboutToShow();
    for (const char *item : {"mnExtract", "mnExtractAll", "mnExtractFile", "mnOpenWith", "mnExtractFile2",
                             "mnExtractFileToFolder"})
        EXPECT_FALSE(enabled(f, item)) << item;
    EXPECT_FALSE(f.toolbarButton("extract")->isVisible());
    f.session.IsEditMode = false;
    // A build running: off too.
    f.state.IsBuildActive = true;
    emit tools->aboutToShow();
    EXPECT_FALSE(enabled(f, "mnExtract"));
    f.state.IsBuildActive = false;
    // A selected node that stands for no file.
    Form1::hooks.FindFileRowForNode = [](const QString &text) { return text.contains("small.txt") ? 2 : 0; };
    f.session.SelectedNodeIndex = 1;
    emit tools->aboutToShow();
    EXPECT_TRUE(enabled(f, "mnExtract"));
    for (const char *item : kFour)
        EXPECT_FALSE(enabled(f, item)) << item;

    // "SIS Explorer" is refused while the session is open.
    f.runCommand("mnExplor_Click");
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "Please select menu File ---> Close Session before start SIS Explorer");
    EXPECT_TRUE(Form1::ExplorerWindow() == nullptr || !Form1::ExplorerWindow()->isVisible());
    // With the session closed it opens, the batch item and Collect Files off.
    f.CloseSession();
    f.runCommand("mnExplor_Click");
    ASSERT_NE(Form1::ExplorerWindow(), nullptr);
    EXPECT_TRUE(Form1::ExplorerWindow()->isVisible());
    EXPECT_FALSE(enabled(f, "mnBatchExtraction"));
    EXPECT_FALSE(enabled(f, "mnCL"));
    Form1::ExplorerWindow()->close();
    QApplication::processEvents();

    // "Edit MBM File": the converter's lookup; not installed, the download question.
    QStringList started;
    Form1::hooks.startProgram = [&started](const QString &program, const QStringList &args) {
        started << program + "|" + args.join('|');
        return true;
    };
    ui.messageAnswers = {MsgAnswer::Cancel};
    f.runCommand("mnOpenMBM_Click");
    EXPECT_EQ(ui.messages.last().text, "Pictomill was not installed on your computer.\r\nDo you want to download it?");
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(PreviewWindow, TheExtractButtonShowsFromTheOpenOfAPackageOfEitherFormat)
{
    CV_REQUIRE_FIXTURES();
    InstallPlatformSwitch(); // the platform refresh that follows every open
    const struct {
        QString path;
        int platform;
    } packages[] = {
        {cvtest::fixture("sisx/tsishelper-test1.sis"), 1},
        {explorertest::writePackage("older.sis", 100), 0},
    };
    for (const auto &p : packages) {
        Form1 &f = opened(p.path);
        ASSERT_EQ(f.session.TargetPlatform, p.platform) << qPrintable(p.path);
        ASSERT_FALSE(f.session.IsEditMode);
        ASSERT_NE(f.session.ExtractableFileCount, 0);
        // At once, the Tools menu never opened.
        EXPECT_TRUE(f.toolbarButton("extract")->isVisible()) << qPrintable(p.path);
        for (const char *item : {"mnExtract", "mnExtractAll"})
            EXPECT_TRUE(enabled(f, item)) << item << " " << qPrintable(p.path);
        // Edit Mode takes them away, the preview brings them back.
        f.runCommand("mnEditMode_Click");
        EXPECT_FALSE(f.toolbarButton("extract")->isVisible());
        f.runCommand("mnPreview_Click");
        EXPECT_TRUE(f.toolbarButton("extract")->isVisible()) << qPrintable(p.path);
        f.CloseSession();
    }
    // A Symbian 9 script opened for editing: the platform's rule hides it.
    Form1 &f = Form1::instance();
    const QString pkg = cvtest::testDir() + "/v9.pkg";
    ASSERT_TRUE(cvtest::writeFile(pkg, ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0x10000004),1,0,0\r\n"));
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, pkg), session::OpenOutcome::Opened);
    EXPECT_EQ(f.session.TargetPlatform, 1);
    EXPECT_FALSE(f.toolbarButton("extract")->isVisible());
    EXPECT_FALSE(enabled(f, "mnExtractAll"));
}

TEST_F(PreviewWindow, ExportFromThePackageList)
{
    Form1 &f = opened(explorertest::writePackage("exp.sis", 100));
    // The package list with three rows: row 1 the main package, rows 2
    // and 3 packages 2 and 1.
    f.TreeView7->clear();
    auto *root = new QTreeWidgetItem(f.TreeView7, QStringList("Main"));
    new QTreeWidgetItem(root, QStringList("Second"));
    auto *third = new QTreeWidgetItem(root, QStringList("Third"));
    f.TreeView7->setCurrentItem(third);
    f.state.PackageNames = QStringList({"Main", "Inner", "Second"});
    // No package script for it: the export job fails and says so.
    f.state.TabScripts = QStringList{QString()};
    const QString dir = cvtest::testDir() + "/exported/";
    ui.fileAnswers = {{true, {dir + "Inner"}, 0}};
    QDir().mkpath(dir);
    f.runCommand("mnExportAs_Click");
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs[0].fileName, "Inner");
    ASSERT_TRUE(cvtest::spinUntil([&] { return !ui.messages.isEmpty(); }));
    EXPECT_TRUE(ui.messages[0].text.startsWith("Error while export sis file, make sure..."));
    EXPECT_FALSE(QFileInfo::exists(dir + "Inner.sis"));
}

TEST_F(PreviewWindow, ScreenshotWithTheToolsMenuOpen)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = opened(cvtest::fixture("sisx/tsishelper-test1.sis"));
    f.state.SisxPackageCount = 2;
    f.state.SidePanelTab = 4;
    f.ChangeTab();
    f.Timer10_Timer();
    f.resize(900, 600);
    QApplication::processEvents();
    const auto shotWithTools = [&f](const QString &name) {
        QMenu *tools = f.menu("mnTool");
        QAction *title = tools->menuAction();
        const QRect at = f.menuBar()->actionGeometry(title);
        tools->popup(f.menuBar()->mapToGlobal(at.bottomLeft()));
        QApplication::processEvents();
        QPixmap window = f.grab();
        const QPixmap menu = tools->grab();
        QPainter p(&window);
        p.drawPixmap(f.mapFromGlobal(tools->pos()), menu);
        p.end();
        tools->hide();
        const QString dir = cvtest::binDir() + "/../screens";
        QDir().mkpath(dir);
        window.save(dir + "/" + name + ".png");
    };
    shotWithTools("preview-properties-tools");
    f.XTab2->setCurrentTab(3);
    f.Timer10_Timer();
    EXPECT_EQ(shownPanel(f), "Picture16");
    shotWithTools("preview-sisc-tools");
}
