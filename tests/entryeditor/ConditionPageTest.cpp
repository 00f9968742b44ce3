// The condition page without widgets: the attribute lookup, the field row,
// the filters, composition, operators and list edits, assembly and the
// parse-back of items into the fields.

#include "entryeditor/conditions/ConditionPage.h"
#include "entryeditor/conditions/ConditionRows.h"
#include "platform/UserInteraction.h"
#include "shell/Module1.h"

#include "SessionHost.h"

#include <gtest/gtest.h>

using namespace entryeditor::conditions;

namespace {

// Runs the condition page as plain data: tests choose rows, write boxes, call the click handlers
// and read fields, captions and visibility back. Command15 turns the attribute row and its boxes
// into a statement in ListView7, Command14 adds an operator, Command18 takes an item back into the
// fields for editing, and SaveConditionBlockData joins the list into lines. Some captions and
// enabled states are checked only after Timer1_Timer has run. Messages are gathered by a
// ScriptedInteraction, which a test declares before the clicks that may raise them.
QStringList messagesOf(const ScriptedInteraction &ui)
{
    QStringList out;
    for (const MessageRequest &m : ui.messages) {
        EXPECT_EQ(m.icon, MsgIcon::Exclamation);
        EXPECT_EQ(m.title, "Corvane");
        out << m.text;
    }
    return out;
}

// A page with "If" chosen, activated on the platform.
ConditionPage ifPage(int platform)
{
    ConditionPage p(platform);
    p.Form_Activate(platform);
    // Row 0 uncovers the builder and enables the attribute box; without a word the page refuses to
    // compose.
    p.selectCombo6(0);
    return p;
}

// Only the exact spellings And, Or and Not become operators; any other text becomes a statement. A
// test that needs an odd operator has to build the item itself.
QVector<ExpressionItem> items(std::initializer_list<const char *> texts)
{
    QVector<ExpressionItem> out;
    for (const char *t : texts) {
        const QString s = QString::fromUtf8(t);
        const bool op = s == "And" || s == "Or" || s == "Not";
        out.append(op ? ExpressionItem::op(s) : ExpressionItem::statement(s));
    }
    return out;
}

// Leaves the item types out, so a test that cares about them checks them separately.
QStringList textsOf(const ConditionPage &p)
{
    QStringList out;
    for (const ExpressionItem &i : p.ListView7.items)
        out << i.text;
    return out;
}

} // namespace

TEST(FinAttributeIndex, RowsByNameOnBothPlatforms)
{
    const QStringList older = attributeRows(0);
    // The second platform's list has to be fitted first: it has other names in rows 47 and 48 and
    // a further row 50.
    const QStringList s9 = fitAttributeRows(attributeRows(1), 1).rows;
    struct Case {
        const char *text;
        // How many characters at the front of the trimmed text are compared with the row names: 6
        // cuts "appcap" out of "appcap(0x10,1)".
        int length;
        int platform;
        // 0 is also the answer when nothing matches, so "Unknown" and the first attribute give the
        // same row.
        int row;
        // The call rewrites its argument: outer blanks go first, then each parenthesis turns into
        // a blank. That order is why "(Model) = 1" ends up with a blank in front.
        const char *after;
    } cases[] = {
        {"  appcap(0x10,1)", 6, 0, 47, "appcap 0x10,1 "},
        {"  appcap(0x10,1)", 6, 1, 0, "appcap 0x10,1 "},
        {"AppProp(1,2) = 3", 7, 1, 47, "AppProp 1,2  = 3"},
        {"Package(0x1)", 7, 1, 48, "Package 0x1 "},
        // An option test is read by its own rules, not by its row's text.
        {"OPTION", 6, 0, 0, "OPTION"},
        {"Model", 100, 0, 49, "Model"},
        {"fphardware = 1", 10, 1, 50, "fphardware = 1"},
        {"fphardware = 1", 10, 0, 0, "fphardware = 1"},
        {"DisplayXPixels >= 176", 15, 1, 21, "DisplayXPixels >= 176"},
        {"Anything", 0, 0, 0, "Anything"},
        {"Unknown = 1", 8, 0, 0, "Unknown = 1"},
        {"(Model) = 1", -1, 0, 0, " Model  = 1"}, // a negative length finds no row
    };
    for (const Case &c : cases) {
        QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(FinAttributeIndex(t, c.length, c.platform ? s9 : older), c.row) << c.text << " " << c.length;
        EXPECT_EQ(t, QString::fromUtf8(c.after)) << c.text;
    }
}

TEST(ConditionFields, NumericTexts)
{
    // Blanks may surround the number but not split it, a sign may only lead it, and an exponent
    // needs digits after it. Hex forms and thousands separators do not count as numbers.
    for (const char *yes : {"0", "12", " 12 ", "-3", "+4", "1.5", ".5", "5.", "1e3", "2.5E-2", "  -0.1e+2  "})
        EXPECT_TRUE(isNumericText(yes)) << yes;
    for (const char *no : {"", " ", "12a", "abc", "0x10", "1,000", "1 2", "--1", "1e", "e3", ".", "$1", "1-", "&H10"})
        EXPECT_FALSE(isNumericText(no)) << no;
}

