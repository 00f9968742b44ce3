/*
 * Holds the condition page's controls as plain state and runs their handlers on it. A chosen
 * attribute row decides which boxes count; Command15 composes a statement from them and Command14
 * adds operators, both into the ListView7 list, which SaveConditionBlockData joins into the
 * finished line. Editing goes the other way: editItem splits a list item back into the boxes, and
 * Apply writes it again. The captions of Command14, Command15 and Command18 double as the mode, so
 * changing a caption changes behaviour. Text boxes are filtered by the current Combo2 row, which
 * is why a row is chosen before its boxes are written.
 */
#include "entryeditor/conditions/ConditionPage.h"

#include "entryeditor/EntryEditorHost.h"
#include "entryeditor/conditions/ConditionRows.h"
#include "entryeditor/conditions/Upkeep.h"
#include "platform/UserInteraction.h"
#include "shell/Module1.h"

#include <array>

namespace entryeditor::conditions {

namespace {

// Captions serve as state here, so the comparison ignores letter case but needs the whole word.
bool reads(const QString &caption, QLatin1String word)
{
    return caption.compare(word, Qt::CaseInsensitive) == 0;
}

// Goes by the item's text and not its type, so a "Not" gives false although it is an operator too.
bool isAndOr(const ExpressionItem &item)
{
    const QString t = item.text.trimmed();
    return reads(t, QLatin1String("And")) || reads(t, QLatin1String("Or"));
}

bool contains(const QString &text, QLatin1String word)
{
    return text.contains(word, Qt::CaseInsensitive);
}

ComboState combo(const QStringList &rows)
{
    ComboState c;
    c.rows = rows;
    c.text = SelectText;
    return c;
}

TextBoxState textBox(const QString &text)
{
    TextBoxState t;
    t.text = text;
    return t;
}

// Ties an operator found in a statement to its combo row and tells where the name before it ends
// and the value after it begins. For "A <= 5" the name ends at "<" and the value starts two
// characters later.
struct ComparisonOperator {
    QLatin1String text;
    int row;        // of Combo4, Combo7 and Combo8
    QChar nameEnd;  // the character that ends the attribute name
    int skipped;    // characters before the value
};

// The search takes the first entry found anywhere in the text, so the two-character operators must
// come first. With "<" ahead of "<=", the statement "A <= 5" would be read as row 0 with the value
// "= 5".
const std::array<ComparisonOperator, 6> kOperators = {{
    {QLatin1String("<="), 3, u'<', 2},
    {QLatin1String(">="), 4, u'>', 2},
    {QLatin1String("<>"), 5, u'<', 2},
    {QLatin1String("<"), 0, u'<', 1},
    {QLatin1String(">"), 1, u'>', 1},
    {QLatin1String("="), 2, u'=', 1},
}};

} // namespace

// Positions count from 1 and 0 means none. Asking for the item before the first one therefore
// gives null, which Command14_Click relies on. The pointer holds only until the list changes.
const ExpressionItem *ExpressionList::at(int position) const
{
    return position >= 1 && position <= items.size() ? &items.at(position - 1) : nullptr;
}

// Separates grouping parentheses that belong to the whole expression from those of the test
// itself, by pairing them within this one item. In "((A = 1)" the inner pair matches and the first
// "(" stays unmatched, so the result is "(", "(A = 1)" and an empty end. Parentheses between
// double quotes are not counted.
Decoration splitDecoration(const QString &item)
{
    const QString t = item.trimmed();
    const int n = int(t.size());
    QVector<bool> unmatched(n, false);
    QVector<int> opened;
    bool quoted = false;
    for (int i = 0; i < n; ++i) {
        const QChar c = t.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u'(') {
            opened.append(i);
        } else if (!quoted && c == u')') {
            if (opened.isEmpty())
                unmatched[i] = true;
            else
                opened.removeLast();
        }
    }
    // Whatever is still open at the end has no partner in this item.
    for (int i : opened)
        unmatched[i] = true;
    // Only blanks and unmatched parentheses at the two ends are taken off; the scan stops at the
    // first other character. The three parts joined again give the trimmed item, which lets Apply
    // put the grouping back around a new test.
    int s = 0;
    while (s < n && (t.at(s) == u' ' || (t.at(s) == u'(' && unmatched[s])))
        ++s;
    int e = n;
    while (e > s && (t.at(e - 1) == u' ' || (t.at(e - 1) == u')' && unmatched[e - 1])))
        --e;
    return {t.left(s), t.mid(s, e - s), t.mid(e)};
}

