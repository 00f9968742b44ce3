#pragma once
// The main window's commands that open the small dialogs.
//
//   RegisterDialogCommands(Form1::instance());   // once it exists

class Form1;

void RegisterDialogCommands(Form1 &form);
