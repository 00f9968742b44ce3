// Form1 (the main window): the package tabs, the side strip and its pages,
// the palettes' clicks and drops, and the package list.
#include "mainwindow/PackageTabs.h"
#include "mainwindow/SidePanels.h"
#include "mainwindow/ui/BackgroundColor.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/Sound.h"
#include "platform/UserInteraction.h"
#include "shell/Module1.h"
#include "shell/ui/Form4.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>

#include <array>

namespace {

// Runs the two tab strips and what hangs on them: XTab1 chooses which embedded package the session
// shows, XTab2 which side page is up. Switching a package tab compiles that tab's script through
// Render and goes back to the old tab if this is cancelled. Side pages get their controls on first
// show, through makePage. Palette clicks and drops are turned into plain inputs, decided by rule
// functions, and carried out as commands or a new script. Tree rows are numbered from 1, parents
// before children, throughout.
const QString kTitle = QStringLiteral("Corvane");

// The side pages' own texts: orange on white (a label or a text box).
void orangeOnWhite(QWidget *w)
{
    setTextColour(w, TabStrip::fromColorRef(33023));
    QPalette p = w->palette();
    // A text box paints its background from Base by itself; a label uses Window, and only once it
    // is told to fill its background.
    const bool box = qobject_cast<QPlainTextEdit *>(w) != nullptr;
    p.setColor(box ? QPalette::Base : QPalette::Window, Qt::white);
    w->setPalette(p);
    if (!box)
        w->setAutoFillBackground(true);
}

// Routes the events of one widget to a function; the function's true ends
// the event there.
class EventRelay : public QObject
{
public:
    // The watched widget is the parent, so the relay is deleted with it and callers need not keep
    // the pointer. What the handler captures must live as long as the widget.
    EventRelay(QObject *watched, std::function<bool(QEvent *)> handler)
        : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override { return m_handler(event); }

private:
    std::function<bool(QEvent *)> m_handler;
};

// Puts a node before its children and these before its next sibling. A root holding A and C, with
// B under A, comes out as root, A, B, C. The row positions used elsewhere rest on this order.
void collect(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &out)
{
    out << item;
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), out);
}

void hideSplash()
{
    if (Form4 *f = Form4::loaded())
        f->hide();
}

// Before the session gives way: edits of embedded packages that no file
// keeps are named, and the user may stay with them.
bool letUnkeptTabEditsGo(Form1 &f)
{
    // With no such edits there is nothing to ask, and the session may go.
    const QList<int> tabs = mainwindow::tabsWithUnkeptEdits(f.state);
    if (tabs.isEmpty())
        return true;
    QStringList names;
    for (int t : tabs)
        names << f.XTab1->caption(t);
    // Only what the user can do now: Extract All is there while the
    // package is unchanged since it was opened.
    const bool extractAll = !f.session.OpenedSisPath.isEmpty() && f.session.ExtractableFileCount != 0;
    const QString text = (tabs.size() == 1 ? QStringLiteral("Changes made on the tab ")
                                           : QStringLiteral("Changes made on the tabs "))
        + names.join(QStringLiteral(", ")) + QStringLiteral(" are not saved with the session and will be lost.\r\n")
        + (extractAll ? QStringLiteral("Extract All Files builds them into the embedded SIS files.\r\n")
                      : QString())
        + QStringLiteral("Save Session As... on a tab writes its package to a file of its own.\r\n\r\n"
                         "Do you want to continue?");
    // Only Yes lets the session go; any other answer keeps it.
    return MsgBox(text, MsgButtons::YesNo, MsgIcon::Exclamation, QStringLiteral("Corvane")) == MsgAnswer::Yes;
}

// The strip shows `tab` again without a switch of its own.
void showTabQuietly(TabStrip *strip, int tab)
{
    // Without the blocker the strip would report the step back as a new choice and run
    // XTab1_TabChange again.
    const QSignalBlocker quiet(strip);
    strip->setCurrentTab(tab);
}

} // namespace

