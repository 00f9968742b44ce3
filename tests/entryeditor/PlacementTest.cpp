// Placement: the splice on its own, and whole placements on a compiled
// session through a host with the real compiler and undo files.

#include "RefusedLineCases.h"
#include "SessionHost.h"
#include "entryeditor/EntryKinds.h"
#include "entryeditor/Placement.h"
#include "platform/UserInteraction.h"

#include <gtest/gtest.h>

using namespace entryeditor;
using cv::compiler::EntryKind;

namespace {

QStringList statementsOf(const cv::compiler::EntryTree &t)
{
    QStringList out;
    for (int i = 1; i <= t.count(); ++i)
        out << t.entry(i).statement;
    return out;
}

const QString A = "; A";
const QString B = "; B";
const QString C = "; C";
const QString X = "\"/src/x.txt\"-\"!:\\x.txt\",FILE  ";

// Manual Script with the case's text names its refused line and places
// nothing; the text without that line places as it stands.
void expectNamedAndPlacedWithout(const QString &session, const cvtest::RefusedLineCase &c)
{
    ScriptedInteraction ui;
    SessionHost h(1);
    h.load(session, 3);
    const QString before = h.s.SessionScript;
    EXPECT_EQ(placeStatement(h, composeManualScript(c.text).statement, ManualScriptKind, PlacementMode::Append),
              PlacementOutcome::Refused);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.endsWith("\r\n" + c.refused)) << ui.messages[0].text.toStdString();
    EXPECT_EQ(h.s.SessionScript, before);
    EXPECT_EQ(h.snapshots, 0);

    ui.messages.clear();
    EXPECT_EQ(placeStatement(h, composeManualScript(c.kept).statement, ManualScriptKind, PlacementMode::Append),
              PlacementOutcome::Placed);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.value(0).text.toStdString();
    EXPECT_EQ(h.s.SessionScript, before + c.kept);
}

} // namespace

TEST(Placement, SpliceAndPlanOfTheFourButtons)
{
    const QStringList abc = {"A", "B", "C"};
    struct Case { PlacementMode mode; const char *script; };
    const Case cases[] = {
        {PlacementMode::Before, " A\r\nX  \r\nB\r\nC\r\n  "},
        {PlacementMode::After, " A\r\nB\r\nX  \r\nC\r\n  "},
        {PlacementMode::Replace, " A\r\nX  \r\nC\r\n  "},
        {PlacementMode::Append, "A\r\nB\r\nC\r\nX  \r\n  "},
    };
    for (const Case &c : cases) {
        const PlacementPlan p = planPlacement(abc, 2, "X  ", c.mode);
        EXPECT_EQ(p.script.value_or("none"), QString::fromLatin1(c.script));
        EXPECT_TRUE(p.snapshot);
        EXPECT_TRUE(p.markChanged);
    }
    // Nothing selected: Before and After only mark; Replace snapshots too.
    for (PlacementMode m : {PlacementMode::Before, PlacementMode::After}) {
        const PlacementPlan p = planPlacement(abc, 0, "X  ", m);
        EXPECT_FALSE(p.script);
        EXPECT_FALSE(p.snapshot);
        EXPECT_TRUE(p.markChanged);
    }
    const PlacementPlan r = planPlacement(abc, 0, "X  ", PlacementMode::Replace);
    EXPECT_FALSE(r.script);
    EXPECT_TRUE(r.snapshot);
    EXPECT_TRUE(r.markChanged);
    // No statement: nothing at all.
    const PlacementPlan none = planPlacement(abc, 2, "", PlacementMode::Append);
    EXPECT_FALSE(none.script || none.snapshot || none.markChanged);
    // An empty tree: every button appends, without the leading blank.
    for (PlacementMode m : {PlacementMode::Replace, PlacementMode::Before, PlacementMode::After, PlacementMode::Append})
        EXPECT_EQ(modeOfButton(m, 0), PlacementMode::Append);
    EXPECT_EQ(modeOfButton(PlacementMode::Before, 3), PlacementMode::Before);
    EXPECT_EQ(planPlacement({}, 0, "X  ", PlacementMode::Append).script.value_or(""), "X  \r\n  ");

    EXPECT_EQ(flattenConditionLine("If \r\nexists(\"a\") \r\n"), "If  exists(\"a\")  ");
    EXPECT_EQ(composeOptionList("!({\"a\"})", 0).refusal, "Please add some option");
    EXPECT_EQ(composeOptionList("!({\"a\"})", 1).statement, "!({\"a\"})");
    EXPECT_EQ(composeManualScript("  ").refusal, "Please enter the pkg script");
    EXPECT_EQ(composeManualScript("; x").statement, "; x  ");
}

