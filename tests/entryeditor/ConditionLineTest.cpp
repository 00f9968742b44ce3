// Condition lines read back into the condition page: the word's row, the
// Value box's text and the typed Expression items, and the order in which
// the loader hands them to the page.

#include "entryeditor/conditions/ConditionLine.h"

#include <gtest/gtest.h>

#include <optional>

using namespace entryeditor::conditions;

namespace {

// Checks how a condition line is taken apart into a word row, a text for the Value box and a list
// of statement and operator items. One table feeds lines to parseConditionLine together with the
// row the page had before, and compares the items as printed text. The loader tests then put a
// recording page behind the page interface, because the order of the loader's calls counts as much
// as the state they leave.
ExpressionItem S(const QString &t) { return ExpressionItem::statement(t); }
ExpressionItem O(const QString &t) { return ExpressionItem::op(t); }

// Prints text and type of each item, so a statement that reads "And" differs from the operator
// And, and an empty statement still shows up as an item.
QString show(const QVector<ExpressionItem> &items)
{
    QStringList out;
    for (const ExpressionItem &i : items)
        out << QStringLiteral("[%1|%2]").arg(i.text, i.typeText());
    return out.join(QLatin1Char(' '));
}

struct LineCase {
    const char *name;
    QString statement;
    int selectedRow; // Combo6 before loading
    // Rows are 0 for If, 1 for ElseIf, 2 for Else and 3 for EndIf; -1 means that the line begins
    // with none of them.
    int wordRow;
    // No value means that the Value box is left alone, which is not the same as writing an empty
    // text into it.
    std::optional<QString> value;
    QVector<ExpressionItem> items;
};

} // namespace

TEST(ConditionLine, ReadsWordValueAndItems)
{
    const QString none;
    // The value starts after the word and one blank, so "If  A = 1" keeps a leading blank there
    // while its item is trimmed. The value looks for "if " with the blank, the items go by the
    // word's length: after "If" and a TAB the first "if " is found inside "Pif ", which leaves "=
    // 2". A line without a word is cut by the row kept: row 1 drops six characters, the length of
    // ElseIf, and "ABCDEFx = 1" becomes "x = 1".
    const std::vector<LineCase> cases = {
        {"assembled line with And and Not", "If  A = 1  And  Not  B = 2  ", -1, 0, " A = 1  And  Not  B = 2  ",
         {S("A = 1"), O("And"), O("Not"), S("B = 2")}},
        {"small letters", "if x = 1", -1, 0, "x = 1", {S("x = 1")}},
        {"capitals, operator in any case", "IF x = 1 OR y = 2", -1, 0, "x = 1 OR y = 2",
         {S("x = 1"), O("Or"), S("y = 2")}},
        {"ElseIf is not Else", "ElseIf  Not  X = 1  ", -1, 1, " Not  X = 1  ", {O("Not"), S("X = 1")}},
        {"EndIf is not If", "EndIf  ", 0, 3, std::nullopt, {}},
        {"Else", "else", -1, 2, std::nullopt, {}},
        {"one pair of parentheses goes", "If (A = 1)", -1, 0, "(A = 1)", {S("A = 1")}},
        {"a test ending in ) stays whole", "If Exists(\"c:\\a.txt\")", -1, 0, "Exists(\"c:\\a.txt\")",
         {S("Exists(\"c:\\a.txt\")")}},
        {"parenthesised statements keep theirs", "If (A = 1) And (B = 2)", -1, 0, "(A = 1) And (B = 2)",
         {S("(A = 1)"), O("And"), S("(B = 2)")}},
        {"outer pair around a compound goes", "If ((A = 1) Or (B = 2))", -1, 0, "((A = 1) Or (B = 2))",
         {S("(A = 1)"), O("Or"), S("(B = 2)")}},
        {"one pair around a compound stays on the ends", "If (A = 1 and B = 2)", -1, 0, "(A = 1 and B = 2)",
         {S("(A = 1"), O("And"), S("B = 2)")}},
        {"double pair around one statement", "If (( A = 1 ))", -1, 0, "(( A = 1 ))", {S("( A = 1 )")}},
        {"a statement before Not is kept", "If A = 1 not B = 2", -1, 0, "A = 1 not B = 2",
         {S("A = 1"), O("Not"), S("B = 2")}},
        {"two And with two blanks between", "If A and  and B", -1, 0, "A and  and B",
         {S("A"), O("And"), S(""), O("And"), S("B")}},
        {"And then Or after one blank: no empty item", "If A and or B", -1, 0, "A and or B",
         {S("A"), O("And"), O("Or"), S("B")}},
        {"operator words inside quotes do not split", "If Exists(\"c:\\a and b or not c.txt\")", -1, 0,
         "Exists(\"c:\\a and b or not c.txt\")", {S("Exists(\"c:\\a and b or not c.txt\")")}},
        {"quoted words before a real operator", "If Exists(\"a or b\") Or Exists(\"c\")", -1, 0,
         "Exists(\"a or b\") Or Exists(\"c\")", {S("Exists(\"a or b\")"), O("Or"), S("Exists(\"c\")")}},
        {"quoted operator does not make a compound", "If (Exists(\"a and b\"))", -1, 0, "(Exists(\"a and b\"))",
         {S("Exists(\"a and b\")")}},
        {"TABs do not delimit operators", "If A\tand\tB", -1, 0, "A\tand\tB", {S("A\tand\tB")}},
        {"TAB after the word: value from the first \"if \"", "If\tA = 1 or Pif = 2", -1, 0, "= 2",
         {S("\tA = 1"), O("Or"), S("Pif = 2")}},
        {"CR LF after the word", "If\r\nA = 1", -1, 0, "A = 1", {S("\r\nA = 1")}},
        {"bare If gives one empty statement", "If", -1, 0, std::nullopt, {S("")}},
        {"bare ElseIf with blanks", "ElseIf   ", -1, 1, "  ", {S("")}},
        {"lone )", "If )", -1, 0, ")", {S(")")}},
        {"no word, no row: the whole line", "Exists(\"x\")", -1, -1, std::nullopt, {S("Exists(\"x\")")}},
        {"no word, row kept: read after its length", "ABCDEFx = 1", 1, -1, std::nullopt, {S("x = 1")}},
        {"no word, Else kept: nothing", "x = 1", 2, -1, std::nullopt, {}},
        {"leading Not only", "If Not A", -1, 0, "Not A", {O("Not"), S("A")}},
        {"Not Not", "If not not A", -1, 0, "not not A", {O("Not"), O("Not"), S("A")}},
        {"operator at the very end", "If A and ", -1, 0, "A and ", {S("A and")}},
        {"trailing operator before a blank end", "If A  Or  ", -1, 0, "A  Or  ", {S("A  Or")}},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ConditionLine line = parseConditionLine(c.statement, c.selectedRow);
        EXPECT_EQ(line.wordRow, c.wordRow);
        EXPECT_EQ(line.value, c.value);
        EXPECT_EQ(show(line.items), show(c.items));
        // Else and EndIf take no expression, so they hide the hint. Without a word in the line,
        // the row already selected decides: 2 or above hides it.
        EXPECT_EQ(line.hideHint, c.wordRow == 2 || c.wordRow == 3 || (c.wordRow < 0 && c.selectedRow >= 2));
        for (const ExpressionItem &i : line.items) {
            // Operators come out in one spelling however the line wrote them, so "OR" and "or"
            // both give "Or".
            if (i.type == ExpressionItem::Type::Operator) {
                EXPECT_TRUE(i.text == "And" || i.text == "Or" || i.text == "Not") << i.text.toStdString();
            }
        }
    }
}

