/*
 * Translates text and offsets between the view, where a line break is one character, and the text
 * value, where it is CR LF. The two offset functions are inverses as long as the value holds its
 * breaks as CR LF pairs. The caret read-out builds on the same count.
 */
#include "mainwindow/CaretMap.h"

namespace mainwindow {

QString toViewText(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString toValueText(const QString &viewText)
{
    QString out = viewText;
    // Expects bare LF breaks: a CR LF already in the text would come out as CR CR LF.
    out.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return out;
}

int valueOffset(int viewPosition, int blockNumber)
{
    // The block number equals the breaks before the position, so view position 4 on block 1 gives
    // 5.
    return viewPosition + blockNumber;
}

int viewPosition(const QString &value, int offset)
{
    if (offset <= 0)
        return 0;
    if (offset > value.size())
        offset = int(value.size());
    int breaks = 0;
    // Counts only pairs lying wholly before the offset: in "ab\r\ncd", offset 5 passes one pair
    // and gives 4.
    for (int i = 0; i + 1 < offset; ++i)
        if (value.at(i) == QLatin1Char('\r') && value.at(i + 1) == QLatin1Char('\n'))
            ++breaks;
    // Between CR and LF: the break itself.
    if (offset < value.size() && value.at(offset - 1) == QLatin1Char('\r') && value.at(offset) == QLatin1Char('\n'))
        return offset - 1 - breaks;
    return offset - breaks;
}

CaretReadOut readOut(const ViewCaret &start, const ViewCaret &end)
{
    CaretReadOut r;
    r.CaretOffset = valueOffset(start.position, start.block);
    r.CaretLine = start.block + 1;
    r.CaretColumn = start.column + 1;
    r.panel3 = QStringLiteral("Ln %1").arg(r.CaretLine);
    r.panel4 = QStringLiteral("Col %1").arg(r.CaretColumn);
    if (end.position != start.position) {
        const int breaks = end.block - start.block;
        if (breaks > 0) {
            r.panel3 = QStringLiteral("Ln %1 - %2").arg(r.CaretLine).arg(r.CaretLine + breaks);
        } else {
            // The end column is the caret's place after the last selected character: three
            // characters from column 5 read "Col 5 - 8".
            r.panel4 = QStringLiteral("Col %1 - %2").arg(r.CaretColumn).arg(r.CaretColumn + (end.position - start.position));
        }
    }
    return r;
}

} // namespace mainwindow
