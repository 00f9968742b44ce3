#pragma once
// Placing a composed statement into the session: the new script spliced
// from the entry tree's node lines, whether an undo snapshot comes first,
// and whether the session is marked changed. The window carries the plan
// out (snapshot, Render, flag); the session commands' pastes use the same
// splice.
//
//   PlacementPlan p = planPlacement(nodeLinesOf(tree), 2, "X  ", PlacementMode::Before);
//   // p.script == " A\r\nX  \r\nB\r\nC\r\n  ", p.snapshot, p.markChanged

#include "entryeditor/PageBuild.h"
#include "pkg/compiler/EntryTree.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace entryeditor {

enum class PlacementMode { Replace = 0, Before = 1, After = 2, Append = 3 };

// The mode of a placement button ("Place Current", "Place Before ",
// "Place After", "Place New"): on an empty tree every button appends.
PlacementMode modeOfButton(PlacementMode button, int nodeCount);

// Node lines: every node's statement, trimmed of blanks.
QStringList nodeLinesOf(const cv::compiler::EntryTree &tree);

// The script with `statement` spliced in relative to node k (1-based):
// Replace, Before and After start with one blank; Append starts empty;
// every line is followed by CR LF and the script ends with two blanks.
// k must be 1 to the node count for Replace, Before and After.
QString spliceScript(const QStringList &nodeLines, int k, const QString &statement, PlacementMode mode);

struct PlacementPlan {
    std::optional<QString> script; // handed to the compile; none: the script stays
    bool snapshot = false;         // take an undo snapshot first
    bool markChanged = false;      // the session becomes unsaved
};

// An empty statement plans nothing. Replace and Append always snapshot and
// mark; Replace with no selection changes no script. Before and After with
// no selection only mark the session changed.
PlacementPlan planPlacement(const QStringList &nodeLines, int selectedNodeIndex, const QString &statement,
                            PlacementMode mode);

// ---- composition of the kinds decided here ----

using Composition = PageBuild;
// Option List: the page's statement, refused when it has no option row.
Composition composeOptionList(const QString &optionListText, int optionRowCount);
// Manual Script: the text and two blanks, refused when only blanks.
Composition composeManualScript(const QString &text);
// A condition line from its builder: every CR LF becomes one blank.
QString flattenConditionLine(const QString &builderText);

// ---- the statement check ----

struct StatementCheck {
    QString statement;        // as composed (with its trailing blanks)
    int kind = 0;             // 1 to 9
    int TargetPlatform = 0;
    QString LanguageStatement; // the session's, "" when it has none
};
// Kinds 1 to 5 and 8 must compile back alone (all filters on, the session's
// platform, its languages statement first) to exactly one node besides the
// languages node, of a kind the page edits, whose statement is the composed
// text trimmed (shortened on Symbian 9 as the parsers shorten it). Other
// kinds always pass.
bool statementCompilesBack(const StatementCheck &check);
QString cannotPlaceMessage(const QString &statement);

// Manual Script: why its text cannot be placed, "" when it can. The
// session's script with the text spliced in is compiled (all filters on,
// the session's platform): a line the session cannot hold is named as the
// compile names it; so is a line the statements the text adds do not hold
// whole (words after a statement on its own line that the compile left
// out), and a statement makesis would refuse as written (words after a
// condition, an unknown file option), with makesis's reason; and each
// statement the text adds that names a phone target takes the phone's rule
// for its kind, as the pages' statements do.
struct ManualScriptCheck {
    QStringList nodeLines;  // the session's node lines before the placement
    int replaced = 0;       // the node a Replace drops (1-based), else 0
    QString script;         // the planned script, the text spliced in
    int TargetPlatform = 0;
    QString text;           // the text as typed (as composed)
};
QString manualScriptRefusal(const ManualScriptCheck &check);

} // namespace entryeditor

namespace entryeditor {

class EntryEditorHost;

enum class PlacementOutcome {
    Placed,       // the plan was carried out (a script may or may not have changed)
    NothingToPlace, // the page gave no statement (its refusal was shown)
    Refused,      // the statement check refused it (message shown)
    Busy,         // a compile runs: nothing done
};

// Carries out a placement of a composed statement of page `kind` through
// the host: the check, the snapshot, the compile of the new script and the
// changed flag. The hourglass is the caller's.
PlacementOutcome placeStatement(EntryEditorHost &host, const QString &statement, int kind, PlacementMode mode);

} // namespace entryeditor
