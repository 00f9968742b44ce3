#include "pkg/compiler/CompileText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace cv::compiler {

namespace {

const char16_t kIndexed[] = u"&#@{;%![\"+*-";

inline char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Compares the text at 0-based index i with a lower-case ASCII word.
bool wordAt(const QString &t, qsizetype i, const char *w)
{
    const qsizetype n = t.size();
    for (; *w; ++w, ++i) {
        if (i >= n || lower(t.at(i).unicode()) != char16_t(*w))
            return false;
    }
    return true;
}

const char *const kWords[4] = {"if", "elseif", "else", "endif"};

} // namespace

KeywordMatch matchKeywordForm(const QString &t, int pos, ConditionGroup group)
{
    const qsizetype n = t.size();
    qsizetype i = pos - 1;
    if (i < 0 || i >= n)
        return {};
    int prefix = 0;
    const char16_t c = t.at(i).unicode();
    if (c == u' ' || c == u'\t')
        prefix = 1;
    else if (c == u'\r' && i + 1 < n && t.at(i + 1) == u'\n')
        prefix = 2;
    else
        return {};
    const char *w = kWords[int(group)];
    const qsizetype wi = i + prefix;
    if (!wordAt(t, wi, w))
        return {};
    const qsizetype si = wi + qsizetype(strlen(w));
    if (si >= n)
        return {};
    const char16_t s = t.at(si).unicode();
    int suffix = 0;
    if (s == u' ' || s == u'\t' || s == u';')
        suffix = 1;
    else if (s == u'\r' && si + 1 < n && t.at(si + 1) == u'\n')
        suffix = 2;
    else
        return {};
    KeywordMatch m;
    m.group = group;
    m.start = pos;
    m.length = prefix + int(strlen(w)) + suffix;
    m.word = int(wi) + 1;
    return m;
}

int CompileText::slot(QChar ch)
{
    for (int k = 0; k < kChars; ++k)
        if (kIndexed[k] == ch.unicode())
            return k;
    return -1;
}

namespace {

// The double-quoted strings that are operands of a comparison: a quote
// outside strings and comments whose line holds, before it, something, then
// "=", "<" or ">" and at most blanks and TABs ("Model = \"N70\"",
// "X<>\"a\""), up to the next quote on the same line. Such a string
// belongs to its condition; a quote that opens a line never starts one.
// Returns [open, close] pairs of 1-based positions, in text order.
std::vector<std::pair<int, int>> comparisonStrings(const QString &t)
{
    std::vector<std::pair<int, int>> spans;
    const int n = int(t.size());
    bool oddQuotes = false;
    bool comment = false;
    char16_t lastSeen = 0;    // last character other than blank or TAB on the line
    bool contentBeforeLast = false; // something stood before that character
    for (int i = 0; i < n; ++i) {
        const char16_t c = t.at(i).unicode();
        if (c == u'\r' || c == u'\n') {
            oddQuotes = comment = false;
            lastSeen = 0;
            contentBeforeLast = false;
            continue;
        }
        if (c == u'"' && !oddQuotes && !comment && contentBeforeLast
            && (lastSeen == u'=' || lastSeen == u'<' || lastSeen == u'>')) {
            int j = i + 1;
            while (j < n && t.at(j) != u'"' && t.at(j) != u'\r' && t.at(j) != u'\n')
                ++j;
            if (j < n && t.at(j) == u'"') {
                spans.emplace_back(i + 1, j + 1);
                i = j;
                lastSeen = u'"';
                continue;
            }
        }
        if (c == u'"')
            oddQuotes = !oddQuotes;
        else if (c == u';' && !oddQuotes)
            comment = true;
        if (c != u' ' && c != u'\t') {
            contentBeforeLast = lastSeen != 0;
            lastSeen = c;
        }
    }
    return spans;
}

// The paths of file tests: the characters between the double quotes of
// "exists(" followed by blanks and a quote that closes on the same line,
// outside strings and comments. A path may hold any character but the
// quote; none of them begins a statement there ("{" of a language-dependent
// file, "@" of an embedded package). Returns [first, last] pairs of 1-based
// positions of the characters inside the quotes, in text order.
std::vector<std::pair<int, int>> existsPaths(const QString &t)
{
    std::vector<std::pair<int, int>> spans;
    const int n = int(t.size());
    bool oddQuotes = false;
    bool comment = false;
    for (int i = 0; i < n; ++i) {
        const char16_t c = t.at(i).unicode();
        if (c == u'\r' || c == u'\n') {
            oddQuotes = comment = false;
            continue;
        }
        if (!oddQuotes && !comment && (c == u'e' || c == u'E') && wordAt(t, i, "exists(")) {
            int open = i + 7;
            while (open < n && (t.at(open) == u' ' || t.at(open) == u'\t'))
                ++open;
            int close = open + 1;
            if (open < n && t.at(open) == u'"') {
                while (close < n && t.at(close) != u'"' && t.at(close) != u'\r' && t.at(close) != u'\n')
                    ++close;
                if (close < n && t.at(close) == u'"') {
                    if (close > open + 1)
                        spans.emplace_back(open + 2, close);
                    i = close;
                    continue;
                }
            }
        }
        if (c == u'"')
            oddQuotes = !oddQuotes;
        else if (c == u';' && !oddQuotes)
            comment = true;
    }
    return spans;
}

} // namespace

