#include "pkg/parsers/ParseContext.h"

#include <algorithm>
#include <array>

namespace cv::parsers {

namespace {
constexpr char16_t kIndexedChars[] = u"\"{}()[],;!@*#:%=";
constexpr int kIndexedCount = int(sizeof(kIndexedChars) / sizeof(char16_t)) - 1;

// Slot of each ASCII character in the index; -1 for the others.
constexpr std::array<signed char, 128> kSlots = [] {
    std::array<signed char, 128> table{};
    for (auto &s : table)
        s = -1;
    for (int k = 0; k < kIndexedCount; ++k)
        table[size_t(kIndexedChars[k])] = static_cast<signed char>(k);
    return table;
}();
} // namespace

int ScriptText::slot(QChar c)
{
    return c.unicode() < 128 ? kSlots[c.unicode()] : -1;
}

bool ScriptText::isIndexed(QChar c)
{
    return slot(c) >= 0;
}

int ScriptText::nextOf(QChar c, int from) const
{
    from = std::max(from, 1);
    if (from > length())
        return 0;
    const int k = slot(c);
    if (k < 0) {
        const qsizetype i = m_text.indexOf(c, from - 1);
        return i < 0 ? 0 : int(i) + 1;
    }
    const std::vector<int> &v = m_charPositions[size_t(k)];
    auto it = std::lower_bound(v.begin(), v.end(), from);
    return it == v.end() ? 0 : *it;
}

int ScriptText::countOf(QChar c, int from, int to) const
{
    from = std::max(from, 1);
    to = std::min(to, length());
    if (to < from)
        return 0;
    const int k = slot(c);
    if (k < 0)
        return int(rangeView(from, to).count(c));
    const std::vector<int> &v = m_charPositions[size_t(k)];
    return int(std::upper_bound(v.begin(), v.end(), to) - std::lower_bound(v.begin(), v.end(), from));
}

ScriptText::ScriptText(const QString &text) : m_text(text), m_charPositions(size_t(kIndexedCount))
{
    const int n = int(m_text.size());
    const auto white = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    m_nextSolid.assign(size_t(n) + 2, 0);
    m_prevSolid.assign(size_t(n) + 2, 0);
    for (int pos = 2, last = 0; pos <= n; ++pos) {
        if (!white(m_text.at(pos - 2)))
            last = pos - 1;
        m_prevSolid[size_t(pos)] = last;
    }
    for (int pos = n - 1, next = 0; pos >= 1; --pos) {
        if (!white(m_text.at(pos)))
            next = pos + 1;
        m_nextSolid[size_t(pos)] = next;
    }
    for (int i = 0; i < n; ++i) {
        const QChar c = m_text.at(i);
        const int k = slot(c);
        if (k >= 0)
            m_charPositions[size_t(k)].push_back(i + 1);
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
