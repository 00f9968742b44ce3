// Comment lines (";" to the end of the line) and the capabilities /
// properties statement +(key=value,key=value), which is one grammar under
// two names: capabilities in older sessions, properties in Symbian 9 ones.

#include "pkg/parsers/ParserHelpers2.h"
#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"

namespace cv::parsers {

using namespace scan;

namespace {

ParseResult keyValueRule(const ParseContext &ctx, PackageState &)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    int c = pos + 1;
    if (charIn(s, c, kStatementChars) || !passWhiteSpace(s, c, kStatementChars) || s.at(c) != u'(')
        return ParseResult::refused();
    ++c;
    // A missing ")" is no refusal by itself: the statement then runs to the
    // end of the text, unless a line that begins a statement comes first
    // (refused then by the bound on open parts).
    if (charIn(s, c, kStatementChars) || !scanToPartner(s, c, u')', kStatementChars))
        return ParseResult::refused();

    // One "=" per pair and one "," between pairs.
    const QStringView span = s.rangeView(pos, c);
    if (countChar(span, u'=') - countChar(span, u',') != 1)
        return ParseResult::refused();
    return ParseResult::accept(trimBlanks(removeCrAndLf(s.writtenView(pos, c))), c);
}

} // namespace

ParseResult CommentCode(const ParseContext &ctx, PackageState &)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos))
        return ParseResult::refused();
    // Only a CR LF pair ends a comment; a lone CR or LF stays inside it.
    const int crlf = s.nextLineBreak(pos);
    const int last = crlf == 0 ? s.length() : crlf - 1; // the character before the CR
    return ParseResult::accept(trimBlanks(s.rangeView(pos, last)), last);
}

ParseResult CapCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(keyValueRule, ctx, state, OpenParts::Properties);
}

ParseResult PropertyCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(keyValueRule, ctx, state, OpenParts::Properties);
}

} // namespace cv::parsers