CompileText::CompileText(const QString &text) : m_script(text)
{
    const QString &t = m_script.text();
    const int n = int(t.size());
    for (parsers::PositionSet &set : m_pos)
        set = parsers::PositionSet(n);
    m_exists = parsers::PositionSet(n);
    m_statementLines = parsers::PositionSet(n);
    m_keywords = parsers::PositionSet(n);

    // Characters inside a comparison's string operand are left out of the
    // character indexes: nothing in such a string ends its condition.
    const std::vector<std::pair<int, int>> operands = comparisonStrings(t);
    size_t nextOperand = 0;
    // Nor do the characters of a file test's path (its quotes do count).
    const std::vector<std::pair<int, int>> paths = existsPaths(t);
    size_t nextPath = 0;

    bool oddQuotes = false;
    bool comment = false;
    bool lineBlank = true; // only blanks and TABs so far on this line
    for (int i = 0; i < n; ++i) {
        const char16_t c = t.at(i).unicode();
        const int pos = i + 1;
        if (c == u'\n') {
            oddQuotes = false;
            comment = false;
        } else if (c == u'"') {
            oddQuotes = !oddQuotes;
        } else if (c == u';' && !oddQuotes) {
            comment = true;
        }
        while (nextOperand < operands.size() && operands[nextOperand].second < pos)
            ++nextOperand;
        while (nextPath < paths.size() && paths[nextPath].second < pos)
            ++nextPath;
        const bool inOperand = (nextOperand < operands.size() && operands[nextOperand].first <= pos)
                               || (nextPath < paths.size() && paths[nextPath].first <= pos);
        for (int k = 0; k < kChars && !inOperand; ++k)
            if (kIndexed[k] == c) {
                m_pos[size_t(k)].push_back(pos);
                break;
            }
        if ((c == u'e' || c == u'E') && wordAt(t, i, "exists("))
            m_exists.push_back(pos);
        if (lineBlank && c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'
            && ((c == u'(' && wordAt(t, i, "(0x")) || QStringView(u";&#@{[\"!*+%:=").contains(QChar(c))))
            m_statementLines.push_back(pos);
        if (c == u'\n')
            lineBlank = true;
        else if (c != u' ' && c != u'\t' && c != u'\r')
            lineBlank = false;
        if (c == u' ' || c == u'\t' || c == u'\r') {
            for (int g = 0; g < 4; ++g) {
                const KeywordMatch m = matchKeywordForm(t, pos, ConditionGroup(g));
                if (!m.valid())
                    continue;
                // A word after CR LF opens a new line; after a blank or TAB
                // it shares the state this character leaves.
                const bool excluded = (m.word != pos + 2) && (oddQuotes || comment);
                if (!excluded)
                    m_keywords.push_back(m.start);
                else
                    m_excludedWords.push_back(m.word);
                break;
            }
        }
    }

    // Junctions need the quote list, complete now.
    const parsers::PositionSet &quotes = m_pos[size_t(slot(QChar(u'"')))];
    int previous = 0;
    quotes.forEach([&](int q) {
        const int before = previous;
        previous = q;
        int j = q; // 0-based index of the character after q is q
        while (j < n && (t.at(j) == u' ' || t.at(j) == u'\t' || t.at(j) == u'\r' || t.at(j) == u'\n'))
            ++j;
        if (j >= n || t.at(j) != u'-')
            return;
        ++j;
        while (j < n && (t.at(j) == u' ' || t.at(j) == u'\t' || t.at(j) == u'\r' || t.at(j) == u'\n'))
            ++j;
        if (j >= n || t.at(j) != u'"')
            return;
        m_junctions.push_back({q, j + 1, before});
    });
}