TEST(ConditionFields, FiltersPerBoxAndRow)
{
    // A text that starts as hex but has a wrong digit falls back to "0x00000000", as "0x1G" does;
    // one that starts as decimal falls back to "0", as "12a" does. Punctuation is dropped before
    // that test, so "1,000" gives "1000" and "(17)" gives "17".
    struct Case {
        Box box;
        int row;
        const char *in;
        const char *out;
        // The typing limit the box has afterwards: 10 for a hex text, which is "0x" and eight
        // digits, and 0 for no limit.
        int limit;
    } cases[] = {
        // the number filter (Text16 to Text20; Text4 outside rows 45, 46)
        {Box::Text16, 47, "0x1G", "0x00000000", 10},
        {Box::Text16, 47, "0X1f", "0X1f", 10},
        {Box::Text16, 47, "0x", "0x", 10},
        {Box::Text16, 47, "12a", "0", 0},
        {Box::Text16, 47, "42", "42", 0},
        {Box::Text16, 47, "", "", 0},
        {Box::Text18, 47, "0xff", "0xff", 10},
        {Box::Text19, 48, "abc", "0", 0},
        {Box::Text17, 47, "0x12z4", "0x00000000", 10},
        {Box::Text20, 48, "\"0x1234\"", "0x1234", 10},
        // a code write longer than the typing limit stays whole
        {Box::Text17, 47, "0x123456789abcdef", "0x123456789abcdef", 10},
        {Box::Text4, 3, " 17 ", "17", 0},
        {Box::Text4, 3, "(17)", "17", 0},
        {Box::Text4, 3, "-2.5", "-2.5", 0},
        {Box::Text4, 3, "1,000", "1000", 0},
        {Box::Text4, -1, "x", "0", 0},
        // row 45 takes any text without punctuation and turns a leading
        // zero into "1"; a path (row 46) keeps every character as typed
        {Box::Text4, 46, "!:\\sys\\bin\\a(1).exe", "!:\\sys\\bin\\a(1).exe", 0},
        {Box::Text4, 46, "c:\\data\\level(1), bob's #2 [a]{b}|c;d@e!.txt",
         "c:\\data\\level(1), bob's #2 [a]{b}|c;d@e!.txt", 0},
        {Box::Text4, 46, "c:\\a\"b", "c:\\a\"b", 0}, // refused by the statement, with a word
        {Box::Text4, 46, "0x12", "0x12", 0},
        {Box::Text4, 46, "c:\\data\\black ", "c:\\data\\black ", 0}, // the blank before the next word
        {Box::Text4, 45, "0", "1", 0},
        {Box::Text4, 45, "07", "1", 0},
        {Box::Text4, 45, "12", "12", 0},
        {Box::Text4, 45, "abc", "abc", 0},
        {Box::Text4, 45, "", "", 0},
        // the option number
        {Box::Text14, 44, "x", "1", 0},
        {Box::Text14, 44, " 2", " 2", 0},
        {Box::Text14, 44, "", "", 0},
        {Box::Text14, 44, "(3)", "3", 0},
    };
    for (const Case &c : cases) {
        ConditionPage p(0);
        // Set directly and not with selectCombo2, which would write its own start values into the
        // boxes before the text under test.
        p.Combo2.index = c.row; // the filters read the row only
        p.writeText(c.box, QString::fromUtf8(c.in));
        EXPECT_EQ(p.box(c.box).text, QString::fromUtf8(c.out)) << c.in << " row " << c.row;
        EXPECT_EQ(p.box(c.box).maxLength, c.limit) << c.in << " row " << c.row;
        // A filter's output passes itself unchanged.
        const QString once = p.box(c.box).text;
        p.writeText(c.box, once);
        EXPECT_EQ(p.box(c.box).text, once) << c.in;
    }
}

TEST(ConditionFields, FieldRowThroughTheAttributeSequence)
{
    ConditionPage p = ifPage(0);
    const FieldRowLayout design;
    EXPECT_EQ(design.Frame34Left, 960);
    EXPECT_EQ(design.Frame35Width, 2295);

    p.selectCombo2(45);
    // Rows 45 and 46 start with "1" in the value box and clear and disable the assignment, since
    // neither an option test nor a path has one.
    EXPECT_EQ(p.Text4.text, "1");
    EXPECT_EQ(p.Combo4.index, -1);
    EXPECT_EQ(p.Combo4.text, "");
    EXPECT_FALSE(p.Combo4.enabled);
    // With no assignment to show, Frame35 moves to the left edge and takes the full width of 2295.
    // Text4 stays 240 narrower than its frame, here 2055.
    EXPECT_EQ(p.fieldRow.Frame35Left, 0);
    EXPECT_EQ(p.fieldRow.Frame35Width, 2295);
    EXPECT_EQ(p.fieldRow.Text4Width, 2055);
    EXPECT_EQ(p.focus, "Text4");

    p.selectCombo2(46);
    EXPECT_EQ(p.Text4.text, "1");
    EXPECT_FALSE(p.Combo4.enabled);

    p.selectCombo2(44);
    EXPECT_TRUE(p.Combo4.enabled);
    // The assignment can be used again but comes back empty: its old choice was cleared by row 45
    // and is not restored.
    EXPECT_EQ(p.Combo4.index, -1);
    EXPECT_EQ(p.Text4.text, "1");
    // The option number takes the left part, so Frame35 starts at 960 with a width of 1335 and
    // still ends at 2295. Text4 shrinks with it to 1095.
    EXPECT_EQ(p.fieldRow, (FieldRowLayout{0, 855, 960, 1335, 1095, 2400, 1215, 975}));
    EXPECT_EQ(p.focus, "Text14");

    p.selectCombo4(2);
    p.selectCombo2(3);
    // Coming from an option row, an ordinary attribute starts from "0" and not from the "1" that
    // was there.
    EXPECT_EQ(p.Text4.text, "0");
    EXPECT_EQ(p.Combo4.index, 2); // the assignment chosen stays
    EXPECT_EQ(p.fieldRow, (FieldRowLayout{0, 855, 0, 2295, 2055, 2400, 1215, 975}));
    EXPECT_EQ(p.focus, "Combo4");

    // Rows 47 and 48 show their group and leave the field row alone.
    p.selectCombo2(47);
    EXPECT_TRUE(p.Frame6Visible);
    EXPECT_FALSE(p.Frame9Visible);
    EXPECT_EQ(p.Frame26Caption, "Capability");
    EXPECT_EQ(p.fieldRow, (FieldRowLayout{0, 855, 0, 2295, 2055, 2400, 1215, 975}));
    EXPECT_EQ(p.Text4.text, "0");
    p.selectCombo2(48);
    EXPECT_FALSE(p.Frame6Visible);
    EXPECT_TRUE(p.Frame9Visible);

    ConditionPage s9 = ifPage(1);
    s9.selectCombo2(47);
    EXPECT_EQ(s9.Frame26Caption, "Property");
    s9.selectCombo2(48);
    EXPECT_EQ(s9.Frame30Caption, "Property");
    // Typing into the attribute box hides both groups.
    s9.Combo2_Change("Pack");
    EXPECT_FALSE(s9.Frame9Visible);
    // The typed text is only the start of a row's name, and that is not enough to select the row.
    EXPECT_EQ(s9.Combo2.index, -1);
}

