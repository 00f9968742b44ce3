// Moving entries by drag and drop over compiled scripts: the drop's guards,
// the moves as Cut then Paste After with the real compiler and real undo
// snapshots, the edge bands and the scroll tick.

#include "../BlockScript.h"
#include "SessionHost.h"
#include "TestSupport.h"

#include "commands/EntryDrag.h"
#include "commands/OpenCommands.h"
#include "platform/UserInteraction.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace commands;

// GoogleTest finds this through the namespace of its argument, and QString is in the global one.
// Inside the unnamed namespace below it would not be found.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString joined(const QStringList &lines)
{
    QString s;
    for (const QString &l : lines)
        s += l + CrLf;
    return s;
}

// The script's lines, blanks around them dropped, empty ones left out.
QStringList linesOf(const QString &script)
{
    // The text of a paste carries blanks at both ends, which would otherwise cling to the first
    // line or form one of their own. The order is kept, so the result can be compared with a list
    // of entries.
    QStringList out;
    for (const QString &l : script.split(CrLf))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

// A compiled session and the clipboard beside it; drops are carried out
// as the window does.
struct Session {
    SessionHost host;
    Clipboard clipboard;

    explicit Session(const QString &script, int platform = 0) : host(platform) { host.load(script); }

    DropInput input(int dragged, int target, int direction = 0) const
    {
        // The guards and the loading and rendering flags keep their defaults, which let a drop
        // through.
        DropInput in;
        in.DropHighlight = target;
        in.SelectedNodeIndex = dragged;
        in.LanguageNodeIndex = host.s.state.LanguageNodeIndex;
        in.ScrollDirection = direction;
        in.rows = entryRowsOf(host.s.tree);
        in.clipboard = clipboard;
        return in;
    }
    DropResult drop(int dragged, int target, int direction = 0)
    {
        host.s.SelectedNodeIndex = dragged;
        const DropResult r = entryDrop(input(dragged, target, direction));
        // Without a move the host is left untouched, while the clipboard below is taken over in
        // either case, because a drop that moves nothing still cleans it up.
        if (r.move)
            carryOutMove(*r.move, host, host.s);
        clipboard = r.clipboard;
        return r;
    }
    QStringList lines() const { return entryRowsOf(host.s.tree).lines; }
};

// Eight single-line entries.
const QStringList kFlat = {";e1", ";e2", ";e3", ";e4", ";e5", ";e6", ";e7", ";e8"};

// The shared script with blocks.
const QStringList &kBlocks = cvtest::kBlockScriptLines;

// Comments above the languages entry (which is node 3).
const QStringList kLanguagesLow = {";top one", ";top two", "&EN", "#{\"App\"},(0x10000001),1,0,0", ";below",
                                   "\"a.txt\"-\"!:\\a.txt\""};

} // namespace

TEST(EntryDrag, TheScriptsCompileToTheLinesTheTablesUse)
{
    EXPECT_EQ(Session(joined(kFlat)).lines(), kFlat);
    EXPECT_EQ(Session(joined(kBlocks)).lines(), kBlocks);
    // Named, unlike the two above, because both its lines and its state are read.
    Session low(joined(kLanguagesLow));
    EXPECT_EQ(low.lines(), kLanguagesLow);
    EXPECT_EQ(low.host.s.state.LanguageNodeIndex, 3);
}

