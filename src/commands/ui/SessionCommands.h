#pragma once
// The session commands of the main window: the tree's Edit commands and
// their popup twins, the text view's Edit commands, the insert commands,
// Edit Session, Open Session and the files dropped on the window. The rules
// are in src/commands; these handlers carry them out on the window.
//
//   RegisterSessionCommands(Form1::instance());   // once it exists

#include "commands/EntryCommands.h"
#include "commands/MenuRules.h"
#include "commands/TreeEdits.h"

class Form1;

void RegisterSessionCommands(Form1 &form);

namespace sessioncommands {

// One tree command on the live session (clipboard, snapshot, mark,
// warning, compile).
void treeEdit(Form1 &form, commands::TreeCommand command);
// An insert command: the shared sequence with its row's differences.
void runInsert(Form1 &form, const commands::InsertCommand &command);
// Edit Session (mnEdEt_Click).
void editSession(Form1 &form);
// The flags the menus' availability reads, as they are now.
commands::MenuInputs menuInputs(const Form1 &form);

} // namespace sessioncommands
