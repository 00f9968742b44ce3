#pragma once
// The availability of the File, Edit, popup Edit and Entries menus, set
// each time one of them drops down, as states over the window's command
// items: enable, disable or leave per item. Items keep what these set
// until the next opening or the idle and busy states change them; a key
// that is the shortcut of an item sets that item's menu afresh first, so
// the shortcuts act on the state of the moment.
//
//   MenuInputs in = ...;                        // a snapshot of the flags
//   form.applyCommandState(editMenuState(in));

#include "mainwindow/CommandState.h"

#include <QString>

namespace commands {

struct MenuInputs {
    QString SessionFilePath;
    bool sessionFileExists = false; // a file exists at SessionFilePath
    // An Edit Mode session named by no file of its own yet (a new
    // session): Save asks for the file name first, as Save As does.
    bool sessionNamesNoFile = false;
    bool IsBuilding = false;
    bool IsCompiling = false;
    int SelectedNodeIndex = 0;
    int nodeCount = 0;
    QString EditedStatement;
    int UndoIndex = 0;
    int UndoTop = 0;
    int UndoLimit = 50;
    QString LastUndoOperation;
    bool firstTabCurrent = true; // the session's package tab is shown
    int recentCount = 0;         // paths in the recent-files list
};

// Undo: a snapshot below the current one within the limit.
bool undoOffered(const MenuInputs &in);
// Redo: a later snapshot exists after an undo or redo.
bool redoOffered(const MenuInputs &in);

mainwindow::CommandState fileMenuState(const MenuInputs &in);
mainwindow::CommandState editMenuState(const MenuInputs &in);
mainwindow::CommandState popupEditMenuState(const MenuInputs &in);
mainwindow::CommandState entriesMenuState(const MenuInputs &in);

} // namespace commands
