// The main window offscreen: the availability of its commands, the package
// tabs and side strip, the file-information panel and capability trees, the
// menu pictures and the SISX reader's writes.
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QPlainTextEdit>
#include <QTreeWidget>

using namespace windowdir;

namespace {

void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

class MainWindowPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowDirectory::setInstance(nullptr);
        Module1::AgentsDisabled = true;
        Module1::IsBuilding = false;
        Form1::endProgram = [] {};
        Form1::hooks = {};
        Form1::hooks.commandLine = [] { return QString(); };
    }
    void TearDown() override
    {
        Form1::unload();
        settle();
        Form1::hooks = {};
        Form1::endProgram = nullptr;
        WindowDirectory::setInstance(nullptr);
    }
    Form1 &shown()
    {
        Form1 &f = Form1::instance();
        f.show();
        settle();
        return f;
    }
};

} // namespace

TEST_F(MainWindowPanels, EnablingRulesReachTheActionsButtonsTextAndStatus)
{
    Form1 &f = shown();
    bool okButton = false;
    Form1::hooks.Form2OkEnabled = [&](bool on) { okButton = on; };

    // Preview with files to extract: the extraction items on, Save off,
    // the session's edits off, "extract" shown, the text's lock kept.
    f.session.IsEditMode = false;
    f.session.ExtractableFileCount = 2;
    f.Text1->setReadOnly(true);
    f.EnableMenu();
    EXPECT_TRUE(f.action("mnExtractAll")->isEnabled());
    EXPECT_FALSE(f.action("mnSave")->isEnabled());
    EXPECT_FALSE(f.action("mnCut")->isEnabled());
    EXPECT_FALSE(f.menu("mnEt")->menuAction()->isEnabled());
    EXPECT_TRUE(f.toolbarButton("extract")->isVisible());
    EXPECT_FALSE(f.toolbarButton("build")->isVisible());
    EXPECT_FALSE(f.action("mnBuild")->isVisible());
    EXPECT_FALSE(f.action("b23")->isVisible());
    EXPECT_TRUE(f.Text1->isReadOnly());
    EXPECT_EQ(f.panelText(1), "Ready");
    EXPECT_TRUE(f.panelHasPicture(1));
    EXPECT_TRUE(okButton);

    // Busy, then idle in Edit Mode with a build running.
    f.state.IsBuildActive = true;
    f.DisableMenu();
    EXPECT_FALSE(f.action("mnNew")->isEnabled());
    EXPECT_TRUE(f.action("mnSB")->isVisible());
    EXPECT_TRUE(f.toolbarButton("stop build")->isEnabled());
    f.session.IsEditMode = true;
    f.EnableMenu();
    EXPECT_FALSE(f.Text1->isReadOnly());
    EXPECT_TRUE(f.action("mnBuild")->isVisible());
    EXPECT_FALSE(f.action("mnSB")->isVisible());
    EXPECT_TRUE(f.toolbarButton("stop build")->isVisible());
    EXPECT_FALSE(f.toolbarButton("stop build")->isEnabled());
    EXPECT_FALSE(f.toolbarButton("build")->isVisible());
    EXPECT_FALSE(f.toolbarButton("extract")->isVisible());

    // What the window shows agrees with the rule applied over what it
    // showed before, item for item.
    f.state.IsBuildActive = false;
    mainwindow::CommandLooks want = f.commandLooks();
    mainwindow::DisableMenu(f.commandInputs()).applyTo(want);
    // A hidden action reports itself disabled (Qt keeps its own value).
    for (auto *m : {&want.items, &want.buttons})
        for (auto &[name, look] : *m)
            look.enabled = look.enabled && look.visible;
    f.DisableMenu();
    const mainwindow::CommandLooks got = f.commandLooks();
    EXPECT_EQ(got.items, want.items);
    EXPECT_EQ(got.buttons, want.buttons);

    // The hooks reach the same rules from outside the window.
    Form1::hooks.EnableMenu();
    EXPECT_TRUE(f.action("mnNew")->isEnabled());
}

