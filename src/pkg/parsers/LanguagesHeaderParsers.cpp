// The languages statement ("&EN,FR") and the package header
// ("#{"Name-EN","Name-FR"},(0x01000000),1,0,0,TYPE=SISAPP").

#include "pkg/parsers/LanguageTables.h"
#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"
#include "pkg/parsers/StatementTables.h"

#include <algorithm>

namespace cv::parsers {

ParseResult LangCode(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    // One languages statement per compile.
    if (state.LanguageCount != 0 || s.at(pos) != u'&')
        return ParseResult::refused();

    const StatementEnd end = findStatementEnd(s, pos + 1, EndTokens::Languages());
    if (s.isInsideComment(pos))
        return ParseResult::refused();

    const QString statement = trimBlanks(removeCrAndLf(s.rangeView(pos, end.last())));
    if (statement.endsWith(u',') || statement.size() < 2)
        return ParseResult::refused();
    // An "&" with nothing but blanks and TABs after it names no language,
    // and a dialect's parenthesis still open where the list ends (the next
    // line begins a statement) leaves the list cut: neither is a list.
    OpenParentheses open;
    bool named = false;
    for (QChar c : statement) {
        open.pass(c);
        named = named || (c != u'&' && c != u' ' && c != u'\t');
    }
    if (!named || open.count > 0)
        return ParseResult::refused();

    // Items stay as written (an empty item, an unknown code) except that the
    // language numbers become codes.
    QStringList codes = removeChars(asciiUpper(statement), u"&").split(u',');
    for (QString &code : codes) {
        // Blanks and TABs around a code are no part of it: a list written
        // TAB-indented over lines names its languages as written on one.
        QStringView c(code);
        while (!c.isEmpty() && (c.front() == u' ' || c.front() == u'\t'))
            c = c.mid(1);
        while (!c.isEmpty() && (c.back() == u' ' || c.back() == u'\t'))
            c.chop(1);
        code = languagesStatementCode(c.toString());
    }
    QStringList names;
    for (const QString &code : codes)
        names << LongLangTable(code);

    state.LanguageCount = int(codes.size());
    state.LanguageStatement = statement;
    state.LanguageNodeIndex = ctx.EntryNodeCount + 1;
    state.LanguageCodes = codes;
    state.LanguageNames = names;
    // The caller walks on from the "&" itself, over the whole list.
    ParseResult r = ParseResult::accept(statement, 0);
    r.walkedOverTo = end.last();
    return r;
}

namespace {

// Whether the brace part of a header holds exactly `count` package names,
// each a run of quoted pieces and <n> character codes (n decimal or 0x
// hexadecimal) with at least one quoted piece, and no quote stands outside
// the braces. ";" is ignored: the header drops every ";" anyway.
bool packageNamesWellFormed(const QString &text, int count)
{
    const qsizetype open = text.indexOf(u'{');
    if (open < 0 || text.left(open).contains(u'"'))
        return false;
    const qsizetype n = text.size();
    qsizetype i = open + 1;
    int names = 0;
    for (;;) {
        bool quoted = false;
        for (;;) {
            while (i < n && (isWhiteSpace(text.at(i)) || text.at(i) == u';'))
                ++i;
            if (i < n && text.at(i) == u'"') {
                const qsizetype close = text.indexOf(u'"', i + 1);
                if (close < 0)
                    return false;
                i = close + 1;
                quoted = true;
                continue;
            }
            if (i < n && text.at(i) == u'<') {
                qsizetype j = i + 1;
                const bool hex = j + 1 < n && text.at(j) == u'0' && asciiLower(text.at(j + 1)) == u'x';
                if (hex)
                    j += 2;
                const qsizetype digits = j;
                while (j < n && (hex ? isHexDigit(text.at(j)) : isAsciiDigit(text.at(j))))
                    ++j;
                if (j == digits || j >= n || text.at(j) != u'>')
                    return false;
                i = j + 1;
                continue;
            }
            break;
        }
        if (!quoted)
            return false;
        ++names;
        if (i < n && text.at(i) == u',') {
            ++i;
            continue;
        }
        if (i < n && text.at(i) == u'}')
            break;
        return false;
    }
    return names == count && !text.mid(i).contains(u'"');
}

bool allHexDigits(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return isHexDigit(c); });
}

// The header field list holds at most this many fields.
constexpr int kMaxHeaderFields = 200;

// Drops the leading characters of `leading` and the trailing ones of
// `trailing` without a second copy of the text.
void trimInPlace(QString &text, QStringView leading, QStringView trailing)
{
    qsizetype e = text.size();
    while (e > 0 && trailing.contains(text.at(e - 1)))
        --e;
    text.truncate(e);
    qsizetype b = 0;
    while (b < e && leading.contains(text.at(b)))
        ++b;
    text.remove(0, b);
}

