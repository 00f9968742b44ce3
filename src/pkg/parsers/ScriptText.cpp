#include "pkg/parsers/ParseContext.h"

#include <algorithm>
#include <array>
#include <climits>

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
    const std::vector<int> &v = positionsOf(k);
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
    const std::vector<int> &v = positionsOf(k);
    return int(std::upper_bound(v.begin(), v.end(), to) - std::lower_bound(v.begin(), v.end(), from));
}

namespace {

// The characters a quoted text hides from the parsers: everything that
// opens a statement, separates, brackets or compares.
bool isSyntaxChar(QChar c)
{
    return QStringView(u";!@*#:%=&+,{}()[]-").contains(c);
}

bool isWhite(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

QChar lower(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
}

// Whether the line whose first character other than a blank or TAB stands
// at index i begins a statement, a comment or a condition line.
bool beginsStatement(const QString &t, qsizetype i)
{
    const QChar c = t.at(i);
    if (QStringView(u";&#@{[\"!*+%:=").contains(c))
        return true;
    auto wordAt = [&](QStringView w) {
        if (i + w.size() > t.size())
            return false;
        for (qsizetype k = 0; k < w.size(); ++k)
            if (lower(t.at(i + k)) != w.at(k))
                return false;
        return true;
    };
    if (c == u'(')
        return wordAt(u"(0x");
    for (QStringView w : {QStringView(u"elseif"), QStringView(u"else"), QStringView(u"endif"), QStringView(u"if")}) {
        if (!wordAt(w))
            continue;
        const qsizetype after = i + w.size();
        const QChar n = after < t.size() ? t.at(after) : QChar();
        if (n == u' ' || n == u'\t' || n == u';' || n == u'\r' || n == u'\n' || n.isNull())
            return true;
    }
    return false;
}

} // namespace

const std::pair<int, int> *ScriptText::longWhiteRunAt(int pos) const
{
    const auto &runs = m_lines->longWhiteRuns;
    auto it = std::upper_bound(runs.begin(), runs.end(), std::pair<int, int>(pos, INT_MAX));
    if (it == runs.begin())
        return nullptr;
    --it;
    return pos <= it->second ? &*it : nullptr;
}

int ScriptText::nextSolid(int pos) const
{
    const int n = length();
    if (pos < 1 || pos > n)
        return 0;
    int p = pos + 1;
    while (p <= n && isWhite(m_text.at(p - 1))) {
        const std::pair<int, int> *run = longWhiteRunAt(p);
        p = run ? run->second + 1 : p + 1;
    }
    return p <= n ? p : 0;
}

int ScriptText::prevSolid(int pos) const
{
    if (pos < 1 || pos > length())
        return 0;
    int p = pos - 1;
    while (p >= 1 && isWhite(m_text.at(p - 1))) {
        const std::pair<int, int> *run = longWhiteRunAt(p);
        p = run ? run->first - 1 : p - 1;
    }
    return p >= 1 ? p : 0;
}

ScriptText::ScriptText(const QString &text) : m_text(text)
{
    auto lines = std::make_shared<Lines>();
    lines->written = text;
    const int n = int(m_text.size());
    for (int i = 0; i < n;) {
        if (!isWhite(m_text.at(i))) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && isWhite(m_text.at(j)))
            ++j;
        if (j - i >= kLongWhiteRun)
            lines->longWhiteRuns.push_back({i + 1, j});
        i = j;
    }