TEST_F(MainWindowPanels, ExpandAllOnEmptyWithoutAndWithSelection)
{
    Form1 &f = shown();
    f.mnExpand_Click(); // empty tree: nothing
    ASSERT_EQ(f.Render("&EN\r\n#{\"A\"},(0x10000001),1,0,0\r\nIF (MachineUID=0x1)\r\n\"a.txt\"-\"!:\\a.txt\"\r\n"
                       "IF (MachineUID=0x2)\r\n\"b.txt\"-\"!:\\b.txt\"\r\nENDIF\r\nENDIF\r\n"),
              Form1::RenderStatus::Done);
    ASSERT_GE(f.session.tree.count(), 5);
    f.TreeView1->collapseAll();
    f.TreeView1->clearSelection();
    f.runCommand("mnExpand_Click"); // no selection: expands, stops quietly
    for (int i = 1; i <= f.session.tree.count(); ++i)
        if (f.treeItem(i)->childCount() > 0)
            EXPECT_TRUE(f.treeItem(i)->isExpanded()) << i;
}

namespace {

QStringList captions(TabStrip *strip)
{
    QStringList out;
    for (int i = 0; i < strip->tabCount(); ++i)
        out << strip->caption(i);
    return out;
}

} // namespace

TEST_F(MainWindowPanels, SideStripTabsPagesAndToolTipPerMode)
{
    Form1 &f = shown();
    struct Case {
        bool edit;
        int platform;
        int packages;
        QStringList tabs;
    } cases[] = {
        {true, 1, 0, {"Quick Menu"}},
        {false, 0, 0, {"Properties"}},
        {false, 1, 1, {"Properties", "Capabilities", "Signature"}},
        {false, 1, 3, {"Prop", "Cap", "Sig", "SISC"}},
    };
    for (const Case &c : cases) {
        f.session.IsEditMode = c.edit;
        f.session.TargetPlatform = c.platform;
        f.state.SisxPackageCount = c.packages;
        f.state.SidePanelTab = 4; // as after a read: laid out anew
        f.ChangeTab();
        EXPECT_EQ(captions(f.XTab2), c.tabs);
        EXPECT_EQ(f.state.SidePanelTab, f.XTab2->currentTab());
        EXPECT_EQ(f.Picture9->isVisible(), c.edit);
        EXPECT_EQ(f.pc->isVisible(), !c.edit);
        f.XTab2_MouseMove();
        EXPECT_EQ(f.XTab2->bar()->toolTip(), "Properties"); // by number, also on "Quick Menu"
    }
    // Several packages: each tab shows its page; the press on the strip
    // hides the list, which "SISC" shows again.
    const std::pair<int, QWidget *> pages[] = {{1, f.Picture1}, {2, f.Picture12}, {3, f.Picture16}, {0, f.pc}};
    for (const auto &[tab, page] : pages) {
        f.XTab2_MouseDown();
        EXPECT_FALSE(f.Picture16->isVisible());
        f.XTab2->setCurrentTab(tab);
        for (QWidget *w : {static_cast<QWidget *>(f.pc), static_cast<QWidget *>(f.Picture1),
                           static_cast<QWidget *>(f.Picture12), static_cast<QWidget *>(f.Picture16)})
            EXPECT_EQ(w->isVisible(), w == page) << tab << " " << w->objectName().toStdString();
        f.XTab2_MouseMove();
        const char *tips[] = {"Properties", "Capabilities", "Signatures", "SISController"};
        EXPECT_EQ(f.XTab2->bar()->toolTip(), tips[tab]);
    }
    // The same tab again keeps the pages: the hidden list stays hidden.
    f.XTab2->setCurrentTab(3);
    f.XTab2_MouseDown();
    f.ChangeTab();
    EXPECT_FALSE(f.Picture16->isVisible());
}

