#pragma once
// The Configurations face as data: its fifteen session-filter rows, the
// input filters of its text boxes, and OK as a plan computed from the
// face's values (the window applies the plan, runs the shortcut step and
// closes).
//
//   const OkPlan plan = planOk(faceValues, currentValues);
//   if (plan.outcome == OkOutcome::Apply && !applyWrites(plan.writes)) values = plan.values;

#include "pkg/compiler/ScriptCompiler.h"
#include "preferences/Naming.h"

#include <QList>
#include <QString>

#include <optional>
#include <QStringList>

#include <functional>

namespace preferences {

// One row of the session-filter list.
struct FilterRow {
    QString caption;   // row 3 depends on the platform: filterCaption()
    QString key;       // in section "filter"
    bool cv::compiler::SessionFilters::*flag;
};
// The fifteen rows in list order.
const QList<FilterRow> &filterRows();
// The caption of row i (0-based): "Properties" for row 2 on Symbian 9.
QString filterCaption(int row, int targetPlatform);
// The order in which OK writes "False" to every filter key first.
const QStringList &filterResetOrder();

// Input filters, each applied until the text stays the same.
// The default session name: no PKG syntax, path or statement characters.
QString filterSessionName(const QString &text);
// The undo limit: a non-number becomes "1", a number below 1 or above 255 "255".
QString filterUndoLimit(const QString &text);
// The default SIS output path: trimmed, ".sis" or ".sisx" appended when it
// ends in neither. No other character is removed: the path never enters PKG
// text, and removing brackets or commas would build under another name.
QString filterSisOutputPath(const QString &text, int targetPlatform);

// The values held in memory that the face edits.
struct PreferenceValues {
    cv::compiler::SessionFilters filters;
    QString DefaultPackageName;
    int UndoLimit = 0;
    bool IsDragEnabled = false;
    int BuildLogLimit = 0;
    QString OutputSisPath;
    int SourceNameStyle = 0;
    QStringList SourceExtensions;
    bool operator==(const PreferenceValues &) const = default;
};

// The face's controls as OK reads them.
struct ConfigurationsFace {
    bool Check6 = true;   // splash
    bool Check7 = true;   // drag
    bool Check8 = true;   // recompile
    bool Check10 = true;  // clearlogexit
    bool Check11 = true;  // exportoffset
    bool Check12 = true;  // exportinfo
    bool Check13 = false; // extractalltoone
    bool Check16 = true;  // asksavesis
    bool Check4 = true;   // shortcut
    bool Check9 = true;   // autosign
    bool Check17 = true;  // id
    QList<bool> filterTicks = QList<bool>(15, true); // ListView5, row order
    QString Text25;       // extraction folder
    QString Text23;       // default session name
    QString Text28;       // default SIS output path
    QString Text24;       // undo limit
    int Combo5 = -1;      // build-log list, -1 none chosen
    int Combo6 = 0;       // start window
    bool Option4 = false; // user-defined source name
    int Combo4 = -1;      // its style row, -1 none chosen
    bool Option2 = false; // user-defined source extensions
    QStringList extensionRows; // ListView8's target extensions
};

// A stored yes/no setting as the face ticks it: "True" in any letter case
// or a non-zero number ticks, "False" or 0 clears, any other text ticks.
bool settingTicks(const QString &text);

// What the Configurations command puts on the face: the eight boxes, the
// start window and the extraction folder from the store, read in the
// command's order through `read` (section, key, default), which stores a
// missing or empty default; the filter ticks and the texts from the values
// held in memory. The extraction folder defaults to
// defaultExtractionFolder(). Check4, Check9, Check17 and the naming
// controls are left as they are: the window's load and set-up fill them.
ConfigurationsFace configurationsContent(
    const std::function<QString(const QString &, const QString &, const QString &)> &read,
    const PreferenceValues &current);

struct SettingWrite {
    QString section;
    QString key;
    QString value;
    bool operator==(const SettingWrite &) const = default;
};

enum class OkOutcome { Apply, NeedLanguageName, NeedExtension };

struct OkPlan {
    OkOutcome outcome = OkOutcome::Apply;
    QString message;             // the validation message, "" for Apply
    QList<SettingWrite> writes;  // in order
    PreferenceValues values;     // the new in-memory values
    QString extractionFolder;    // Text25 as stored
    bool shortcut = true;        // create (true) or delete (false) the desktop shortcut
};

// The tab OK shows when validation stops it.
inline constexpr int kNamingTab = 1;

OkPlan planOk(const ConfigurationsFace &face, const PreferenceValues &current);

// Writes through Module1::WriteSetting (never creating a key); stops at a
// store that cannot be written and says so ("Cannot write FILE: REASON").
[[nodiscard]] std::optional<QString> applyWrites(const QList<SettingWrite> &writes);

// The extraction folder used when none is set: the documents folder +
// "/Corvane/" (the program's folder is read-only).
QString defaultExtractionFolder();

// "Clear Log": the build log file (WindowsFolder + "built_log.txt") holds
// one empty line afterwards when it existed; it is rewritten through a
// temporary file and a rename, and stays as it was when that fails.
// What failed, if it did.
[[nodiscard]] std::optional<QString> clearBuildLogFile(const QString &windowsFolder);

// "Associate SIS file to Corvane" with the desktop routines it calls.
struct AssociateRoutines {
    std::function<QString()> openWithApp;  // looks up and returns the .sis Open-With program's file name
    std::function<int(const QString &, const QString &, const QString &, const QString &, const QString &)> associate;
    std::function<void()> notify;          // associations changed
    static AssociateRoutines system();
};
// Runs the button's steps; messages go through UserInteraction.
void associateSisFiles(const AssociateRoutines &routines, const QString &programFolder, const QString &windowsFolder);

} // namespace preferences
