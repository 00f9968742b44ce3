#include "pkg/parsers/ParseContext.h"
#include "pkg/parsers/ScriptLines.h"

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
    return positionsOf(k).first(from);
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
    return int(positionsOf(k).countWithin(from, to));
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

    // The lines as ScriptLines reads them, walked once: every other reading
    // of lines below (line starts and numbers, the comment guard, the lines
    // that begin a statement) is made from these breaks.
    for (PositionSet *set : {&lines->breaks, &lines->pairBreaks, &lines->semicolons, &lines->quotedSemicolons,
                             &lines->quotes, &lines->unclosedPairs[0], &lines->unclosedPairs[1],
                             &lines->statementLines})
        *set = PositionSet(n);

    // The comment guard's lines end at CR LF; their quotes pair from the
    // line's start, and the ";" of a pair that closes with no line break
    // inside it starts no comment. Positions are added in order: a ";"
    // inside an open pair waits until the pair closes or its line ends,
    // and nothing else is added meanwhile.
    bool quoted = false;
    bool broken = false; // a lone CR or LF inside the open pair
    std::vector<int> pending;
    auto settle = [&](bool insideText) {
        for (int p : pending)
            (insideText ? lines->quotedSemicolons : lines->semicolons).push_back(p);
        pending.clear();
    };
    qsizetype from = 0;
    while (from <= n) {
        const qsizetype start = from;
        QStringView lineBreak;
        const QStringView line = ScriptLines::next(m_text, from, &lineBreak);
        qsizetype j = 0;
        while (j < line.size() && (line[j] == u' ' || line[j] == u'\t'))
            ++j;
        if (j < line.size() && beginsStatement(m_text, start + j))
            lines->statementLines.push_back(int(start + j) + 1);
        for (qsizetype k = 0; k < line.size(); ++k) {
            const QChar c = line[k];
            const int pos = int(start + k) + 1;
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
            }
        }
        if (lineBreak.isEmpty())
            break;
        const int at = int(start + line.size()) + 1;
        lines->breaks.push_back(at);
        if (lineBreak.size() == 2) {
            lines->pairBreaks.push_back(at);
            settle(false);
            quoted = false;
        }
        broken = quoted;
    }
    settle(false);
    m_lines = lines;
    {
        const PositionSet &q = lines->quotes;
        std::size_t k = 0;
        q.forEach([&](int pos) {
            if (!closesOnItsLine(k))
                lines->unclosedPairs[k % 2].push_back(pos);
            ++k;
        });
    }
    indexCharacters();
}

const ScriptText *ScriptText::viewOf(int parity) const
{
    if (m_viewMade[parity])
        return m_views[parity].get();
    m_viewMade[parity] = true;
    // The opaque view of a parity of the quote that opens the first pair.
    // A view exists only when it hides something.
    const PositionSet &q = m_lines->quotes;
    QString masked;
    bool hides = false;
    for (std::size_t k = std::size_t(parity); k + 1 < q.size(); k += 2) {
        if (!closesOnItsLine(k))
            continue;
        const int open = q.at(k);
        const int close = q.at(k + 1);
        for (int pos = open + 1; pos < close; ++pos) {
            if (isSyntaxChar(m_text.at(pos - 1))) {
                if (!hides)
                    masked = QString(m_text.constData(), m_text.size()); // a copy of its own
                masked[pos - 1] = kHidden;
                hides = true;
            }
        }
    }
    if (hides)
        m_views[parity] = std::shared_ptr<const ScriptText>(new ScriptText(m_lines, masked, *this));
    return m_views[parity].get();
}

ScriptText::ScriptText(std::shared_ptr<const Lines> lines, const QString &masked, const ScriptText &written)
    : m_text(masked), m_lines(std::move(lines))
{
    // Every kHidden of the view, also one written so, reads back as written.
    m_hidden = PositionSet(int(m_text.size()));
    for (int i = 0; i < int(m_text.size()); ++i)
        if (m_text.at(i) == kHidden)
            m_hidden.push_back(i + 1);
    // A character the view hides nowhere stands where the written text has
    // it: its positions are shared, only the others are indexed anew.
    std::array<bool, kIndexedCount> hides{};
    m_hidden.forEach([&](int pos) {
        if (const int k = slot(m_lines->written.at(pos - 1)); k >= 0)
            hides[size_t(k)] = true;
    });
    for (int k = 0; k < kIndexedCount; ++k) {
        if (!hides[size_t(k)]) {
            m_charPositions[size_t(k)] = written.m_charPositions[size_t(k)];
            continue;
        }
        auto v = std::make_shared<PositionSet>(int(m_text.size()));
        written.positionsOf(k).forEach([&](int pos) {
            if (m_text.at(pos - 1) != kHidden)
                v->push_back(pos);
        });
        m_charPositions[size_t(k)] = std::move(v);
    }
}

