// Dependency statements, "(0x10000001),1,0,0,{"Name"}" (or with the UID in
// square brackets), and the product/platform line among them.

#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"
#include "pkg/parsers/StatementTables.h"

#include <algorithm>

namespace cv::parsers {

namespace {

// Major and minor versions: hexadecimal digits (or nothing), or a text
// beginning with "-1" or "*" (any version).
bool versionFieldValid(const QString &field)
{
    const QString v = removeWhiteSpace(field);
    if (v.startsWith(u"-1") || v.startsWith(u'*'))
        return true;
    for (QChar c : v)
        if (!isHexDigit(c))
            return false;
    return true;
}

// The text with every double-quoted part (quotes included) blanked out, so
// that words inside component names are not taken for keywords.
QString outsideQuotes(const QString &text)
{
    QString out = text;
    bool quoted = false;
    for (QChar &c : out) {
        if (c == u'"') {
            quoted = !quoted;
            c = u' ';
        } else if (quoted) {
            c = u' ';
        }
    }
    return out;
}

ParseResult dependencyRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    const int L = state.LanguageCount;
    if (s.isInsideComment(pos))
        return ParseResult::refused();

    const QChar open = s.at(pos);
    if (open != u'(' && open != u'[')
        return ParseResult::refused();
    const QChar close = open == u'(' ? u')' : u']';

    // Each scan finds its characters through the text's index, so that a
    // bracket or brace that never closes costs nothing per call.
    int c = firstOf(s, pos + 1, close, u";!@*");
    if (c == 0 || s.at(c) != close)
        return ParseResult::refused();
    // A UID is at most ten characters: a longer range (a run of brackets,
    // each offered as a statement) is refused before it is copied.
    const QStringView inside = s.rangeView(pos + 1, c - 1);
    qsizetype letters = 0;
    for (QChar ch : inside)
        if (!isWhiteSpace(ch) && ++letters > 10)
            return ParseResult::refused();
    const QString uid = removeWhiteSpace(inside);
    if (!isUidText(uid))
        return ParseResult::refused();

    ++c;
    if (isStatementChar(s.at(c)) || !passWhiteSpace(s, c, u";!@*") || s.at(c) != u',')
        return ParseResult::refused();

    // Major, minor and build version, each up to the next ",".
    QString versions[3];
    for (QString &field : versions) {
        const int start = c + 1;
        c = firstOf(s, start, u',', u";!@");
        if (c == 0 || s.at(c) != u',')
            return ParseResult::refused();
        field = s.range(start, c - 1);
    }

    // Up to the name list, then through it.
    const int names = firstOf(s, c, u'{', u";!@");
    if (names == 0 || s.at(names) != u'{')
        return ParseResult::refused();
    const int last = firstOf(s, names, u'}', u";");
    if (last == 0 || s.at(last) != u'}')
        return ParseResult::refused();
    const int commas = s.countOf(u',', names, last);

    // With no languages statement (L = 0) every dependency is refused.
    if (commas != L - 1 || !versionFieldValid(versions[0]) || !versionFieldValid(versions[1]))
        return ParseResult::refused();

    const QString compact = removeWhiteSpace(s.rangeView(pos, last));
    if (countFold(compact, u"\",\"") != L - 1 || countChar(compact, u'{') != 1
        || countChar(compact, u'}') != 1 || !compact.contains(u"{\"") || !compact.contains(u"\"}"))
        return ParseResult::refused();

    const QString raw = s.range(pos, last);
    // "TYPE" outside the names marks a header-like line; inside a name
    // ("Prototype") it is just part of the name.
    if (containsFold(outsideQuotes(raw), u"TYPE"))
        return ParseResult::refused();

    const QString written = s.writtenRange(pos, last);
    const QString result = removeCrLfPairs(written);

    if (containsFold(result, u"ProductID")) {
        // The product/platform line. The other platform's form is refused,
        // but is still recorded so that the header editor can find and
        // replace it.
        state.ProductIdStatement = written;
        state.LastPlatformStatement = written;
        const bool ownForm = ctx.TargetPlatform == 0 ? open == u'(' : open == u'[';
        if (!ownForm)
            return ParseResult::refused();
        state.ProductUid = uid;
        return ParseResult::accept(result, last);
    }

    state.DependencyCount = std::max(state.DependencyCount, 0) + 1;
    state.DependencyStatements.resize(state.DependencyCount);
    state.DependencyStatements[state.DependencyCount - 1] = trimTrailingBlanks(result);
    return ParseResult::accept(result, last);
}

} // namespace

ParseResult DependencyCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(dependencyRule, ctx, state, OpenParts::Dependency);
}

} // namespace cv::parsers
