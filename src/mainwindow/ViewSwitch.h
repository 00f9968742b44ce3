#pragma once
// The decisions of the switch between the entry tree and the PKG text
// view; the window asks the questions and carries the steps out.

#include "platform/UserInteraction.h"
#include "session/RefusedLines.h"

#include <QString>
#include <QStringList>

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
    NoComparison,  // Preview & Extract Mode: IsSessionSaved kept
    Unchanged,     // same text: the session is marked changed
    AskRecompile,  // the text differs (letter case counts): ask, then mark changed
};

// `shownScript`: the session's script as the view shows it (CaretMap's
// round trip), so that line breaks the view writes its own way are no
// change. In Edit Mode every package tab is edited, each in its own script.
TreeReturn treeReturn(bool editMode, const QString &shownScript, const QString &textValue);

// The script compiled after Yes to the recompile question.
QString recompileScript(const QString &textValue);

// Text typed in the text view, before a command writes or replaces the
// session: the typed text is compiled; when the compile would leave typed
// lines out, the recompile question asks first (Yes, No, Cancel).
//
//   const QStringList lost = refusedLines(typed, trial.SessionScript);
//   switch (typedTextStep(ret, lost)) { ... }
//   switch (typedTextAnswer(MsgBox(..., MsgButtons::YesNoCancel, ...))) { ... }

// The typed lines the compiled script does not hold (see session::refusedLines).
using session::refusedLines;

enum class TypedTextStep {
    Nothing, // no typed text to take (see TreeReturn)
    Take,    // the compile keeps every typed line: taken without a question
    Ask,     // the compile would leave lines out: the recompile question
};

TypedTextStep typedTextStep(TreeReturn ret, const QStringList &refused);

enum class TypedTextAction {
    Take,    // Yes: compiled (the refused lines go); the command goes on
    PutBack, // No: the text view shows the session's script again; the command goes on
    Keep,    // Cancel: the typed text stays and the command stops
};

TypedTextAction typedTextAnswer(MsgAnswer answer);

} // namespace mainwindow
