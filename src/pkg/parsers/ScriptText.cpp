#include "pkg/parsers/ParseContext.h"

#include <algorithm>

namespace cv::parsers {

ScriptText::ScriptText(const QString &text) : m_text(text)
{
    const int n = int(m_text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = m_text.at(i);
        if (c == u';') {
            m_semicolons.push_back(i + 1);
        } else if (c == u'\n') {
            m_lineFeeds.push_back(i + 1);
            if (i > 0 && m_text.at(i - 1) == u'\r')
                m_crlf.push_back(i); // 1-based position of the CR
        }
    }
}

QString ScriptText::range(int from, int to) const
{
    return rangeView(from, to).toString();
}

QStringView ScriptText::rangeView(int from, int to) const
{
    from = std::max(from, 1);
    to = std::min(to, length());
    if (to < from)
        return {};
    return QStringView(m_text).mid(from - 1, to - from + 1);
}

// Last element <= limit of a sorted vector, or 0.
static int lastAtMost(const std::vector<int> &sorted, int limit)
{
    auto it = std::upper_bound(sorted.begin(), sorted.end(), limit);
    return it == sorted.begin() ? 0 : *(it - 1);
}

int ScriptText::lastLineBreakWithin(int pos) const
{
    // The pair lies wholly within the first pos characters when its LF does.
    return lastAtMost(m_crlf, pos - 1);
}

int ScriptText::lastSemicolonWithin(int pos) const
{
    return lastAtMost(m_semicolons, pos);
}

bool ScriptText::isInsideComment(int pos) const
{
    const int c = lastLineBreakWithin(pos);
    const int s = lastSemicolonWithin(pos);
    return c != 0 && s != 0 && c < s;
}

int ScriptText::lineStartOf(int pos) const
{
    return lastAtMost(m_lineFeeds, pos - 1) + 1;
}

} // namespace cv::parsers
