// The main window offscreen: the availability of its commands, the package
// tabs and side strip, the file-information panel and capability trees, the
// menu pictures and the SISX reader's writes.
#include "mainwindow/MenuPictures.h"
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include "ScreenShot.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QSet>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace windowdir;

namespace {

// Widgets given to deleteLater may outlive a plain processEvents outside a running event loop, so
// their delete events are sent first. The second call then delivers pending layouts and paints,
// without which geometry and screenshots could be stale.
void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Adds nothing to its base; it gives the tests below a suite name of their own.
class MainWindowPanels : public cvtest::MainWindowTest
{
};

} // namespace

TEST_F(MainWindowPanels, EnablingRulesReachTheActionsButtonsTextAndStatus)
{
    Form1 &f = shown();
    // The hook below writes to this local through a reference, so it must not be called once this
    // test has returned.
    bool okButton = false;
    Form1::hooks.Form2OkEnabled = [&](bool on) { okButton = on; };

    // Preview with files to extract: the extraction items on, Save off,
    // the session's edits off, "extract" shown, the text's lock kept.
    f.session.IsEditMode = false;
    // The count must be above zero, otherwise the extraction commands would stay off even in
    // preview.
    f.session.ExtractableFileCount = 2;
    // Set by hand to see who clears it: EnableMenu keeps the lock in preview and lifts it further
    // down, in Edit Mode.
    f.Text1->setReadOnly(true);
    f.EnableMenu();
    EXPECT_TRUE(f.action("mnExtractAll")->isEnabled());
    EXPECT_FALSE(f.action("mnSave")->isEnabled());
    EXPECT_FALSE(f.action("mnCut")->isEnabled());
    EXPECT_FALSE(f.menu("mnEt")->menuAction()->isEnabled());
    // isVisible also depends on the parents, so these checks need the window itself to be shown.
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
    // While a build runs, the busy state still has to leave one way out, so the stop command is
    // shown and its button enabled.
    f.DisableMenu();
    EXPECT_FALSE(f.action("mnNew")->isEnabled());
    EXPECT_TRUE(f.action("mnSB")->isVisible());
    EXPECT_TRUE(f.toolbarButton("stop build")->isEnabled());
    f.session.IsEditMode = true;
    // The build flag is still set here. The menu goes back to its idle look, Build shown and Stop
    // hidden, but the toolbar keeps the stop button in place, disabled, and holds back the build
    // button.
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
    // Takes the looks and inputs before the window's own DisableMenu runs and after the build flag
    // is cleared. Taken later, the comparison would only set the window's result against itself.
    mainwindow::CommandLooks want = f.commandLooks();
    mainwindow::DisableMenu(f.commandInputs()).applyTo(want);
    // A hidden action reports itself disabled (Qt keeps its own value).
    for (auto *m : {&want.items, &want.buttons})
        for (auto &[name, look] : *m)
            look.enabled = look.enabled && look.visible;
    f.DisableMenu();
    // Reads the looks back from the real actions and buttons, so a command that the rule changes
    // but the window fails to carry over shows up as a difference.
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
    // The nested IF blocks produce nodes with children below other children, so expanding just the
    // top level would not be enough.
    ASSERT_EQ(f.Render("&EN\r\n#{\"A\"},(0x10000001),1,0,0\r\nIF (MachineUID=0x1)\r\n\"a.txt\"-\"!:\\a.txt\"\r\n"
                       "IF (MachineUID=0x2)\r\n\"b.txt\"-\"!:\\b.txt\"\r\nENDIF\r\nENDIF\r\n"),
              Form1::RenderStatus::Done);
    ASSERT_GE(f.session.tree.count(), 5);
    f.TreeView1->collapseAll();
    f.TreeView1->clearSelection();
    // Goes through the command's name this time, which also checks that the command is registered,
    // unlike the direct call on the empty tree.
    f.runCommand("mnExpand_Click"); // no selection: expands, stops quietly
    for (int i = 1; i <= f.session.tree.count(); ++i)
        if (f.treeItem(i)->childCount() > 0)
            EXPECT_TRUE(f.treeItem(i)->isExpanded()) << i;
}

