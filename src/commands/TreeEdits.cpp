/*
 * Works out what each edit command does to the entry tree's script, and carries such a result out
 * on a host. runTreeEdit works on flat rows in which a node and its descendants form one unbroken
 * run; blockEnd finds the end of that run, and copying, cutting and deleting all depend on it. The
 * result holds flags, the clipboard and an optional script, which carryOut hands to the host in a
 * fixed order. A cut made during a drag gives back rows instead of a script, and targetAfterCut
 * translates the drop position to match them.
 */
#include "commands/TreeEdits.h"

#include "entryeditor/Placement.h"
#include "platform/UserInteraction.h"

namespace commands {

using cv::compiler::EntryKind;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Every line followed by CR LF.
QString joinLines(const QStringList &lines)
{
    QString s;
    for (const QString &l : lines)
        s += l + kCrLf;
    return s;
}

// The rows without node n's block; the parents of the rows after it move
// up by the block's size.
EntryRows withoutBlock(const EntryRows &rows, int n, int end)
{
    const int removed = end - n + 1;
    EntryRows left;
    for (int i = 1; i <= rows.count(); ++i) {
        if (i >= n && i <= end)
            continue;
        left.lines << rows.lines.at(i - 1);
        left.kinds << rows.kinds.at(i - 1);
        const int p = rows.parents.at(i - 1);
        // With nodes 2 to 3 removed, a later row whose parent was 4 now names 2, while parent 1
        // stays 1. No kept row can name a parent inside the block, since the block takes in every
        // descendant.
        left.parents << (p > end ? p - removed : p);
    }
    return left;
}

Clipboard copied(const EntryRows &rows, int n)
{
    Clipboard c;
    c.EditedStatement = rows.lines.at(n - 1);
    c.EditedStatementKind = rows.kinds.at(n - 1);
    const int end = rows.blockEnd(n);
    // For a node without children List2 stays empty, which makes pasteText fall back to the single
    // statement.
    if (end > n)
        c.List2 = rows.lines.mid(n - 1, end - n + 1);
    return c;
}

// Index 0 and an index past the last row both count as no selection, which keeps the lookups at n
// - 1 inside the lists.
bool selectionValid(const TreeEditInput &in)
{
    return in.SelectedNodeIndex >= 1 && in.SelectedNodeIndex <= in.rows.count();
}

} // namespace

QString editedStatementKindOf(const cv::compiler::EntryRecord &entry)
{
    if (cv::compiler::isConditionKind(entry.kind))
        return QStringLiteral("IF:");
    if (entry.kind == EntryKind::Other)
        return entry.id + QLatin1Char(':');
    return cv::compiler::EntryKindLabel(entry.kind);
}

int EntryRows::blockEnd(int n) const
{
    int end = n;
    // A node's descendants follow it without a gap: the compiler adds them
    // in script order.
    for (int j = n + 1; j <= count(); ++j) {
        // Climbs from node j until the ancestor's number is n or lower; parents stand before their
        // children, so the climb ends. With parents 0, 1, 2, 1, 0 and n = 1, node 3 climbs through
        // 2 to 1 and belongs to the block, node 4 does so directly, and node 5 reaches 0, so the
        // block ends at 4.
        int p = parents.at(j - 1);
        while (p > n)
            p = parents.at(p - 1);
        if (p != n)
            break;
        end = j;
    }
    return end;
}

EntryRows entryRowsOf(const cv::compiler::EntryTree &tree)
{
    EntryRows rows;
    rows.lines = entryeditor::nodeLinesOf(tree);
    for (int i = 1; i <= tree.count(); ++i) {
        rows.kinds << editedStatementKindOf(tree.entry(i));
        rows.parents << tree.node(i).parent;
    }
    return rows;
}

QString Clipboard::pasteText() const
{
    return List2.isEmpty() ? EditedStatement : List2.join(kCrLf);
}

QString languageLineWarning()
{
    return QStringLiteral("Some pasted entry may be lost, since you paste it before the language line.");
}

