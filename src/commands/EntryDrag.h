#pragma once
// Moving entries of the tree by drag and drop, without widgets: what a
// drag over the tree, a tick of the scroll timer and a drop decide. The
// move itself is a Cut of the dragged entry (with its block) followed by a
// Paste After on the drop target, both through runTreeEdit.
//
//   DropInput in;            // guards, highlight, dragged node, rows, clipboard
//   DropResult r = entryDrop(in);
//   if (r.move) carryOutMove(*r.move, host, session);
//   // then the clean-up: r.clipboard, no highlight, scroll timer off

#include "commands/TreeEdits.h"
#include "session/SessionState.h"

#include <QByteArray>

#include <optional>

class QMimeData;

namespace commands {

// The edge bands of the tree, in twips from its top edge: the top band is
// 100 twips deep, the bottom band 200.
inline constexpr double TopBandTwips = 100;
inline constexpr double BottomBandTwips = 200;

double pixelsToTwips(double pixels, double dpi);
double twipsToPixels(double twips, double dpi);

// The payload of an entry drag started here; a drag of the same type from
// another process carries another one and is not taken as a move.
QByteArray entryDragPayload();
bool isOwnEntryDrag(const QMimeData *data);

// What the drag-over and the drop both test first.
struct DragGuards {
    bool IsEditMode = true;
    int currentTab = 0;     // XTab1's: drags act on the session tab only
    bool dragAllowed = true; // general\drag is not "False" (read each time)
};

enum class ScrollTimer { On, Off };

struct DragOverResult {
    bool act = false;            // highlight the node under the pointer, keep DragX/DragY
    ScrollTimer timer = ScrollTimer::Off; // only when act: otherwise the timer stays as it is
    int ScrollDirection = 0;     // kept as it was unless a band was entered
};

// A drag over the tree at Y twips from its top edge, the tree being
// `heightTwips` high.
DragOverResult dragOver(const DragGuards &guards, double yTwips, double heightTwips, int ScrollDirection);

enum class ScrollLine { None, Up, Down };

// The scroll timer's tick: None while IsDragEnabled is off; otherwise the
// highlight follows the pointer and the tree scrolls one line.
ScrollLine scrollTick(bool IsDragEnabled, int ScrollDirection);

struct DropInput {
    bool IsSessionLoading = false;
    bool IsRendering = false;
    DragGuards guards;
    int DropHighlight = 0;     // the node drawn as drop target; 0: none
    int SelectedNodeIndex = 0; // the dragged node
    int LanguageNodeIndex = 0;
    int ScrollDirection = 0;
    EntryRows rows;
    Clipboard clipboard;
};

// A move: the Cut (not compiled) and the Paste After on what it left.
struct EntryMove {
    int dragged = 0;             // the dragged node and the last node of its block
    int draggedEnd = 0;
    bool languageWarning = false; // dropped above the languages entry: shown once
    TreeEditResult cut;
    int target = 0;              // the drop target among the rows the cut left
    TreeEditResult paste;
    int SelectedNodeIndex = 0;   // for the compile: the target after a top band, else the moved entry
};

struct DropResult {
    bool ignored = false;       // a guard stopped it: no clean-up at all
    bool resetBaseline = false; // ScriptLengthBaseline becomes 0
    std::optional<EntryMove> move;
    Clipboard clipboard;        // after the clean-up (statement and List2 emptied)
};

// A drop on itself, on one of its own block's nodes, with no highlight or
// no valid dragged node moves nothing and only cleans up.
DropResult entryDrop(const DropInput &in);

// The tree without nodes first to last (a whole block), parents kept.
cv::compiler::EntryTree treeWithoutBlock(const cv::compiler::EntryTree &tree, int first, int last);

// Carries a move out on the session, in the order the two commands run:
// the warning, the cut's changed mark and snapshot, the session without
// the dragged nodes (tree and script, not compiled: node n is still line
// n), the selection, then the paste's mark, snapshot and compile. The
// paste's snapshot is thus the session with the entry removed. When the
// compile does not finish, the session's tree and script return to what
// they were before the cut.
void carryOutMove(const EntryMove &move, entryeditor::EntryEditorHost &host, session::SessionState &s);

} // namespace commands
