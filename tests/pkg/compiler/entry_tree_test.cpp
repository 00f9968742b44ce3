// The entry-tree model: order of addition, keys, parents, the one accessor.

#include "pkg/compiler/EntryTree.h"
#include "pkg/compiler/NodeColours.h"

#include <gtest/gtest.h>

using namespace cv::compiler;

namespace {

// The key defaults to a null QString. The tests put several such nodes into one tree, so a missing
// key must not count as a taken one.
EntryNode node(EntryKind kind, const QString &statement, const QString &key = QString())
{
    EntryNode n;
    n.kind = kind;
    n.statement = statement;
    n.key = key;
    return n;
}

} // namespace

TEST(EntryTree, NodesKeepOrderOfAdditionWithParentsAndDepth)
{
    EntryTree t;
    // add returns the new node's index, counted from 1, which leaves 0 free to mean failure. Its
    // second argument is the parent's key, not its index.
    EXPECT_EQ(t.add(node(EntryKind::If, "IF option1", "1-1")), 1);
    EXPECT_EQ(t.add(node(EntryKind::CopyFile, "\"a\"-\"!:\\b\""), "1-1"), 2);
    EXPECT_EQ(t.add(node(EntryKind::If, "IF option2", "2-2"), "1-1"), 3);
    EXPECT_EQ(t.add(node(EntryKind::CopyFile, "\"c\"-\"!:\\d\""), "2-2"), 4);
    // An ENDIF hangs under the parent of the IF it closes, so it is that IF's sibling: this one
    // goes under "1-1" at depth 1, the last one at the root.
    EXPECT_EQ(t.add(node(EntryKind::EndIf, "ENDIF"), "1-1"), 5);
    EXPECT_EQ(t.add(node(EntryKind::EndIf, "ENDIF")), 6);

    ASSERT_EQ(t.count(), 6);
    // Node i has its depth at i - 1. Node 4 sits under node 3, which sits under node 1, giving
    // depth 2.
    const int depths[] = {0, 1, 1, 2, 1, 0};
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(t.depth(i), depths[i - 1]) << i;
    EXPECT_EQ(t.node(4).parent, 3);
    EXPECT_EQ(t.indexOfKey("2-2"), 3);
    EXPECT_EQ(t.indexOfKey("9-9"), 0);
    // Nesting adds no indentation, and the last line ends in CRLF too.
    EXPECT_EQ(t.script(), "IF option1\r\n\"a\"-\"!:\\b\"\r\nIF option2\r\n\"c\"-\"!:\\d\"\r\nENDIF\r\nENDIF\r\n");
}

TEST(EntryTree, AddFailsOnUnknownParentOrTakenKey)
{
    EntryTree t;
    ASSERT_EQ(t.add(node(EntryKind::If, "IF x", "1-1")), 1);
    EXPECT_EQ(t.add(node(EntryKind::If, "IF y", "1-1")), 0);
    EXPECT_EQ(t.add(node(EntryKind::CopyFile, "\"a\"-\"!:\\b\""), "5-5"), 0);
    // A refused add must leave no node behind.
    EXPECT_EQ(t.count(), 1);
    t.clear();
    EXPECT_TRUE(t.isEmpty());
    // clear has to forget the keys along with the nodes, or "1-1" would still be found.
    EXPECT_EQ(t.indexOfKey("1-1"), 0);
}

