#pragma once
// The rows of the entry editor's condition page, one table for the page and
// for the condition builder that gives it its handlers. Row numbers matter:
// the builder reads attributes by position (rows 44 and 45 both test an
// option, and their texts tell them apart in the list).
//
//   attributeRows(1).at(47) == "AppProp"
//   fitAttributeRows(rowsBuiltOnPlatform0, 1) -> 50 rows of platform 1 + "FPHardware"

#include <QString>
#include <QStringList>

namespace entryeditor::conditions {

constexpr int AttributeRowCount = 50;
inline const QString FPHardwareRow = QStringLiteral("FPHardware");
// The two option tests: an option's number compared with a value (its
// number in "Op#"), and an option chosen (its number in "Value").
inline const QString OptionCompareRowText = QStringLiteral("Option (with Op#)");
inline const QString OptionChosenRowText = QStringLiteral("Option (chosen)");
// The design text of the page's combo boxes until the user chooses.
inline const QString SelectText = QStringLiteral("Select");

// Combo2's 50 rows as the window's creation fills them (rows 47 and 48 by
// platform; never "FPHardware").
QStringList attributeRows(int targetPlatform);
// Combo5: "And", "Or", "Not".
const QStringList &operatorRows();
// Combo6: "If", "ElseIf", "Else", "EndIf".
const QStringList &conditionWords();
// Combo4, Combo7 and Combo8: "<", ">", "=", "<=", ">=", "<>".
const QStringList &assignmentRows();

// What the activation does to an attribute list: rebuilt for the platform
// when row 47 belongs to the other platform; then "FPHardware" appended on
// Symbian 9 when missing, removed (its first occurrence) on older sessions.
struct AttributeFit {
    QStringList rows;
    bool rebuilt = false; // the list was emptied and filled again (text back to "Select")
};
AttributeFit fitAttributeRows(const QStringList &rows, int targetPlatform);

// The row of Combo6 a typed condition word selects (trimmed, letter case
// ignored): 0 to 3, or -1 for anything else.
int conditionWordRow(const QString &typed);

} // namespace entryeditor::conditions
