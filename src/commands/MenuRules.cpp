/*
 * Works out which menu items to enable or disable from a snapshot of the window's flags. Each
 * function fills a fresh CommandState, and an item it does not mention keeps its present state.
 * The edit menus first disable their items and then enable what the snapshot allows, so later
 * calls override earlier ones and the order of the blocks matters.
 */
#include "commands/MenuRules.h"

namespace commands {

using mainwindow::CommandState;

namespace {

bool busy(const MenuInputs &in)
{
    return in.IsBuilding || in.IsCompiling;
}

} // namespace

bool undoOffered(const MenuInputs &in)
{
    // Snapshot 1 has nothing below it, so with a limit of 50 undo is offered from index 2 to 50.
    return in.UndoIndex > 1 && in.UndoIndex <= in.UndoLimit;
}

bool redoOffered(const MenuInputs &in)
{
    // Index 3 with top 5 offers redo, index 5 with top 5 does not. An empty LastUndoOperation
    // rules it out whatever the indexes say.
    return in.UndoIndex < in.UndoLimit && !in.LastUndoOperation.isEmpty() && in.UndoTop != 0
           && in.UndoIndex < in.UndoTop;
}

CommandState fileMenuState(const MenuInputs &in)
{
    CommandState s;
    if (!in.SessionFilePath.isEmpty()) {
        if ((in.sessionFileExists || in.sessionNamesNoFile) && !in.IsBuilding) {
            // During a compile Save is neither enabled nor disabled here, whereas a build or a
            // missing file disables it below.
            if (!in.IsCompiling)
                s.enable(QStringLiteral("mnSave"), true);
        } else {
            s.enable(QStringLiteral("mnSave"), false);
        }
    }
    s.enable(QStringLiteral("mnRecent"), in.recentCount >= 1);
    return s;
}

CommandState editMenuState(const MenuInputs &in)
{
    CommandState s;
    s.enable({"mnCopy", "mnCut", "mnDel", "mnDA", "mnDA2", "mnDA3", "mnPaste", "mnPasteA", "mnUndo1", "mnRedo1"},
             false);
    if (!busy(in)) {
        s.enable(QStringLiteral("mnUndo1"), undoOffered(in));
        s.enable(QStringLiteral("mnRedo1"), redoOffered(in));
        if (in.SelectedNodeIndex != 0) {
            s.enable({"mnCopy", "mnCut", "mnDel", "mnDA", "mnDA2", "mnDA3"}, true);
            s.enable(QStringLiteral("mnPaste"), !in.EditedStatement.isEmpty());
        }
        // Unlike mnPaste, this needs no selected node, only a statement to paste.
        s.enable(QStringLiteral("mnPasteA"), !in.EditedStatement.isEmpty());
    }
    // Must follow the block above, which may just have enabled undo and redo.
    if (!in.firstTabCurrent)
        s.enable({"mnUndo1", "mnRedo1"}, false);
    return s;
}

CommandState popupEditMenuState(const MenuInputs &in)
{
    CommandState s;
    s.enable({"mnPaste2", "mnCopy2", "mnCut2", "mnDel2", "mnDA", "mnDA2", "mnDA3", "mnUndo2", "mnRedo2",
              "mnPasteA2"},
             false);
    // The snapshots are the first tab's package: another tab has no history.
    if (!busy(in) && in.firstTabCurrent) {
        s.enable(QStringLiteral("mnUndo2"), undoOffered(in));
        s.enable(QStringLiteral("mnRedo2"), redoOffered(in));
    }
    const bool paste = !in.EditedStatement.isEmpty();
    if (in.SelectedNodeIndex != 0) {
        s.enable({"mnCopy2", "mnCut2", "mnDel2", "mnDA", "mnDA2", "mnDA3"}, true);
        s.enable({"mnPaste2", "mnPasteA2"}, paste);
    }
    // Covers the case without a selected node, where the block above was skipped.
    if (paste)
        s.enable(QStringLiteral("mnPasteA2"), true);
    // A compile runs off the window's thread: an edit now would be lost or
    // cut the script short, so only Copy stays offered.
    if (in.IsCompiling)
        s.enable({"mnCut2", "mnPaste2", "mnPasteA2", "mnDel2", "mnDA", "mnDA2", "mnDA3"}, false);
    return s;
}

CommandState entriesMenuState(const MenuInputs &in)
{
    CommandState s;
    // An empty tree disables the items even while busy; a filled tree during a build or compile
    // leaves them as they are.
    if (in.nodeCount == 0)
        s.enable({"mnCopy", "mnCut", "mnPaste", "mnDel", "mnDA", "mnDA2", "mnDA3"}, false);
    else if (!busy(in))
        s.enable({"mnCopy", "mnCut", "mnPaste", "mnDel", "mnDA", "mnDA2", "mnDA3"}, true);
    return s;
}

} // namespace commands