TEST(EntryDrag, MovesPutTheEntryAfterTheTarget)
{
    struct Case {
        const char *what;
        // A reference, so a case must name one of the lists above and not a temporary.
        const QStringList &script;
        int dragged, target;
        QStringList expected;
        bool warning;
    };
    const QStringList &b = kBlocks;
    // Targets are numbers before the move. Entry 5 onto 2 lands at 3. Entry 2 onto 5 lands at 5,
    // since the cut first moves the target up to 4. In the rows with blocks b[n - 1] is node n:
    // dragging node 4 takes b[3] to b[5] along and leaves the ENDIF, b[6], in place.
    const Case cases[] = {
        {"fifth onto second: third", kFlat, 5, 2, {";e1", ";e2", ";e5", ";e3", ";e4", ";e6", ";e7", ";e8"}, false},
        {"second onto fifth: fifth", kFlat, 2, 5, {";e1", ";e3", ";e4", ";e5", ";e2", ";e6", ";e7", ";e8"}, false},
        {"onto the last", kFlat, 1, 8, {";e2", ";e3", ";e4", ";e5", ";e6", ";e7", ";e8", ";e1"}, false},
        {"a single entry onto a condition line: first of its block", b, 3, 8,
         {b[0], b[1], b[3], b[4], b[5], b[6], b[7], b[2], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15], b[16]},
         false},
        {"a block with its children, after the comment", b, 4, 17,
         {b[0], b[1], b[2], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15], b[16], b[3], b[4], b[5]},
         false},
        // The ENDIF is no child of its IF line: it stays.
        {"a nested block up, after the copy-file entry", b, 10, 3,
         {b[0], b[1], b[2], b[9], b[10], b[3], b[4], b[5], b[6], b[7], b[8], b[11], b[12], b[13], b[14], b[15], b[16]},
         false},
        {"out of a block onto the comment", b, 15, 17,
         {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[15], b[16], b[14]},
         false},
        {"above the languages entry: warned once", kLanguagesLow, 6, 1,
         {kLanguagesLow[0], kLanguagesLow[5], kLanguagesLow[1], kLanguagesLow[2], kLanguagesLow[3], kLanguagesLow[4]},
         true},
        {"onto the languages entry: no warning", kLanguagesLow, 6, 3,
         {kLanguagesLow[0], kLanguagesLow[1], kLanguagesLow[2], kLanguagesLow[5], kLanguagesLow[3], kLanguagesLow[4]},
         false},
    };
    for (const Case &c : cases) {
        ScriptedInteraction ui;
        Session s(joined(c.script));
        // Old contents in all fields, so that the clean-up checked below has something to remove
        // and a kind to replace.
        s.clipboard = {"old statement", "Comment:", {"old", "list"}};
        const DropResult r = s.drop(c.dragged, c.target);
        ASSERT_TRUE(r.move) << c.what;
        EXPECT_FALSE(r.ignored) << c.what;
        EXPECT_TRUE(r.resetBaseline) << c.what;
        // The tree and the script are checked separately, as the session keeps both and a move has
        // to leave them in step.
        EXPECT_EQ(s.lines(), c.expected) << c.what;
        EXPECT_EQ(linesOf(s.host.s.SessionScript), c.expected) << c.what;
        ASSERT_EQ(ui.messages.size(), c.warning ? 1 : 0) << c.what;
        if (c.warning) {
            EXPECT_EQ(ui.messages[0].text, "Some pasted entry may be lost, since you paste it before the language line.");
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
            EXPECT_EQ(ui.messages[0].title, "Corvane");
        }
        // The clean-up: the statement and the list emptied, the kind of
        // the moved entry kept.
        EXPECT_EQ(s.clipboard.EditedStatement, "") << c.what;
        EXPECT_TRUE(s.clipboard.List2.isEmpty()) << c.what;
        // The session has changed by now, so the script is compiled once more to learn which kind
        // the dragged entry had.
        EXPECT_EQ(s.clipboard.EditedStatementKind, entryRowsOf(Session(joined(c.script)).host.s.tree).kinds.at(c.dragged - 1))
            << c.what;
        EXPECT_FALSE(s.host.s.IsSessionSaved) << c.what;
        // One snapshot from the cut and one from the paste, which is why a move takes two undo
        // steps.
        EXPECT_EQ(s.host.snapshots, 2) << c.what;
    }
}