TEST_F(MainWindowPanels, PaletteDoubleClicksRunTheRegisteredCommands)
{
    Form1 &f = shown();
    QStringList ran;
    for (const char *name : {"mnNew_Click", "mnIS2_Click", "mnCap2_Click", "mnPI_Click", "mnVendorLogo_Click"})
        f.registerCommand(name, [&ran, name] { ran << name; });
    QWidget *editor = nullptr;
    Form1::hooks.paletteEditor = [&](bool) { return editor; };
    const auto doubleClick = [&](QTreeWidget *tree, int row) {
        tree->clearSelection();
        if (QTreeWidgetItem *it = Form1::treeNode(tree, row))
            it->setSelected(true);
        tree == f.TreeView2 ? f.TreeView2_DblClick() : f.TreeView3_DblClick();
    };

    doubleClick(f.TreeView2, 2); // no session: New Session instead
    EXPECT_EQ(ran, QStringList{"mnNew_Click"});
    ran.clear();

    f.session.TargetPlatform = 1;
    ASSERT_EQ(f.Render("&EN\r\n#{\"A\"},(0x10000001),1,0,0\r\n"), Form1::RenderStatus::Done);
    ASSERT_TRUE(f.TreeView1->isVisible());
    f.fillPalettes();
    doubleClick(f.TreeView2, 2);
    doubleClick(f.TreeView2, 9);
    doubleClick(f.TreeView2, 1); // the root runs nothing
    doubleClick(f.TreeView2, 0); // nor does no selection
    doubleClick(f.TreeView3, 2);
    doubleClick(f.TreeView3, 5);
    EXPECT_EQ(ran, (QStringList{"mnIS2_Click", "mnCap2_Click", "mnPI_Click", "mnVendorLogo_Click"}));
    EXPECT_EQ(Form1::treeNode(f.TreeView2, 9)->text(0), "Properties");

    // An open editor only gets the focus.
    QWidget open;
    editor = &open;
    ran.clear();
    doubleClick(f.TreeView2, 2);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(MainWindowPanels, DropsOnTheEntryPaletteAddTheLastFileAndMarkTheSessionChanged)
{
    QTemporaryDir dir;
    for (const char *name : {"one.txt", "two.txt", "three.txt"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ScriptedInteraction boxes;
    Form1 &f = shown();
    QStringList added;
    Form1::hooks.AddFileEntry = [&](const QString &path) {
        added << QFileInfo(path).fileName();
        return QStringLiteral("\"%1\"-\"!:\\%2\"").arg(QDir::toNativeSeparators(path), QFileInfo(path).fileName());
    };
    int news = 0;
    f.registerCommand("mnNew_Click", [&] {
        ++news;
        f.Render("&EN\r\n#{\"New\"},(0x10000001),1,0,0\r\n");
        f.session.IsSessionSaved = true;
    });
    const auto drop = [&](const QStringList &names) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &n : names)
            urls << QUrl::fromLocalFile(dir.filePath(n));
        data.setUrls(urls);
        f.TreeView2_OLEDragDrop(&data, QPoint(5, 5));
    };

    // No session: New Session first, then the last file's entry.
    drop({"one.txt", "two.txt", "three.txt"});
    EXPECT_EQ(news, 1);
    EXPECT_EQ(added, QStringList{"three.txt"});
    EXPECT_TRUE(f.session.SessionScript.contains("three.txt"));
    EXPECT_FALSE(f.session.SessionScript.contains("one.txt"));
    EXPECT_FALSE(f.session.IsSessionSaved); // mended: closing asks to save it

    // A folder adds nothing; nor does text without a file list.
    f.session.IsSessionSaved = true;
    const QString before = f.session.SessionScript;
    QDir(dir.path()).mkdir("folder");
    drop({"one.txt", "folder"});
    QMimeData text;
    text.setText("plain");
    f.TreeView2_OLEDragDrop(&text, QPoint());
    EXPECT_EQ(f.session.SessionScript, before);
    EXPECT_TRUE(f.session.IsSessionSaved);
    EXPECT_EQ(news, 1);
    EXPECT_TRUE(boxes.messages.isEmpty());
}