// Compares the exact class name, so a window of a derived class is not found. An empty notCaption
// leaves no window out. Null means that none is visible.
QWidget *Form1::visibleWindowOf(const char *className, const QString &notCaption)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), className) == 0
            && (notCaption.isEmpty() || w->windowTitle() != notCaption))
            return w;
    return nullptr;
}

// Built anew on each call and holding collapsed rows too, so a position does not depend on what is
// unfolded. It goes stale once rows are added or removed.
QList<QTreeWidgetItem *> Form1::treeNodes(const QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collect(tree->topLevelItem(i), out);
    return out;
}

// Position 1 is the first top-level row; 0 or a number past the end gives null.
QTreeWidgetItem *Form1::treeNode(const QTreeWidget *tree, int position)
{
    const QList<QTreeWidgetItem *> nodes = treeNodes(tree);
    return position >= 1 && position <= nodes.size() ? nodes.at(position - 1) : nullptr;
}

// An item of another tree is not found: indexOf gives -1, which becomes 0, the same answer as for
// no item. The cast only matches the list's element type; nothing is changed through it.
int Form1::treeNodePosition(const QTreeWidget *tree, const QTreeWidgetItem *item)
{
    return item ? int(treeNodes(tree).indexOf(const_cast<QTreeWidgetItem *>(item))) + 1 : 0;
}

// Climbs from the item to its root, putting each parent in front: "b" under "a" gives "a\b". No
// item gives an empty path.
QString Form1::fullPath(const QTreeWidgetItem *item)
{
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(QLatin1Char('\\'));
}

void Form1::wirePanels()
{
    connect(XTab1, &TabStrip::tabChanged, this, [this] { XTab1_TabChange(); });
    // Typed text of any tab is the text view's holder; the tabs' own edits
    // cannot go along when the session gives way.
    pendingInput.add(session::PendingInput::PackageTab, [this](session::PendingInput::Use use) {
        // Writing the input out means the session stays, as when a tab is switched, so there is
        // nothing to lose and no question.
        if (use == session::PendingInput::Use::Write)
            return true;
        ++m_modalDepth;
        const bool go = letUnkeptTabEditsGo(*this);
        --m_modalDepth;
        return go;
    });
    connect(XTab2, &TabStrip::tabChanged, this, [this] { XTab2_TabChange(); });
    // Without tracking, move events come only while a button is held, and the tips would not
    // follow the pointer.
    XTab2->bar()->setMouseTracking(true);
    new EventRelay(XTab2->bar(), [this](QEvent *e) {
        if (e->type() == QEvent::MouseButtonPress)
            XTab2_MouseDown();
        else if (e->type() == QEvent::MouseMove)
            XTab2_MouseMove();
        // The strip must still get the press, or it would never change its tab.
        return false;
    });
    for (QTreeWidget *palette : {TreeView2, TreeView3}) {
        connect(palette, &QTreeWidget::itemClicked, this, [] { hideSplash(); });
        connect(palette, &QTreeWidget::itemDoubleClicked, this,
                [this, palette] { palette == TreeView2 ? TreeView2_DblClick() : TreeView3_DblClick(); });
    }
    TreeView2->setAcceptDrops(true);
    TreeView2->viewport()->setAcceptDrops(true);
    // A tree's mouse and drop events arrive at its viewport, so the relay sits there, and the
    // positions it passes on are the ones itemAt expects.
    new EventRelay(TreeView2->viewport(), [this](QEvent *e) {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *d = static_cast<QDropEvent *>(e);
            if (d->mimeData()->hasUrls()) {
                // Offered as a copy, so the program the files come from does not take them away.
                d->setDropAction(Qt::CopyAction);
                d->accept();
            }
            // True even for data without files: the tree's own drag handling is kept out either
            // way.
            return true;
        }
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            TreeView2_OLEDragDrop(d->mimeData(), d->position().toPoint());
            d->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    });
}

