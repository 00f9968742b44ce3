#pragma once
// The decisions of the switch between the entry tree and the PKG text
// view; the window asks the questions and carries the steps out.

#include <QString>

namespace mainwindow {

// The text view cannot show more than this many characters comfortably;
// longer scripts ask before switching to it.
constexpr int kTextViewLimit = 65535;

struct SwitchInput {
    bool switchEnabled = true;   // the toolbar's "switch" button
    int scriptLength = 0;        // SessionScript's length
    bool pkgView = false;        // IsPkgEditorView
    bool treeEmpty = true;
    bool textEmpty = true;
};

enum class SwitchTarget { None, TextView, TreeView };

// Whether the length question is asked before anything else.
bool asksLengthQuestion(const SwitchInput &in);
// Where the switch goes; `lengthAnswerYes` is the answer to the length
// question when it was asked (No keeps the tree view through the tree branch).
SwitchTarget switchTarget(const SwitchInput &in, bool lengthQuestionAsked, bool lengthAnswerYes);

enum class TreeReturn {
    NoComparison,  // Preview & Extract Mode or a preview tab: IsSessionSaved kept
    Unchanged,     // same text: the session is marked changed
    AskRecompile,  // the text differs (letter case counts): ask, then mark changed
};

TreeReturn treeReturn(bool editMode, int currentTab, const QString &sessionScript, const QString &textValue);

// The script compiled after Yes to the recompile question.
QString recompileScript(const QString &textValue);

} // namespace mainwindow
