#pragma once
// A condition line (If, ElseIf, Else, EndIf) read back into the condition
// page: the word's row of Combo6, the text for the Value box and the
// Expression list's items. The loader applies them through the page's
// operations, so the page's own handlers (word handler, Value filter) run
// as they do for the user.
//
//   ConditionLine c = parseConditionLine("If  A = 1  And  Not  B = 2  ", -1);
//   // c.wordRow == 0; c.items: "A = 1"/1, "And"/2, "Not"/2, "B = 2"/1
//
//   loadConditionLine(page, statement);   // page implements ConditionPageOperations

#include <QString>
#include <QVector>

#include <optional>

namespace entryeditor::conditions {

// One row of the Expression list (ListView7): its text and its hidden type.
struct ExpressionItem {
    enum class Type { Statement = 1, Operator = 2 };
    QString text;
    Type type = Type::Statement;

    // The type column's text: "1" for a statement, "2" for an operator.
    QString typeText() const { return type == Type::Operator ? QStringLiteral("2") : QStringLiteral("1"); }
    static ExpressionItem statement(const QString &t) { return {t, Type::Statement}; }
    static ExpressionItem op(const QString &t) { return {t, Type::Operator}; }
    bool operator==(const ExpressionItem &) const = default;
};

struct ConditionLine {
    // Combo6's row to choose (0 If, 1 ElseIf, 2 Else, 3 EndIf); -1 when the
    // line begins with none of the words and the box keeps its row.
    int wordRow = -1;
    // The Value box's new text (before its filter); none: it keeps its text.
    std::optional<QString> value;
    // The Expression list as loaded (empty for Else and EndIf).
    QVector<ExpressionItem> items;
    // Label26 is hidden (an Else or EndIf line).
    bool hideHint = false;
};

// Reads a condition line. `selectedWordRow` is Combo6's row before loading
// (-1 none); it decides where the expression begins when the line starts
// with no condition word. With no row at all, the whole line is the
// expression. Operator words between double quotes do not split the line.
ConditionLine parseConditionLine(const QString &statement, int selectedWordRow);

// What the loader needs of the condition page. Each call behaves as the
// user's action on that control: choosing a row runs the word handler,
// writing the value runs the Value box's filter.
class ConditionPageOperations {
public:
    virtual ~ConditionPageOperations() = default;
    // Combo6's chosen row, -1 when none.
    virtual int selectedWordRow() const = 0;
    // Chooses a row of Combo6 (its Click handler runs).
    virtual void chooseWordRow(int row) = 0;
    // Writes Text4 (its Change filter runs).
    virtual void writeValue(const QString &text) = 0;
    // Replaces every item of ListView7.
    virtual void replaceExpressionList(const QVector<ExpressionItem> &items) = 0;
    // Shows or hides the hint Label26.
    virtual void setHintVisible(bool visible) = 0;
};

// Loads a condition line into the page in the order the page expects: the
// list emptied, the word's row chosen, the value written, the items put in,
// and for Else and EndIf the list emptied and the hint hidden. Returns what
// was read.
ConditionLine loadConditionLine(ConditionPageOperations &page, const QString &statement);

} // namespace entryeditor::conditions
