/*
 * Compares, searches, trims and rewrites text for the statement parsers, handing back new strings
 * and leaving the input views untouched. The case-insensitive functions fold single characters
 * with asciiLower while comparing, so no folded copy is made and text outside a match keeps its
 * case. Searching and replacing both rest on matchesFoldAt, which tests one position; containsFold
 * and countFold reach it through indexOfFold. No state is kept, so calls need no order.
 */
#include "pkg/parsers/StatementTables.h"

#include <algorithm>

namespace cv::parsers {

QString asciiLower(QStringView s)
{
    // The buffer starts with undefined characters, so the loop must write every position.
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = asciiLower(s.at(i));
    return out;
}

QString asciiUpper(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = asciiUpper(s.at(i));
    return out;
}

bool equalsFold(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiLower(a.at(i)) != asciiLower(b.at(i)))
            return false;
    return true;
}

QString trimBlanks(QStringView s)
{
    // The kept part is [b, e). In an all-blank text b reaches e, the second loop does not run and
    // the result is empty.
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b).toString();
}

QString trimLeadingBlanks(QStringView s)
{
    qsizetype b = 0;
    while (b < s.size() && isBlank(s.at(b)))
        ++b;
    return s.mid(b).toString();
}

QString trimTrailingBlanks(QStringView s)
{
    // The set is the space alone, so a trailing tab or line break stops the trimming.
    return trimTrailing(s, u" ");
}

QString trimTrailing(QStringView s, QStringView set)
{
    qsizetype e = s.size();
    while (e > 0 && set.contains(s.at(e - 1)))
        --e;
    return s.left(e).toString();
}

QString removeWhiteSpace(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isWhiteSpace(c))
            out.append(c);
    return out;
}

QString removeCrLfPairs(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Only a complete pair goes: "\r\r\n" leaves one "\r", and a lone "\n" stays.
        if (s.at(i) == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n') {
            ++i;
            continue;
        }
        out.append(s.at(i));
    }
    return out;
}

QString removeCrAndLf(QStringView s)
{
    return removeChars(s, u"\r\n");
}

QString removeChars(QStringView s, QStringView set)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!set.contains(c))
            out.append(c);
    return out;
}

static bool matchesFoldAt(QStringView hay, qsizetype at, QStringView needle)
{
    // An empty needle would match at any valid position, so callers refuse it beforehand;
    // replaceFold would otherwise never advance.
    if (at < 0 || at + needle.size() > hay.size())
        return false;
    for (qsizetype k = 0; k < needle.size(); ++k)
        if (asciiLower(hay.at(at + k)) != asciiLower(needle.at(k)))
            return false;
    return true;
}

int indexOfFold(QStringView hay, QStringView needle, int from)
{
    if (needle.isEmpty() || from < 0)
        return -1;
    // Negative when the needle is longer than the text, so the loop does not run.
    const qsizetype last = hay.size() - needle.size();
    for (qsizetype i = from; i <= last; ++i)
        if (matchesFoldAt(hay, i, needle))
            return int(i);
    return -1;
}

int lastIndexOfFold(QStringView hay, QStringView needle, int endInclusive)
{
    if (needle.isEmpty())
        return -1;
    // A match must end at or before endInclusive. For "bc" in "abcabc" with endInclusive 4, the
    // start is min(3, 4) = 3 and the result is 1, since the match at 4 would end at 5.
    qsizetype start = std::min<qsizetype>(endInclusive - needle.size() + 1, hay.size() - needle.size());
    for (qsizetype i = start; i >= 0; --i)
        if (matchesFoldAt(hay, i, needle))
            return int(i);
    return -1;
}

bool containsFold(QStringView hay, QStringView needle)
{
    return indexOfFold(hay, needle) >= 0;
}

int countFold(QStringView hay, QStringView needle)
{
    int n = 0;
    // Resuming one past the match's start counts overlaps: "aa" occurs twice in "aaa".
    for (int i = indexOfFold(hay, needle); i >= 0; i = indexOfFold(hay, needle, i + 1))
        ++n;
    return n;
}

int countChar(QStringView hay, QChar c)
{
    int n = 0;
    for (QChar x : hay)
        if (x == c)
            ++n;
    return n;
}

QString replaceFold(QStringView text, QStringView from, QStringView to)
{
    if (from.isEmpty())
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (matchesFoldAt(text, i, from)) {
            out.append(to);
            // Skips the whole match, and the inserted text is not searched again: "aa" to "b"
            // turns "aaa" into "ba".
            i += from.size();
        } else {
            out.append(text.at(i));
            ++i;
        }
    }
    return out;
}

// Shared with the shortening table: replacement outside double quotes.
QString replaceFoldOutsideQuotes(QStringView text, QStringView from, QStringView to)
{
    if (from.isEmpty())
        return text.toString();
    QString out;
    out.reserve(text.size());
    bool quoted = false;
    for (qsizetype i = 0; i < text.size();) {
        // With ",FILETEXT" to ",FT", the text "x,FILETEXT",FILETEXT becomes "x,FILETEXT",FT. After
        // an unclosed quote nothing more is replaced.
        if (!quoted && matchesFoldAt(text, i, from)) {
            out.append(to);
            i += from.size();
            continue;
        }
        if (text.at(i) == u'"')
            quoted = !quoted;
        out.append(text.at(i));
        ++i;
    }
    return out;
}

} // namespace cv::parsers