TEST(ConditionPage, WordsCoverAndUncoverTheBuilder)
{
    ConditionPage p(0);
    EXPECT_TRUE(p.Picture5Visible);
    EXPECT_TRUE(p.Label26Visible);
    p.Form_Activate(0);
    EXPECT_FALSE(p.Combo2.enabled);
    EXPECT_FALSE(p.Text4.enabled);

    // The word is matched without regard to case or outer blanks; "Else If" further down, with a
    // blank inside, matches no row.
    p.Combo6_Change("  endif ");
    EXPECT_EQ(p.Combo6.index, 3);
    EXPECT_TRUE(p.Picture5Visible);
    EXPECT_FALSE(p.Label26Visible);
    EXPECT_TRUE(p.Picture7Visible);
    EXPECT_FALSE(p.Combo2.enabled);
    EXPECT_FALSE(p.Combo4.enabled);
    EXPECT_FALSE(p.Combo5.enabled);

    p.Combo6_Change("Else If");
    EXPECT_EQ(p.Combo6.index, -1);
    EXPECT_TRUE(p.Label26Visible);
    EXPECT_TRUE(p.Picture5Visible);

    p.selectCombo6(1);
    EXPECT_FALSE(p.Picture5Visible);
    EXPECT_TRUE(p.Label26Visible);
    EXPECT_TRUE(p.Combo2.enabled);
    EXPECT_EQ(p.focus, "Combo2");
    // EndIf had put Picture7 up, and with a word that takes an expression the tick must leave both
    // pictures down.
    p.Timer1_Timer();
    EXPECT_FALSE(p.Picture7Visible);
    EXPECT_FALSE(p.Picture8Visible);
    p.selectCombo2(0);
    // The value box becomes usable on the tick after an attribute is chosen, so the check has to
    // follow a Timer1_Timer call.
    p.Timer1_Timer();
    EXPECT_TRUE(p.Text4.enabled);

    // A word typed in lower case is taken on activation.
    ConditionPage q(0);
    // Written straight into the field, so no change handler runs and only the activation can pick
    // the word up.
    q.Combo6.text = " elseif ";
    q.Form_Activate(0);
    EXPECT_EQ(q.Combo6.index, 1);
    EXPECT_FALSE(q.Picture5Visible);
}

TEST(ConditionPage, ActivationRefitsTheRowsToThePlatform)
{
    ConditionPage p(0);
    p.selectCombo6(0);
    // Row 47 exists on both platforms under different names. The switch therefore drops the
    // choice, as keeping the index would silently change the attribute.
    p.selectCombo2(47);
    p.Form_Activate(1);
    EXPECT_EQ(p.Combo2.rows.at(47), "AppProp");
    EXPECT_EQ(p.Combo2.rows.at(48), "Package");
    EXPECT_EQ(p.Combo2.rows.last(), "FPHardware");
    EXPECT_EQ(p.Combo2.index, -1);
    EXPECT_EQ(p.Combo2.text, "Select");
    p.selectCombo2(50);
    // Activating again on the same platform changes no row, so the choice stays.
    p.Form_Activate(1);
    EXPECT_EQ(p.Combo2.index, 50);
    p.Form_Activate(0);
    // Platform 0 ends at row 49, so row 50 goes away with the switch.
    EXPECT_EQ(p.Combo2.rows.size(), 50);
    EXPECT_EQ(p.Combo2.rows.at(47), "appcap");
}

TEST(ConditionPage, HelpTopicOfTheAttribute)
{
    SessionHost host(1);
    ConditionPage p = ifPage(1);
    p.host = &host;
    p.Command7_Click();
    p.selectCombo2(0);
    p.Command7_Click();
    p.selectCombo2(50);
    p.Command7_Click();
    // The three topics fit 40 plus the row: -1 gives 39 while nothing is chosen, 0 gives 40 and 50
    // gives 90.
    EXPECT_EQ(host.helpTopics, (QList<int>{39, 40, 90}));
}

TEST(ConditionPage, CompositionOfEveryRowOnBothPlatforms)
{
    for (int platform : {0, 1}) {
        // Built the same way as the page's own list, so the loop covers each row the page offers,
        // and the default branch can take the expected name from here.
        const QStringList rows = fitAttributeRows(attributeRows(platform), platform).rows;
        for (int row = 0; row < rows.size(); ++row) {
            ScriptedInteraction ui;
            ConditionPage p = ifPage(platform);
            p.selectCombo2(row);
            QString expected;
            switch (row) {
            case 44:
                p.writeText(Box::Text14, "2");
                // The assignment rows run <, >, =, <=, >=, <> from 0 to 5, and Combo7 and Combo8
                // use the same numbers. Row 3 is thus "<=".
                p.selectCombo4(3);
                p.writeText(Box::Text4, "0x5");
                expected = "Option2 <= 0x5";
                break;
            case 45:
                p.writeText(Box::Text4, "3");
                expected = "Option3";
                break;
            case 46:
                p.writeText(Box::Text4, "c:\\data");
                expected = "Exists(\"c:\\data\")";
                break;
            case 47:
                p.writeText(Box::Text16, "0x10");
                // Decimal and hex numbers are both written as typed; "5" is not turned into hex
                // beside "0x10".
                p.writeText(Box::Text17, "5");
                p.selectCombo7(2);
                p.writeText(Box::Text18, "1");
                expected = QString(platform ? "AppProp" : "appcap") + "(0x10,5) = 1";
                break;
            case 48:
                p.writeText(Box::Text20, "0x1234");
                p.selectCombo8(4);
                p.writeText(Box::Text19, "2");
                expected = QString(platform ? "Package" : "devcap") + "(0x1234) >= 2";
                break;
            default:
                p.selectCombo4(5);
                p.writeText(Box::Text4, "7");
                expected = rows.at(row) + " <> 7";
            }
            p.Command15_Click();
            EXPECT_TRUE(ui.messages.isEmpty()) << row << " " << messagesOf(ui).join('|').toStdString();
            EXPECT_EQ(textsOf(p), QStringList{expected}) << platform << " row " << row;
            // value(0) yields a default item when the list is empty, so a refused add fails the
            // checks here and does not crash the test.
            EXPECT_EQ(p.ListView7.items.value(0).type, ExpressionItem::Type::Statement);
        }
    }
}

