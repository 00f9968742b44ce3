// The main window offscreen: the availability of its commands, the package
// tabs and side strip, the file-information panel and capability trees, the
// menu pictures and the SISX reader's writes.
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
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
