/*
 * Splits a text into lines at CR LF, a lone CR or a lone LF, and finds a line by its 0-based index
 * by walking on from the nearest stored start.
 */
#include "pkg/parsers/ScriptLines.h"

namespace cv::parsers {

ScriptLines::ScriptLines(QStringView text) : m_text(text)
{
    qsizetype from = 0;
    // Runs once even for an empty text, which counts as one line; a text ending in a break gains
    // an empty last line.
    do {
        if (m_count % kEvery == 0)
            m_starts.push_back(from);
        next(from);
        ++m_count;
    } while (from <= m_text.size());
}

QStringView ScriptLines::next(QStringView text, qsizetype &from, QStringView *lineBreak)
{
    const qsizetype start = from;
    qsizetype i = start;
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
        ++i;
    const QStringView line = text.mid(start, i - start);
    qsizetype after = i;
    if (after < text.size())
        after += text[after] == u'\r' && after + 1 < text.size() && text[after + 1] == u'\n' ? 2 : 1;
    if (lineBreak)
        *lineBreak = text.mid(i, after - i);
    // Past the text's end after its last line (which no break ends).
    from = after == i ? i + 1 : after;
    return line;
}

qsizetype ScriptLines::startOf(int index) const
{
    // Starts are stored for every kEvery-th line, so at most kEvery - 1 lines are read.
    qsizetype from = m_starts[std::size_t(index / kEvery)];
    for (int k = index % kEvery; k > 0; --k)
        next(from);
    return from;
}

QStringView ScriptLines::line(int index) const
{
    qsizetype from = startOf(index);
    return next(from);
}

} // namespace cv::parsers
