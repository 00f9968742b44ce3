/*
 * Turns the text of one statement into typed parts: strings, numbers, pairs or a FileStatement.
 * The splitting rests on forEachTop and closeOfGroup, which count brackets and ignore those inside
 * quotes; the header, language, pair and file readers cut a statement with them and pass the
 * pieces on to number, nameText or a word table. Nothing is kept between calls but constant
 * tables, so the functions can be called in any order. Text that does not read shows in the
 * result, as nullopt, an empty list, a fault text or an `ok` left false.
 */
#include "pkg/parsers/StatementGrammar.h"

#include "pkg/parsers/LanguageTables.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace cv::parsers {

bool quotesPair(QStringView s)
{
    // Parity is enough because a quote has no escape in this grammar: each one either opens or
    // closes a text.
    return s.count(u'"') % 2 == 0;
}

QStringList quotedTexts(QStringView s)
{
    QStringList out;
    qsizetype i = 0;
    while ((i = s.indexOf(u'"', i)) >= 0) {
        // Searching on from behind the closing quote keeps the pairs in step: "a" "b" gives a and
        // b, never the blank between them. An empty pair adds an empty string, and a last quote
        // without a partner adds nothing.
        const qsizetype close = s.indexOf(u'"', i + 1);
        if (close < 0)
            break;
        out << s.mid(i + 1, close - i - 1).toString();
        i = close + 1;
    }
    return out;
}

QStringList splitTop(QStringView s, QChar sep)
{
    QStringList out;
    // The walk hands over the rest after the last separator too, so the list has at least one
    // entry: "a,,b" gives three parts with an empty one in the middle, and an empty text gives one
    // empty part.
    forEachTop(s, sep, [&](QStringView part) {
        out << part.toString();
        return true;
    });
    return out;
}

// Finds the bracket that closes the one at `open`, or -1. `open` must be the index of an `o`
// outside quotes, so that depth starts at 1 and falls to 0 only at its partner. Only this one kind
// of bracket is counted.
static qsizetype closeOfGroup(QStringView s, qsizetype open, QChar o, QChar c)
{
    bool quote = false;
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        if (s[i] == u'"')
            quote = !quote;
        else if (!quote && s[i] == o)
            ++depth;
        else if (!quote && s[i] == c && --depth == 0)
            return i;
    }
    return -1;
}

// A view, not a copy, is cut at each bracket: a run of 400,000 brackets
// costs one pass, not one copy of the rest per bracket.
std::optional<qint64> number(QStringView word)
{
    word = word.trimmed();
    // Brackets go before the sign and the 0x are looked at, so (0x1F) reads as 31 and (-5) as -5,
    // while -(5) is no number.
    while (word.startsWith(u'(') || word.startsWith(u'['))
        word = word.mid(1).trimmed();
    while (word.endsWith(u')') || word.endsWith(u']'))
        word.chop(1);
    word = word.trimmed();
    bool negative = false;
    if (word.startsWith(u'-')) {
        negative = true;
        word = word.mid(1);
    }
    const bool hex = word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QStringView digits = hex ? word.mid(2) : word;
    bool ok = false;
    qulonglong u = digits.toULongLong(&ok, hex ? 16 : 10);
    // The conversion fails both for text that is no number and for one too large; only the second
    // consists of digits throughout. The test for ASCII comes first because isdigit and isxdigit
    // are undefined for negative char values.
    if (!ok) {
        // More digits than 64 bits hold: a value no field takes, kept out of
        // reach of every field rather than read as nothing or wrapped.
        const bool allDigits = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
            return c.unicode() < 128 && (hex ? isxdigit(c.toLatin1()) : isdigit(c.toLatin1()));
        });
        if (!allDigits)
            return std::nullopt;
        u = std::numeric_limits<qulonglong>::max();
    }
    // Capping at the largest qint64 also makes the negation below safe from overflow, since the
    // smallest result is then one above the type's minimum.
    const qint64 v = u > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                         : qint64(u);
    return negative ? -v : v;
}

// A package name: quoted pieces and <n> character codes run together.
static QString nameText(QStringView s)
{
    // The pieces join without what stands between them: "My "<65>"pp" gives My App. A quote or <
    // that is not closed ends the name with what was read so far, and a code that is no number or
    // lies outside 0 to 0x10FFFF adds nothing.
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == u'"') {
            const qsizetype close = s.indexOf(u'"', i + 1);
            if (close < 0)
                break;
            out += s.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (s[i] == u'<') {
            const qsizetype close = s.indexOf(u'>', i);
            if (close < 0)
                break;
            if (const auto n = number(s.mid(i + 1, close - i - 1)); n && *n >= 0 && *n <= 0x10FFFF)
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&*n), 1).left(*n > 0xFFFF ? 2 : 1);
            i = close + 1;
        } else {
            ++i;
        }
    }
    return out;
}

