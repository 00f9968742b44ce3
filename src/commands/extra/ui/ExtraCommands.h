#pragma once
// The main window's Save Session, Save Session As, Undo and Redo (the
// snapshot walk and the text view's single-level undo). The rules are in
// src/commands/extra; these handlers carry them out on the window.
//
//   RegisterExtraCommands(Form1::instance());   // once it exists

class Form1;

void RegisterExtraCommands(Form1 &form);

namespace extracommands {

// Each returns whether the file was written. Save writes the session's
// file (the main package) whichever package tab is shown; Save As on
// another package's tab writes that package alone, to a file that stays
// its own; saveSessionAs is the session's Save As from any tab.
bool mnSave_Click(Form1 &form);
bool mnSaveAs_Click(Form1 &form);
bool saveSessionAs(Form1 &form);
void mnUndo1_Click(Form1 &form);
void mnRedo1_Click(Form1 &form);
void mnUndo3_Click(Form1 &form);

} // namespace extracommands