namespace {

// Collects the captions in tab order, so a whole strip can be compared with one list and a failure
// prints both.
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
    // The same window goes through the cases in turn, so each layout must also remove the tabs and
    // pages that the previous case left.
    for (const Case &c : cases) {
        f.session.IsEditMode = c.edit;
        f.session.TargetPlatform = c.platform;
        f.state.SisxPackageCount = c.packages;
        f.state.SidePanelTab = 4; // as after a read: laid out anew
        f.ChangeTab();
        EXPECT_EQ(captions(f.XTab2), c.tabs);
        // ChangeTab stores the tab it has laid out in place of the 4. This is what lets a later
        // call with the same tab skip the layout.
        EXPECT_EQ(f.state.SidePanelTab, f.XTab2->currentTab());
        // Every tab lies within the strip's design width: no scroll arrows.
        QApplication::processEvents();
        // Looks at the bar's real geometry after the events have run: a bar wider than the strip,
        // or a tab reaching past the bar, would bring up the scroll arrows that are looked for
        // next.
        QTabBar *bar = f.XTab2->bar();
        EXPECT_LE(bar->geometry().right(), f.XTab2->width());
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_LE(bar->tabRect(i).right(), bar->width()) << c.tabs[i].toStdString();
        for (const QToolButton *arrow : bar->findChildren<QToolButton *>())
            EXPECT_FALSE(arrow->isVisible());
        // Edit Mode shows the palettes and preview the properties; the two must never be visible
        // together.
        EXPECT_EQ(f.Picture9->isVisible(), c.edit);
        EXPECT_EQ(f.pc->isVisible(), !c.edit);
        f.XTab2_MouseMove();
        EXPECT_EQ(f.XTab2->bar()->toolTip(), "Properties"); // by number, also on "Quick Menu"
    }
    // Several packages: each tab shows its page; the press on the strip
    // hides the list, which "SISC" shows again.
    const std::pair<int, QWidget *> pages[] = {{1, f.Picture1}, {2, f.Picture12}, {3, f.Picture16}, {0, f.pc}};
    // The strip stands on tab 0 after the loop above, and the order 1, 2, 3, 0 makes each step a
    // real change of tab. Setting the current tab again would lay out nothing.
    for (const auto &[tab, page] : pages) {
        f.XTab2_MouseDown();
        EXPECT_FALSE(f.Picture16->isVisible());
        f.XTab2->setCurrentTab(tab);
        // The casts give the braced list one element type, which the range loop needs when the
        // pages are of different widget classes.
        for (QWidget *w : {static_cast<QWidget *>(f.pc), static_cast<QWidget *>(f.Picture1),
                           static_cast<QWidget *>(f.Picture12), static_cast<QWidget *>(f.Picture16)})
            EXPECT_EQ(w->isVisible(), w == page) << tab << " " << w->objectName().toStdString();
        f.XTab2_MouseMove();
        const char *tips[] = {"Properties", "Capabilities", "Signatures", "SISController"};
        EXPECT_EQ(f.XTab2->bar()->toolTip(), tips[tab]);
    }
    // The same tab again keeps the pages: the hidden list stays hidden.
    f.XTab2->setCurrentTab(3);
    // Hides the list while tab 3 stays current. ChangeTab then finds the same tab as before and
    // must not bring the list back.
    f.XTab2_MouseDown();
    f.ChangeTab();
    EXPECT_FALSE(f.Picture16->isVisible());
}

