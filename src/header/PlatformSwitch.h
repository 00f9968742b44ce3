#pragma once
// The target platform switch: what the "Select Device Platform" dialog's OK
// and the openers' UpdateInfo change in the main window, decided as data
// the main window then applies.
//
//   const header::PlatformPlan p = header::planPlatformOk(chosen, session.TargetPlatform,
//                                                          form2Shown, form2Caption);
//   session.TargetPlatform = p.targetPlatform;   // then the captions, menus, ...

#include "pkg/compiler/ScriptCompiler.h"

#include <QString>
#include <QStringList>

namespace header {

struct PlatformPlan
{
    int targetPlatform = 0;
    bool changing = false;          // the chosen platform differs from the session's
    QString platformCaption;        // the main window's platform caption box
    bool extractMenusEnabled = true; // "Extract Selected File" (both) and "Extract All Files"
    bool hideExtractButton = false; // toolbar button "extract"; never shown again here
    // False: the extract items and the button are left as they are (a
    // package opened for preview offers its files whatever the platform).
    bool setsExtractControls = true;
    // The header dialog shows a header face: its message, then it is
    // closed (its edits are written under the new platform).
    bool closeHeader = false;
    QString closeHeaderMessage;
    bool resetExtractableCount = false;
    bool autoFill = false;          // default vendor statements and a compile
    bool layOut = false;            // the main window is laid out again
};

// OK of the dialog with `chosen` (0 or 1) selected.
PlatformPlan planPlatformOk(int chosen, int current, bool form2Visible, const QString &form2Caption);
// The same main-window effects for a platform an opener already set: no
// header close, no message, no count reset, no vendors, no layout; and the
// extract controls left alone while the window offers the extraction of
// the package it previews.
PlatformPlan planUpdateInfo(int targetPlatform, bool extractionOffered = false);

// A product line in the brackets of `platform`: "(" UID ")" for the older
// format, "[" UID "]" for Symbian 9; the rest of the line stays. Each
// platform's compile takes only its own form, so a switch carries the line
// over instead of losing it. A line naming only the other platform's
// default product (versions 0,0,0, "Series60ProductID" for every language)
// takes this platform's default UID.
QString productLineFor(const QString &statement, int platform);
// Every product line of a compiled script (line n is node n of `tree`).
QString productLinesFor(const QString &script, const cv::compiler::EntryTree &tree, int platform);

// The statements of a compiled session (its tree) that a compile under
// `platform` would drop, in script order: the session's own script, state
// and filters come in `current`. A statement that is kept in a changed form
// (a property for a capability, shortened option words) is not lost.
QStringList statementsLostBySwitch(const cv::compiler::EntryTree &tree, cv::compiler::CompileInput current,
                                   int platform);
// The question asked before such a switch; Yes switches, No keeps the
// session and its platform as they are.
QString lostStatementsQuestion(int platform, const QStringList &lost);

// Deleted on every OK and UpdateInfo: the build writes it again.
QString makesisToolPath(const QString &toolFolder);
// Deletes it; a missing file or a failed deletion is no error.
void deleteMakesisTool(const QString &toolFolder);
// The dialog's exit without a main window: "pi.tmp" and "ci.tmp" of the
// tool folder go.
void deleteWorkFiles(const QString &toolFolder);

} // namespace header