// The kind decides how a node reads back, never its text: a statement that
// holds "exist" or a colon keeps its label, a condition line has none.
TEST(EntryTree, EntryAccessorReadsKindAndStatement)
{
    struct Row {
        EntryNode n;
        QString text, id, statement;
    } rows[] = {
        {node(EntryKind::CopyFile, "\"existing.txt\"-\"c:\\existing.txt\""),
         "Copy File: \"existing.txt\"-\"c:\\existing.txt\"", "Copy File",
         "\"existing.txt\"-\"c:\\existing.txt\""},
        {node(EntryKind::Comment, "; File which does not exist"), "Comment: ; File which does not exist",
         "Comment", "; File which does not exist"},
        {node(EntryKind::Comment, ";Comment: see below"), "Comment: ;Comment: see below", "Comment",
         ";Comment: see below"},
        {node(EntryKind::If, "IF exists(\"c:\\a.txt\")"), "IF exists(\"c:\\a.txt\")", "IF",
         "IF exists(\"c:\\a.txt\")"},
        {node(EntryKind::EndIf, "endif"), "endif", "ENDIF", "endif"},
        {EntryNode::fromId("Product / Platform ID", "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}"),
         "Product / Platform ID: (0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}", "Product / Platform ID",
         "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}"},
        {EntryNode::fromId("copy file", "x"), "copy file: x", "copy file", "x"},
    };
    EntryTree t;
    // Stop at a failed add: it would shift the later indexes away from their rows.
    for (const Row &r : rows)
        ASSERT_NE(t.add(r.n), 0);
    for (int i = 1; i <= t.count(); ++i) {
        const Row &r = rows[i - 1];
        EXPECT_EQ(t.text(i), r.text) << i;
        EXPECT_EQ(t.entry(i).id, r.id) << i;
        EXPECT_EQ(t.entry(i).statement, r.statement) << i;
    }
    // Ids match by exact case, so "copy file" becomes Other, yet the node still reads back the id
    // it was given.
    EXPECT_EQ(t.entry(7).kind, EntryKind::Other);
}

TEST(EntryTree, KindIdsAndLabelsRoundTrip)
{
    // The loop covers only what the list holds, so the fixed size catches a kind dropped from it
    // or added.
    ASSERT_EQ(statementKinds().size(), 23);
    for (EntryKind k : statementKinds()) {
        EXPECT_TRUE(EntryKindLabel(k).endsWith(':'));
        EXPECT_EQ(entryKindFromId(entryKindId(k)), k);
        EXPECT_EQ(EntryKindLabel(k), entryKindId(k) + ':');
    }
    // Condition kinds have an id but no label, which is why their text is the bare statement.
    for (EntryKind k : {EntryKind::If, EntryKind::ElseIf, EntryKind::Else, EntryKind::EndIf}) {
        EXPECT_TRUE(EntryKindLabel(k).isEmpty());
        EXPECT_EQ(entryKindFromId(entryKindId(k)), k);
    }
    // A label with its colon is not an id, and "If" differs in case from "IF".
    EXPECT_EQ(entryKindFromId("Comment:"), EntryKind::Other);
    EXPECT_EQ(entryKindFromId("If"), EntryKind::Other);
}

TEST(NodeColours, ColourTextsAndConversion)
{
    EntryColours c;
    // Brackets pick a comment's colours only when they pair up, with blanks after the semicolon
    // skipped: "[mixed}" falls back to the plain colour. Other kinds ignore them, as "{}" shows.
    // An empty back means no highlight.
    struct Row {
        EntryKind kind;
        QString statement, fore, back;
    } rows[] = {
        {EntryKind::Comment, "; plain", c.CommentColor, ""},
        {EntryKind::Comment, "; {boxed}", c.ExtraComment1Color, c.ExtraComment1HilightColor},
        {EntryKind::Comment, ";\t[ marked ]", c.ExtraComment2Color, c.ExtraComment2HilightColor},
        {EntryKind::Comment, ";[mixed}", c.CommentColor, ""},
        {EntryKind::Properties, "+(0=1)", c.CapabilitiesColor, ""},
        {EntryKind::ExecuteLangFile, "{}", c.ExecuteLanguageDependentFileColor, ""},
    };
    for (const Row &r : rows) {
        const KindColourTexts t = colourTextsFor(r.kind, r.statement, c);
        EXPECT_EQ(t.fore, r.fore) << r.statement.toStdString();
        EXPECT_EQ(t.back, r.back) << r.statement.toStdString();
    }

    QString err;
    // Surrounding blanks are accepted around a decimal number.
    EXPECT_EQ(parseColour(" 6737151 ", &err), 6737151);
    EXPECT_FALSE(parseColour("red", &err).has_value());
    EXPECT_EQ(err, "13: Type mismatch");
    // Eleven digits exceed a 32-bit integer, so this fails by range, not by form, and the message
    // replaces the earlier one in err.
    EXPECT_FALSE(parseColour("99999999999", &err).has_value());
    EXPECT_EQ(err, "6: Overflow");
}