TEST(ConditionPage, CompositionRefusals)
{
    struct Case {
        const char *name;
        // Brings a page that already has "If" chosen to the point where one thing is missing or
        // wrong, so that the add gives a single message.
        std::function<void(ConditionPage &)> fill;
        const char *message;
        int platform = 0;
    };
    // Two cases for row 45 set Text4.text directly, because the filter would repair the input: a
    // written "0" becomes "1" and would then be accepted.
    const std::vector<Case> cases = {
        {"no word", [](ConditionPage &p) { p.Combo6.index = -1; }, "Please select the condition"},
        {"else", [](ConditionPage &p) { p.selectCombo6(2); p.selectCombo2(0); }, "Please select the condition"},
        {"no attribute", [](ConditionPage &) {}, "Please specify the attribute"},
        {"47 no uid", [](ConditionPage &p) { p.selectCombo2(47); p.writeText(Box::Text16, " "); },
         "Please specify Application UID"},
        {"47 no number", [](ConditionPage &p) { p.selectCombo2(47); p.writeText(Box::Text17, ""); },
         "Please specify capability number"},
        {"47 no value", [](ConditionPage &p) { p.selectCombo2(47); p.selectCombo7(0); p.writeText(Box::Text18, ""); },
         "Please specify value"},
        {"48 no number", [](ConditionPage &p) { p.selectCombo2(48); p.writeText(Box::Text20, ""); },
         "Please specify capability number", 1},
        {"48 no value", [](ConditionPage &p) { p.selectCombo2(48); p.selectCombo8(4); p.writeText(Box::Text19, ""); },
         "Please specify value", 1},
        {"no value", [](ConditionPage &p) { p.selectCombo2(3); p.selectCombo4(0); p.writeText(Box::Text4, ""); },
         "Please specify the value"},
        {"45 zero", [](ConditionPage &p) { p.selectCombo2(45); p.Text4.text = "0"; },
         "The Option value must be the positive decimal number"},
        {"45 negative", [](ConditionPage &p) { p.selectCombo2(45); p.writeText(Box::Text4, "-3"); },
         "The Option value must be the positive decimal number"},
        {"45 hex", [](ConditionPage &p) { p.selectCombo2(45); p.writeText(Box::Text4, "0x5"); p.Text4.text = "0x5"; },
         "The Option value must be the positive decimal number"},
        {"45 fraction", [](ConditionPage &p) { p.selectCombo2(45); p.writeText(Box::Text4, "1.5"); },
         "The Option value must be the positive decimal number"},
        {"46 not a path", [](ConditionPage &p) { p.selectCombo2(46); p.writeText(Box::Text4, "data\\file.txt"); },
         "The value should be the path of file or folder"},
        {"46 double quote", [](ConditionPage &p) { p.selectCombo2(46); p.writeText(Box::Text4, "c:\\a\"b.txt"); },
         "The path of file or folder cannot hold a double quote"},
        {"44 no number", [](ConditionPage &p) { p.selectCombo2(44); p.writeText(Box::Text14, ""); p.selectCombo4(2); p.writeText(Box::Text4, "1"); },
         "Please specify the option number"},
        {"44 no assignment", [](ConditionPage &p) { p.selectCombo2(44); p.writeText(Box::Text4, "1"); },
         "Please specify the assignment"},
        {"no assignment", [](ConditionPage &p) { p.selectCombo2(21); p.writeText(Box::Text4, "1"); },
         "Please select the assignment"},
    };
    for (const Case &c : cases) {
        ScriptedInteraction ui;
        ConditionPage p = ifPage(c.platform);
        c.fill(p);
        // A copy taken after the case has filled the page and before the click, so the caption is
        // compared with what it was just then.
        const ConditionPage before = p;
        p.Command15_Click();
        EXPECT_EQ(messagesOf(ui), QStringList{c.message}) << c.name;
        EXPECT_TRUE(p.ListView7.items.isEmpty()) << c.name;
        EXPECT_EQ(p.Command18, before.Command18) << c.name;
    }
}

TEST(ConditionPage, CompositionDetails)
{
    // A bare "0x" widens even when the add is then refused.
    {
        // Each block has its own collector, so the messages of one block are not counted in the
        // next.
        ScriptedInteraction ui;
        ConditionPage p = ifPage(0);
        p.selectCombo2(21);
        // The filter lets a bare "0x" stand, as it is how typing a hex number begins; it is the
        // add that completes it to eight digits.
        p.writeText(Box::Text4, "0x");
        p.Command15_Click();
        EXPECT_EQ(messagesOf(ui), QStringList{"Please select the assignment"});
        EXPECT_EQ(p.Text4.text, "0x00000000");
        EXPECT_EQ(p.Text4.maxLength, 10);
        p.selectCombo4(4);
        p.Command15_Click();
        EXPECT_EQ(textsOf(p), QStringList{"DisplayXPixels >= 0x00000000"});
    }
    // Row 47 without an assignment ignores its value; statements need an
    // operator between them; the fields stay for the next add.
    {
        ScriptedInteraction ui;
        ConditionPage p = ifPage(1);
        p.selectCombo2(47);
        p.writeText(Box::Text18, "9");
        p.Command15_Click();
        // The list now ends in a statement, so the second click is refused and adds nothing.
        p.Command15_Click();
        EXPECT_EQ(messagesOf(ui), QStringList{"Please specify some operator before next attribute"});
        p.selectCombo5(1);
        p.Command14_Click();
        p.Command15_Click();
        // Nothing was written to the UID and number boxes, so both statements show the 0x00000001
        // that choosing the row put there. The 9 appears in neither.
        EXPECT_EQ(textsOf(p), (QStringList{"AppProp(0x00000001,0x00000001)", "Or", "AppProp(0x00000001,0x00000001)"}));
    }
}

