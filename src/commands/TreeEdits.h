#pragma once
// The Edit commands of the entry tree as functions of the entries, the
// position acted on and the clipboard. None edits the tree: each returns
// the exact script to compile and what the window must do around it
// (snapshot, changed mark, the language-line warning). The window carries
// the result out and takes tree and text only from that compile.
//
//   TreeEditInput in{entryRowsOf(tree), selected, languageNode};
//   in.clipboard = current;
//   TreeEditResult r = runTreeEdit(TreeCommand::PasteAfter, in);
//   // r.script == " A\r\nB\r\nX\r\nC\r\n  " ...

#include "entryeditor/EntryEditorHost.h"
#include "pkg/compiler/EntryTree.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace commands {

// A node's kind as the entry editor and Edit Session know it:
// EntryKindLabel for a tagged node, "IF:" for a condition line, the id
// and ":" for a kind this program does not know.
QString editedStatementKindOf(const cv::compiler::EntryRecord &entry);

// What the commands read of the tree: node n's script line and kind, and
// its parent, at n - 1. Built from a compiled tree, or left by a Cut made
// during an entry drag (then node n is still line n of the rows).
struct EntryRows {
    QStringList lines;
    QStringList kinds;
    QVector<int> parents; // 1-based, 0 for a top node
    int count() const { return int(lines.size()); }
    // The last node of node n's block: n itself and every node beneath it.
    int blockEnd(int n) const;
};
EntryRows entryRowsOf(const cv::compiler::EntryTree &tree);

// The clipboard: the copied entry and, for an entry with children, the
// lines of its whole block in List2.
struct Clipboard {
    QString EditedStatement;
    QString EditedStatementKind;
    QStringList List2;
    // What the pastes insert: the List2 lines, else EditedStatement; each
    // line of the result is one script line.
    QString pasteText() const;
    bool operator==(const Clipboard &) const = default;
};

enum class TreeCommand { Copy, Cut, PasteBefore, PasteAfter, Delete, DeleteAll };

struct TreeEditInput {
    EntryRows rows;
    int SelectedNodeIndex = 0; // 0: none
    int LanguageNodeIndex = 0; // 0: the session has no languages entry
    bool IsDraggingEntry = false;
    bool IsCompiling = false;
    QString SessionScript;     // read by Paste After on an empty tree
    Clipboard clipboard;
};

struct TreeEditResult {
    bool markModified = false;    // IsSessionSaved becomes false (before the snapshot)
    bool snapshot = false;        // SaveUndo
    bool languageWarning = false; // the pasted-before-the-language-line box
    std::optional<QString> script; // compile it (Render); none: no compile
    Clipboard clipboard;          // the clipboard afterwards
    // Cut during an entry drag: the entries left, for the paste that follows.
    std::optional<EntryRows> remaining;
};

// While a compile runs every command but Copy does nothing: the compile
// would overwrite the edit or cut the script short.
TreeEditResult runTreeEdit(TreeCommand command, const TreeEditInput &in);

// Carries a result out on the session: the changed mark, the snapshot, the
// warning (exclamation, "Corvane") and the compile, in this order. The
// clipboard is the caller's.
void carryOut(const TreeEditResult &result, entryeditor::EntryEditorHost &host);

// The language-line warning's text.
QString languageLineWarning();

// A drop target taken after a Cut of node `cut`'s block (the move by drag):
// the target's position among the remaining rows, 0 when the target was in
// the block that was cut.
int targetAfterCut(const EntryRows &before, int cut, int target);

} // namespace commands