QStringList groupNames(QStringView group)
{
    QStringList out;
    // An item without a readable piece still adds an empty name, so a name's index stays the index
    // of its comma-separated item.
    for (const QString &item : splitTop(group, u','))
        out << nameText(item);
    return out;
}

QStringView insideBraces(QStringView s, qsizetype *after)
{
    // For #{"a"},(1) the result is "a" with its quotes, and `after` is 6, the comma behind the
    // brace. The result is a view into s, so s must outlive it.
    const qsizetype open = s.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : closeOfGroup(s, open, u'{', u'}');
    if (open < 0 || close < 0) {
        if (after)
            *after = s.size();
        return {};
    }
    if (after)
        *after = close + 1;
    return s.mid(open + 1, close - open - 1);
}

std::optional<qint64> languageNumber(QStringView code)
{
    // Each code names one number (numbers without a code are written as
    // numbers).
    for (int k = 1; k <= 98; ++k)
        if (languageNumberCode(k).compare(code, Qt::CaseInsensitive) == 0)
            return k;
    return std::nullopt;
}

std::vector<std::optional<qint64>> languageNumbers(const QString &statement)
{
    std::vector<std::optional<qint64>> out;
    // Without an & indexOf gives -1, and the whole statement is read. Each item adds exactly one
    // entry, nullopt included, so entries can be matched to items by index.
    for (QString item : splitTop(QStringView(statement).mid(statement.indexOf(u'&') + 1), u',')) {
        item = item.trimmed();
        std::optional<qint64> v;
        // The parenthesis is tested first because a dialect counts only behind a known code:
        // FR(1024) gives 1024, but an unknown code before the parenthesis gives nullopt.
        if (const qsizetype paren = item.indexOf(u'('); paren >= 0) {
            // A dialect: its code, then its own number in parentheses.
            const bool coded = languageNumber(QStringView(item).left(paren).trimmed()).has_value();
            if (const auto dialect = number(QStringView(item).mid(paren)); coded && dialect && *dialect >= 0)
                v = *dialect;
        } else if (const auto num = number(item); num && *num >= 0) {
            v = *num;
        } else if (!item.isEmpty()) {
            v = languageNumber(item);
        }
        out.push_back(v);
    }
    return out;
}

std::optional<std::vector<std::pair<qint64, qint64>>> keyValuePairs(const QString &statement)
{
    std::vector<std::pair<qint64, qint64>> out;
    const qsizetype open = statement.indexOf(u'(');
    const qsizetype close = statement.lastIndexOf(u')');
    // No parentheses at all means an empty list, whereas empty ones give nullopt, because splitTop
    // returns one empty part that is no pair.
    if (open < 0 || close < open)
        return out;
    for (const QString &pair : splitTop(QStringView(statement).mid(open + 1, close - open - 1), u',')) {
        const QStringList kv = pair.split(u'=');
        // value() gives an empty string for a missing side, so a part without "=" is refused
        // rather than read out of range; the size test refuses 1=2=3.
        const auto k = number(kv.value(0)), v = number(kv.value(1));
        if (kv.size() != 2 || !k || !v)
            return std::nullopt;
        out.push_back({*k, *v});
    }
    return out;
}

QStringList headerFields(const QString &statement)
{
    qsizetype after = 0;
    insideBraces(statement, &after);
    QStringList fields = splitTop(QStringView(statement).mid(after), u',');
    // The comma behind the brace leaves an empty first part. Only that one is dropped, so an
    // omitted UID stays as an empty field 0 and the version fields do not move up. Without a group
    // the list ends up empty.
    if (!fields.isEmpty() && fields.front().isEmpty())
        fields.removeFirst();
    return fields;
}

QString headerVersionFault(const QString &statement)
{
    const QStringList fields = headerFields(statement);
    // The order must match the fields of headerFields. The first field that is absent or no number
    // is the one named; fields after the fourth are not looked at.
    static const char *const what[] = {"the package UID", "the major version", "the minor version", "the build number"};
    for (int k = 0; k < 4; ++k)
        if (k >= fields.size() || !number(fields[k]))
            return QStringLiteral("%1 is missing").arg(QLatin1String(what[k]));
    return {};
}