namespace {

// Records every operation in order, and keeps the page's state.
class RecordingPage : public ConditionPageOperations {
public:
    int row = -1;
    QString value = QStringLiteral("0");
    QVector<ExpressionItem> list;
    bool hint = true;
    // The log of calls in the order they arrive; selectedWordRow adds nothing to it, since it only
    // asks.
    QStringList calls;

    int selectedWordRow() const override { return row; }
    void chooseWordRow(int r) override
    {
        row = r;
        calls << QStringLiteral("row %1").arg(r);
    }
    void writeValue(const QString &t) override
    {
        value = t;
        calls << QStringLiteral("value %1").arg(t);
    }
    void replaceExpressionList(const QVector<ExpressionItem> &items) override
    {
        list = items;
        // Only the number of items is logged, so emptying the list reads "list 0".
        calls << QStringLiteral("list %1").arg(items.size());
    }
    void setHintVisible(bool v) override
    {
        hint = v;
        calls << QStringLiteral("hint %1").arg(v);
    }
};

} // namespace

TEST(ConditionLine, LoaderChoosesTheRowBeforeWritingTheValueAndTheList)
{
    RecordingPage page;
    page.list = {S("old")};
    loadConditionLine(page, "If  A = 1  Or  B = 2  ");
    // The old list goes first and the row comes before the value and the new list. On a real page
    // choosing a row runs a handler, which would otherwise act after the new contents were in
    // place. An If makes no hint call at all.
    EXPECT_EQ(page.calls, QStringList({"list 0", "row 0", "value  A = 1  Or  B = 2  ", "list 3"}));
    EXPECT_EQ(show(page.list), show({S("A = 1"), O("Or"), S("B = 2")}));
    EXPECT_TRUE(page.hint);
}

TEST(ConditionLine, ElseAndEndIfEmptyTheListHideTheHintAndKeepTheValue)
{
    for (const QString &line : {QStringLiteral("Else  "), QStringLiteral("ENDIF")}) {
        RecordingPage page;
        page.list = {S("old")};
        page.value = "7";
        loadConditionLine(page, line);
        EXPECT_TRUE(page.list.isEmpty());
        EXPECT_FALSE(page.hint);
        // Else and EndIf lines carry no value, so the loader does not touch the box and the
        // earlier text survives.
        EXPECT_EQ(page.value, "7");
        EXPECT_EQ(page.calls.last(), "hint 0");
    }
}

TEST(ConditionLine, LineWithoutWordKeepsThePagesRow)
{
    RecordingPage page;
    page.row = 1;
    loadConditionLine(page, "ABCDEFx = 1");
    EXPECT_EQ(page.row, 1);
    // No "row" and no "value" entry: without a word the loader changes neither. Row 1 still
    // matters, as it decides that six characters are skipped.
    EXPECT_EQ(page.calls, QStringList({"list 0", "list 1"}));
    EXPECT_EQ(show(page.list), show({S("x = 1")}));
}
