/*
 * Lets the user move entries within the tree by dragging, with an event filter on the tree's
 * viewport. Enter and move events mark the row under the pointer, record the point and switch
 * Timer5, whose ticks keep scrolling while the pointer rests near an edge. A drop hands the marked
 * row and the session's rows to commands::entryDrop and carries out the move it returns. The
 * highlight, the last point and the scroll direction link these steps, since the timer and the
 * drop work from what the last drag-over stored.
 */
#include "commands/ui/TreeDrag.h"

#include "commands/EntryDrag.h"
#include "commands/OpenCommands.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "shell/Module1.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The drop target is drawn as a selected row.
class HighlightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Changes how the row is painted and nothing else; the tree's real selection stays where
        // it was.
        if (index.data(TreeDrag::HighlightRole).toBool())
            option->state |= QStyle::State_Selected;
    }
};

// Read at every event, so a changed preference acts at once.
bool dragAllowed()
{
    // A missing setting counts as "True". Just the exact text "False" turns dragging off; "false"
    // or "0" would leave it on.
    return Module1::ReadSetting(QStringLiteral("Corvane"), QStringLiteral("general"), QStringLiteral("drag"),
                                QStringLiteral("True"))
           != QLatin1String("False");
}

// Drag-over and drop both take their guards from here, so they judge by the same conditions.
commands::DragGuards guardsOf(const Form1 &f)
{
    commands::DragGuards g;
    g.IsEditMode = f.session.IsEditMode;
    g.currentTab = f.XTab1->currentTab();
    g.dragAllowed = dragAllowed();
    return g;
}

entryeditor::EntryEditorHost &editorHost()
{
    // A separate object from the fallback in SessionCommands.cpp; once Form3::host is set, both
    // functions return that one instead.
    static MainWindowHost host;
    return Form3::host ? *Form3::host : host;
}

} // namespace

TreeDrag::TreeDrag(Form1 &form) : QObject(&form), m_f(form)
{
    setObjectName(QStringLiteral("TreeDrag"));
    // setItemDelegate() does not take ownership, so the tree is given as parent to delete it.
    m_f.TreeView1->setItemDelegate(new HighlightDelegate(m_f.TreeView1));
    m_viewport = m_f.TreeView1->viewport();
    m_viewport->setAcceptDrops(true);
    m_viewport->installEventFilter(this);
    connect(m_f.Timer5, &QTimer::timeout, this, &TreeDrag::Timer5_Timer);
}

TreeDrag *TreeDrag::of(const Form1 &form)
{
    // Finds the object by the name and parent given in the constructor; changing either there
    // would make RegisterEntryDrag create a second one.
    return form.findChild<TreeDrag *>(QStringLiteral("TreeDrag"), Qt::FindDirectChildrenOnly);
}

double TreeDrag::dpi() const
{
    // The vertical value serves both axes. Points are converted to twips and back with the same
    // figure, so they return to the same pixel. A twip is 1/1440 inch, which makes a pixel 15
    // twips at 96 dpi.
    return m_f.TreeView1->logicalDpiY();
}

void TreeDrag::setDropHighlight(int node)
{
    // Items of an earlier compile are gone with it; only a live item is touched.
    if (QTreeWidgetItem *old = m_f.treeItem(m_highlight))
        old->setData(0, HighlightRole, QVariant());
    // Cleared before the lookup, so a number with no item in the tree leaves no highlight.
    m_highlight = 0;
    if (QTreeWidgetItem *item = m_f.treeItem(node)) {
        item->setData(0, HighlightRole, true);
        m_highlight = node;
    }
}

void TreeDrag::TreeView1_DragOver(const QPoint &pos)
{
    const double y = commands::pixelsToTwips(pos.y(), dpi());
    const double height = commands::pixelsToTwips(m_f.TreeView1->viewport()->height(), dpi());
    // The previous direction goes in and the new one is stored below, so each drag-over builds on
    // the last. When the guards refuse, highlight, point, direction and timer stay untouched.
    const commands::DragOverResult r = commands::dragOver(guardsOf(m_f), y, height, ScrollDirection);
    if (!r.act)
        return;
    setDropHighlight(m_f.nodeIndexOf(m_f.TreeView1->itemAt(pos)));
    DragX = commands::pixelsToTwips(pos.x(), dpi());
    DragY = y;
    ScrollDirection = r.ScrollDirection;
    // start() on a running QTimer begins its interval again. Drag moves arrive in quick
    // succession, so restarting at each one could put the tick off for as long as the mouse moves.
    if (r.timer == commands::ScrollTimer::Off)
        m_f.Timer5->stop();
    else if (!m_f.Timer5->isActive()) // a running timer keeps its beat
        m_f.Timer5->start();
}