TEST(Placement, FourButtonsOnACompiledSession)
{
    struct Case { PlacementMode mode; QString script; QStringList nodes; };
    const QString x = "\"/src/x.txt\"-\"!:\\x.txt\",FILE";
    const QList<Case> cases = {
        {PlacementMode::Before, " &EN\r\n; A\r\n" + X + "\r\n; B\r\n; C\r\n  ", {"&EN", A, x, B, C}},
        {PlacementMode::After, " &EN\r\n; A\r\n; B\r\n" + X + "\r\n; C\r\n  ", {"&EN", A, B, x, C}},
        {PlacementMode::Replace, " &EN\r\n; A\r\n" + X + "\r\n; C\r\n  ", {"&EN", A, x, C}},
        {PlacementMode::Append, "&EN\r\n; A\r\n; B\r\n; C\r\n" + X + "\r\n  ", {"&EN", A, B, C, x}},
    };
    for (const Case &c : cases) {
        SessionHost h;
        h.load("&EN\r\n; A\r\n; B\r\n; C\r\n", 3);
        ASSERT_EQ(statementsOf(h.s.tree), (QStringList{"&EN", A, B, C}));
        EXPECT_EQ(placeStatement(h, X, 1, c.mode), PlacementOutcome::Placed);
        ASSERT_EQ(h.rendered.size(), 1);
        EXPECT_EQ(h.rendered.first(), c.script);
        EXPECT_EQ(statementsOf(h.s.tree), c.nodes);
        EXPECT_EQ(h.snapshots, 1);
        EXPECT_GE(h.undoFiles(), 1);
        EXPECT_FALSE(h.s.IsSessionSaved);
    }
}

TEST(Placement, BlocksEmptyTreesAndSelections)
{
    ScriptedInteraction ui;
    const QString block = "&EN\r\nIF exists(\"a\")\r\n; one\r\n; two\r\nENDIF\r\n";
    {
        // Replacing the If line keeps its body and EndIf.
        SessionHost h;
        h.load(block, 2);
        placeStatement(h, "IF  exists(\"b\")  ", ConditionKind, PlacementMode::Replace);
        const QStringList n = statementsOf(h.s.tree);
        ASSERT_EQ(n.size(), 5);
        EXPECT_TRUE(n.at(1).contains("\"b\"")) << n.at(1).toStdString();
        EXPECT_EQ(n.mid(2), (QStringList{"; one", "; two", "ENDIF"}));
        EXPECT_EQ(h.s.tree.node(3).parent, 2);
    }
    {
        // Before the block's first child: inside the block.
        SessionHost h;
        h.load(block, 3);
        placeStatement(h, "; new    ", CommentKind, PlacementMode::Before);
        EXPECT_EQ(statementsOf(h.s.tree).at(2), "; new");
        EXPECT_EQ(h.s.tree.node(3).parent, 2);
    }
    {
        // An empty tree appends without the leading blank.
        SessionHost h;
        EXPECT_EQ(placeStatement(h, "; first    ", CommentKind, PlacementMode::Before), PlacementOutcome::Placed);
        EXPECT_EQ(h.rendered.value(0), "; first    \r\n  ");
    }
    {
        // Nothing selected: Before changes nothing but the flag; Replace
        // also takes a snapshot.
        SessionHost h;
        h.load("&EN\r\n; A\r\n", 0);
        h.s.SelectedNodeIndex = 0;
        placeStatement(h, "; x    ", CommentKind, PlacementMode::Before);
        EXPECT_TRUE(h.rendered.isEmpty());
        EXPECT_EQ(h.undoFiles(), 0);
        EXPECT_FALSE(h.s.IsSessionSaved);
        h.s.IsSessionSaved = true;
        placeStatement(h, "; x    ", CommentKind, PlacementMode::Replace);
        EXPECT_TRUE(h.rendered.isEmpty());
        EXPECT_EQ(h.snapshots, 1);
        EXPECT_GE(h.undoFiles(), 1);
        EXPECT_FALSE(h.s.IsSessionSaved);
    }
    {
        // A two-line manual script gives two nodes.
        SessionHost h;
        h.load("&EN\r\n; A\r\n", 2);
        placeStatement(h, composeManualScript("; m1\r\n; m2").statement, ManualScriptKind, PlacementMode::Append);
        EXPECT_EQ(statementsOf(h.s.tree), (QStringList{"&EN", "; A", "; m1", "; m2"}));
    }
}