TEST(EntryDrag, DropsThatMoveNothingOnlyCleanUp)
{
    struct Case {
        const char *what;
        int dragged, target;
    };
    // The block of node 8 reaches to node 12, so 9 and 11 lie inside what would be cut. 0 and 40
    // lie outside the 17 nodes, on either side of the drop.
    const Case cases[] = {
        {"on itself", 5, 5},
        {"no entry under the pointer", 5, 0},
        {"on the block's own child", 8, 9},
        {"on the block's nested child", 8, 11},
        {"no dragged entry", 0, 3},
        {"a dragged entry beyond the tree", 40, 3},
        {"a target beyond the tree", 3, 40},
    };
    for (const Case &c : cases) {
        ScriptedInteraction ui;
        Session s(joined(kBlocks));
        const QString before = s.host.s.SessionScript;
        s.clipboard = {"x", "Comment:", {"a", "b"}};
        const DropResult r = s.drop(c.dragged, c.target);
        EXPECT_FALSE(r.ignored) << c.what;
        EXPECT_FALSE(r.move) << c.what;
        EXPECT_TRUE(r.resetBaseline) << c.what;
        // The kind stays "Comment:" from the line above: with no entry moved, there is no new kind
        // to put in its place.
        EXPECT_EQ(r.clipboard, (Clipboard{"", "Comment:", {}})) << c.what;
        EXPECT_EQ(s.host.s.SessionScript, before) << c.what;
        EXPECT_TRUE(s.host.s.IsSessionSaved) << c.what;
        EXPECT_EQ(s.host.snapshots, 0) << c.what;
        EXPECT_TRUE(ui.messages.isEmpty()) << c.what;
    }
}

TEST(EntryDrag, TheGuardsIgnoreTheDropWithoutCleanUp)
{
    struct Case {
        const char *what;
        bool loading, rendering, editMode;
        int tab;
        bool allowed;
        bool baselineReset;
    };
    // All five ignore the drop, but the baseline is reset only by the last two, the preview tab
    // and the setting. A session loading, a compile running or the mode without editing leaves it
    // as it is.
    const Case cases[] = {
        {"a session loading", true, false, true, 0, true, false},
        {"a compile running", false, true, true, 0, true, false},
        {"Preview & Extract Mode", false, false, false, 0, true, false},
        {"a preview tab shown", false, false, true, 1, true, true},
        {"general\\drag \"False\"", false, false, true, 0, false, true},
    };
    // One session serves all cases because entryDrop() only decides and nothing is carried out.
    Session s(joined(kFlat));
    for (const Case &c : cases) {
        // Entry 5 onto 2 is a move that succeeds elsewhere, so only the guard of the case can be
        // what stops it.
        DropInput in = s.input(5, 2);
        in.clipboard = {"kept", "Comment:", {"kept"}};
        in.IsSessionLoading = c.loading;
        in.IsRendering = c.rendering;
        in.guards = {c.editMode, c.tab, c.allowed};
        const DropResult r = entryDrop(in);
        EXPECT_TRUE(r.ignored) << c.what;
        EXPECT_FALSE(r.move) << c.what;
        EXPECT_EQ(r.resetBaseline, c.baselineReset) << c.what;
        // Unlike a drop that moves nothing, an ignored one must leave the statement and the list
        // in place.
        EXPECT_EQ(r.clipboard, in.clipboard) << c.what;
    }
}

TEST(EntryDrag, TheSelectionAfterAMoveFollowsTheLastBand)
{
    // Top band last: the target; otherwise (bottom band, or none yet) the
    // moved entry's first line.
    for (const auto &[direction, expected] : {std::pair{-1, 2}, std::pair{1, 3}, std::pair{0, 3}}) {
        // Entry 5 lands at 3, right behind its target 2, so the two possible selections are
        // different numbers.
        Session s(joined(kFlat));
        const DropResult r = s.drop(5, 2, direction);
        ASSERT_TRUE(r.move);
        EXPECT_EQ(r.move->SelectedNodeIndex, expected) << direction;
        EXPECT_EQ(s.host.s.SelectedNodeIndex, expected) << direction;
    }
}