void TreeDrag::Timer5_Timer()
{
    // Dragging is off while a compile runs (the drop's own included).
    const bool enabled = m_f.state.settings.IsDragEnabled && !m_f.isCompiling();
    const commands::ScrollLine line = commands::scrollTick(enabled, ScrollDirection);
    if (line == commands::ScrollLine::None)
        return;
    // No event need arrive while the mouse is still, so the row is looked up again from the stored
    // point as the tree scrolls beneath it.
    const QPoint at(qRound(commands::twipsToPixels(DragX, dpi())), qRound(commands::twipsToPixels(DragY, dpi())));
    setDropHighlight(m_f.nodeIndexOf(m_f.TreeView1->itemAt(at)));
    m_f.TreeView1->verticalScrollBar()->triggerAction(line == commands::ScrollLine::Up
                                                          ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
}

void TreeDrag::TreeView1_DragDrop()
{
    commands::DropInput in;
    in.IsSessionLoading = m_f.state.IsSessionLoading;
    // A drop during rendering or either kind of compile is reported to entryDrop as one flag.
    in.IsRendering = m_f.state.IsRendering || m_f.isCompiling() || m_f.compiler.isCompiling();
    in.guards = guardsOf(m_f);
    in.DropHighlight = m_highlight;
    in.SelectedNodeIndex = m_f.session.SelectedNodeIndex;
    in.LanguageNodeIndex = m_f.session.state.LanguageNodeIndex;
    in.ScrollDirection = ScrollDirection;
    in.rows = commands::entryRowsOf(m_f.session.tree);
    in.clipboard = {m_f.state.EditedStatement, Module1::EditedStatementKind, m_f.List2};
    const commands::DropResult r = commands::entryDrop(in);
    // Comes before the test for an ignored drop, so the baseline is reset for those too when
    // asked.
    if (r.resetBaseline)
        m_f.session.ScriptLengthBaseline = 0;
    if (r.ignored)
        return;
    // r.move is empty when the drop moves nothing; the tidying up below still runs then, and the
    // clipboard is written back.
    if (r.move)
        commands::carryOutMove(*r.move, editorHost(), m_f.session);
    setDropHighlight(0);
    m_f.Timer5->stop();
    m_f.state.IsDraggingEntry = false;
    m_f.state.EditedStatement = r.clipboard.EditedStatement;
    Module1::EditedStatementKind = r.clipboard.EditedStatementKind;
    m_f.List2 = r.clipboard.List2;
}

bool TreeDrag::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    // m_viewport turns null by itself once the viewport is destroyed, so late events fall through
    // without reaching into the window.
    if (!m_viewport || watched != m_viewport || (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop))
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    if (!commands::isEntryDrag(drop->mimeData()))
        return false; // files: the open-by-type drop
    if (!commands::isOwnEntryDrag(drop->mimeData())) {
        // An entry of another running copy names no node of this tree.
        drop->setDropAction(Qt::IgnoreAction);
        drop->ignore();
        return true;
    }
    // Taken whatever the guards say, so the drop event comes and decides.
    drop->setDropAction(Qt::MoveAction);
    drop->accept();
    // Enter and move share one path. The position is already relative to the viewport, as itemAt()
    // expects.
    if (t == QEvent::Drop)
        TreeView1_DragDrop();
    else
        TreeView1_DragOver(drop->position().toPoint());
    // Ends the event here, so QTreeWidget's own drop handling does not move items behind the
    // session's back.
    return true;
}

TreeDrag &RegisterEntryDrag(Form1 &form)
{
    // A repeated call returns the existing object; a second one would answer each Timer5 tick as
    // well and scroll twice.
    if (TreeDrag *existing = TreeDrag::of(form))
        return *existing;
    return *new TreeDrag(form);
}
