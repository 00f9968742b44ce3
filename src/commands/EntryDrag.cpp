/*
 * Decides what dragging an entry over the tree, a scroll tick and a drop should do, and carries a
 * decided move out on the session. entryDrop changes nothing outside its result: it runs a Cut on
 * the given rows and then a Paste After on what the cut left. carryOutMove later applies both
 * halves in that order, keeping a copy of tree and script for the case that the final compile
 * applies nothing. Node numbers count from 1, and 0 stands for none.
 */
#include "commands/EntryDrag.h"

#include "commands/OpenCommands.h"
#include "platform/UserInteraction.h"

#include <QCoreApplication>
#include <QMimeData>

namespace commands {

namespace {

constexpr double TwipsPerInch = 1440;

bool between(double low, double value, double high)
{
    // Both ends are excluded, so a pointer exactly at 0 or exactly at a band's edge counts as
    // outside.
    return low < value && value < high;
}

} // namespace

double pixelsToTwips(double pixels, double dpi)
{
    // A dpi of 0 or less gives 0 instead of a division by zero; 48 pixels at 96 dpi give 720
    // twips.
    return dpi > 0 ? pixels * TwipsPerInch / dpi : 0;
}

double twipsToPixels(double twips, double dpi)
{
    return twips * dpi / TwipsPerInch;
}

QByteArray entryDragPayload()
{
    return QByteArray::number(QCoreApplication::applicationPid());
}

bool isOwnEntryDrag(const QMimeData *data)
{
    return isEntryDrag(data) && data->data(EntryDragMimeType) == entryDragPayload();
}

static bool guardsPass(const DragGuards &g)
{
    return g.IsEditMode && g.currentTab == 0 && g.dragAllowed;
}

DragOverResult dragOver(const DragGuards &guards, double yTwips, double heightTwips, int ScrollDirection)
{
    DragOverResult r;
    r.ScrollDirection = ScrollDirection;
    if (!guardsPass(guards))
        return r;
    r.act = true;
    // In a tree 3000 twips high the bands are 0 to 100 and 2800 to 3000. Where a very low tree
    // makes them overlap, the top band wins because it is tested first.
    if (between(0, yTwips, TopBandTwips)) {
        r.ScrollDirection = -1;
        r.timer = ScrollTimer::On;
    } else if (between(heightTwips - BottomBandTwips, yTwips, heightTwips)) {
        r.ScrollDirection = 1;
        r.timer = ScrollTimer::On;
    }
    return r;
}

ScrollLine scrollTick(bool IsDragEnabled, int ScrollDirection)
{
    if (!IsDragEnabled)
        return ScrollLine::None;
    // Any direction other than -1 scrolls down, including the initial 0.
    return ScrollDirection == -1 ? ScrollLine::Up : ScrollLine::Down;
}

DropResult entryDrop(const DropInput &in)
{
    DropResult r;
    // Set before the guards, so that an ignored drop hands the clipboard back unchanged.
    r.clipboard = in.clipboard;
    if (in.IsSessionLoading || in.IsRendering || !in.guards.IsEditMode) {
        r.ignored = true;
        return r;
    }
    // Reached once the session is idle and in Edit Mode, so the baseline is reset even when the
    // tab or drag setting stops the drop just below.
    r.resetBaseline = true;
    if (in.guards.currentTab != 0 || !in.guards.dragAllowed) {
        r.ignored = true;
        return r;
    }
    const EntryRows &rows = in.rows;
    const int n = rows.count();
    const int dragged = in.SelectedNodeIndex;
    const int target = in.DropHighlight;
    const bool valid = dragged >= 1 && dragged <= n && target >= 1 && target <= n;
    // On itself or inside its own block there is no place left to paste
    // after once the block is cut: nothing moves.
    if (valid && targetAfterCut(rows, dragged, target) != 0) {
        EntryMove m;
        m.dragged = dragged;
        m.draggedEnd = rows.blockEnd(dragged);
        m.languageWarning = in.LanguageNodeIndex != 0 && target < in.LanguageNodeIndex;

        TreeEditInput cut;
        cut.rows = rows;
        cut.SelectedNodeIndex = dragged;
        cut.LanguageNodeIndex = in.LanguageNodeIndex;
        cut.IsDraggingEntry = true;
        cut.clipboard = in.clipboard;
        m.cut = runTreeEdit(TreeCommand::Cut, cut);

        // The cut renumbers the rows behind it: with rows 3 to 5 dragged onto row 9, the target is
        // row 6 afterwards. The selection set below is then 7, or 6 when the last scroll went up.
        m.target = targetAfterCut(rows, dragged, target);
        TreeEditInput paste;
        // The paste must take its rows and its clipboard from the cut's result, as the input still
        // holds the dragged block and the earlier clipboard.
        paste.rows = *m.cut.remaining;
        paste.SelectedNodeIndex = m.target;
        paste.LanguageNodeIndex = in.LanguageNodeIndex;
        paste.IsDraggingEntry = true;
        paste.clipboard = m.cut.clipboard;
        m.paste = runTreeEdit(TreeCommand::PasteAfter, paste);
        m.SelectedNodeIndex = in.ScrollDirection == -1 ? m.target : m.target + 1;
        r.clipboard = m.paste.clipboard;
        r.move = std::move(m);
    }
    // Runs for a drop that moved nothing as well, so the statement and List2 never outlast a drop
    // that passed the guards.
    r.clipboard.EditedStatement.clear();
    r.clipboard.List2.clear();
    return r;
}

cv::compiler::EntryTree treeWithoutBlock(const cv::compiler::EntryTree &tree, int first, int last)
{
    cv::compiler::EntryTree out;
    for (int i = 1; i <= tree.count(); ++i) {
        if (i >= first && i <= last)
            continue;
        const cv::compiler::EntryNode &node = tree.node(i);
        // A kept node's parent is never in the removed block.
        const QString parentKey = node.parent > 0 ? tree.node(node.parent).key : QString();
        // The parent is passed by key because its number may have shifted in the new tree.
        out.add(node, parentKey);
    }
    return out;
}

void carryOutMove(const EntryMove &move, entryeditor::EntryEditorHost &host, session::SessionState &s)
{
    if (move.languageWarning)
        MsgBox(languageLineWarning(), MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Corvane"));
    carryOut(move.cut, host);
    const cv::compiler::EntryTree before = s.tree;
    const QString beforeScript = s.SessionScript;
    s.tree = treeWithoutBlock(s.tree, move.dragged, move.draggedEnd);
    // The cut's script: the remaining nodes' statements, one per line.
    s.SessionScript.clear();
    if (move.cut.remaining)
        for (const QString &line : move.cut.remaining->lines)
            s.SessionScript += line + QStringLiteral("\r\n");
    s.SelectedNodeIndex = move.SelectedNodeIndex;
    // Kept to detect whether the paste's compile took effect: if the tree still equals this one
    // afterwards, no result was applied.
    const cv::compiler::EntryTree cutTree = s.tree;
    carryOut(move.paste, host);
    // A compile that did not finish (cancelled) applied nothing: the
    // session goes back to what the tree still shows, not the cut state.
    if (s.tree == cutTree) {
        s.tree = before;
        s.SessionScript = beforeScript;
    }
}

} // namespace commands