// The starting texts go straight into the boxes, without the filters or any Click handler running.
ConditionPage::ConditionPage(int targetPlatform)
    : TargetPlatform(targetPlatform)
    , Combo6(combo(conditionWords()))
    , Combo2(combo(attributeRows(targetPlatform)))
    , Combo4(combo(assignmentRows()))
    , Combo5(combo(operatorRows()))
    , Combo7(combo(assignmentRows()))
    , Combo8(combo(assignmentRows()))
    , Text4(textBox(QStringLiteral("0")))
    , Text14(textBox(QStringLiteral("1")))
    , Text16(textBox(QStringLiteral("0x00000001")))
    , Text17(textBox(QStringLiteral("0x00000001")))
    , Text18(textBox(QStringLiteral("0")))
    , Text19(textBox(QStringLiteral("0")))
    , Text20(textBox(QStringLiteral("0x00000001")))
{
}

TextBoxState &ConditionPage::box(Box b)
{
    switch (b) {
    case Box::Text4: return Text4;
    case Box::Text14: return Text14;
    case Box::Text16: return Text16;
    case Box::Text17: return Text17;
    case Box::Text18: return Text18;
    case Box::Text19: return Text19;
    case Box::Text20: break;
    }
    return Text20;
}

const TextBoxState &ConditionPage::box(Box b) const
{
    // Casting const away is sound because the other overload only picks a member and changes
    // nothing.
    return const_cast<ConditionPage *>(this)->box(b);
}

