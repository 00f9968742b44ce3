#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>

// Controls that keep their design widths draw a text that does not fit in a
// smaller size of their font: the base size stepped down until every line
// fits the room, no smaller than the floor.
inline QFont fittingFont(QFont font, const QStringList &lines, qreal room, qreal floor, qreal step)
{
    const auto widest = [&lines](const QFont &f) {
        const QFontMetricsF fm(f);
        qreal w = 0;
        for (const QString &line : lines)
            w = std::max(w, fm.horizontalAdvance(line));
        return w;
    };
    while (font.pointSizeF() > floor && widest(font) > room)
        font.setPointSizeF(font.pointSizeF() - step);
    return font;
}