TEST(Placement, RefusalsAndBusyLeaveTheSessionAlone)
{
    ScriptedInteraction ui;
    SessionHost h;
    h.load("&EN\r\n; A\r\n", 2);
    const QString before = h.s.SessionScript;
    // A double quote in a name: refused by the check, nothing placed.
    EXPECT_EQ(placeStatement(h, "\"/a/b\"c\"-\"!:\\x\",FILE  ", CopyFileKind, PlacementMode::After),
              PlacementOutcome::Refused);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.first().text.startsWith("This entry cannot be placed"));
    EXPECT_EQ(ui.messages.first().icon, MsgIcon::Exclamation);
    EXPECT_EQ(ui.messages.first().title, "Corvane");
    // A page that gave nothing.
    EXPECT_EQ(placeStatement(h, "", CopyFileKind, PlacementMode::After), PlacementOutcome::NothingToPlace);
    // A compile running.
    h.compiling = true;
    EXPECT_EQ(placeStatement(h, X, CopyFileKind, PlacementMode::After), PlacementOutcome::Busy);
    EXPECT_EQ(h.s.SessionScript, before);
    EXPECT_TRUE(h.rendered.isEmpty());
    EXPECT_EQ(h.undoFiles(), 0);
    EXPECT_TRUE(h.s.IsSessionSaved);
}