    // The comment guard's lines end at CR LF; their quotes pair from the
    // line's start, and the ";" of a pair that closes with no line break
    // inside it starts no comment.
    bool quoted = false;
    bool broken = false; // a lone CR or LF inside the open pair
    std::vector<int> pending;
    auto settle = [&](bool insideText) {
        for (int p : pending)
            (insideText ? lines->quotedSemicolons : lines->semicolons).push_back(p);
        pending.clear();
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = m_text.at(i);
        const int pos = i + 1;
        if (c == u'"') {
            lines->quotes.push_back(pos);
            if (quoted)
                settle(!broken);
            quoted = !quoted;
            broken = false;
        } else if (c == u';') {
            if (quoted)
                pending.push_back(pos);
            else
                lines->semicolons.push_back(pos);
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\n') {
                lines->lineFeeds.push_back(pos);
                if (i > 0 && m_text.at(i - 1) == u'\r') {
                    lines->crlf.push_back(i); // 1-based position of the CR
                    settle(false);
                    quoted = false;
                }
            }
            broken = quoted;
            lines->breaks.push_back(pos);
        }
    }
    settle(false);
    // Every break in a CR LF pair (a compiled script always): the pairs
    // tell where the breaks and line feeds stand, at a third of the memory.
    if (lines->breaks.size() == 2 * lines->crlf.size()) {
        lines->pairsOnly = true;
        std::vector<int>().swap(lines->breaks);
        std::vector<int>().swap(lines->lineFeeds);
    }
    std::sort(lines->semicolons.begin(), lines->semicolons.end());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && m_text.at(i - 1) != u'\n')
            continue;
        int j = i;
        while (j < n && (m_text.at(j) == u' ' || m_text.at(j) == u'\t'))
            ++j;
        if (j < n && beginsStatement(m_text, j))
            lines->statementLines.push_back(j + 1);
    }
    m_lines = lines;
    {
        std::vector<int> &u = lines->unclosedPairs;
        u.resize(lines->quotes.size());
        for (size_t k = 0; k < u.size(); ++k)
            u[k] = (closesOnItsLine(k) ? 0 : 1) + (k >= 2 ? u[k - 2] : 0);
    }
    indexCharacters();

    // The opaque views, one for each parity of the quote that opens the
    // first pair. A view exists only when it hides something.
    const std::vector<int> &q = m_lines->quotes;
    for (int parity = 0; parity < 2; ++parity) {
        QString masked = m_text;
        bool hides = false;
        for (size_t k = size_t(parity); k + 1 < q.size(); k += 2) {
            if (!closesOnItsLine(k))
                continue;
            for (int pos = q[k] + 1; pos < q[k + 1]; ++pos) {
                if (isSyntaxChar(masked.at(pos - 1))) {
                    masked[pos - 1] = kHidden;
                    hides = true;
                }
            }
        }
        if (hides)
            m_views[parity] = std::shared_ptr<const ScriptText>(new ScriptText(m_lines, masked, *this));
    }
}

ScriptText::ScriptText(std::shared_ptr<const Lines> lines, const QString &masked, const ScriptText &written)
    : m_text(masked), m_lines(std::move(lines))
{
    // Every kHidden of the view, also one written so, reads back as written.
    for (int i = 0; i < int(m_text.size()); ++i)
        if (m_text.at(i) == kHidden)
            m_hidden.push_back(i + 1);
    // A character the view hides nowhere stands where the written text has
    // it: its positions are shared, only the others are indexed anew.
    std::array<bool, kIndexedCount> hides{};
    for (int pos : m_hidden)
        if (const int k = slot(m_lines->written.at(pos - 1)); k >= 0)
            hides[size_t(k)] = true;
    for (int k = 0; k < kIndexedCount; ++k) {
        if (!hides[size_t(k)]) {
            m_charPositions[size_t(k)] = written.m_charPositions[size_t(k)];
            continue;
        }
        auto v = std::make_shared<std::vector<int>>();
        for (int pos : written.positionsOf(k))
            if (m_text.at(pos - 1) != kHidden)
                v->push_back(pos);
        m_charPositions[size_t(k)] = std::move(v);
    }
}

void ScriptText::indexCharacters()
{
    static_assert(kIndexedCount == int(std::tuple_size_v<decltype(m_charPositions)>));
    std::array<std::shared_ptr<std::vector<int>>, kIndexedCount> lists;
    for (int i = 0; i < int(m_text.size()); ++i) {
        const int k = slot(m_text.at(i));
        if (k < 0)
            continue;
        if (!lists[size_t(k)])
            lists[size_t(k)] = std::make_shared<std::vector<int>>();
        lists[size_t(k)]->push_back(i + 1);
    }
    for (int k = 0; k < kIndexedCount; ++k)
        m_charPositions[size_t(k)] = std::move(lists[size_t(k)]);
}

const std::vector<int> &ScriptText::positionsOf(int k) const
{
    static const std::vector<int> none;
    const auto &v = m_charPositions[size_t(k)];
    return v ? *v : none;
}

size_t ScriptText::firstQuoteFrom(int from) const
{
    const std::vector<int> &q = m_lines->quotes;
    return size_t(std::lower_bound(q.begin(), q.end(), from) - q.begin());
}

bool ScriptText::closesOnItsLine(size_t quoteIndex) const
{
    const std::vector<int> &q = m_lines->quotes;
    if (quoteIndex + 1 >= q.size())
        return false;
    const int next = firstBreakFrom(q[quoteIndex] + 1);
    return next == 0 || next > q[quoteIndex + 1];
}

static int lastAtMost(const std::vector<int> &sorted, int limit);