namespace {

QTreeWidget *pageTree(QWidget *page, const char *name)
{
    auto *t = new QTreeWidget(page);
    t->setObjectName(QLatin1String(name));
    t->setHeaderHidden(true);
    return t;
}

} // namespace

// Made on first need. TreeView7 and Label1 are both set before placePageControls, which takes the
// tree as the sign that the label is there too.
void Form1::makePackageListPage()
{
    if (TreeView7.made())
        return;
    TreeView7 = pageTree(Picture16, "TreeView7");
    Label1 = new QLabel(Picture16);
    orangeOnWhite(Label1);
    // The press is handled at once, the release by a queued call. The button is copied into that
    // call because the event is gone by the time it runs.
    new EventRelay(TreeView7->viewport(), [this](QEvent *e) {
        if (e->type() == QEvent::MouseButtonPress)
            TreeView7_MouseDown(static_cast<QMouseEvent *>(e)->position().toPoint());
        else if (e->type() == QEvent::MouseButtonRelease)
            // After the view's own handling, so the row under the pointer is selected.
            QMetaObject::invokeMethod(
                this, [this, b = static_cast<QMouseEvent *>(e)->button()] { TreeView7_MouseUp(b); },
                Qt::QueuedConnection);
        return false;
    });
    placePageControls();
}

void Form1::makeSignaturePage()
{
    if (Text14.made())
        return;
    auto *text = new QPlainTextEdit(Picture12);
    text->setReadOnly(true);
    orangeOnWhite(text);
    // Must be set before placePageControls, which passes over a text that is not made.
    Text14 = text;
    placePageControls();
}

