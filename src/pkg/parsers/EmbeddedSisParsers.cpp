// Embedded SIS statements: @"file.sis",(0x01234567) and the
// language-dependent form {@"en.sis" @"fr.sis"},(0x01234567). Both only
// validate: nothing of the package state is written.

#include "pkg/parsers/ParserHelpers2.h"
#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"

namespace cv::parsers {

using namespace scan;

namespace {

// From the character after a closing quote or brace: ",", "(", the UID and
// its ")". On success `uidStart` is the UID's first position and the cursor
// stands on the ")" (or one past the end of the text: a missing ")" at the
// end of the text is accepted).
bool separatorAndUid(const ScriptText &s, int &c, int &uidStart)
{
    ++c;
    if (!passWhiteSpace(s, c, kStatementChars) || s.at(c) != u',')
        return false;
    ++c;
    if (!passWhiteSpace(s, c, kStatementChars) || s.at(c) != u'(')
        return false;
    ++c;
    uidStart = c;
    return !charIn(s, c, kStatementChars) && scanToPartner(s, c, u')', kStatementChars);
}

ParseResult accept(const ScriptText &s, int pos, int closing)
{
    return ParseResult::accept(trimTrailingBlanks(removeCrLfPairs(s.writtenView(pos, closing))), closing);
}

ParseResult embeddedSisRule(const ParseContext &ctx, PackageState &)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    int c = pos + 1;
    if (charIn(s, c, kStatementChars) || !passWhiteSpace(s, c, kStatementChars) || s.at(c) != u'"')
        return ParseResult::refused();
    // The file name may hold blanks, line breaks and "{", never a statement
    // character.
    if (!scanFromNext(s, c, u'"', kStatementChars))
        return ParseResult::refused();

    int uidStart = 0;
    if (!separatorAndUid(s, c, uidStart))
        return ParseResult::refused();
    // White space inside the parentheses does not count.
    if (!isUidText(removeWhiteSpace(s.rangeView(uidStart, c - 1))))
        return ParseResult::refused();
    return accept(s, pos, c);
}

ParseResult langSisRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    // "@" opens each item, so only ";", "!" and "*" refuse inside the braces;
    // so does a "{" after the first character other than a blank, which the
    // test of the compacted text below refuses anyway: stopping there keeps
    // an unclosed "{" from costing the rest of the text.
    int c = pos;
    while (s.at(c) == u' ')
        ++c;
    if (!scanToPartner(s, c, u'}', u";!*{"))
        return ParseResult::refused();

    // Blanks may stand anywhere inside the braces; TABs and line breaks only
    // inside the quoted names, which the counts below enforce.
    const QString compact = removeChars(s.rangeView(pos, c), u" ");
    const int languages = state.LanguageCount;
    const int items = countFold(compact, u"@\"");
    if (compact.indexOf(u'{', 1) >= 0 || countChar(compact, u'"') != 2 * languages || items != languages
        || items == 0 || countFold(compact, u"\"@\"") != languages - 1 || !compact.contains(u"{@\"")
        || !compact.contains(u"\"}"))
        return ParseResult::refused();

    int uidStart = 0;
    if (!separatorAndUid(s, c, uidStart))
        return ParseResult::refused();
    // This form takes its UID as written: white space inside refuses.
    if (!isUidText(s.rangeView(uidStart, c - 1)))
        return ParseResult::refused();
    return accept(s, pos, c);
}

} // namespace

ParseResult EmbeddedSISCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(embeddedSisRule, ctx, state, OpenParts::EmbeddedSis);
}

ParseResult LangSISCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(langSisRule, ctx, state, OpenParts::LanguageFiles);
}

} // namespace cv::parsers