TEST_F(MainWindowPanels, PaletteDoubleClicksRunTheRegisteredCommands)
{
    Form1 &f = shown();
    QStringList ran;
    // Puts recorders in place of the commands, so the test sees which ones run without their
    // effects. `name` is captured by value because the loop variable changes.
    for (const char *name : {"mnNew_Click", "mnIS2_Click", "mnCap2_Click", "mnPI_Click", "mnVendorLogo_Click"})
        f.registerCommand(name, [&ran, name] { ran << name; });
    // The hook captures this pointer by reference, so assigning it later is enough to make an
    // editor appear open.
    QWidget *editor = nullptr;
    Form1::hooks.paletteEditor = [&](bool) { return editor; };
    // Clears the selection first, then selects the row if there is one. Row 0 finds no node and so
    // stands for a double-click with nothing selected.
    const auto doubleClick = [&](QTreeWidget *tree, int row) {
        tree->clearSelection();
        if (QTreeWidgetItem *it = Form1::treeNode(tree, row))
            it->setSelected(true);
        tree == f.TreeView2 ? f.TreeView2_DblClick() : f.TreeView3_DblClick();
    };

    doubleClick(f.TreeView2, 2); // no session: New Session instead
    EXPECT_EQ(ran, QStringList{"mnNew_Click"});
    ran.clear();

    // Must be set before fillPalettes, because the palettes depend on it: "Vendor / Logo" in row 5
    // of the package palette exists on platform 1 only.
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
    // Four entries from six double-clicks, in click order. Row 2 and row 9 of the entry palette
    // give the first two, row 2 and row 5 of the package palette the others; the root and the
    // empty selection leave no trace.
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
    // The files are empty but must exist on disk, since a drop checks that its last path is a
    // file.
    for (const char *name : {"one.txt", "two.txt", "three.txt"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ScriptedInteraction boxes;
    Form1 &f = shown();
    QStringList added;
    // Takes the place of the entry editor: it records the file name and returns the script line
    // that is to be added to the session.
    Form1::hooks.AddFileEntry = [&](const QString &path) {
        added << QFileInfo(path).fileName();
        return QStringLiteral("\"%1\"-\"!:\\%2\"").arg(QDir::toNativeSeparators(path), QFileInfo(path).fileName());
    };
    int news = 0;
    f.registerCommand("mnNew_Click", [&] {
        ++news;
        f.Render("&EN\r\n#{\"New\"},(0x10000001),1,0,0\r\n");
        // Marks the fresh session as saved, so that the unsaved state found after the drop can
        // come only from the added entry.
        f.session.IsSessionSaved = true;
    });
    // Builds the drop the way a file manager delivers it, as a list of local file URLs, and calls
    // the handler directly.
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
    // The folder exists, so the drop is ignored because its last path is not a file, not because
    // the path is missing. The valid "one.txt" before it must not be added either.
    QDir(dir.path()).mkdir("folder");
    drop({"one.txt", "folder"});
    QMimeData text;
    text.setText("plain");
    f.TreeView2_OLEDragDrop(&text, QPoint());
    EXPECT_EQ(f.session.SessionScript, before);
    EXPECT_TRUE(f.session.IsSessionSaved);
    // A session is shown by now, so neither of the ignored drops may start another one.
    EXPECT_EQ(news, 1);
    EXPECT_TRUE(boxes.messages.isEmpty());
}

TEST_F(MainWindowPanels, CapabilityTreesAfterTheSetUp)
{
    Form1 &f = shown();
    EXPECT_FALSE(f.Picture1->isEnabled());
    const QColor back = f.palette().color(QPalette::Window);
    const QStringList roots = {"User-Grantable Capabilities", "Symbian Signed Capabilities",
                               "Licensee/Platform Capabilities"};
    int total = 0;
    // The trees are numbered 4 to 6, hence roots[t - 4]. Each is compared node by node with the
    // table it was filled from.
    for (int t = 4; t <= 6; ++t) {
        QTreeWidget *tree = f.capabilityTreeView(t);
        const QList<QTreeWidgetItem *> nodes = Form1::treeNodes(tree);
        const std::vector<mainwindow::CapabilityTreeNode> &want = mainwindow::capabilityTree(t);
        ASSERT_EQ(nodes.size(), qsizetype(want.size())) << t;
        total += int(nodes.size());
        EXPECT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(nodes[0]->text(0), roots[t - 4]);
        EXPECT_TRUE(nodes[0]->isExpanded());
        for (int i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i]->text(0), QLatin1String(want[i].text));
            EXPECT_EQ(nodes[i]->data(0, Qt::UserRole).toString(), QLatin1String(want[i].key));
            // The root and its capabilities have different text colours, and the background must
            // match the window's so that the trees look like part of the panel.
            EXPECT_EQ(nodes[i]->foreground(0).color(), TabStrip::fromColorRef(i == 0 ? 0x8000 : 0xFF0000));
            EXPECT_EQ(nodes[i]->background(0).color(), back);
            if (i > 0)
                EXPECT_EQ(nodes[i]->parent(), nodes[0]);
            EXPECT_TRUE(nodes[i]->icon(0).isNull()); // no picture until the panel first runs
        }
        EXPECT_EQ(tree->palette().color(QPalette::Base), back);
    }
    // Three roots and 20 capabilities. The fixed number catches a row lost from the table itself,
    // which the comparison with that table cannot notice.
    EXPECT_EQ(total, 23);
    EXPECT_EQ(Form1::treeNode(f.TreeView6, 2)->text(0), "DRM (Manufacturer)");
    // The shown text carries an addition that the key does not, so lookups must go by the key and
    // not by the text.
    EXPECT_EQ(Form1::treeNode(f.TreeView6, 2)->data(0, Qt::UserRole).toString(), "DRM");
}

