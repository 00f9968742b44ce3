#pragma once
// The entry editor's condition page as a value: everything the page shows
// (rows chosen, field texts and typing limits, captions, covers, enabled
// states, the expression list) with its handlers as methods. The window
// renders it and routes the user's actions here; loaders and tests drive
// it the same way.
//
//   ConditionPage page(1);
//   page.selectCombo6(0);                  // "If": the builder uncovers
//   page.selectCombo2(21);                 // DisplayXPixels; Text4 "0"
//   page.selectCombo4(4);                  // ">="
//   page.writeText(Box::Text4, "176");
//   page.Command15_Click();                // the list holds "DisplayXPixels >= 176"
//   page.SaveConditionBlockData();         // "If \r\nDisplayXPixels >= 176 \r\n"
//
// Choosing a row or writing a text from code runs its handler at once, as
// the user's action does; choosing the row already chosen runs nothing.

#include "entryeditor/conditions/ConditionFields.h"
#include "entryeditor/conditions/ConditionLine.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace entryeditor {
class EntryEditorHost;
}

namespace entryeditor::conditions {

// The expression list, positions from 1; `selected` 0 when no item is.
struct ExpressionList {
    QVector<ExpressionItem> items;
    int selected = 0;
    int count() const { return int(items.size()); }
    // The item at a position from 1 (nullptr beyond the list).
    const ExpressionItem *at(int position) const;
    bool operator==(const ExpressionList &) const = default;
};

struct ComboState {
    QStringList rows;
    int index = -1;
    QString text; // what the box shows ("Select" until a row is chosen)
    bool enabled = true;
    bool operator==(const ComboState &) const = default;
};

struct TextBoxState {
    QString text;
    int maxLength = 0; // typing limit; 0 none
    bool enabled = true;
    bool operator==(const TextBoxState &) const = default;
};

enum class Box { Text4, Text14, Text16, Text17, Text18, Text19, Text20 };

// The refusal of an Exists path holding a double quote, which would end
// the path's quoted text in the line.
inline const QString ExistsQuoteMessage = QStringLiteral("The path of file or folder cannot hold a double quote");

class ConditionPage : public ConditionPageOperations {
public:
    // The page as the window's creation leaves it, rows 47 and 48 for the
    // platform of that moment.
    explicit ConditionPage(int targetPlatform);

    // SaveUndo and OpenHelp go here; none: they do nothing.
    EntryEditorHost *host = nullptr;
    // The session's platform now (captions "Property"/"Capability", the
    // function names of rows 47 and 48).
    int TargetPlatform = 0;

    ComboState Combo6; // condition word
    ComboState Combo2; // attribute
    ComboState Combo4; // assignment of the plain forms
    ComboState Combo5; // operator
    ComboState Combo7; // assignment of the row-47 form
    ComboState Combo8; // assignment of the row-48 form
    TextBoxState Text4, Text14, Text16, Text17, Text18, Text19, Text20;
    ExpressionList ListView7;
    int EditedExpressionIndex = 0;

    QString Command14 = QStringLiteral("Add");
    QString Command15 = QStringLiteral("Add");
    QString Command18 = QStringLiteral("Edit");
    bool Command16Enabled = false;
    bool Command17Enabled = false;
    bool Command18Enabled = true;

    bool Picture5Visible = true; // page cover
    bool Label26Visible = true;  // its hint
    bool Picture7Visible = true; // statement cover
    bool Picture8Visible = true; // operator cover
    bool Frame6Visible = false;  // row-47 group
    bool Frame9Visible = false;  // row-48 group
    QString Frame26Caption = QStringLiteral("Capability");
    QString Frame30Caption = QStringLiteral("Capability");
    FieldRowLayout fieldRow;
    QString ListView7ToolTip;

    // The control the last handler moved the focus to ("" none), and
    // whether Text4's text was selected with it.
    QString focus;
    bool Text4SelectAll = false;

    // The grouping parentheses of the item being edited that the item does
    // not close itself; Apply puts them back around the new test.
    QString decorationOpen;
    QString decorationClose;

    TextBoxState &box(Box b);
    const TextBoxState &box(Box b) const;

    // ---- choosing and writing, as the user or code does ----
    void selectCombo6(int row);
    void selectCombo2(int row);
    void selectCombo4(int row);
    void selectCombo5(int row);
    void selectCombo7(int row);
    void selectCombo8(int row);
    // A box's text changes: its filter runs.
    void writeText(Box b, const QString &text);
    // The item the user or code selects in the list (0: none).
    void selectItem(int position);

    // ---- handlers ----
    void Combo6_Change(const QString &typed);
    void Combo6_Click();
    void Combo2_Change(const QString &typed);
    void Combo2_Click();
    void Combo4_Click();
    void Command7_Click();
    void Command14_Click();
    void Command15_Click();
    void Command16_Click();
    void Command17_Click();
    void Command18_Click();
    void ListView7_DblClick();
    void ListView7_ItemClick();
    void ListView7_MouseMove();

    // The condition line, the word and each item followed by a blank and
    // CR LF; "" after a refusal (its message shown). Sets
    // EditedStatementKind to "IF:"; the placement takes the undo snapshot.
    QString SaveConditionBlockData();

    // ---- what the window's activation and upkeep do to the page ----
    // Covers shown, fields locked while no word is chosen, a typed word
    // taken as its row, the attribute rows fitted to `platform`.
    void Form_Activate(int platform);
    // Timer1's rules.
    void Timer1_Timer();

    // ---- page operations of the condition-line loader ----
    int selectedWordRow() const override { return Combo6.index; }
    void chooseWordRow(int row) override { selectCombo6(row); }
    void writeValue(const QString &text) override { writeText(Box::Text4, text); }
    void replaceExpressionList(const QVector<ExpressionItem> &items) override;
    void setHintVisible(bool visible) override { Label26Visible = visible; }
    void clearList();

private:
    void chooseRow(ComboState &combo, int row);
    void editItem(bool doubleClick);
    void editStatement(const ExpressionItem &item, bool doubleClick);
    void fillFunctionParts(const QString &w, bool twoNumbers);
    void refuse(const QString &message);
};

// Splits an item into the grouping parentheses around it that it does not
// close itself (counted outside double quotes) and the test between them.
struct Decoration {
    QString open;
    QString test;
    QString close;
};
Decoration splitDecoration(const QString &item);

} // namespace entryeditor::conditions