void carryOut(const TreeEditResult &result, entryeditor::EntryEditorHost &host)
{
    if (result.markModified)
        host.setSessionSaved(false);
    // The snapshot must come before Render, while the host has not yet been given the new script.
    if (result.snapshot)
        host.SaveUndo();
    if (result.languageWarning)
        MsgBox(languageLineWarning(), MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Corvane"));
    // An empty script is still compiled, as after DeleteAll; only a missing one skips Render.
    if (result.script)
        host.Render(*result.script);
}

int targetAfterCut(const EntryRows &before, int cut, int target)
{
    const int end = before.blockEnd(cut);
    if (target >= cut && target <= end)
        return 0;
    // When nodes 2 to 3 are cut, target 5 becomes 3 and target 1 keeps its number.
    return target > end ? target - (end - cut + 1) : target;
}

TreeEditResult runTreeEdit(TreeCommand command, const TreeEditInput &in)
{
    TreeEditResult r;
    // Starts as the caller's clipboard, so the caller can take it back after any command, also one
    // that returns early or leaves it alone.
    r.clipboard = in.clipboard;
    if (in.IsCompiling && command != TreeCommand::Copy)
        return r;
    const EntryRows &rows = in.rows;
    const int n = rows.count();
    const int s = in.SelectedNodeIndex;
    const bool selected = selectionValid(in);
    using entryeditor::PlacementMode;
    using entryeditor::spliceScript;

    switch (command) {
    case TreeCommand::Copy:
        if (n > 0 && selected)
            r.clipboard = copied(rows, s);
        break;
    case TreeCommand::Cut: {
        r.markModified = true;
        if (n == 0)
            break;
        r.snapshot = true;
        // Without a valid selection the rows stay whole and the clipboard keeps its content.
        EntryRows left = rows;
        if (selected) {
            r.clipboard = copied(rows, s);
            left = withoutBlock(rows, s, rows.blockEnd(s));
        }
        if (in.IsDraggingEntry)
            r.remaining = left;
        else
            r.script = joinLines(left.lines);
        break;
    }
    case TreeCommand::PasteBefore:
        r.markModified = true;
        if (n == 0)
            break;
        r.snapshot = true;
        if (!selected)
            break;
        // A paste before the language line itself still lands ahead of it, hence "<=" here and "<"
        // in PasteAfter. With the language node at 3 and node 3 selected, only the paste before
        // warns.
        r.languageWarning = in.LanguageNodeIndex != 0 && s <= in.LanguageNodeIndex && !in.IsDraggingEntry;
        r.script = spliceScript(rows.lines, s, in.clipboard.pasteText(), PlacementMode::Before);
        break;
    case TreeCommand::PasteAfter:
        r.markModified = true;
        // With no entry to paste after, only the copied statement is
        // appended, never the list of a copied block.
        if (n == 0) {
            // No snapshot here.
            r.script = in.SessionScript + QStringLiteral("  ") + in.clipboard.EditedStatement + kCrLf
                       + QStringLiteral("  ");
            break;
        }
        r.snapshot = true;
        if (!selected) {
            r.script = spliceScript(rows.lines, 0, in.clipboard.EditedStatement, PlacementMode::Append);
            break;
        }
        r.languageWarning = in.LanguageNodeIndex != 0 && s < in.LanguageNodeIndex && !in.IsDraggingEntry;
        r.script = spliceScript(rows.lines, s, in.clipboard.pasteText(), PlacementMode::After);
        break;
    case TreeCommand::Delete: {
        r.snapshot = true;
        r.markModified = true;
        const EntryRows left = selected ? withoutBlock(rows, s, rows.blockEnd(s)) : rows;
        // Deleting the only entry leaves a script of two blanks, whereas DeleteAll gives an empty
        // one.
        r.script = QLatin1Char(' ') + joinLines(left.lines) + QLatin1Char(' ');
        break;
    }
    case TreeCommand::DeleteAll:
        r.snapshot = true;
        r.script = QString();
        break;
    }
    return r;
}

} // namespace commands