TEST_F(MainWindowPanels, ExactlyTheListedItemsCarryPicturesSharedByNumber)
{
    Form1 &f = shown();
    // Maps a picture number to the cache key of its icon. Copies of one QIcon share the key and
    // separately built icons do not, so keys show sharing without comparing pixels.
    QHash<int, qint64> iconOfPicture;
    QSet<QString> listed;
    for (const mainwindow::MenuPicture &row : mainwindow::menuPictures()) {
        listed.insert(row.item);
        QAction *a = f.action(row.item);
        ASSERT_NE(a, nullptr) << row.item;
        ASSERT_FALSE(a->icon().isNull()) << row.item;
        // actualSize does not enlarge a pixmap, so asking for 32 by 32 returns the picture's true
        // size of 18 by 16.
        EXPECT_EQ(a->icon().actualSize(QSize(32, 32)), QSize(18, 16)) << row.item;
        // Items sharing a picture share one icon.
        const auto it = iconOfPicture.constFind(row.picture);
        if (it != iconOfPicture.cend())
            EXPECT_EQ(a->icon().cacheKey(), *it) << row.item;
        else
            iconOfPicture.insert(row.picture, a->icon().cacheKey());
    }
    EXPECT_EQ(listed.size(), 70);
    // Pictures 1 to 50 but 28 are used; different numbers, different icons.
    EXPECT_EQ(iconOfPicture.size(), 49);
    EXPECT_FALSE(iconOfPicture.contains(28));
    // Putting the keys into a set removes duplicates. Still having 49 means that no two picture
    // numbers ended up with the same icon.
    EXPECT_EQ(QSet<qint64>(iconOfPicture.cbegin(), iconOfPicture.cend()).size(), 49);

    // Every other item, the unlisted ones named here among them, has none.
    for (QAction *a : f.findChildren<QAction *>()) {
        const QString name = a->objectName();
        // The prefix test is case-sensitive and passes over actions that are not menu items of
        // this window, including those without a name.
        if (!name.startsWith("mn") || listed.contains(name))
            continue;
        EXPECT_TRUE(a->icon().isNull()) << name.toStdString();
    }
    for (const char *name : {"mnExit", "mnMRU1", "mnAbout", "mnMode", "mnPreview", "mnPop2", "mnOpenFolder",
                             "mnpop3", "mnEtr", "mnpop4", "mnExportSIS", "mnIS2", "mnPasteA2", "mnED2"})
        EXPECT_TRUE(f.action(name)->icon().isNull()) << name;

    // The toolbar's pictures 1 to 9 are the menus' own.
    const std::pair<const char *, const char *> same[] = {
        {"switch", "mnSwitch"}, {"new", "mnNew"}, {"open", "mnOpen"}, {"close", "mnClose"}, {"save", "mnSave"},
        {"compile", "mnCompile"}, {"build", "mnBuild"}, {"stop build", "mnSB"}, {"extract", "mnExtractSIS"}};
    // Equal cache keys mean that button and menu item share one icon, not merely icons that look
    // alike.
    for (const auto &[key, item] : same)
        EXPECT_EQ(f.toolbarButton(key)->icon().cacheKey(), f.action(item)->icon().cacheKey()) << key;
    // With this attribute set Qt would leave the icons out of the menus, and all the pictures
    // checked above would stay unseen.
    EXPECT_FALSE(QApplication::testAttribute(Qt::AA_DontShowIconsInMenus));
}