TEST(ConditionPage, OperatorAddAgainstEveryListShape)
{
    // And and Or need a statement right before them, so they are refused in an empty list and
    // after any operator. Not is the reverse: it may open the list or follow an operator, another
    // Not included, but cannot stand directly after a statement.
    struct Case {
        std::initializer_list<const char *> list;
        int op; // Combo5 row
        const char *message; // "" appended
    } cases[] = {
        {{}, 0, "Please specify some attribute"},
        {{}, 1, "Please specify some attribute"},
        {{}, 2, ""},
        {{"S1", "And"}, 1, "Please specify some attribute after operator"},
        {{"S1", "And"}, 2, ""},
        {{"Not"}, 2, ""},
        {{"Not"}, 0, "Please specify some attribute after operator"},
        {{"S1"}, 0, ""},
        {{"S1"}, 1, ""},
        {{"S1"}, 2, "Please specify other operators"},
    };
    for (const Case &c : cases) {
        ScriptedInteraction ui;
        ConditionPage p = ifPage(0);
        p.ListView7.items = items(c.list);
        const int before = p.ListView7.count();
        p.selectCombo5(c.op);
        p.Command14_Click();
        // Tests the first character, so an empty message marks a case that must be accepted.
        if (*c.message) {
            EXPECT_EQ(messagesOf(ui), QStringList{c.message});
            EXPECT_EQ(p.ListView7.count(), before);
        } else {
            EXPECT_TRUE(ui.messages.isEmpty());
            ASSERT_EQ(p.ListView7.count(), before + 1);
            EXPECT_EQ(p.ListView7.items.last(), ExpressionItem::op(operatorRows().at(c.op)));
        }
        EXPECT_EQ(p.Command14, "Add");
    }
    ScriptedInteraction ui;
    ConditionPage p = ifPage(0);
    // No row of Combo5 has been chosen on this new page, which is checked before the shape of the
    // list.
    p.Command14_Click();
    EXPECT_EQ(messagesOf(ui), QStringList{"Please specify the operator"});
}

TEST(ConditionPage, OperatorApply)
{
    // A changed operator has to fit what stands to its left. In "S1 And S2" the And may become Or
    // but not Not, since a statement precedes it; in "S1 And Not S2" the Not follows an operator
    // and can only stay Not.
    struct Case {
        std::initializer_list<const char *> list;
        int edited; // position
        int op;
        bool accepted;
    } cases[] = {
        {{"Not", "S1"}, 1, 0, false},
        {{"Not", "S1"}, 1, 2, true},
        {{"S1", "And", "S2"}, 2, 1, true},
        {{"S1", "And", "S2"}, 2, 2, false},
        {{"S1", "And", "Not", "S2"}, 3, 2, true},
        {{"S1", "And", "Not", "S2"}, 3, 0, false},
        {{"Not", "Not", "S2"}, 2, 1, false},
        {{"S1", "And", "Not", "S2"}, 2, 0, true},
    };
    for (const Case &c : cases) {
        ScriptedInteraction ui;
        ConditionPage p = ifPage(0);
        p.ListView7.items = items(c.list);
        p.selectItem(c.edited);
        p.Command18_Click();
        EXPECT_EQ(p.Command14, "Apply");
        // Editing an operator puts up Picture7 and leaves Picture8 down; editing a statement does
        // the opposite.
        EXPECT_TRUE(p.Picture7Visible);
        EXPECT_FALSE(p.Picture8Visible);
        p.selectCombo5(c.op);
        p.Command14_Click();
        if (c.accepted) {
            EXPECT_TRUE(ui.messages.isEmpty());
            // Positions in the list count from 1 and the items from 0, hence the minus one.
            EXPECT_EQ(p.ListView7.items.at(c.edited - 1), ExpressionItem::op(operatorRows().at(c.op)));
            EXPECT_EQ(p.Command14, "Add");
            EXPECT_EQ(p.Command18, "Edit");
        } else {
            EXPECT_EQ(messagesOf(ui), QStringList{"Please specify other operators"});
            EXPECT_EQ(p.ListView7.items, items(c.list));
            // A refused Apply leaves the edit open, so another operator can be chosen without
            // pressing Edit again.
            EXPECT_EQ(p.Command14, "Apply");
            EXPECT_EQ(p.Command18, "Cancel");
        }
    }
    // The list shrank below the edited item: nothing happens.
    ConditionPage p = ifPage(0);
    p.ListView7.items = items({"Not", "S1"});
    p.selectItem(1);
    p.Command18_Click();
    // Emptied directly, as if from outside the edit, so the remembered position 1 no longer exists
    // and Apply must not write there.
    p.ListView7.items.clear();
    p.selectCombo5(2);
    p.Command14_Click();
    EXPECT_TRUE(p.ListView7.items.isEmpty());
    EXPECT_EQ(p.Command14, "Apply");
    // The upkeep tick sees the empty list and ends the stranded edit by putting the caption back.
    p.Timer1_Timer();
    EXPECT_EQ(p.Command14, "Add");
}