bool CompileText::isExcludedWord(int wordPos) const
{
    return std::binary_search(m_excludedWords.begin(), m_excludedWords.end(), wordPos);
}

int CompileText::next(QChar ch, int from, int limit) const
{
    const int k = slot(ch);
    if (k < 0)
        return 0;
    const int found = m_pos[size_t(k)].first(std::max(from, 1));
    if (found == 0 || (limit >= 0 && found > limit))
        return 0;
    return found;
}

int CompileText::prevQuote(int pos) const
{
    return m_pos[size_t(slot(QChar(u'"')))].last(pos);
}

int CompileText::nextExists(int from, int limit) const
{
    const int found = m_exists.first(std::max(from, 1));
    if (found == 0 || (limit >= 0 && found + 6 > limit))
        return 0;
    return found;
}

int CompileText::nextStatementLine(int from, int limit) const
{
    const int found = m_statementLines.first(std::max(from, 1));
    if (found == 0 || (limit >= 0 && found > limit))
        return 0;
    return found;
}

int CompileText::keywordEnd(int start) const
{
    // The form the index took: the first group whose form stands there.
    for (int g = 0; g < 4; ++g) {
        const KeywordMatch m = matchKeywordForm(m_script.text(), start, ConditionGroup(g));
        if (m.valid())
            return m.start + m.length - 1;
    }
    return start;
}

int CompileText::nextKeyword(int from, int limit) const
{
    for (int start = m_keywords.first(std::max(from, 1)); start != 0; start = m_keywords.first(start + 1)) {
        if (limit >= 0 && start > limit)
            return 0;
        if (limit < 0 || keywordEnd(start) <= limit)
            return start;
    }
    return 0;
}

bool CompileText::isJunctionQuote(int q) const
{
    auto it = std::lower_bound(m_junctions.begin(), m_junctions.end(), q,
                               [](const Junction &j, int v) { return j.m < v; });
    return it != m_junctions.end() && it->m == q;
}

bool CompileText::findJunctionAfter(int from, int limit, int floor, int e, int *p) const
{
    auto it = std::lower_bound(m_junctions.begin(), m_junctions.end(), from,
                               [](const Junction &j, int v) { return j.m < v; });
    auto last = m_junctions.end();
    if (limit >= 0)
        last = std::upper_bound(it, m_junctions.end(), limit,
                                [](int v, const Junction &j) { return v < j.o; });
    // P grows with M, so the first junction whose P exceeds e is found by
    // binary search. A missing previous quote gives floor - 2 (-1 counted
    // from floor).
    auto pOf = [floor](const Junction &j) { return j.prevQ >= floor && j.prevQ > 0 ? j.prevQ - 1 : floor - 2; };
    auto found = std::partition_point(it, last, [&](const Junction &j) { return pOf(j) <= e; });
    if (found == last)
        return false;
    *p = pOf(*found);
    return true;
}

} // namespace cv::compiler