void ConditionPage::refuse(const QString &message)
{
    MsgBox(message, MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Corvane"));
}

// ---------------------------------------------------------------- choosing

void ConditionPage::chooseRow(ComboState &c, int row)
{
    // Sets row and text without running a Click handler. A row outside the list leaves nothing
    // chosen and empties the text, which is how callers clear a combo with -1.
    c.index = row >= 0 && row < c.rows.size() ? row : -1;
    c.text = c.index >= 0 ? c.rows.at(c.index) : QString();
}

// Choosing the row that is already current does nothing. This also ends the recursion with
// Combo6_Click, which calls back here with the row of its own text.
void ConditionPage::selectCombo6(int row)
{
    if (Combo6.index == row)
        return;
    chooseRow(Combo6, row);
    Combo6_Click();
}

void ConditionPage::selectCombo2(int row)
{
    if (Combo2.index == row)
        return;
    chooseRow(Combo2, row);
    Combo2_Click();
}

void ConditionPage::selectCombo4(int row)
{
    if (Combo4.index == row)
        return;
    chooseRow(Combo4, row);
    Combo4_Click();
}

// Combo5, Combo7 and Combo8 have no Click handler to run, unlike the combos above.
void ConditionPage::selectCombo5(int row)
{
    if (Combo5.index != row)
        chooseRow(Combo5, row);
}

void ConditionPage::selectCombo7(int row)
{
    if (Combo7.index != row)
        chooseRow(Combo7, row);
}

void ConditionPage::selectCombo8(int row)
{
    if (Combo8.index != row)
        chooseRow(Combo8, row);
}

// Filters the text by the current Combo2 row before storing it, so the order of calls matters: a
// path written while row 46 is chosen is kept, but under an ordinary attribute row it would turn
// into "0". Text14 has its own filter and its typing limit is left alone.
void ConditionPage::writeText(Box b, const QString &text)
{
    const int row = Combo2.index;
    Filtered f;
    switch (b) {
    case Box::Text4: f = filterValue(text, row); break;
    case Box::Text14: f = filterOptionNumber(text); break;
    default: f = filterNumber(text, row); break;
    }
    TextBoxState &t = box(b);
    t.text = f.text;
    if (b != Box::Text14)
        t.maxLength = f.limit;
}

void ConditionPage::selectItem(int position)
{
    // A position outside the list means no selection, so callers may pass a position that a
    // removal has just made invalid.
    ListView7.selected = position >= 1 && position <= ListView7.count() ? position : 0;
}

// ---------------------------------------------------------------- words and attributes

void ConditionPage::Combo6_Change(const QString &typed)
{
    // Dropping the row first makes the following selectCombo6 see a change even if the typed word
    // names the row that was current, so Combo6_Click runs and the text takes the row's own
    // spelling.
    Combo6.text = typed;
    Combo6.index = -1;
    Label26Visible = true;
    switch (conditionWordRow(typed)) {
    case 0: selectCombo6(0); break;
    case 1: selectCombo6(1); break;
    case 2:
        Label26Visible = false;
        selectCombo6(2);
        break;
    case 3:
        Picture7Visible = true;
        Picture8Visible = true;
        Label26Visible = false;
        selectCombo6(3);
        break;
    default: break;
    }
}

void ConditionPage::Combo6_Click()
{
    const int row = Combo6.index;
    // Else and EndIf carry no expression, so the controls that build one are disabled and covered.
    if (row == 2 || row == 3) {
        Combo2.enabled = false;
        Combo4.enabled = false;
        Combo5.enabled = false;
        Picture5Visible = true;
        Picture8Visible = true;
        Picture7Visible = true;
    } else {
        Combo5.enabled = true;
        Combo2.enabled = true;
        Combo4.enabled = true;
        // Only Picture5 is lifted here; Picture7 and Picture8 keep the state they had.
        Picture5Visible = false;
        focus = QStringLiteral("Combo2");
    }
    // The typed-word match on the box's own text: the row is the one chosen,
    // so only the hint and the covers change.
    Label26Visible = true;
    const int typed = conditionWordRow(Combo6.text);
    if (typed == 2 || typed == 3)
        Label26Visible = false;
    if (typed == 3) {
        Picture7Visible = true;
        Picture8Visible = true;
    }
    if (typed >= 0)
        selectCombo6(typed);
}

void ConditionPage::Combo2_Change(const QString &typed)
{
    Combo2.text = typed;
    // Typed text is not looked up among the rows. With the row gone, Command15_Click refuses until
    // an attribute is chosen from the list, and the function frames have nothing to belong to.
    Combo2.index = -1;
    Frame6Visible = false;
    Frame9Visible = false;
}

// Prepares the fields for the chosen attribute. It may overwrite Text4, so code that loads a value
// has to write it after choosing the row.
void ConditionPage::Combo2_Click()
{
    const int row = Combo2.index;
    Frame6Visible = false;
    Frame9Visible = false;
    const QString caption = TargetPlatform == 1 ? QStringLiteral("Property") : QStringLiteral("Capability");
    switch (row) {
    case OptionRow:
    case ExistsRow:
        focus = QStringLiteral("Text4");
        Combo4.enabled = false;
        // Row 45 starts from "1", its lowest valid option number, whereas row 46 keeps whatever
        // text the box holds.
        if (row == OptionRow)
            writeText(Box::Text4, QStringLiteral("1"));
        fieldRow = fieldRowFor(row, fieldRow);
        // These rows make no comparison. Clearing through chooseRow avoids Combo4_Click, which
        // would mark the text of Text4 as selected.
        chooseRow(Combo4, -1);
        break;
    case OptionCompareRow:
        Combo4.enabled = true;
        focus = QStringLiteral("Text14");
        fieldRow = fieldRowFor(row, fieldRow);
        break;
    // The function rows have boxes of their own in a frame, so Text4 and the field row stay as
    // they are.
    case AppCapRow:
        Frame6Visible = true;
        Frame26Caption = caption;
        focus = QStringLiteral("Text16");
        break;
    case DevCapRow:
        Frame9Visible = true;
        Frame30Caption = caption;
        focus = QStringLiteral("Text20");
        break;
    default:
        // Resets the value on every other row, so a path or option number left from an earlier row
        // does not carry over.
        writeText(Box::Text4, QStringLiteral("0"));
        Combo4.enabled = true;
        focus = QStringLiteral("Combo4");
        fieldRow = fieldRowFor(row, fieldRow);
        break;
    }
}

void ConditionPage::Combo4_Click()
{
    if (!Text4.enabled)
        return;
    Text4SelectAll = true;
    focus = QStringLiteral("Text4");
}

void ConditionPage::Command7_Click()
{
    // Without a host the button does nothing. The number follows the row's position, row 0 giving
    // 40, so reordering the attribute rows would shift it.
    if (host)
        host->OpenHelp(Combo2.index + 40);
}

// ---------------------------------------------------------------- statements

void ConditionPage::Command15_Click()
{
    // Builds the statement text from the boxes of the chosen row. Each check returns with a
    // message before the list is touched, so a refused press leaves the expression as it was.
    if (Combo6.index != 0 && Combo6.index != 1)
        return refuse(QStringLiteral("Please select the condition"));
    const int row = Combo2.index;
    if (row < 0)
        return refuse(QStringLiteral("Please specify the attribute"));
    auto blank = [](const TextBoxState &t) { return t.text.trimmed().isEmpty(); };
    auto assignment = [](const ComboState &c) { return c.index >= 0 ? c.rows.at(c.index) : QString(); };
    const bool symbian9 = TargetPlatform == 1;
    QString item;
    if (row == AppCapRow) {
        if (blank(Text16))
            return refuse(QStringLiteral("Please specify Application UID"));
        if (blank(Text17))
            return refuse(QStringLiteral("Please specify capability number"));
        // The comparison after the function is optional: a value is required only once an operator
        // is chosen in Combo7. Without one the item is just the call, such as "appcap(0x10,1)".
        if (Combo7.index >= 0 && blank(Text18))
            return refuse(QStringLiteral("Please specify value"));
        item = (symbian9 ? QStringLiteral("AppProp(") : QStringLiteral("appcap(")) + Text16.text + u',' + Text17.text + u')';
        if (Combo7.index >= 0)
            item += u' ' + assignment(Combo7) + u' ' + Text18.text;
    } else if (row == DevCapRow) {
        if (blank(Text20))
            return refuse(QStringLiteral("Please specify capability number"));
        // As with the two-number function, Text19 matters only when Combo8 has a row.
        if (Combo8.index >= 0 && blank(Text19))
            return refuse(QStringLiteral("Please specify value"));
        item = (symbian9 ? QStringLiteral("Package(") : QStringLiteral("devcap(")) + Text20.text + u')';
        if (Combo8.index >= 0)
            item += u' ' + assignment(Combo8) + u' ' + Text19.text;
    } else {
        if (blank(Text4))
            return refuse(QStringLiteral("Please specify the value"));
        const QString value = Text4.text.trimmed();
        if (row == OptionRow) {
            // Only a plain decimal number above zero names an option.
            bool digits = !value.isEmpty();
            for (QChar c : value)
                digits = digits && c >= u'0' && c <= u'9';
            // The filter lets any text without punctuation through on row 45, so the digits are
            // checked here. A number too large for 64 bits converts to 0 and is refused along with
            // a real zero.
            if (!digits || value.toULongLong() == 0)
                return refuse(QStringLiteral("The Option value must be the positive decimal number"));
            item = QStringLiteral("Option") + value;
        } else if (row == ExistsRow) {
            // Looks at the second and third characters, so both "C:\a" and "!:\a" pass. A shorter
            // text yields fewer characters and is refused.
            if (value.mid(1, 2) != QLatin1String(":\\"))
                return refuse(QStringLiteral("The value should be the path of file or folder"));
            // The only character a quoted PKG text cannot hold.
            if (value.contains(u'"'))
                return refuse(ExistsQuoteMessage);
            item = QStringLiteral("Exists(\"") + value + QStringLiteral("\")");
        } else if (row == OptionCompareRow) {
            if (blank(Text14))
                return refuse(QStringLiteral("Please specify the option number"));
            if (Combo4.index < 0)
                return refuse(QStringLiteral("Please specify the assignment"));
            item = QStringLiteral("Option") + Text14.text + u' ' + assignment(Combo4) + u' ' + Text4.text;
        } else {
            // The filter accepts a bare "0x" as a number still being typed; here it is completed
            // to a zero value before it goes into the statement.
            if (Text4.text.compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0)
                writeText(Box::Text4, QStringLiteral("0x00000000"));
            Text4.maxLength = Text4.text.trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 10 : 0;
            if (Combo4.index < 0)
                return refuse(QStringLiteral("Please select the assignment"));
            item = Combo2.rows.value(row) + u' ' + assignment(Combo4) + u' ' + Text4.text;
        }
    }
    const bool adding = reads(Command15, QLatin1String("Add"));
    // Two statements may not stand side by side. The test applies to adding only, since Apply
    // replaces an item in place.
    if (adding && ListView7.count() > 0 && ListView7.items.last().type == ExpressionItem::Type::Statement)
        return refuse(QStringLiteral("Please specify some operator before next attribute"));
    if (adding) {
        ListView7.items.append(ExpressionItem::statement(item));
    } else {
        // The position is checked again because the list may have become shorter since the edit
        // began. The parentheses that splitDecoration took off go back around the new test.
        if (EditedExpressionIndex >= 1 && EditedExpressionIndex <= ListView7.count())
            ListView7.items[EditedExpressionIndex - 1].text = decorationOpen + item + decorationClose;
        Command15 = QStringLiteral("Add");
        decorationOpen.clear();
        decorationClose.clear();
    }
    // Leaves edit mode, so the next press of Command18 starts an edit and does not cancel one.
    Command18 = QStringLiteral("Edit");
}

// ---------------------------------------------------------------- operators and list edits

void ConditionPage::Command14_Click()
{
    // Adds an operator or, in Apply mode, replaces the one being edited. Both ways keep the list
    // in an order that reads as an expression, and "Not" is the one operator that may come first
    // or follow another operator.
    if (Combo5.index < 0)
        return refuse(QStringLiteral("Please specify the operator"));
    const QString op = Combo5.rows.value(Combo5.index);
    const bool isNot = reads(op, QLatin1String("Not"));
    if (reads(Command14, QLatin1String("Apply"))) {
        const int k = EditedExpressionIndex;
        const ExpressionItem *at = ListView7.at(k);
        if (!at)
            return;
        // For the first item there is nothing before it, so both flags are false and the test on k
        // alone decides.
        const ExpressionItem *before = ListView7.at(k - 1);
        const bool beforeStatement = before && before->type != ExpressionItem::Type::Operator;
        const bool beforeOperator = before && before->type == ExpressionItem::Type::Operator;
        // In "A", "And", "Not", "B" the item at position 3 follows an operator, so it cannot
        // become "Or"; the item at position 2 joins two statements, so it cannot become "Not".
        if ((k == 1 && !isNot) || (beforeStatement && isNot) || (isAndOr(*at) && isNot)
            || (beforeOperator && !isNot))
            return refuse(QStringLiteral("Please specify other operators"));
        ListView7.items[k - 1].text = op;
        Command14 = QStringLiteral("Add");
        Command18 = QStringLiteral("Edit");
        return;
    }
    if (!reads(Command14, QLatin1String("Add")))
        return;
    // The last item decides what may follow: after a statement only a joining operator, after an
    // operator or in an empty list only "Not".
    if (ListView7.count() == 0) {
        if (!isNot)
            return refuse(QStringLiteral("Please specify some attribute"));
    } else if (ListView7.items.last().type == ExpressionItem::Type::Operator) {
        if (!isNot)
            return refuse(QStringLiteral("Please specify some attribute after operator"));
    } else if (isNot) {
        return refuse(QStringLiteral("Please specify other operators"));
    }
    ListView7.items.append(ExpressionItem::op(op));
}

void ConditionPage::Command16_Click()
{
    clearList();
}

// Removes the selected item together with the neighbours that would be left without meaning.
// Selecting "And" in "A", "And", "B", "Or", "C" removes "And" and "B" and leaves "A", "Or", "C",
// with position 1 selected.
void ConditionPage::Command17_Click()
{
    QVector<ExpressionItem> &items = ListView7.items;
    const int p = ListView7.selected;
    if (items.isEmpty() || p < 1 || p > items.size())
        return;
    int toSelect = p - 1;
    bool removedLast = p == items.size();
    if (isAndOr(items.at(p - 1))) {
        // An And or Or goes with what it joins on its right, up to the next
        // statement, so two statements never stand side by side.
        int last = p + 1;
        // Passes over operators such as a "Not" after the "And", so that they leave together with
        // their statement.
        while (last <= items.size() && items.at(last - 1).type == ExpressionItem::Type::Operator)
            ++last;
        // With no statement to the right the loop runs one past the end, so the range is cut back
        // to the last item.
        last = qMin(last, int(items.size()));
        removedLast = last == items.size();
        items.remove(p - 1, last - p + 1);
    } else if (p < items.size() && isAndOr(items.at(p))) {
        items.remove(p - 1, 2);
        toSelect = p;
    } else {
        items.remove(p - 1);
    }
    // A loaded line can hold two joining operators in a row. Deleting "A" from "A", "And", "Or",
    // "B" takes "And" with it and leaves "Or" in front, which has nothing on its left to join.
    if (!items.isEmpty() && isAndOr(items.first()))
        items.removeFirst();
    // Deleting "B" from "A", "And", "B" leaves "And" hanging after a statement, so it goes too.
    // When the item before the last is an operator the last one stays, which keeps "Not", "A"
    // whole after its right side was removed.
    if (removedLast && items.size() > 1 && items.at(items.size() - 2).type != ExpressionItem::Type::Operator)
        items.removeLast();
    selectItem(toSelect);
}

void ConditionPage::ListView7_ItemClick()
{
    // During an edit the selection goes back to the edited item, so the highlighted row stays the
    // one Apply will change.
    if (reads(Command18, QLatin1String("Cancel")))
        ListView7.selected = EditedExpressionIndex;
}

void ConditionPage::ListView7_MouseMove()
{
    ListView7ToolTip = QStringLiteral("Double click here to edit");
}

// ---------------------------------------------------------------- parse-back

void ConditionPage::Command18_Click()
{
    editItem(false);
}

void ConditionPage::ListView7_DblClick()
{
    editItem(true);
}

// Starts an edit of the selected item, or ends the one in progress. The list itself is not changed
// either way.
void ConditionPage::editItem(bool doubleClick)
{
    if (ListView7.count() == 0)
        return;
    // Any caption other than "Edit" means an edit is open, so this call cancels it. Resetting the
    // captions and covers is enough, as the item still has its old text.
    if (!reads(Command18, QLatin1String("Edit"))) {
        Command15 = QStringLiteral("Add");
        Command14 = QStringLiteral("Add");
        Command18 = QStringLiteral("Edit");
        Picture7Visible = false;
        Picture8Visible = false;
        return;
    }
    const int k = ListView7.selected;
    if (!ListView7.at(k))
        return;
    Command18 = QStringLiteral("Cancel");
    // Empties the boxes so that a part the item lacks does not show a leftover from the previous
    // edit. An empty text passes the filters unchanged whatever row is chosen.
    for (Box b : {Box::Text4, Box::Text16, Box::Text17, Box::Text18, Box::Text19, Box::Text20})
        writeText(b, QString());
    EditedExpressionIndex = k;
    decorationOpen.clear();
    decorationClose.clear();
    if (ListView7.items.at(k - 1).type == ExpressionItem::Type::Statement) {
        editStatement(ListView7.items.at(k - 1), doubleClick);
    } else {
        // An operator is edited through Command14, so Picture7 is shown and Picture8 lifted, the
        // reverse of what editStatement does.
        Command14 = QStringLiteral("Apply");
        Command15 = QStringLiteral("Add");
        Picture7Visible = true;
        Picture8Visible = false;
        // If the text matches no row, Combo5 keeps the row it had.
        const QString t = ListView7.items.at(k - 1).text.trimmed();
        for (int i = 0; i < Combo5.rows.size(); ++i)
            if (Combo5.rows.at(i).compare(t, Qt::CaseInsensitive) == 0) {
                selectCombo5(i);
                break;
            }
    }
}

void ConditionPage::fillFunctionParts(const QString &w, bool twoNumbers)
{
    // Cuts the arguments out by their punctuation: "appcap(0x10,1) = 5" gives "0x10" for Text16
    // and "1" for Text17, and "devcap(0x20)" gives "0x20" for Text20. When a bracket or comma is
    // missing, the box concerned is not written.
    const qsizetype a = w.indexOf(u'(');
    if (twoNumbers) {
        const qsizetype c = a >= 0 ? w.indexOf(u',', a + 1) : -1;
        if (c >= 0)
            writeText(Box::Text16, w.mid(a + 1, c - a - 1));
        const qsizetype z = w.lastIndexOf(u')');
        const qsizetype c2 = z >= 0 ? w.lastIndexOf(u',', z) : -1;
        if (c2 >= 0)
            writeText(Box::Text17, w.mid(c2 + 1, z - c2 - 1));
    } else {
        const qsizetype z = a >= 0 ? w.indexOf(u')', a + 1) : -1;
        if (z >= 0)
            writeText(Box::Text20, w.mid(a + 1, z - a - 1));
    }
}

// Reads a statement back into the boxes. A comparison operator is looked for first, then the forms
// without one: Option, Exists and the function calls. Text that fits none of them opens on row 0.
void ConditionPage::editStatement(const ExpressionItem &item, bool doubleClick)
{
    Command15 = QStringLiteral("Apply");
    Command14 = QStringLiteral("Add");
    Picture8Visible = true;
    Picture7Visible = false;

    // The grouping around the test stays out of every read; a pair around
    // the whole test too. The item keeps its text until Apply writes the
    // new test: a cancelled edit changes nothing.
    const Decoration d = splitDecoration(item.text);
    QString w = d.test;
    if (enclosedWhole(w))
        w = w.mid(1, w.size() - 2);
    decorationOpen = d.open;
    decorationClose = d.close;
    const QString list = w; // the item as the reads below see it, blanks kept
    // From here the two copies can differ in length, so a position found in one must not be used
    // in the other. Names and paths are read from the copy that kept its blanks.
    if (doubleClick)
        w.remove(u' ');

    const bool appFunction = contains(w, QLatin1String("appprop")) || contains(w, QLatin1String("appcap"));
    const bool devFunction = contains(w, QLatin1String("package")) || contains(w, QLatin1String("devcap"));
    const QString caption = TargetPlatform == 1 ? QStringLiteral("Property") : QStringLiteral("Capability");
    // Rows 47 and 48 by the name before the "("; without one the name is
    // missing and the item opens on row 0.
    auto functionRow = [&]() {
        const qsizetype open = list.indexOf(u'(');
        if (open < 0)
            return -1;
        // FinAttributeIndex rewrites the text it is given, so it gets a copy and the original
        // keeps its parentheses.
        QString copy = list;
        return FinAttributeIndex(copy, int(open), Combo2.rows);
    };

    const ComparisonOperator *op = nullptr;
    qsizetype q = -1;
    // On a hit, q keeps the operator's position, which the option number and the value are cut
    // from below.
    for (const ComparisonOperator &o : kOperators) {
        q = w.indexOf(o.text);
        if (q >= 0) {
            op = &o;
            break;
        }
    }

    if (op) {
        selectCombo4(op->row);
        QString copy = list;
        // The name is what stands before the operator's first character: in "A = 1" the "=" is at
        // 2, which gives "A".
        const int r = FinAttributeIndex(copy, int(list.indexOf(op->nameEnd)), Combo2.rows);
        if (appFunction || devFunction) {
            if (appFunction)
                selectCombo7(op->row);
            else
                selectCombo8(op->row);
            const int fr = functionRow();
            if (fr < 0) {
                selectCombo2(0);
            } else {
                // The frame is shown directly because selectCombo2 does nothing when the row is
                // already current. If its handler does run, it sets the frames again for the row.
                Frame6Visible = appFunction;
                Frame9Visible = !appFunction;
                (appFunction ? Frame26Caption : Frame30Caption) = caption;
                selectCombo2(fr);
                // The arguments are written only now because the filter depends on the row just
                // chosen.
                fillFunctionParts(w, appFunction);
            }
        } else if (const qsizetype p = w.indexOf(QLatin1String("Option"), 0, Qt::CaseInsensitive); p >= 0) {
            // The 6 is the length of "Option". In "Option3 = 1" the operator is at 8, so two
            // characters, "3 ", are taken and trimmed. The count is negative when the operator
            // comes before the word, as in "1 = Option3", and the item then opens on row 0.
            const qsizetype count = q - p - 6;
            if (count < 0) {
                writeText(Box::Text14, QString());
                selectCombo2(0);
            } else {
                writeText(Box::Text14, w.mid(p + 6, count).trimmed());
                selectCombo2(OptionCompareRow);
            }
        } else {
            selectCombo2(r);
        }
        // The value goes to the boxes of all three forms, and the chosen row decides which one
        // Command15_Click reads. It must follow the row choice, which may have reset Text4 to "0".
        const QString v = w.mid(q + op->skipped).trimmed();
        writeText(Box::Text4, v);
        writeText(Box::Text18, v);
        writeText(Box::Text19, v);
        return;
    }

    if (contains(w, QLatin1String("Option"))) {
        // Choosing the row first puts "1" into Text4 and selects the filter for option numbers;
        // the number from the item then replaces it.
        selectCombo2(OptionRow);
        const qsizetype p = list.indexOf(QLatin1String("Option"), 0, Qt::CaseInsensitive);
        writeText(Box::Text4, list.mid(p < 0 ? 5 : p + 6).trimmed());
        return;
    }
    if (contains(w, QLatin1String("Exists(\""))) {
        selectCombo2(ExistsRow);
        // The path is taken from the copy with its blanks, so a folder name containing spaces
        // survives a double click. Row 46 is already chosen, so the filter keeps the path as
        // written.
        const QString t = list.trimmed();
        const qsizetype e = t.indexOf(QLatin1String("Exists("), 0, Qt::CaseInsensitive);
        const qsizetype a = e >= 0 ? t.indexOf(u'"', e) : -1;
        const qsizetype b = a >= 0 ? t.indexOf(u'"', a + 1) : -1;
        if (b >= 0 && t.indexOf(u')', b) >= 0)
            writeText(Box::Text4, t.mid(a + 1, b - a - 1).trimmed());
        return;
    }
    if (appFunction || devFunction) {
        // With no comparison in the item the operator is cleared; a row left from earlier would
        // make Apply append a comparison the item never had.
        chooseRow(appFunction ? Combo7 : Combo8, -1);
        const int fr = functionRow();
        if (fr < 0) {
            selectCombo2(0);
        } else {
            selectCombo2(fr);
            // Set after the row choice for the same reason as in the comparison case: an unchanged
            // row runs no handler.
            Frame6Visible = appFunction;
            Frame9Visible = !appFunction;
            (appFunction ? Frame26Caption : Frame30Caption) = caption;
            fillFunctionParts(w, appFunction);
        }
    } else {
        selectCombo2(0);
    }
    // These boxes belong to the comparison, and none was found.
    writeText(Box::Text18, QString());
    writeText(Box::Text19, QString());
}

// ---------------------------------------------------------------- assembly

QString ConditionPage::SaveConditionBlockData()
{
    // Joins the word and the list items into the condition line, one per row. An empty result
    // means a message was shown and nothing should be placed. The statement kind is set before the
    // checks, so it changes even on a refusal.
    Module1::EditedStatementKind = QStringLiteral("IF:");
    const int row = Combo6.index;
    if (row < 0 || row >= Combo6.rows.size()) {
        refuse(QStringLiteral("Please specify condition"));
        return {};
    }
    const QString eol = QStringLiteral(" \r\n");
    const QString word = Combo6.rows.at(row);
    // The placement takes the one undo snapshot of the line: a second one
    // here would make every other Undo restore the same session.
    if (row == 2 || row == 3)
        return word + eol;
    if (ListView7.count() == 0) {
        refuse(QStringLiteral("Please make some expression"));
        return {};
    }
    // An expression has to end in a statement, as a final operator would have nothing to apply to.
    if (ListView7.items.last().type == ExpressionItem::Type::Operator) {
        refuse(QStringLiteral("Last expression should be some attribute"));
        return {};
    }
    QString line = word + eol;
    // Items go out in list order, each followed by a blank and CR LF, so "A = 1", "And", "B = 2"
    // become three rows below the word.
    for (const ExpressionItem &item : ListView7.items)
        line += item.text + eol;
    return line;
}

// ---------------------------------------------------------------- window's activation and upkeep

void ConditionPage::Form_Activate(int platform)
{
    TargetPlatform = platform;
    // While an item is being edited the covers stay as the edit set them:
    // the upkeep would not lift them again, and the fields being edited
    // would stay locked until Cancel.
    if (!reads(Command18, QLatin1String("Cancel"))) {
        Picture7Visible = true;
        Picture8Visible = true;
    }
    // Until a condition word is chosen there is nothing to attach an attribute to, so these fields
    // stay disabled.
    if (Combo6.index < 0) {
        Combo2.enabled = false;
        Combo4.enabled = false;
        Text4.enabled = false;
        Combo5.enabled = false;
    }
    const int wordRow = conditionWordRow(Combo6.text);
    if (wordRow >= 0) {
        // A typed word becomes its row even when the row is the current one.
        if (Combo6.index == wordRow)
            Combo6_Click();
        else
            selectCombo6(wordRow);
    }
    // The attribute rows depend on the platform. After a rebuild the old position could name
    // another attribute, so the choice is dropped; otherwise it is kept as long as it still lies
    // within the list.
    const AttributeFit fit = fitAttributeRows(Combo2.rows, platform);
    if (fit.rows != Combo2.rows) {
        Combo2.rows = fit.rows;
        if (fit.rebuilt) {
            Combo2.index = -1;
            Combo2.text = SelectText;
        } else if (Combo2.index >= Combo2.rows.size()) {
            Combo2.index = -1;
        }
    }
}

void ConditionPage::Timer1_Timer()
{
    // Copies the state the upkeep rules need into a plain struct, lets applyUpkeep change it and
    // copies the results back. A newly governed control needs a line on both sides. The caption of
    // Command18 goes in but is not taken back, so the upkeep cannot start or end an edit through
    // it.
    ConditionControls c;
    c.attributeSelected = Combo2.index >= 0;
    c.expressionCount = ListView7.count();
    c.Command14 = Command14;
    c.Command15 = Command15;
    c.Command18 = Command18;
    c.Text4Enabled = Text4.enabled;
    c.Picture7Visible = Picture7Visible;
    c.Picture8Visible = Picture8Visible;
    c.Command16Enabled = Command16Enabled;
    c.Command17Enabled = Command17Enabled;
    c.Command18Enabled = Command18Enabled;
    applyUpkeep(c);
    Text4.enabled = c.Text4Enabled;
    Command14 = c.Command14;
    Command15 = c.Command15;
    Picture7Visible = c.Picture7Visible;
    Picture8Visible = c.Picture8Visible;
    Command16Enabled = c.Command16Enabled;
    Command17Enabled = c.Command17Enabled;
    Command18Enabled = c.Command18Enabled;
}

// ---------------------------------------------------------------- loader's operations

void ConditionPage::clearList()
{
    ListView7.items.clear();
    // The selection is a position, so it means nothing once the items it counted are gone.
    ListView7.selected = 0;
}

void ConditionPage::replaceExpressionList(const QVector<ExpressionItem> &items)
{
    // The new items may differ in number and order, so the old selection is not carried over.
    ListView7.items = items;
    ListView7.selected = 0;
}

} // namespace entryeditor::conditions