TEST(ConditionPage, RemoveAndClear)
{
    // Removing a statement takes a joining operator along so that none is left over: the one
    // before it at the end of the list, otherwise the one after it. From "S1 And S2 Or S3",
    // removing S2 leaves "S1 And S3". A Not in front stays: removing S2 from "S1 And Not S2" gives
    // "S1 And Not".
    struct Case {
        std::initializer_list<const char *> list;
        // A position counted from 1; 0 means that nothing is selected, both here and in
        // selectedAfter.
        int selected;
        std::initializer_list<const char *> after;
        int selectedAfter;
    } cases[] = {
        {{"S1", "And", "S2"}, 3, {"S1"}, 0},
        {{"S1", "And", "Not", "S2"}, 4, {"S1", "And", "Not"}, 3},
        {{"S1", "And", "S2"}, 1, {"S2"}, 1},
        {{"S1", "And", "S2", "Or", "S3"}, 3, {"S1", "And", "S3"}, 3},
        {{"Not", "S1"}, 1, {"S1"}, 0},
        {{"S1"}, 1, {}, 0},
        // an And or Or takes what it joins on its right
        {{"S1", "And", "S2"}, 2, {"S1"}, 1},
        {{"S1", "Or", "Not", "S2", "And", "S3"}, 2, {"S1", "And", "S3"}, 1},
        {{"S1", "And", "S2", "Or", "S3"}, 4, {"S1", "And", "S2"}, 3},
        {{"Not", "S1", "And", "S2"}, 2, {"Not", "S2"}, 2},
        // nothing selected: nothing happens
        {{"S1", "And", "S2"}, 0, {"S1", "And", "S2"}, 0},
    };
    for (const Case &c : cases) {
        ConditionPage p = ifPage(0);
        p.ListView7.items = items(c.list);
        p.selectItem(c.selected);
        p.Command17_Click();
        EXPECT_EQ(p.ListView7.items, items(c.after)) << c.selected;
        EXPECT_EQ(p.ListView7.selected, c.selectedAfter) << c.selected;
    }
    ConditionPage p = ifPage(0);
    p.ListView7.items = items({"S1", "And", "S2"});
    // Makes the page look as if an edit were under way, to show that the tick after Clear turns
    // the caption back.
    p.Command15 = "Apply";
    p.Command16_Click();
    EXPECT_TRUE(p.ListView7.items.isEmpty());
    p.Timer1_Timer();
    EXPECT_EQ(p.Command15, "Add");
    EXPECT_FALSE(p.Command16Enabled);
}

TEST(ConditionPage, AssemblyOfEveryWord)
{
    // The word's row: 0 to 3 for If, ElseIf, Else and EndIf, and -1 for none. Else and EndIf
    // ignore whatever the list holds, so an expression is required for the first two only.
    struct Case {
        int word;
        std::initializer_list<const char *> list;
        // The word and each item take a line of their own, ending in a blank and CR LF; "Not" and
        // "S1" under If give three lines.
        const char *line;    // "" refused
        const char *message; // "" none
    } cases[] = {
        {-1, {"S1"}, "", "Please specify condition"},
        {0, {}, "", "Please make some expression"},
        {0, {"S1", "And"}, "", "Last expression should be some attribute"},
        {1, {"Option1"}, "ElseIf \r\nOption1 \r\n", ""},
        {0, {"Not", "S1"}, "If \r\nNot \r\nS1 \r\n", ""},
        {0, {"A = 1", "And", "Not", "B = 2"}, "If \r\nA = 1 \r\nAnd \r\nNot \r\nB = 2 \r\n", ""},
        {2, {"S1", "And", "S2"}, "Else \r\n", ""},
        {3, {}, "EndIf \r\n", ""},
    };
    for (const Case &c : cases) {
        ScriptedInteraction ui;
        SessionHost host(0);
        ConditionPage p(0);
        p.host = &host;
        p.selectCombo6(c.word);
        p.ListView7.items = items(c.list);
        // Emptied so that the check below shows this very call setting it, which it does even when
        // the line is refused.
        Module1::EditedStatementKind.clear();
        EXPECT_EQ(p.SaveConditionBlockData(), QString::fromUtf8(c.line)) << c.word;
        EXPECT_EQ(Module1::EditedStatementKind, "IF:");
        EXPECT_EQ(host.snapshots, 0); // the placement takes the line's one snapshot
        // A case without a message expects an empty list, so an unwanted message fails as surely
        // as a missing one.
        EXPECT_EQ(messagesOf(ui), *c.message ? QStringList{c.message} : QStringList{});
        EXPECT_EQ(p.ListView7.items, items(c.list)); // the list stays
    }
}

namespace {

struct Fields {
    int row;
    // -1 is a combo with no choice, which is what an item without an assignment leaves behind.
    int combo4 = -1, combo7 = -1, combo8 = -1;
    // Text14 defaults to "1" because the option number keeps its start value unless the item is an
    // option test with a number.
    const char *text4 = "", *text14 = "1", *text16 = "", *text17 = "", *text18 = "", *text19 = "", *text20 = "";
};

// Each check prints the item and the way it was opened, since one wrong split usually upsets
// several fields together.
void expectFields(const ConditionPage &p, const Fields &f, const QString &where)
{
    EXPECT_EQ(p.Combo2.index, f.row) << where.toStdString();
    EXPECT_EQ(p.Combo4.index, f.combo4) << where.toStdString();
    EXPECT_EQ(p.Combo7.index, f.combo7) << where.toStdString();
    EXPECT_EQ(p.Combo8.index, f.combo8) << where.toStdString();
    EXPECT_EQ(p.Text4.text, f.text4) << where.toStdString();
    EXPECT_EQ(p.Text14.text, f.text14) << where.toStdString();
    EXPECT_EQ(p.Text16.text, f.text16) << where.toStdString();
    EXPECT_EQ(p.Text17.text, f.text17) << where.toStdString();
    EXPECT_EQ(p.Text18.text, f.text18) << where.toStdString();
    EXPECT_EQ(p.Text19.text, f.text19) << where.toStdString();
    EXPECT_EQ(p.Text20.text, f.text20) << where.toStdString();
}

} // namespace