TEST_F(MainWindowPanels, FileInformationPanelFromTheTables)
{
    Form1 &f = shown();
    // The boxes at their places: nine frames, 24 hash boxes in four rows of six.
    const QStringList captions = {"File Name", "UID",      "Type",       "Option",        "MIME Type",
                                  "Original",  "Compressed", "Hash Algorithm", "Hash Data"};
    QStringList got;
    for (QGroupBox *g : {f.Frame17, f.Frame18, f.Frame19, f.Frame20, f.Frame12, f.Frame14, f.Frame15, f.Frame13,
                         f.Frame11})
        got << g->title();
    EXPECT_EQ(got, captions);
    ASSERT_EQ(f.Text5.size(), 24);
    // Boxes 0 to 5 stand in the first row from left to right, and box 6 starts the next row
    // exactly below box 0. Hash bytes are read in this order.
    EXPECT_EQ(f.Text5[0]->y(), f.Text5[5]->y());
    EXPECT_LT(f.Text5[0]->x(), f.Text5[5]->x());
    EXPECT_LT(f.Text5[5]->y(), f.Text5[6]->y());
    EXPECT_EQ(f.Text5[6]->x(), f.Text5[0]->x());
    EXPECT_FALSE(f.Picture7->isEnabled());

    // One row of the file table, with a value for each box that is checked. Its source and target
    // match the script line rendered below.
    sisx::SisxFileRow row;
    row.source = "c:\\src\\app.exe";
    row.target = "!:\\sys\\bin\\app.exe";
    row.secureId = "E0001234";
    row.length = 0x10;
    row.uncompressedLength = 0x20;
    // Twenty bytes is the length of a SHA-1 digest. Boxes 0 to 19 get one byte each as two hex
    // digits, so box 19 shows "5A" and box 20 stays empty.
    row.hash = QByteArray(20, '\x5a');
    row.hashAlgorithm = 1;
    row.capabilities = (1u << 13) | (1u << 0); // NetworkServices, TCB
    // The table and the platform must be in place before FileInfo runs, because it fills the panel
    // from them.
    f.packageTables.sisx = {row};
    f.session.TargetPlatform = 1;
    ASSERT_EQ(f.Render("&EN\r\n\"c:\\src\\app.exe\"-\"!:\\sys\\bin\\app.exe\",FR,RI\r\n;note\r\n"),
              Form1::RenderStatus::Done);
    const int fileNode = 2;
    ASSERT_TRUE(f.treeItem(fileNode)->text(0).contains("app.exe"));
    // The options are spelled out, FR as FILERUN and RI as RUNINSTALL, and the lengths 0x20 and
    // 0x10 appear in decimal as 32 and 16.
    f.FileInfo(fileNode);
    EXPECT_EQ(f.Text10->text(), "app.exe");
    EXPECT_EQ(f.Text11->text(), "0xE0001234");
    EXPECT_EQ(f.Text12->text(), "FILERUN");
    EXPECT_EQ(f.Text13->text(), "RUNINSTALL");
    EXPECT_EQ(f.Text8->text(), "32");
    EXPECT_EQ(f.Text9->text(), "16");
    EXPECT_EQ(f.Text7->text(), "SHA-1 algorithm");
    EXPECT_EQ(f.Text5[19]->text(), "5A");
    EXPECT_TRUE(f.Text5[20]->text().isEmpty());
    EXPECT_EQ(f.Text10->palette().color(QPalette::Text), TabStrip::fromColorRef(33023));
    // The comparison below relies on the artwork handing out one shared picture for each name; a
    // picture built anew for every node would have another key.
    const qint64 tick = artwork::capabilityImage("check").cacheKey();
    const qint64 blank = artwork::capabilityImage("null").cacheKey();
    int ticks = 0;
    for (int t = 4; t <= 6; ++t)
        for (QTreeWidgetItem *n : Form1::treeNodes(f.capabilityTreeView(t))) {
            const qint64 k = n->icon(0).cacheKey();
            EXPECT_TRUE(k == tick || k == blank);
            ticks += k == tick;
        }
    // Two capability bits were set, so exactly two nodes in all three trees may carry a tick; the
    // rest, roots included, show the blank picture.
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(Form1::treeNode(f.TreeView4, 4)->icon(0).cacheKey(), tick);
    EXPECT_EQ(Form1::treeNode(f.TreeView6, 3)->icon(0).cacheKey(), tick);
    // isHidden reports whether the frame itself was hidden, whatever its parents do, so the check
    // does not depend on which side page is up.
    EXPECT_FALSE(f.Frame11->isHidden());

    // Node 0 keeps the panel; a node with no row clears it.
    f.FileInfo(0);
    EXPECT_EQ(f.Text10->text(), "app.exe");
    // Node 3 is the ";note" line, which has no row in the file table. Texts, hash boxes and ticks
    // must all be cleared, or the previous file's data would seem to belong to it.
    f.FileInfo(3);
    EXPECT_TRUE(f.Text10->text().isEmpty());
    EXPECT_TRUE(f.Text5[0]->text().isEmpty());
    EXPECT_EQ(Form1::treeNode(f.TreeView4, 4)->icon(0).cacheKey(), blank);

    // The old format hides the hash frames, even for node 0.
    f.session.TargetPlatform = 0;
    f.FileInfo(0);
    EXPECT_TRUE(f.Frame11->isHidden());
    EXPECT_TRUE(f.Frame13->isHidden());
}

namespace {

// Main carrying Alpha and Beta: three packages, three tabs.
QByteArray threePackages()
{
    namespace w = sisx::writer;
    w::Package pkg = w::basicPackage(0x10000001, QStringLiteral("Main"));
    // One data unit for each package. All three are created before addFile fills them, and
    // dataIndex ties a controller to its unit: 1 for Alpha, 2 for Beta.
    pkg.data.resize(3);
    w::addFile(pkg.controller.install, pkg.data[0], QStringLiteral("!:\\main.txt"), "main file");
    sisx::Controller alpha = w::basicController(0x10000002, QStringLiteral("Alpha"));
    alpha.dataIndex = 1;
    w::addFile(alpha.install, pkg.data[1], QStringLiteral("!:\\alpha.txt"), "alpha file");
    sisx::Controller beta = w::basicController(0x10000003, QStringLiteral("Beta"));
    beta.dataIndex = 2;
    w::addFile(beta.install, pkg.data[2], QStringLiteral("!:\\beta.txt"), "beta file");
    // This copies both controllers, so their files and indexes must be complete by now; later
    // changes to alpha or beta would not reach the encoded package.
    pkg.controller.install.controllers = {alpha, beta};
    return w::encodeSisx(pkg);
}

} // namespace