void ScriptText::indexCharacters()
{
    static_assert(kIndexedCount == int(std::tuple_size_v<decltype(m_charPositions)>));
    std::array<std::shared_ptr<PositionSet>, kIndexedCount> lists;
    for (int i = 0; i < int(m_text.size()); ++i) {
        const int k = slot(m_text.at(i));
        if (k < 0)
            continue;
        if (!lists[size_t(k)])
            lists[size_t(k)] = std::make_shared<PositionSet>(int(m_text.size()));
        lists[size_t(k)]->push_back(i + 1);
    }
    for (int k = 0; k < kIndexedCount; ++k)
        m_charPositions[size_t(k)] = std::move(lists[size_t(k)]);
}

const PositionSet &ScriptText::positionsOf(int k) const
{
    static const PositionSet none;
    const auto &v = m_charPositions[size_t(k)];
    return v ? *v : none;
}

size_t ScriptText::firstQuoteFrom(int from) const
{
    return m_lines->quotes.rank(from);
}

bool ScriptText::closesOnItsLine(size_t quoteIndex) const
{
    const PositionSet &q = m_lines->quotes;
    if (quoteIndex + 1 >= q.size())
        return false;
    const int open = q.at(quoteIndex);
    const int next = firstBreakFrom(open + 1);
    return next == 0 || next > q.first(open + 1);
}

int ScriptText::breakLength(int at) const
{
    return writtenAt(at) == u'\r' && writtenAt(at + 1) == u'\n' ? 2 : 1;
}

int ScriptText::firstBreakFrom(int pos) const
{
    // The LF of a pair whose CR stands just before pos is a break character too.
    if (pos > 1 && m_lines->breaks.contains(pos - 1) && breakLength(pos - 1) == 2)
        return pos;
    return m_lines->breaks.first(pos);
}

int ScriptText::lastBreakEndWithin(int pos) const
{
    int b = m_lines->breaks.last(pos);
    if (b != 0 && b + breakLength(b) - 1 > pos)
        b = m_lines->breaks.last(b - 1); // a pair cut by pos ends no line within it
    return b == 0 ? 0 : b + breakLength(b) - 1;
}

const ScriptText *ScriptText::opaqueView(int position) const
{
    const size_t k = firstQuoteFrom(position);
    if (k >= m_lines->quotes.size())
        return nullptr;
    const ScriptText *view = viewOf(int(k % 2));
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
    const PositionSet &q = m_lines->quotes;
    return m_lines->unclosedPairs[first % 2].countWithin(q.at(first), q.at(last)) == 0;
}

bool ScriptText::quotesBoundedWithin(int from, int to) const
{
    const PositionSet &q = m_lines->quotes;
    const PositionSet &s = m_lines->statementLines;
    for (size_t k = firstQuoteFrom(from); k < q.size() && q.at(k) <= to; k += 2) {
        // What the statement took of the quoted text: to its closing quote,
        // or to the statement's end when that comes first.
        const int open = q.at(k);
        const int close = std::min(k + 1 < q.size() ? q.at(k + 1) : length() + 1, to);
        const int line = s.first(open + 1);
        if (line != 0 && line <= close)
            return false;
    }
    return true;
}

int ScriptText::nextStatementLine(int from) const
{
    return m_lines->statementLines.first(std::max(from, 1));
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
    for (int p = m_hidden.first(from); p != 0 && p <= to; p = m_hidden.first(p + 1))
        out += m_lines->written.at(p - 1);
    return out;
}

bool ScriptText::isQuotedSemicolon(int pos) const
{
    return m_lines->quotedSemicolons.contains(pos);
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

int ScriptText::lastLineBreakWithin(int pos) const
{
    // The pair lies wholly within the first pos characters when its LF does.
    return m_lines->pairBreaks.last(pos - 1);
}

int ScriptText::nextLineBreak(int pos) const
{
    return m_lines->pairBreaks.first(pos);
}

int ScriptText::lastSemicolonWithin(int pos) const
{
    return m_lines->semicolons.last(pos);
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
    return lastBreakEndWithin(pos - 1) + 1;
}

int ScriptText::lineNumberOf(int pos) const
{
    // The breaks that end within the first pos - 1 characters.
    const int end = lastBreakEndWithin(pos - 1);
    return end == 0 ? 1 : int(m_lines->breaks.rank(end + 1)) + 1;
}

} // namespace cv::parsers
