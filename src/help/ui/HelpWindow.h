#pragma once
// The main program's help: OpenHelp and the Help menu's commands, over the
// help viewer.
//
//   OpenHelp(23);                 // any window of the main program
//   AddHelpKey(window, [] { return help::ExplorerTopic; }); // F1 in that window
//   RegisterHelpCommands(form);   // once the main window exists

#include "help/HelpTopics.h"
#include "help/ui/HelpViewer.h"

#include <functional>

class Form1;
class QWidget;

// Opens help at a topic: the help file beside the program, else in the
// install folder; "Corvane Error: File Corvane-help.rcc not found" when in
// neither.
void OpenHelp(int contextId);

// F1 in the window opens the topic the window names at that moment.
void AddHelpKey(QWidget *window, std::function<int()> topic);

// The Help menu's commands and the hiding of the about window as the menu
// opens; "Corvane Home" and the forum item go through the UrlOpener.
void RegisterHelpCommands(Form1 &form);