TEST_F(MainWindowPanels, SisxWritesReachTheWindowOnlyWithAnAdoptedOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Bundle.sis");
    {
        // The inner block closes the file before the window opens it, so that all bytes have been
        // written out.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(threePackages());
    }
    ScriptedInteraction boxes;
    Form1 &f = shown();
    // Filled inside the hook through a reference, which lets the test compare the window with what
    // the reader returned.
    sisx::SisxReadResult read;
    bool adopt = false;
    // The SIS open as the explorer's SIS branch does it: the read writes
    // through the window's sink, the candidate gets the main script.
    Form1::hooks.openSisPackage = [&](const QString &p, bool, session::SessionState &candidate) {
        sisx::SisxReadInput in;
        in.extPath = dir.path();
        // The reader is given the window's sink and not the window, so its writes can be held back
        // until it is known whether the open is adopted.
        in.mainWindow = f.SisxMainWindowSink();
        read = sisx::openSisxFile(p, in);
        // Returning false fails the open after a complete read. This is the case in which recorded
        // writes must be dropped.
        if (!adopt || read.outcome != sisx::SisxOutcome::Read)
            return false;
        candidate.TargetPlatform = 1;
        candidate.IsEditMode = false;
        // Compiles into the candidate and not into f.session, so a failure at this point leaves
        // the session that is open untouched.
        return session::compileInto(candidate, read.tabScripts[0], f.environment());
    };

    // A failed open: the read recorded its writes, none reaches the window.
    const QString captionBefore = f.Picture6->text();
    EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Failed);
    // The read itself succeeded, so the open failed solely because the hook turned it down. The
    // unchanged tabs, tree and caption below are therefore meaningful.
    ASSERT_EQ(read.outcome, sisx::SisxOutcome::Read);
    EXPECT_EQ(f.XTab1->tabCount(), 1);
    EXPECT_EQ(f.TreeView7->topLevelItemCount(), 0);
    EXPECT_EQ(f.Picture6->text(), captionBefore);
    EXPECT_EQ(Form1::treeNode(f.TreeView3, 4)->data(0, Qt::UserRole).toString(), "Prerequisites"); // the palette's

    // The adopted open: three tabs, three rows, the reader's package tree.
    adopt = true;
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Opened);
    // Asserts here because the steps below use rows[2] and packageNames[1].
    ASSERT_EQ(read.sisxPackageCount, 3);
    EXPECT_EQ(captions(f.XTab1).mid(1), read.tabCaptions.mid(1));
    EXPECT_EQ(f.XTab1->tabCount(), 3);
    EXPECT_EQ(f.Picture6->text(), "        Series60 3rd Edition");
    const QList<QTreeWidgetItem *> rows = Form1::treeNodes(f.TreeView7);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->text(0), "Bundle");
    EXPECT_TRUE(rows[0]->isExpanded());
    // The same tree held the package palette until now. Its five nodes and the lower-case key show
    // that the reader's tree has replaced it.
    const QList<QTreeWidgetItem *> info = Form1::treeNodes(f.TreeView3);
    ASSERT_EQ(info.size(), 5);
    EXPECT_EQ(info[3]->data(0, Qt::UserRole).toString(), "prerequisites");
    EXPECT_EQ(info[0]->foreground(0).color(), TabStrip::fromColorRef(0x8000));

    // What the explorer's open keeps beside the session (SIS Explorer).
    f.state.TabScripts = read.tabScripts;
    f.state.PackageNames = read.packageNames;
    f.state.SisxPackageCount = read.sisxPackageCount;
    f.packageTables.sisx = read.fileTable;
    // 4 is no real tab, so the following ChangeTab has to lay the strip out again with the new
    // package count.
    f.state.SidePanelTab = 4;
    f.ChangeTab();
    EXPECT_EQ(captions(f.XTab2), (QStringList{"Prop", "Cap", "Sig", "SISC"}));

    // Row 3 is tab 1: its script and its path.
    f.TreeView7->setCurrentItem(rows[2]);
    // With three packages row 3 leads to tab 1 and not to tab 2, as the rows after the first run
    // against the tab order.
    f.TreeView7_MouseUp(Qt::LeftButton);
    EXPECT_EQ(f.XTab1->currentTab(), 1);
    EXPECT_EQ(f.state.ActiveTabIndex, 1);
    EXPECT_EQ(f.Label1->text(), "Bundle\\" + read.packageNames[1]);
    // Follows the name the reader put at index 1 instead of assuming whether Alpha or Beta comes
    // first.
    EXPECT_TRUE(f.session.SessionScript.contains(read.packageNames[1] == "Alpha" ? "alpha.txt" : "beta.txt"));
    EXPECT_EQ(f.session.OutputSisPath, read.packageNames[1]);
    // Compiling belongs to the session's own tab 0, so the command goes off while another package
    // is shown.
    EXPECT_FALSE(f.action("mnCompile")->isEnabled());
    // Row 1 goes back to tab 0 with an empty label.
    f.TreeView7->setCurrentItem(rows[0]);
    f.TreeView7_MouseUp(Qt::LeftButton);
    EXPECT_EQ(f.XTab1->currentTab(), 0);
    EXPECT_TRUE(f.Label1->text().isEmpty());
    // The main script has to come back when tab 0 is chosen again, although the session held
    // another package's script in between.
    EXPECT_TRUE(f.session.SessionScript.contains("main.txt"));
    // Choosing the shown tab again does nothing.
    f.action("mnCompile")->setEnabled(false);
    // The command was switched off by hand just before. If the handler treated the shown tab as a
    // change, it would enable the command again and the next check would fail.
    f.XTab1_TabChange();
    EXPECT_FALSE(f.action("mnCompile")->isEnabled());
    // A right click on row 1 shows no menu, on row 2 the export menu.
    int popups = 0;
    // Takes the place of the real popup, which would wait for a user, and counts only calls for
    // this one menu.
    Form1::hooks.showPopup = [&](QMenu *m, const QPoint &) { popups += m == f.menu("mnpop4"); };
    f.TreeView7_MouseUp(Qt::RightButton);
    EXPECT_EQ(popups, 0);
    f.TreeView7->setCurrentItem(rows[1]);
    f.TreeView7_MouseUp(Qt::RightButton);
    EXPECT_EQ(popups, 1);
}