TEST(EntryDrag, EveryMoveKeepsEveryLineAndTwoUndosWalkBack)
{
    // Every entry but the held ones (languages, header) onto every other
    // entry of the script with blocks.
    for (int dragged = 3; dragged <= kBlocks.size(); ++dragged) {
        for (int target = 1; target <= kBlocks.size(); ++target) {
            const std::string where = std::to_string(dragged) + " onto " + std::to_string(target);
            ScriptedInteraction ui;
            Session s(joined(kBlocks));
            const QString original = s.host.s.SessionScript;
            // Rows from before the drop: both targetAfterCut() and blockEnd() below are asked with
            // the old numbers.
            const EntryRows rows = entryRowsOf(s.host.s.tree);
            const DropResult r = s.drop(dragged, target);
            if (targetAfterCut(rows, dragged, target) == 0) {
                EXPECT_FALSE(r.move) << where;
                // There are no snapshots to walk back through after a refused drop.
                continue;
            }
            ASSERT_TRUE(r.move) << where;
            // The script's lines are the nodes' statements; none lost or doubled.
            EXPECT_EQ(linesOf(s.host.s.SessionScript), s.lines()) << where;
            // Sorted copies compare equal only if every line is there as often as before, wherever
            // it went.
            QStringList moved = s.lines(), all = kBlocks;
            moved.sort();
            all.sort();
            EXPECT_EQ(moved, all) << where;
            // Undo: the session with the entry removed, then before the move.
            const int end = rows.blockEnd(dragged);
            const QStringList cutState = kBlocks.mid(0, dragged - 1) + kBlocks.mid(end);
            // The last snapshot was taken between the cut and the paste, so one step gives a
            // session without the moved block. The tree has to come back along with the script.
            session::undo(s.host.s, s.host.undo);
            EXPECT_EQ(linesOf(s.host.s.SessionScript), cutState) << where;
            EXPECT_EQ(entryRowsOf(s.host.s.tree).lines, cutState) << where;
            session::undo(s.host.s, s.host.undo);
            EXPECT_EQ(s.host.s.SessionScript, original) << where;
        }
    }
}

TEST(EntryDrag, ACompileThatDoesNotFinishLeavesTheSessionAsShown)
{
    // A host whose compile never finishes (cancelled): nothing applied.
    struct Cancelled : SessionHost {
        // Keeps the script it was handed and applies nothing. load() does not come through here,
        // so the tree is filled as usual and the first entry in rendered belongs to the move.
        void Render(const QString &script) override { rendered << script; }
    } host;
    host.load(joined(kFlat));
    // Copies, since a reference would follow the session and compare equal whatever happened.
    const cv::compiler::EntryTree tree = host.s.tree;
    const QString script = host.s.SessionScript;
    DropInput in;
    in.DropHighlight = 2;
    in.SelectedNodeIndex = 5;
    in.rows = entryRowsOf(host.s.tree);
    const DropResult r = entryDrop(in);
    ASSERT_TRUE(r.move);
    carryOutMove(*r.move, host, host.s);
    // A move is a cut and a paste but a single compile, of the finished text. The half-way script
    // without the entry is not handed over.
    ASSERT_EQ(host.rendered.size(), 1);
    EXPECT_EQ(linesOf(host.rendered[0]), (QStringList{";e1", ";e2", ";e5", ";e3", ";e4", ";e6", ";e7", ";e8"}));
    // Neither the cut nor the new order may show in the session while the compile has not
    // delivered.
    EXPECT_EQ(host.s.tree, tree);
    EXPECT_EQ(host.s.SessionScript, script);
}

TEST(EntryDrag, TreeWithoutABlockKeepsParentsAndKeys)
{
    Session s(joined(kBlocks));
    // A reference into s, read again after the removal: the function returns a new tree and leaves
    // this one whole.
    const cv::compiler::EntryTree &tree = s.host.s.tree;
    const cv::compiler::EntryTree left = treeWithoutBlock(tree, 4, 6);
    ASSERT_EQ(left.count(), tree.count() - 3);
    const EntryRows after = entryRowsOf(left);
    EXPECT_EQ(after.lines, kBlocks.mid(0, 3) + kBlocks.mid(6));
    // Every kept node keeps its parent, by key, at its new index.
    for (int i = 1; i <= left.count(); ++i) {
        // Nodes up to 3 keep their number and the later ones move up by three, so new node 4 is
        // old node 7. A parent number shifts by the same rule: old node 15 under 14 becomes node
        // 12 under 11. Parent 0 means none and stays 0.
        const int old = i <= 3 ? i : i + 3;
        const int parent = tree.node(old).parent;
        EXPECT_EQ(left.node(i).parent, parent == 0 ? 0 : (parent <= 3 ? parent : parent - 3)) << i;
        EXPECT_EQ(left.node(i).key, tree.node(old).key) << i;
    }
}