TEST(ConditionPage, ParseBackOfEveryItemForm)
{
    // An item's value is written to Text4, Text18 and Text19 alike, so whichever group the row
    // shows has it. "(Manufacturer = 5)" gives row 0, assignment 2 for "=", and "5" in all three.
    struct Case {
        const char *item;
        int platform;
        // Edit and double click read the assignment differently. For "Model < = 1" the button
        // stops at "<", row 0, and the value becomes "0"; the double click joins the two signs to
        // "<=", row 3, and reads "1".
        bool doubleClick;
        Fields fields;
    } cases[] = {
        {"(Manufacturer = 5)", 0, false, {0, 2, -1, -1, "5", "1", "", "", "5", "5"}},
        {"( Manufacturer = 5 )", 0, true, {0, 2, -1, -1, "5", "1", "", "", "5", "5"}},
        {"DisplayXPixels >= 176", 0, false, {21, 4, -1, -1, "176", "1", "", "", "176", "176"}},
        {"Option2 <= 5", 0, false, {44, 3, -1, -1, "5", "2", "", "", "5", "5"}},
        {"Option 2 <> 0x10", 0, true, {44, 5, -1, -1, "0x10", "2", "", "", "0x10", "0x10"}},
        {"Option3", 0, false, {45, -1, -1, -1, "3"}},
        {"Exists(\"c:\\a b.txt\")", 0, false, {46, -1, -1, -1, "c:\\a b.txt"}},
        {"Exists(\"c:\\a b.txt\")", 0, true, {46, -1, -1, -1, "c:\\a b.txt"}},
        {"AppProp(0x01000000,0x00000001) = 1", 1, false,
         {47, 2, 2, -1, "1", "1", "0x01000000", "0x00000001", "1", "1"}},
        {"AppProp(0x01000000,0x00000001)", 1, false, {47, -1, -1, -1, "", "1", "0x01000000", "0x00000001"}},
        {"appcap(0x10, 5) > 2", 0, true, {47, 1, 1, -1, "2", "1", "0x10", "5", "2", "2"}},
        {"Package(0x01000000) =", 1, false, {48, 2, -1, 2, "", "1", "", "", "", "", "0x01000000"}},
        {"Package(0x01000000)", 1, false, {48, -1, -1, -1, "", "1", "", "", "", "", "0x01000000"}},
        {"devcap(7) <> 1", 0, false, {48, 5, -1, 5, "1", "1", "", "", "1", "1", "7"}},
        {"Model < = 1", 0, false, {49, 0, -1, -1, "0", "1", "", "", "0", "0"}},
        {"Model < = 1", 0, true, {49, 3, -1, -1, "1", "1", "", "", "1", "1"}},
        {"Exists(\"c:\\a=b\")", 0, false, {0, 2, -1, -1, "0", "1", "", "", "0", "0"}},
        {"Exists(\"c:\\Options\")", 0, false, {45, -1, -1, -1, "s"}},
        {"Something", 0, false, {0, -1, -1, -1, "0"}},
        // negative counts: the missing part reads empty and the row is 0
        {"appcap = 1", 0, false, {0, 2, 2, -1, "1", "1", "", "", "1", "1"}},
        {"Package", 1, false, {0, -1, -1, -1, "0"}},
        {"1 = Option2", 0, false, {0, 2, -1, -1, "0", "", "", "", "0", "0"}},
    };
    for (const Case &c : cases) {
        ConditionPage p = ifPage(c.platform);
        // The Not in front puts the tested item at position 2, so an index that is off by one, or
        // stuck at the first item, shows up.
        p.ListView7.items = {ExpressionItem::op("Not"), ExpressionItem::statement(QString::fromUtf8(c.item))};
        p.selectItem(2);
        if (c.doubleClick)
            p.ListView7_DblClick();
        else
            p.Command18_Click();
        const QString where = QString::fromUtf8(c.item) + (c.doubleClick ? " (double click)" : " (button)");
        expectFields(p, c.fields, where);
        EXPECT_EQ(p.Command18, "Cancel");
        EXPECT_EQ(p.Command15, "Apply");
        // Only the statement button changes to Apply; the operator button keeps its caption during
        // a statement edit.
        EXPECT_EQ(p.Command14, "Add");
        EXPECT_TRUE(p.Picture8Visible);
        EXPECT_FALSE(p.Picture7Visible);
        EXPECT_EQ(p.EditedExpressionIndex, 2);
        // The item keeps its text until Apply writes a new one.
        EXPECT_EQ(p.ListView7.items.at(1).text, QString::fromUtf8(c.item)) << c.item;
        // The two groups follow the attribute that was read back, so no group from an earlier
        // choice may stay open.
        EXPECT_EQ(p.Frame6Visible, c.fields.row == 47) << c.item;
        EXPECT_EQ(p.Frame9Visible, c.fields.row == 48) << c.item;
    }
}

TEST(ConditionPage, EditCancelAndApply)
{
    ScriptedInteraction ui;
    ConditionPage p = ifPage(1);
    p.ListView7.items = items({"Manufacturer = 5", "And", "Not", "Option1"});
    // Nothing selected: Edit does nothing.
    p.Command18_Click();
    EXPECT_EQ(p.Command18, "Edit");

    p.selectItem(1);
    p.Command18_Click();
    EXPECT_EQ(p.Command18, "Cancel");
    // While editing, clicks go back to the edited item and the upkeep
    // keeps Remove and Clear off.
    p.selectItem(3);
    p.ListView7_ItemClick();
    // The selection returns to the item being edited, because Apply is going to write over that
    // item.
    EXPECT_EQ(p.ListView7.selected, 1);
    p.Timer1_Timer();
    EXPECT_FALSE(p.Command17Enabled);
    EXPECT_FALSE(p.Command16Enabled);
    EXPECT_TRUE(p.Picture8Visible);

    // Cancel restores only the captions; the item is as it was.
    p.Command18_Click();
    EXPECT_EQ(p.Command18, "Edit");
    EXPECT_EQ(p.Command15, "Add");
    EXPECT_FALSE(p.Picture7Visible);
    EXPECT_FALSE(p.Picture8Visible);
    // The fields keep what the edit loaded, so the next add can start from them.
    EXPECT_EQ(p.Text4.text, "5");
    EXPECT_EQ(p.Combo2.index, 0);

    // A double click while editing is a Cancel.
    p.Command18_Click();
    p.ListView7_DblClick();
    EXPECT_EQ(p.Command18, "Edit");

    // Apply over a statement with a statement before it is allowed.
    p.ListView7.items = items({"Manufacturer = 5", "Model = 2"});
    p.selectItem(2);
    p.Command18_Click();
    // Only the value is rewritten; the attribute and "=" are still in the fields from the edit, so
    // Apply gives "Model = 3".
    p.writeText(Box::Text4, "3");
    p.Command15_Click();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(textsOf(p), (QStringList{"Manufacturer = 5", "Model = 3"}));
    EXPECT_EQ(p.Command15, "Add");
    EXPECT_EQ(p.Command18, "Edit");
    EXPECT_EQ(p.ListView7.items.at(1).type, ExpressionItem::Type::Statement);

    // An empty list: Edit, even reading "Cancel", changes nothing.
    ConditionPage e = ifPage(0);
    e.Command18 = "Cancel";
    e.Command18_Click();
    EXPECT_EQ(e.Command18, "Cancel");
    e.ListView7_MouseMove();
    EXPECT_EQ(e.ListView7ToolTip, "Double click here to edit");

    // An operator item of no known text keeps Combo5 but locks the statements.
    ConditionPage o = ifPage(0);
    // Built by hand, since items() would turn "Xor" into a statement and the operator branch would
    // not be reached.
    o.ListView7.items = {ExpressionItem::op("Xor")};
    o.selectCombo5(1);
    o.selectItem(1);
    o.Command18_Click();
    EXPECT_EQ(o.Combo5.index, 1);
    EXPECT_EQ(o.Command14, "Apply");
    EXPECT_TRUE(o.Picture7Visible);
    o.ListView7.items = {ExpressionItem::op("not ")};
    // The first click cancels the edit still open on "Xor" and the second starts one on the new
    // item. Its text "not " is found as row 2 despite the blank and the small letters.
    o.Command18_Click();
    o.Command18_Click();
    EXPECT_EQ(o.Combo5.index, 2);
}

