#pragma once
// The text view's text and offsets. The view holds lines; its text value
// (compared, compiled, searched, built from) writes every line break as
// CR LF, and every offset the window counts (caret, find position,
// selections) counts a break as two characters. A view position is the
// widget's own: a break counts one.

#include <QString>

namespace mainwindow {

// What goes into the view: CR LF, a lone LF and a lone CR each become one
// break ("\n").
QString toViewText(const QString &value);
// The view's text ("\n" breaks) as the text value (CR LF breaks).
QString toValueText(const QString &viewText);

// Offset in the value of a view position on a given line (0-based block):
// every break before it counts two.
int valueOffset(int viewPosition, int blockNumber);
// View position of a value offset; an offset between CR and LF maps to the
// break itself.
int viewPosition(const QString &value, int offset);

// A caret or selection end as the widget reports it.
struct ViewCaret {
    int block = 0;    // 0-based line
    int column = 0;   // 0-based position in the line
    int position = 0; // view position
};

struct CaretReadOut {
    int CaretOffset = 0; // value offset of the selection start
    int CaretLine = 1;
    int CaretColumn = 1;
    QString panel3;      // "Ln 3" or "Ln 3 - 5"
    QString panel4;      // "Col 5" or "Col 5 - 8"
};

// The line and column read-out of the selection from `start` to `end`
// (start <= end; equal when nothing is selected).
CaretReadOut readOut(const ViewCaret &start, const ViewCaret &end);

} // namespace mainwindow