// Manual Script places its text whole or not at all: a line of it the
// session cannot hold (wherever it stands, in a block's ELSE too, or a
// line the session already holds that it makes a second of) is named in
// the refusal, and the session stays as it was; a target the phone
// refuses is named by the target rule's message.
TEST(Placement, ManualScriptNamesWhatTheSessionCannotHold)
{
    const QString session = "&EN\r\n#{\"App\"},(0xE0001234),1,0,0\r\n; A\r\n";
    const struct {
        const char *name;
        QString text;
        QString named; // "" when the text places
    } cases[] = {
        {"two texts in a one-language session", "; m1\r\n!({\"a\",\"b\"})\r\n; m2", "!({\"a\",\"b\"})"},
        {"first in an ELSE", "IF option1\r\n\"a.txt\"-\"!:\\a.txt\"\r\nELSE\r\n!({\"a\",\"b\"})\r\nENDIF",
         "!({\"a\",\"b\"})"},
        {"a second header", "#{\"Other\"},(0xE0001235),1,0,0", "#{\"Other\"},(0xE0001235),1,0,0"},
        {"a line no statement begins", "; m1\r\n\"broken", "\"broken"},
        {"a wildcard target", "\"d.txt\"-\"!:\\data\\*.txt\"", "\"d.txt\"-\"!:\\data\\*.txt\""},
        {"a block that places", "IF option1\r\n\"a.txt\"-\"!:\\a.txt\"\r\nELSE\r\n; other\r\nENDIF", ""},
        {"files removed by a wildcard name", "\"\"-\"!:\\system\\apps\\X\\ds\\*.*\",FN", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (PlacementMode mode : {PlacementMode::Append, PlacementMode::Before, PlacementMode::Replace}) {
            ScriptedInteraction ui;
            SessionHost h(1);
            h.load(session, 3);
            const QString before = h.s.SessionScript;
            const PlacementOutcome placed =
                placeStatement(h, composeManualScript(c.text).statement, ManualScriptKind, mode);
            if (c.named.isEmpty()) {
                EXPECT_EQ(placed, PlacementOutcome::Placed);
                EXPECT_TRUE(ui.messages.isEmpty());
                EXPECT_NE(h.s.SessionScript, before);
                continue;
            }
            EXPECT_EQ(placed, PlacementOutcome::Refused);
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_TRUE(ui.messages[0].text.endsWith("\r\n" + c.named)) << ui.messages[0].text.toStdString();
            EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
            EXPECT_EQ(h.s.SessionScript, before);
            EXPECT_TRUE(h.rendered.isEmpty());
            EXPECT_EQ(h.snapshots, 0);
            EXPECT_TRUE(h.s.IsSessionSaved);
        }
    }
}

// Manual Script names a line no statement begins, after a statement of
// every kind and wherever a block puts it: never placed as part of the
// statement before it, nor read for a keyword among its words. Without
// that line the same text places as it stands.
TEST(Placement, ManualScriptNamesALineNoStatementBeginsWhereverItStands)
{
    const QString session = "&EN\r\n#{\"App\"},(0xE0001234),1,0,0\r\n!({\"o1\"},{\"o2\"})\r\n";
    for (const cvtest::RefusedLineCase &c : cvtest::refusedLineCases()) {
        SCOPED_TRACE(c.name.toStdString());
        expectNamedAndPlacedWithout(session, c);
    }
}

// Manual Script places nothing the build would take otherwise than typed:
// words after a statement on its own line, which the compile leaves out
// or takes as an option, and words after a condition, are named with
// their line. Without them the same text places as typed.
TEST(Placement, ManualScriptNamesSameLineJunk)
{
    const QString session = "&EN\r\n#{\"App\"},(0xE0001234),1,0,0\r\n; A\r\n";
    // name, the text, the text without the words, the line named
    const cvtest::RefusedLineCase cases[] = {
        {"a file line with a word and a keyword", "\"a.txt\"-\"!:\\x\\a.txt\" junk endif\r\n",
         "\"a.txt\"-\"!:\\x\\a.txt\"\r\n", "\"a.txt\"-\"!:\\x\\a.txt\" junk endif"},
        {"a file line with a word", "\"a.txt\"-\"!:\\x\\a.txt\" junk\r\n", "\"a.txt\"-\"!:\\x\\a.txt\"\r\n",
         "\"a.txt\"-\"!:\\x\\a.txt\" junk"},
        {"a condition with a word", "IF 2=2 junk\r\n\"a.txt\"-\"!:\\x\\a.txt\"\r\nENDIF\r\n",
         "IF 2=2\r\n\"a.txt\"-\"!:\\x\\a.txt\"\r\nENDIF\r\n", "IF 2=2 junk"},
        {"an embedded package with a word", "; m\r\n@\"sub.sis\",(0xE0000002) junk\r\n",
         "; m\r\n@\"sub.sis\",(0xE0000002)\r\n", "@\"sub.sis\",(0xE0000002) junk"},
        {"an option list with a word", "!({\"o1\"},{\"o2\"}) junk\r\n", "!({\"o1\"},{\"o2\"})\r\n",
         "!({\"o1\"},{\"o2\"}) junk"},
    };
    for (const cvtest::RefusedLineCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        expectNamedAndPlacedWithout(session, c);
    }
}
