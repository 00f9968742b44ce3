#pragma once
// Every command of the main window, registered in one place: the program
// entry calls it, and the tests that walk the whole command table load the
// window exactly as the program does.

class Form1;

void RegisterMainWindowCommands(Form1 &form);