TEST(EntryDrag, EdgeBandsAreOneHundredTwipsAtTheTopAndTwoHundredAtTheBottom)
{
    const DragGuards on;
    const double h = 3000; // twips
    struct Case {
        double y;
        bool timerOn;
        int direction; // from 7 before
    };
    // The edges themselves belong to no band: 0 and 100 are off, as are 2800 and 3000, while 1 and
    // 2801 are on. The 7 passed in is no value that a band sets, so getting it back shows that
    // leaving a band stops the timer but keeps the last direction.
    const Case cases[] = {
        {0, false, 7},   {1, true, -1},       {99.9, true, -1},  {100, false, 7},         {1500, false, 7},
        {h - 200, false, 7}, {h - 199, true, 1}, {h - 100, true, 1}, {h - 0.5, true, 1}, {h, false, 7},
        {h + 10, false, 7}, {-5, false, 7},
    };
    for (const Case &c : cases) {
        const DragOverResult r = dragOver(on, c.y, h, 7);
        EXPECT_TRUE(r.act) << c.y;
        EXPECT_EQ(r.timer == ScrollTimer::On, c.timerOn) << c.y;
        EXPECT_EQ(r.ScrollDirection, c.direction) << c.y;
    }
    // Outside Edit Mode, on a preview tab or with dragging switched off: nothing.
    for (const DragGuards g : {DragGuards{false, 0, true}, DragGuards{true, 1, true}, DragGuards{true, 0, false}}) {
        // 50 lies in the top band, so with the guards open the direction would turn to -1. It
        // stays 1.
        const DragOverResult r = dragOver(g, 50, h, 1);
        EXPECT_FALSE(r.act);
        EXPECT_EQ(r.ScrollDirection, 1);
    }
    // Twips at the tree's DPI.
    EXPECT_DOUBLE_EQ(pixelsToTwips(96, 96), 1440);
    // An inch has 1440 twips, so at 144 pixels to the inch one pixel is 10 twips.
    EXPECT_DOUBLE_EQ(pixelsToTwips(10, 144), 100);
    EXPECT_DOUBLE_EQ(twipsToPixels(200, 96), 200.0 * 96 / 1440);
}

TEST(EntryDrag, TheScrollTickFollowsIsDragEnabledAndTheLastBand)
{
    // A disabled drag wins over the band. When enabled, only -1 scrolls up; 0, where no band has
    // been entered yet, scrolls down like 1.
    EXPECT_EQ(scrollTick(false, -1), ScrollLine::None);
    EXPECT_EQ(scrollTick(true, -1), ScrollLine::Up);
    EXPECT_EQ(scrollTick(true, 1), ScrollLine::Down);
    EXPECT_EQ(scrollTick(true, 0), ScrollLine::Down);
}

TEST(EntryDrag, OnlyThisProcessesEntryDragsAreMoves)
{
    QMimeData own, foreign, files;
    own.setData(EntryDragMimeType, entryDragPayload());
    // The right type with another payload. isEntryDrag() would accept it, but a move needs the
    // payload that entryDragPayload() gives in this process, as the node numbers of another one
    // mean nothing here.
    foreign.setData(EntryDragMimeType, "3");
    files.setText("x");
    EXPECT_TRUE(isOwnEntryDrag(&own));
    EXPECT_FALSE(isOwnEntryDrag(&foreign));
    EXPECT_FALSE(isOwnEntryDrag(&files));
    EXPECT_FALSE(isOwnEntryDrag(nullptr));
}