int ScriptText::firstBreakFrom(int pos) const
{
    if (!m_lines->pairsOnly) {
        const std::vector<int> &b = m_lines->breaks;
        auto it = std::lower_bound(b.begin(), b.end(), pos);
        return it == b.end() ? 0 : *it;
    }
    // The first pair whose LF stands at or after pos: its CR, or the LF
    // when the CR stands just before pos.
    const std::vector<int> &v = m_lines->crlf;
    auto it = std::lower_bound(v.begin(), v.end(), pos - 1);
    if (it == v.end())
        return 0;
    return *it == pos - 1 ? pos : *it;
}

int ScriptText::lastLineFeedWithin(int pos) const
{
    if (!m_lines->pairsOnly)
        return lastAtMost(m_lines->lineFeeds, pos);
    const int cr = lastAtMost(m_lines->crlf, pos - 1);
    return cr == 0 ? 0 : cr + 1;
}

const ScriptText *ScriptText::opaqueView(int position) const
{
    const size_t k = firstQuoteFrom(position);
    if (k >= m_lines->quotes.size())
        return nullptr;
    const ScriptText *view = m_views[k % 2].get();
    if (!view || view->m_hidden.empty() || view->m_hidden.back() < position)
        return nullptr;
    return view;
}

bool ScriptText::quotesCloseWithin(int from, int to) const
{
    const size_t first = firstQuoteFrom(from);
    const size_t end = firstQuoteFrom(to + 1); // the quotes from `from` through `to`
    if (first >= end)
        return true;
    // The last quote of the range that opens a pair: same parity as the first.
    const size_t last = end - 1 - (end - 1 - first) % 2;
    const std::vector<int> &u = m_lines->unclosedPairs;
    return u[last] - (first >= 2 ? u[first - 2] : 0) == 0;
}

bool ScriptText::quotesBoundedWithin(int from, int to) const
{
    const std::vector<int> &q = m_lines->quotes;
    const std::vector<int> &s = m_lines->statementLines;
    for (size_t k = firstQuoteFrom(from); k < q.size() && q[k] <= to; k += 2) {
        // What the statement took of the quoted text: to its closing quote,
        // or to the statement's end when that comes first.
        const int close = std::min(k + 1 < q.size() ? q[k + 1] : length() + 1, to);
        auto line = std::upper_bound(s.begin(), s.end(), q[k]);
        if (line != s.end() && *line <= close)
            return false;
    }
    return true;
}

QStringView ScriptText::writtenView(int from, int to) const
{
    from = std::max(from, 1);
    to = std::min(to, length());
    if (to < from)
        return {};
    return QStringView(m_lines->written).mid(from - 1, to - from + 1);
}

QString ScriptText::hiddenWithin(int from, int to) const
{
    QString out;
    for (auto it = std::lower_bound(m_hidden.begin(), m_hidden.end(), from); it != m_hidden.end() && *it <= to;
         ++it)
        out += m_lines->written.at(*it - 1);
    return out;
}

bool ScriptText::isQuotedSemicolon(int pos) const
{
    const std::vector<int> &v = m_lines->quotedSemicolons;
    return std::binary_search(v.begin(), v.end(), pos);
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
    return lastAtMost(m_lines->crlf, pos - 1);
}

int ScriptText::nextLineBreak(int pos) const
{
    const std::vector<int> &v = m_lines->crlf;
    auto it = std::lower_bound(v.begin(), v.end(), pos);
    return it == v.end() ? 0 : *it;
}

int ScriptText::lastSemicolonWithin(int pos) const
{
    return lastAtMost(m_lines->semicolons, pos);
}

bool ScriptText::isInsideComment(int pos) const
{
    const int c = lastLineBreakWithin(pos);
    const int s = lastSemicolonWithin(pos);
    return c != 0 && s != 0 && c < s;
}

int ScriptText::lineEndOf(int pos) const
{
    const int b = firstBreakFrom(std::max(pos, 1));
    return b == 0 ? length() : b - 1;
}

int ScriptText::lineStartOf(int pos) const
{
    return lastLineFeedWithin(pos - 1) + 1;
}

int ScriptText::lineNumberOf(int pos) const
{
    // Line feeds within the first pos - 1 characters (a pair's LF stands
    // there when its CR stands within pos - 2).
    const std::vector<int> &v = m_lines->pairsOnly ? m_lines->crlf : m_lines->lineFeeds;
    const int limit = m_lines->pairsOnly ? pos - 2 : pos - 1;
    return int(std::upper_bound(v.begin(), v.end(), limit) - v.begin()) + 1;
}

} // namespace cv::parsers