TEST(ConditionPage, DecoratedItemsKeepTheirGrouping)
{
    // A parenthesis without a partner inside the item belongs to a group that spans several items
    // and has to survive an edit; a pair around the whole test may go. "((Language = 1)" loses its
    // inner pair and keeps the outer "(", so with 9 as the value it becomes "(Language = 9".
    struct Case {
        const char *item;
        const char *appliedUnchanged; // nullptr: the item itself, blanks aside
        int row;
        const char *value;
        // Null skips this step, for tests where the value is not held in Text4 alone or where a
        // bare 9 would not fit.
        const char *afterApply; // with the value changed to 9
    } cases[] = {
        {"(Manufacturer = 1", nullptr, 0, "1", "(Manufacturer = 9"},
        {"DisplayXPixels = 2)", nullptr, 21, "2", "DisplayXPixels = 9)"},
        {"((Language = 1)", "(Language = 1", 42, "1", "(Language = 9"},
        {"((Language = 1", nullptr, 42, "1", "((Language = 9"},
        {"Exists(\"c:\\x\"))", nullptr, 46, "c:\\x", nullptr},
        {"(Option1", nullptr, 45, "1", nullptr},
        {"(AppProp(0x10,0x2) > 1)", "AppProp(0x10,0x2) > 1", 47, "1", nullptr},
    };
    for (const Case &c : cases) {
        ConditionPage p = ifPage(1);
        p.ListView7.items = {ExpressionItem::statement(QString::fromUtf8(c.item))};
        p.selectItem(1);
        p.Command18_Click();
        EXPECT_EQ(p.Combo2.index, c.row) << c.item;
        EXPECT_EQ(p.Text4.text, c.value) << c.item;
        // Cancel changes nothing, not even a pair of parentheses around the
        // whole test.
        p.Command18_Click();
        EXPECT_EQ(p.ListView7.items.at(0).text, QString::fromUtf8(c.item));
        // Apply unchanged writes the test anew in its grouping.
        p.Command18_Click();
        p.Command15_Click();
        // Blanks are removed on both sides because Apply sets its own spacing; what must agree is
        // the test and its parentheses.
        EXPECT_EQ(QString(p.ListView7.items.at(0).text).remove(' '),
                  QString::fromUtf8(c.appliedUnchanged ? c.appliedUnchanged : c.item).remove(' '))
            << c.item;
        if (c.afterApply) {
            p.Command18_Click();
            p.writeText(Box::Text4, "9");
            p.Command15_Click();
            EXPECT_EQ(p.ListView7.items.at(0).text, c.afterApply);
        }
        // Edit and Cancel leave the decoration.
        const QString placed = p.ListView7.items.at(0).text;
        p.Command18_Click();
        p.Command18_Click();
        EXPECT_EQ(p.Command18, "Edit");
        EXPECT_EQ(p.ListView7.items.at(0).text, placed) << c.item;
    }
    // The parenthesis inside the quotes is not counted. The inner pair is therefore complete and
    // stays with the test, and only the first "(" with the blank after it is split off.
    const Decoration d = splitDecoration("  ( (A = \"(\" ) ");
    EXPECT_EQ(d.open, "( ");
    EXPECT_EQ(d.test, "(A = \"(\" )");
    EXPECT_EQ(d.close, "");
}

TEST(ConditionPage, LoaderOperations)
{
    // The loader's calls run the page's own handlers: the word's row
    // uncovers the builder, the value passes Text4's filter.
    ConditionPage p(0);
    // The page itself serves as the loader's target, so this covers the real handlers where the
    // recording page only logged the calls.
    const ConditionLine line = loadConditionLine(p, "ElseIf  (Model = 2)  Or  Option1  ");
    EXPECT_EQ(line.wordRow, 1);
    EXPECT_EQ(p.Combo6.index, 1);
    EXPECT_FALSE(p.Picture5Visible);
    EXPECT_EQ(textsOf(p), (QStringList{"(Model = 2)", "Or", "Option1"}));
    // Loading a list selects nothing, so Edit and Remove have no item to act on until one is
    // chosen.
    EXPECT_EQ(p.ListView7.selected, 0);
    EXPECT_EQ(p.Text4.text, "0"); // "(Model = 2)  Or  Option1" is no number

    loadConditionLine(p, "Else  ");
    EXPECT_EQ(p.Combo6.index, 2);
    EXPECT_TRUE(p.ListView7.items.isEmpty());
    EXPECT_FALSE(p.Label26Visible);
    // Else takes no expression, so its row covers the builder that ElseIf had opened.
    EXPECT_TRUE(p.Picture5Visible);
}
