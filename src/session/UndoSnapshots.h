#pragma once
// Undo and redo on whole-session snapshots: numbered slot files
// "undo<n>-<history>.tmp" in the tool folder, each a package file whose tag
// is "UN" and the slot number, readable by the user alone (a session may
// hold its key password). The history's name is new for every session, and
// a slot is loaded only when it holds the bytes this session last wrote
// there: never another session's file, nor one whose rewrite failed.

#include "pkg/compiler/NodeColours.h"
#include "session/SessionState.h"

#include <QString>

#include <functional>

namespace session {

struct UndoContext {
    QString toolFolder;       // ends in "/"
    int undoLimit = 50;       // slots 1 to undoLimit (1 to 255)
    QString programVersion;
    cv::compiler::EntryColours colours;
};

// The file of one slot of the named history.
QString undoSlotPath(const QString &toolFolder, const QString &history, int slot);

// Writes the session into one slot of its history (named here when it has
// no name yet). A failure is shown ("Cannot write PATH: REASON") and the
// slot is not loaded afterwards. Leaves IsSessionSaved alone.
[[nodiscard]] bool writeUndoSnapshot(SessionState &s, const UndoContext &ctx, int slot);

// Called before every change of the session. Takes no snapshot unless the
// session tab is the current one. Afterwards slots 1 to UndoIndex - 1 hold
// the states before each change so far and slot UndoIndex holds the current
// state once more. At the limit the older slots move down one number; when
// that fails, or the limit was lowered below the current slot, the history
// starts again from the current state, so the change about to be made can
// still be undone. Leaves IsSessionSaved alone. With `before`, the change
// was made already: `before` is the state it started from, and s the
// state it gave. A snapshot that cannot be written is shown once; the
// history then stops at it (Undo refuses there).
void SaveUndo(SessionState &s, const UndoContext &ctx, bool sessionTabCurrent = true,
              const SessionState *before = nullptr);

// "-modified" before the extension of an output name made from an opened
// SIS file (once): ".sisx" keeps ".sisx", ".sis" becomes ".sisx" for a
// Symbian 9 session; a name without extension gets ".sis" or ".sisx" by
// platform.
QString modifiedOutputName(const QString &outputSisPath, int targetPlatform);

// Loads slot UndoIndex into the session. A slot this session did not
// write, whose write failed or whose file changed since is refused with a
// message naming it; one that does not read shows "Error: Undo crashed,
// undo operation may not complete."; either changes nothing. True when a
// snapshot was loaded.
bool OpenUndoFile(SessionState &s, const UndoContext &ctx);

// The Undo and Redo commands' core: store the current state in the current
// slot, step down (or up, not past UndoTop) and load that slot. Both mark
// the session changed. Undo at slot 1 stores slot 1 and moves to 0 without
// loading anything; Redo from 0 stores slot 0 and loads slot 1. A slot that
// cannot be loaded leaves the session and the position as they were.
void undo(SessionState &s, const UndoContext &ctx);
void redo(SessionState &s, const UndoContext &ctx);

namespace testing {
// Tests only: called with 0, 1, 2, ... at each point of a move of the
// slots at the limit (after a slot's tag is rewritten, after its rename):
// a test ends the process there as a kill would. An empty hook ends it.
void setSlotMoveStepHook(std::function<void(int step)> hook);
} // namespace testing

} // namespace session
