#pragma once
// The condition page's field rules without the page: the attribute lookup
// by name, the value filters each text box runs on every change, the number
// test they share with the option row, and the field row's layouts.
//
//   QString t = "  appcap(0x10,1)";
//   FinAttributeIndex(t, 6, attributeRows(0)) == 47   // t is now "appcap 0x10,1 "
//   filterNumber("0x1G", 3)  -> {"0x00000000", 10}
//   filterValue("07", 45)    -> {"1", 0}

#include <QString>
#include <QStringList>

namespace entryeditor::conditions {

// Attribute rows the field rules name by position.
enum AttributeRow : int {
    OptionCompareRow = 44,
    OptionRow = 45,
    ExistsRow = 46,
    AppCapRow = 47,
    DevCapRow = 48,
    ModelRow = 49,
};

// The Combo2 row whose text equals the first `length` characters of `text`
// (trimmed, letter case ignored); 0 when none does, and for a negative
// length. `text` is trimmed and every parenthesis in it becomes a blank,
// and the result is left in the caller's text.
int FinAttributeIndex(QString &text, int length, const QStringList &rows);

// A number as the fields take it: optional sign, decimal digits with an
// optional point and exponent, blanks around. No hexadecimal, no separators.
bool isNumericText(const QString &text);

// True when the text's first "(" is closed by its last ")", counted outside
// double quotes: "(A = 1)" and "((A) = 1)" but not "(A) = (1)".
bool enclosedWhole(const QString &text);

// A filtered box text and the typing limit the box takes with it (0 none).
struct Filtered {
    QString text;
    int limit = 0;
    bool operator==(const Filtered &) const = default;
};

// Text16 to Text20: punctuation out, trimmed; "0x" texts keep hexadecimal
// digits only (limit 10), other texts must be numeric ("0" otherwise).
// Row 45 takes any text without punctuation; a path (row 46) is kept
// exactly as typed.
Filtered filterNumber(const QString &text, int attributeRow);
// Text4: the number filter, then on row 45 a number starting with "0"
// becomes "1".
Filtered filterValue(const QString &text, int attributeRow);
// Text14: punctuation out (not trimmed); a non-numeric text becomes "1".
Filtered filterOptionNumber(const QString &text);

// Where the field row's three frames stand, in twips from the row's left
// edge. Frame35 (Value) lies over Frame34 (Assignment), which lies over
// Frame33 (Op#); a frame beneath another one is hidden by it.
struct FieldRowLayout {
    int Frame33Left = 0;
    int Frame33Width = 855;
    int Frame34Left = 960;
    int Frame34Width = 1335;
    int Combo4Width = 1095;
    int Frame35Left = 0;
    int Frame35Width = 2295;
    int Text4Width = 2055;
    bool operator==(const FieldRowLayout &) const = default;
};

// The field row an attribute choice sets (no row: the comparison layout).
// Rows 47 and 48 leave the row as it is, so they give `current`.
FieldRowLayout fieldRowFor(int attributeRow, const FieldRowLayout &current);

} // namespace entryeditor::conditions