void Form1::makeCapabilityPage()
{
    if (TreeView4.made())
        return;
    TreeView4 = pageTree(Picture1, "TreeView4");
    TreeView5 = pageTree(Picture1, "TreeView5");
    TreeView6 = pageTree(Picture1, "TreeView6");
    // The trees at their places in Picture1, in the page's design font.
    const double d = dpi();
    // Top and height in twips, leaving 105 between trees: 120 + 1455 = 1575, and the next starts
    // at 1680. The pointers are copied here, so the trees must already be made.
    const std::pair<QTreeWidget *, std::array<int, 3>> places[] = {
        {TreeView4, {120, 1455}}, {TreeView5, {1680, 2175}}, {TreeView6, {3960, 2175}}};
    QFont treeFont = Picture1->font();
    treeFont.setPointSizeF(7.5); // the group titles within the strip's width
    for (const auto &[tree, at] : places) {
        tree->setGeometry(0, mainwindow::twipsToPixels(at[0], d), mainwindow::twipsToPixels(2500, d),
                          mainwindow::twipsToPixels(at[1], d));
        tree->setFont(treeFont);
        tree->setIndentation(12);
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Last, because it fills all three trees.
    CapabilityTrees();
}

// Cheap to call before every show, since the makers return at once when their page is done. A page
// without a maker, such as Picture9, passes through.
void Form1::makePage(QWidget *page)
{
    if (page == Picture16)
        makePackageListPage();
    else if (page == Picture12)
        makeSignaturePage();
    else if (page == Picture1)
        makeCapabilityPage();
    else if (page == pc)
        buildInfoPanel();
}

void Form1::placePageControls()
{
    const double d = dpi();
    if (TreeView7.made()) {
        // The 20 is in pixels, while the height comes from the layout in twips. The tree is placed
        // first because the label's height below is taken from its top edge. Sizes stop at 0 when
        // the page is smaller than the margins.
        TreeView7->setGeometry(0, 20, Picture16->width(), qMax(0, mainwindow::twipsToPixels(layout.TreeView7.height, d)));
        // The package path stands above the list, clear of it.
        const int left = mainwindow::twipsToPixels(70, d), top = mainwindow::twipsToPixels(50, d);
        Label1->setGeometry(left, top, qMax(0, Picture16->width() - left), qMax(0, TreeView7->y() - top));
    }
    if (Text14.made())
        Text14->setGeometry(4, 4, qMax(0, Picture12->width() - 8), qMax(0, mainwindow::twipsToPixels(layout.Text14.height, d)));
}

// The first pair becomes the root and the rest its children, one level deep. Pair i therefore
// stands at position i + 1 of treeNode: the third pair is position 3. The ticks and palette rows
// count on this.
void Form1::fillGroupTree(QTreeWidget *tree, const QVector<QPair<QString, QString>> &nodes, const QColor &back)
{
    tree->clear();
    // An empty list leaves the tree cleared; first() below needs at least one pair.
    if (nodes.isEmpty())
        return;
    auto *root = new QTreeWidgetItem(tree, QStringList(nodes.first().second));
    // The key is kept with the row, out of sight; only the text is shown.
    root->setData(0, Qt::UserRole, nodes.first().first);
    root->setForeground(0, TabStrip::fromColorRef(0x8000));
    root->setBackground(0, back);
    QTreeWidgetItem *last = root;
    for (int i = 1; i < nodes.size(); ++i) {
        last = new QTreeWidgetItem(root, QStringList(nodes[i].second));
        last->setData(0, Qt::UserRole, nodes[i].first);
        last->setForeground(0, TabStrip::fromColorRef(0xFF0000));
        last->setBackground(0, back);
    }
    ChangeBackgroundColor(tree, back);
    root->setExpanded(true);
    // With a root alone this is the root itself. It follows the expanding, since a row inside a
    // closed group has no place to scroll to.
    tree->scrollToItem(last);
}

// Run again when the target platform changes: a double-click fetches the rows for the current
// platform and finds its row by position, so an older list on screen would lead to the wrong
// entry.
void Form1::fillPalettes()
{
    const QColor back = palette().color(QPalette::Window);
    const auto fill = [&](QTreeWidget *tree, const QVector<mainwindow::PaletteRow> &rows) {
        QVector<QPair<QString, QString>> nodes;
        for (const mainwindow::PaletteRow &r : rows)
            nodes.append({r.key, r.text});
        fillGroupTree(tree, nodes, back);
    };
    fill(TreeView2, mainwindow::entryPalette(session.TargetPlatform));
    fill(TreeView3, mainwindow::packagePalette(session.TargetPlatform));
}

void Form1::ClearTab()
{
    // Only the session tab is left, the session's own package: no switch
    // runs for the tabs taken away.
    const QSignalBlocker quiet(XTab1);
    XTab1->setTabCount(1);
    // Holds what XTab1_TabChange parked on leaving a tab; it goes together with the tab records,
    // so a later switch cannot bring back the old session's package.
    state.MainPackage.reset();
    mainwindow::forgetTabRecords(state);
    // The package list's path is of the package shown before.
    if (Label1.made())
        Label1->clear();
}

// Sets the strip's captions for mode, platform and package count, then lays out the page of the
// current tab if the rule asks for it. state.SidePanelTab is the tab laid out last; a caller can
// force a new layout by setting it first, as applyModeChange does.
void Form1::ChangeTab()
{
    const mainwindow::SideStripInputs in{session.IsEditMode, session.TargetPlatform, state.SisxPackageCount};
    const mainwindow::SideStripLayout l = mainwindow::ChangeTab(in, XTab2->currentTab(), state.SidePanelTab);
    {
        // Changing the number of tabs can move the current one, and that report would call
        // ChangeTab again from within itself.
        const QSignalBlocker quiet(XTab2);
        XTab2->setTabCount(int(l.captions.size()));
        for (int i = 0; i < l.captions.size(); ++i)
            XTab2->setCaption(i, l.captions[i]);
    }
    if (l.quickMenuOnly) {
        for (QWidget *w : {static_cast<QWidget *>(Picture1), static_cast<QWidget *>(pc), static_cast<QWidget *>(Picture12)})
            w->hide();
        Picture9->show();
        layout.Picture9.left = 280;
        layout.Picture9.top = 360;
    } else {
        Picture9->hide();
    }
    // The page in view is still right: only positions are applied, and SidePanelTab keeps its
    // value.
    if (!l.relayout) {
        applyLayout();
        return;
    }
    // Read again, not taken from before, because the new tab count may have moved the current tab.
    state.SidePanelTab = XTab2->currentTab();
    for (QWidget *w : {static_cast<QWidget *>(Picture1), static_cast<QWidget *>(pc), static_cast<QWidget *>(Picture12),
                       static_cast<QWidget *>(Picture9)})
        w->hide();
    layout.Picture12.left = 10;
    layout.Picture12.top = 330;
    layout.pc.left = 195;
    layout.pc.top = 360;
    layout.Picture1.left = 180;
    layout.Picture1.top = 360;
    layout.Picture16 = {10, 330, 2760, layout.XTab2.height - 360};
    // Follows from the line above, so the order matters: a strip of 6000 gives the page 5640 and
    // the list 5300.
    layout.TreeView7.height = layout.Picture16.height - 340;
    applyLayout();
    QWidget *page = nullptr;
    switch (l.page) {
    case mainwindow::SidePage::Signature: page = Picture12; break;
    case mainwindow::SidePage::Capabilities: page = Picture1; break;
    case mainwindow::SidePage::Properties: page = pc; break;
    case mainwindow::SidePage::QuickMenu: page = Picture9; break;
    // Leaves early, as the common ending hides Picture16.
    case mainwindow::SidePage::PackageList:
        makePage(Picture16);
        Picture16->show();
        Picture16->raise();
        return;
    case mainwindow::SidePage::None: return;
    }
    // Not null here: the cases without a page have returned.
    makePage(page);
    page->show();
    Picture16->hide();
}

void Form1::XTab2_TabChange()
{
    ChangeTab();
}

void Form1::XTab2_MouseDown()
{
    // Before the strip changes its tab: choosing "SISC" still shows the
    // list, since ChangeTab lays that tab out anew.
    Picture16->hide();
}

void Form1::XTab2_MouseMove()
{
    // No tip for a tab leaves the one it has.
    if (const auto tip = mainwindow::sideStripToolTip(XTab2->currentTab()))
        XTab2->setTabToolTip(*tip);
}

// Moves the session from tab `from` to tab `t`: pending input is placed, the package left is
// parked, and the new tab's script is compiled. state.ActiveTabIndex names the tab whose package
// the session holds, so until the switch is done it differs from what the strip shows.
void Form1::XTab1_TabChange()
{
    hideSplash();
    const int t = XTab1->currentTab();
    const int from = state.ActiveTabIndex;
    // Also ends the calls made for a row or tab that is already active.
    if (t == from)
        return;
    // What the windows hold for the tab being left (typed text, an open
    // header window's edits) goes into its script first; a compile that did
    // not end, or a Cancel, keeps the user there with it.
    if (!placePendingInput(session::PendingInput::Use::Write)) {
        showTabQuietly(XTab1, from);
        return;
    }
    session.ScriptLengthBaseline = 0;
    // The user is told, but the switch goes on with the empty script.
    if (state.TabScripts.value(t).isEmpty()) {
        ++m_modalDepth;
        MsgBox(QStringLiteral("Information lost due to conflict on open sis file\r\n\r\nPlease re-open file again"),
               MsgButtons::Ok, MsgIcon::Exclamation, kTitle);
        --m_modalDepth;
    }
    const QList<QTreeWidgetItem *> rows = treeNodes(TreeView7);
    // Without a package list nothing is compiled and ActiveTabIndex stays; only the commands at
    // the end are set.
    if (!rows.isEmpty()) {
        const int n = int(rows.size());
        // The rule counts rows from 1, the list from 0. value() gives null for a row that does not
        // exist, and the label is then emptied.
        QTreeWidgetItem *row = rows.value(mainwindow::packageRowOfTab(t, n) - 1);
        if (row)
            TreeView7->setCurrentItem(row);
        Label1->setText(t < 1 || !row ? QString() : fullPath(row));
        // The compile's script is the chosen tab's from here on.
        mainwindow::parkOnLeave(state.MainPackage, session, from);
        state.ActiveTabIndex = t;
        // A copy, so the script noted below is the one given to Render whatever the compile does
        // to the records.
        const QString shown = state.TabScripts.value(t);
        if (Render(shown) != RenderStatus::Done) {
            // Cancelled: the session still holds the package of the tab left.
            state.ActiveTabIndex = from;
            // Undoes the steps above in full: index, parked package and strip all name the old tab
            // again. The commands are left alone, as they still fit it.
            mainwindow::dropOnReturn(state.MainPackage, from);
            showTabQuietly(XTab1, from);
            return;
        }
        // Only after the compile has succeeded; until then the parked package is needed for the
        // way back.
        mainwindow::dropOnReturn(state.MainPackage, t);
        // What the extracted package holds, as this compile shows it; a
        // script a file keeps stays kept in the form the compile gives it.
        if (!state.KeptTabScripts.contains(t))
            mainwindow::noteTabBuilt(state, t);
        else
            mainwindow::noteTabCompiled(state, t, shown);
        // The session tab has the session's own path as output; the other tabs have the name
        // recorded for their package.
        if (session.TargetPlatform == 1)
            session.OutputSisPath = t != 0 ? state.PackageNames.value(t) : session.SessionFilePath;
    }
    applyCommandState(mainwindow::packageTabCommands(t));
}

// Shows the path as soon as the button goes down; the switch waits for the release. A press on
// empty space keeps the old path.
void Form1::TreeView7_MouseDown(const QPoint &pos)
{
    if (QTreeWidgetItem *row = TreeView7->itemAt(pos))
        Label1->setText(fullPath(row));
}

void Form1::TreeView7_MouseUp(Qt::MouseButton button)
{
    QTreeWidgetItem *selected = TreeView7->currentItem();
    const int r = treeNodePosition(TreeView7, selected);
    if (button == Qt::RightButton) {
        // Neither empty space nor the first row, the session's own package, has this menu.
        if (r <= 1)
            return;
        if (hooks.showPopup)
            hooks.showPopup(menu(QStringLiteral("mnpop4")), QCursor::pos());
        else
            menu(QStringLiteral("mnpop4"))->exec(QCursor::pos());
        return;
    }
    if (r < 1)
        return;
    const int tab = mainwindow::packageTabOfRow(r, int(treeNodes(TreeView7).size()));
    {
        // The direct call below does the switch; the strip's own report
        // would only stop at its first step.
        const QSignalBlocker quiet(XTab1);
        XTab1->setCurrentTab(tab);
    }
    XTab1_TabChange();
}

// The row clicked, the tab and the editor's presence go to the core's rule of the same name, and
// the answer is run as a command or a change of focus. `rows` must be the list the tree was filled
// from, since the two are matched by position.
void Form1::paletteDoubleClick(QTreeWidget *tree, const QVector<mainwindow::PaletteRow> &rows, QWidget *editor)
{
    if (!Module1::ToolFolder.isEmpty())
        sound::PlayWave(Module1::ToolFolder + QStringLiteral("over.wav"));
    const QList<QTreeWidgetItem *> nodes = treeNodes(tree);
    if (!nodes.isEmpty()) {
        nodes.first()->setExpanded(true);
        tree->scrollToItem(nodes.last());
    }
    mainwindow::PaletteClick click;
    click.sessionShown = TreeView1->isVisible() || Text1->isVisible();
    click.packageTab = XTab1->currentTab();
    click.editorVisible = editor != nullptr;
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    // 0 says that no row is selected.
    click.row = selected.isEmpty() ? 0 : treeNodePosition(tree, selected.first());
    const mainwindow::PaletteDecision d = mainwindow::paletteDoubleClick(rows, click);
    switch (d.action) {
    case mainwindow::PaletteAction::NewSession:
        runCommand(QStringLiteral("mnNew_Click"));
        break;
    case mainwindow::PaletteAction::FocusEditor:
        // The pointer is not tested here: the rule may choose this only when editorVisible was
        // true.
        editor->activateWindow();
        editor->raise();
        editor->setFocus();
        break;
    case mainwindow::PaletteAction::RunCommand:
        runCommand(d.command);
        break;
    case mainwindow::PaletteAction::Nothing:
        break;
    }
}

void Form1::TreeView2_DblClick()
{
    QWidget *editor = hooks.paletteEditor ? hooks.paletteEditor(true) : visibleWindowOf("Form3");
    paletteDoubleClick(TreeView2, mainwindow::entryPalette(session.TargetPlatform), editor);
}

void Form1::TreeView3_DblClick()
{
    // The batch window is a Form2 as well; leaving its caption out keeps it from being taken for
    // the package editor.
    QWidget *editor = hooks.paletteEditor ? hooks.paletteEditor(false)
                                          : visibleWindowOf("Form2", QStringLiteral("Batch Files"));
    paletteDoubleClick(TreeView3, mainwindow::packagePalette(session.TargetPlatform), editor);
}

void Form1::TreeView2_OLEDragDrop(const QMimeData *data, const QPoint &pos)
{
    TreeView2->setFocus();
    // A drop below the last row keeps the row that was current.
    if (QTreeWidgetItem *row = TreeView2->itemAt(pos))
        TreeView2->setCurrentItem(row);
    mainwindow::PaletteDrop drop;
    drop.explorerVisible = isSisExplorerVisible();
    drop.batchFilesVisible = isBatchFilesVisible();
    drop.busy = Module1::IsBuilding || Module1::IsCompiling || isCompiling();
    drop.sessionShown = TreeView1->isVisible() || Text1->isVisible();
    drop.offersFiles = data && data->hasUrls();
    if (drop.offersFiles)
        for (const QUrl &u : data->urls())
            if (u.isLocalFile())
                drop.paths << u.toLocalFile();
    const mainwindow::DropDecision d =
        mainwindow::entryPaletteDrop(drop, [](const QString &p) { return QFileInfo(p).isFile(); });
    switch (d.step) {
    case mainwindow::DropStep::RefuseExplorer:
        ++m_modalDepth;
        MsgBox(QStringLiteral("Please close SIS Explorer window before proceed"), MsgButtons::Ok, MsgIcon::Exclamation,
               kTitle);
        --m_modalDepth;
        return;
    case mainwindow::DropStep::RefuseBatchFiles:
        ++m_modalDepth;
        MsgBox(QStringLiteral("Please close Batch Files window before proceed"), MsgButtons::Ok, MsgIcon::Exclamation,
               kTitle);
        --m_modalDepth;
        return;
    case mainwindow::DropStep::Ignore:
        // A drop that adds nothing can still open a new session.
        if (d.newSessionFirst)
            runCommand(QStringLiteral("mnNew_Click"));
        return;
    case mainwindow::DropStep::AddFile:
        break;
    }
    // The entry goes onto the session as the windows' pending input leaves it.
    runChange([this, &d] {
        // Before the script is read, so the entry lands in the new session. `d` is captured by
        // reference, so runChange must run this before it returns.
        if (d.newSessionFirst)
            runCommand(QStringLiteral("mnNew_Click"));
        // The statement comes from the session commands; without them
        // nothing is added.
        if (!hooks.AddFileEntry)
            return;
        // A compile that is cancelled or fails leaves the saved mark as it was.
        if (Render(mainwindow::dropScript(session.SessionScript, hooks.AddFileEntry(d.path))) == RenderStatus::Done)
            // The entry is in the session now: closing must ask to save it.
            session.IsSessionSaved = false;
    });
}