namespace {

// A one-package file with executables carrying capabilities.
QByteArray onePackage()
{
    namespace w = sisx::writer;
    w::Package pkg = w::basicPackage(0xA0001234, QStringLiteral("Caps"));
    QByteArray exe(4000, '\x11');
    // Writes the package's UID over four bytes of the filler, so the content carries the same
    // number as the package that installs it.
    exe.replace(8, 4, w::u32(0xA0001234));
    // A reference to the description stored in the package, so the two lines below change the
    // package directly. It is finished with before the next addFile adds another description.
    sisx::FileDescription &f = w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\caps.exe"), exe);
    f.hasCapabilities = true;
    // Five bits, so the capabilities page has several ticks to show. Bits 13 and 0 are the two
    // used in the panel test above.
    f.capabilities = (1u << 13) | (1u << 3) | (1u << 15) | (1u << 4) | (1u << 0);
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\data\\readme.txt"), "plain text");
    return w::encodeSisx(pkg);
}

} // namespace

// Pictures of the window for a look (build/screens): each menu with its
// pictures, the toolbar and side strip in Edit Mode, and previews of a
// one-package and a three-package file with the panels filled.
TEST_F(MainWindowPanels, ScreensForALook)
{
    QTemporaryDir dir;
    ScriptedInteraction boxes;
    Form1 &f = shown();
    f.resize(900, 600);
    // Lets the resize take effect before anything is drawn; the same call stands before each
    // picture below.
    settle();
    f.session.TargetPlatform = 1;
    ASSERT_EQ(f.Render("&EN\r\n#{\"Look\"},(0xA0001234),1,0,0\r\n\"c:\\src\\look.exe\"-\"!:\\sys\\bin\\look.exe\"\r\n"),
              Form1::RenderStatus::Done);
    f.fillPalettes();
    settle();
    cvtest::shot(&f, "mainwindow-edit");
    for (const char *name : {"mnFile", "mnEd", "mnTool", "mnETS", "mnHelp", "mnpop", "mnED3"}) {
        QMenu *m = f.menu(name);
        // popup returns at once, whereas exec would wait for a choice and the run would stop here.
        m->popup(f.mapToGlobal(QPoint(10, 30)));
        settle();
        cvtest::shot(m, QStringLiteral("mainwindow-menu-%1").arg(name));
        // Submenus are opened by themselves at another place, so each gets its own picture, and
        // are hidden before the next one opens.
        for (QMenu *sub : m->findChildren<QMenu *>()) {
            sub->popup(f.mapToGlobal(QPoint(200, 30)));
            settle();
            cvtest::shot(sub, QStringLiteral("mainwindow-menu-%1-%2").arg(name, sub->objectName()));
            sub->hide();
        }
        m->hide();
    }

    sisx::SisxReadResult read;
    Form1::hooks.openSisPackage = [&](const QString &p, bool, session::SessionState &candidate) {
        sisx::SisxReadInput in;
        in.extPath = dir.path();
        in.mainWindow = f.SisxMainWindowSink();
        read = sisx::openSisxFile(p, in);
        candidate.TargetPlatform = 1;
        candidate.IsEditMode = false;
        // The order of the two operands matters: the first script is touched only after a
        // successful read, as a failed one may have none.
        return read.outcome == sisx::SisxOutcome::Read
            && session::compileInto(candidate, read.tabScripts[0], f.environment());
    };
    const auto preview = [&](const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name + ".sis");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out the buffered bytes, and openPath below reads the same file from disk.
        file.close();
        EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Opened);
        f.state.TabScripts = read.tabScripts;
        f.state.PackageNames = read.packageNames;
        f.state.SisxPackageCount = read.sisxPackageCount;
        f.packageTables.sisx = read.fileTable;
        // Must come before EnableMenu, which decides from this count whether extraction is
        // offered.
        f.session.ExtractableFileCount = read.extractableFileCount;
        f.EnableMenu();
        // Forces a new layout for each package file, even though the strip may still stand on a
        // tab left from the previous one.
        f.state.SidePanelTab = 4;
        f.XTab2->setCurrentTab(0);
        f.ChangeTab();
        // The first file node's information.
        for (int i = 1; f.treeItem(i); ++i)
            if (f.treeItem(i)->text(0).contains(".exe") || f.treeItem(i)->text(0).contains(".txt")) {
                f.TreeView1->setCurrentItem(f.treeItem(i));
                // Keeps the node in the window's state as well as filling the panel, so that code
                // working from the state agrees with what is shown.
                f.state.InfoNodeIndex = i;
                f.FileInfo(i);
                break;
            }
        settle();
        cvtest::shot(&f, "mainwindow-" + name + "-properties");
        f.XTab2->setCurrentTab(1);
        settle();
        cvtest::shot(&f, "mainwindow-" + name + "-capabilities");
        // A fourth tab exists only with two or more packages, so the one-package file gets no
        // picture of the list.
        if (f.XTab2->tabCount() > 3) {
            f.XTab2->setCurrentTab(3);
            settle();
            cvtest::shot(&f, "mainwindow-" + name + "-packages");
        }
    };
    preview("one-package", onePackage());
    // Checked between the two previews, because the second one fills the same box again.
    EXPECT_FALSE(f.Text10->text().isEmpty());
    preview("three-packages", threePackages());
    EXPECT_EQ(f.XTab1->tabCount(), 3);
}