ParseResult headerRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    const int len = s.length();
    const int L = state.LanguageCount;
    if (s.at(pos) != u'#' || s.isInsideComment(pos))
        return ParseResult::refused();

    int c = pos + 1;
    if (isStatementChar(s.at(c)) || s.at(c) == u'[')
        return ParseResult::refused();
    while (isWhiteSpace(s.at(c)))
        ++c;
    if (s.at(c) != u'{')
        return ParseResult::refused();

    // Brace scan, counting the commas between the package names. The
    // characters are found through the text's index, so that a "{" that
    // never closes costs no more than one that does.
    int commas = 0;
    ++c;
    if (L <= 1) {
        const int close = s.nextOf(u'}', c);
        const int semicolon = s.nextOf(u';', c);
        if (close == 0 || (semicolon != 0 && semicolon < close))
            return ParseResult::refused();
        commas = s.countOf(u',', c, close - 1);
        c = close;
    } else {
        const int comma = s.nextOf(u',', c);
        const int semicolon = s.nextOf(u';', c);
        if (comma == 0 || (semicolon != 0 && semicolon < comma))
            return ParseResult::refused();
        const int close = s.nextOf(u'}', comma + 1);
        if (close == 0)
            return ParseResult::refused();
        commas = 1 + s.countOf(u',', comma + 1, close - 1);
        if (commas != L - 1)
            return ParseResult::refused();
        // A ";" right after white space refuses; one right after another
        // character is passed (the header drops every ";").
        for (int p = s.nextOf(u';', comma + 2); p != 0 && p < close; p = s.nextOf(u';', p + 1))
            if (isWhiteSpace(s.at(p - 1)))
                return ParseResult::refused();
        c = close;
    }
    // A header before any languages statement (L = 0) always fails here.
    if (commas != L - 1)
        return ParseResult::refused();

    ++c;
    while (isWhiteSpace(s.at(c)))
        ++c;
    if (s.at(c) != u',')
        return ParseResult::refused();
    ++c;
    while (isWhiteSpace(s.at(c)))
        ++c;
    if (s.at(c) != u'(')
        return ParseResult::refused();

    const int uidOpen = c;
    const int rightParen = s.nextOf(u')', c + 1);
    c = rightParen != 0 ? rightParen : len + 1;
    if (!isUidText(removeWhiteSpace(s.rangeView(uidOpen + 1, c - 1))) || s.at(c) != u')')
        return ParseResult::refused();
    const int uidClose = c;

    // The header ends before the next statement; its last character is the
    // one just before that statement's first character.
    const StatementEnd end = findStatementEnd(s, uidClose, EndTokens::Header());
    const int last = end.last();
    if (countChar(s.rangeView(uidClose, last), u',') < 3)
        return ParseResult::refused();

    // A header runs to the next statement, which can be far: the copies of
    // its text are made one at a time and trimmed in place.
    QString text = removeCrLfPairs(s.rangeView(pos, last));
    trimInPlace(text, u"", u" \t\r\n");
    if (!packageNamesWellFormed(text, L))
        return ParseResult::refused();
    const qsizetype firstParen = text.indexOf(u')');
    if (firstParen < 0 || countChar(QStringView(text).mid(firstParen), u',') < 3)
        return ParseResult::refused();

    text.remove(u';');

    // What is stored and returned holds the names as written.
    WrittenText writtenField(s, pos, last);
    QList<QStringView> fields = QStringView(text).split(u',');
    if (text.endsWith(u','))
        fields.removeLast();
    const int n = int(fields.size());
    if (n > kMaxHeaderFields)
        return ParseResult::refused();

    // From here the fields are written as they are read: a refusal below
    // leaves them changed (the header editor relies on it).
    state.ComponentNames = QStringList(L);
    state.HeaderOptionCount = std::max(0, n - L - 4);
    state.HeaderOptions = QStringList(state.HeaderOptionCount);

    for (int i = 1; i <= n; ++i) {
        QString field = removeChars(fields.at(i - 1), u"\r\n,(){}#*");
        // TABs around a field are blanks as well: fields written over lines
        // are indented with them.
        trimInPlace(field, u" \t", u" \t");
        field.remove(u'"');
        const QString value = writtenField(field);
        if (i <= L) {
            state.ComponentNames[i - 1] = value;
        } else if (i == L + 1) {
            state.AppUid = value;
        } else if (i <= L + 4) {
            if (!allHexDigits(field))
                return ParseResult::refused();
            (i == L + 2 ? state.VersionMajor : i == L + 3 ? state.VersionMinor : state.VersionBuild) = value;
        } else {
            const QString word = asciiUpper(removeChars(removeCrLfPairs(field), u"\t "));
            if (!isHeaderOptionWord(word, ctx.TargetPlatform))
                return ParseResult::refused();
            state.HeaderOptions[i - L - 5] = word;
        }
    }

    text = trimBlanks(removeCrLfPairs(text));
    if (ctx.TargetPlatform == 1)
        text = applySymbian9Shortening(text, ShorteningRows::Header);
    text = WrittenText(s, pos, last)(text);

    state.HeaderStatement = text;
    ++state.HeaderCount;
    return ParseResult::accept(text, last);
}

} // namespace

ParseResult HeaderCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(headerRule, ctx, state, OpenParts::Header);
}

} // namespace cv::parsers