// ---- the file statements ------------------------------------------------

static FileOptions fileOptions(const QStringList &words)
{
    FileOptions o;
    // The values are grouped by the member they set: 1 to 5 follow the order of FileKind, 10 to 13
    // count textOption from 0, and 21 to 23 become runWhen 1 to 3, leaving 0 for none given. Keys
    // are upper case to match toUpper below.
    static const std::map<QString, int> table = {
        {"FF", 1}, {"FILE", 1}, {"FT", 2}, {"FILETEXT", 2}, {"FR", 3}, {"FILERUN", 3}, {"FN", 4}, {"FILENULL", 4},
        {"FM", 5}, {"FILEMIME", 5}, {"TC", 10}, {"TEXTCONTINUE", 10}, {"TS", 11}, {"TEXTSKIP", 11}, {"TA", 12},
        {"TEXTABORT", 12}, {"TE", 13}, {"TEXTEXIT", 13}, {"RI", 21}, {"RUNINSTALL", 21}, {"RR", 22},
        {"RUNREMOVE", 22}, {"RB", 23}, {"RUNBOTH", 23}, {"RS", 30}, {"RUNSENDEND", 30}, {"RW", 31},
        {"RUNWAITEND", 31}};
    for (const QString &raw : words) {
        const QString w = raw.trimmed();
        if (w.isEmpty())
            continue;
        // A MIME type is one quoted text, nothing around it.
        if (w.startsWith(u'"') && w.endsWith(u'"') && w.size() >= 2 && w.count(u'"') == 2) {
            // Only the text is stored; `kind` changes to Mime through FM or FILEMIME alone.
            o.mime = w.mid(1, w.size() - 2);
            continue;
        }
        const auto it = table.find(w.toUpper());
        if (it == table.end()) {
            // An unknown word does not stop the loop, and a later one replaces it, so `bad` holds
            // the last.
            o.bad = w;
            continue;
        }
        const int v = it->second;
        if (v >= 1 && v <= 5)
            o.kind = FileKind(v - 1);
        else if (v >= 10 && v <= 13)
            o.textOption = v - 10;
        else if (v >= 21 && v <= 23)
            o.runWhen = v - 20;
        else if (v == 30)
            o.runSendEnd = true;
        else if (v == 31)
            o.runWaitEnd = true;
    }
    return o;
}

// Passes white space from `i`; the position of the first other character.
static qsizetype pastSpace(QStringView s, qsizetype i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

FileStatement fileStatement(const QString &s, bool languageDependent)
{
    // Every early return hands back `ok` false, perhaps with sources already filled in, so `ok`
    // must be tested before the other members are used.
    FileStatement f;
    if (!quotesPair(s))
        return f;
    const QStringView v(s);
    qsizetype after = 0;
    const qsizetype first = pastSpace(v, 0);
    if (languageDependent) {
        if (first >= v.size() || v[first] != u'{')
            return f;
        const QStringView inside = insideBraces(v, &after);
        // Covers a group that never closes as well as one with nothing behind it, as insideBraces
        // sets `after` to the end for both.
        if (after >= v.size())
            return f;
        f.sources = quotedTexts(inside);
    } else {
        if (first >= v.size() || v[first] != u'"')
            return f;
        const qsizetype close = v.indexOf(u'"', first + 1);
        if (close < 0)
            return f;
        f.sources << s.mid(first + 1, close - first - 1);
        after = close + 1;
    }
    // Source, "-" and the target, white space alone between them.
    const qsizetype dash = pastSpace(v, after);
    // The search starts behind the source's closing quote or brace, so a "-" within a file name is
    // not taken for the separator. In "a.txt"-"b" the source closes at 6 and the dash is found at
    // 7.
    if (dash >= v.size() || v[dash] != u'-')
        return f;
    const qsizetype open = pastSpace(v, dash + 1);
    if (open >= v.size() || v[open] != u'"')
        return f;
    const qsizetype close = v.indexOf(u'"', open + 1);
    if (close < 0)
        return f;
    f.target = s.mid(open + 1, close - open - 1);
    // The options: each a word of the table, a MIME type quoted.
    f.options = fileOptions(splitTop(v.mid(close + 1), u','));
    // Unknown options do not clear `ok`; a caller learns of them from `options.bad`.
    f.ok = true;
    return f;
}

} // namespace cv::parsers