// The side strip's own texts: the drag hint, the package path over the
// package list and the signature text are orange, and the package path
// stands whole above its list instead of under it.
TEST_F(MainWindowPanels, SidePageTextsAreOrangeAndThePackagePathClearOfItsList)
{
    Form1 &f = shown();
    // 33023 is 0x80FF. With red in the lowest byte, as in a Windows COLORREF, that is red 255,
    // green 128 and blue 0.
    const QColor orange = TabStrip::fromColorRef(33023);
    EXPECT_EQ(f.Picture13->palette().color(QPalette::WindowText), orange);
    EXPECT_EQ(f.Text14->palette().color(QPalette::Text), orange);
    EXPECT_EQ(f.Text14->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(f.Label1->palette().color(QPalette::WindowText), orange);

    const QString path = QStringLiteral("tsishelper-test1\\Sub-EN");
    f.Label1->setText(path);
    // Includes a small and a large window, since a label placed for one size could slide under the
    // list at another.
    for (const QSize size : {QSize(724, 449), QSize(560, 360), QSize(1400, 950)}) {
        f.resize(size);
        settle();
        const QRect label = f.Label1->geometry(), list = f.TreeView7->geometry();
        EXPECT_LE(label.bottom(), list.top()) << "the list covers the path";
        EXPECT_GE(label.height(), f.Label1->fontMetrics().height());
        // Measured with the label's own font, so the whole path must fit whatever font the
        // platform picks. The next check keeps its right end inside the page.
        EXPECT_GE(label.width(), f.Label1->fontMetrics().horizontalAdvance(path));
        EXPECT_LE(label.right(), f.Picture16->width());
    }
}
