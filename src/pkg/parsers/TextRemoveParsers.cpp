// Show-text statements ("readme.txt"-"",FT,TC and the language-dependent
// {"en.txt" "fr.txt"}-"",FT) and the removed-file statement
// (""-"!:\path",FN). They validate only; the option words stay in the
// returned text, shortened in Symbian 9 sessions outside quoted names.

#include "pkg/parsers/ParserHelpers2.h"
#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"

namespace cv::parsers {

using namespace scan;

namespace {

// Steps once, tests the character reached, passes white space (testing what
// it reaches) and expects `expected` there.
bool stepTo(const ScriptText &s, int &c, QChar expected, QStringView refusingStep = kStatementChars,
            QStringView refusingRun = kStatementChars)
{
    ++c;
    return !charIn(s, c, refusingStep) && passWhiteSpace(s, c, refusingRun) && s.at(c) == expected;
}

// The option tail of a show-text statement, compacted, with one blank
// appended: ",FT" or ",FILETEXT" first, then at most one text option, which
// must close the tail.
bool textTailAccepted(const QString &tail)
{
    if (!containsFold(tail, u",FILETEXT") && !containsFold(tail, u",FT"))
        return false;
    const bool withSecond = containsFold(tail, u",FILETEXT,") || containsFold(tail, u",FT,");
    if (countChar(tail, u',') > 1 && !withSecond)
        return false;
    if (!withSecond)
        return true;
    static const QStringList firsts{u",FILETEXT,"_qs, u",FT,"_qs};
    static const QStringList seconds{u"TEXTEXIT"_qs, u"TE"_qs,  u"TEXTABORT"_qs,    u"TA"_qs,
                                     u"TEXTSKIP"_qs, u"TS"_qs, u"TEXTCONTINUE"_qs, u"TC"_qs};
    for (const QString &first : firsts)
        for (const QString &second : seconds)
            if (containsFold(tail, QString(first + second + u' ')))
                return true;
    return false;
}

// End search from the option comma, then the tail test. `last` receives the
// region's last position.
bool textRegion(const ScriptText &s, int comma, int &last)
{
    last = findStatementEnd(s, comma, EndTokens::Statement()).last();
    return textTailAccepted(removeWhiteSpace(s.rangeView(comma, last)) + u' ');
}

ParseResult textRule(const ParseContext &ctx, PackageState &)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    // The file name (may be empty), "-", an empty target, and the comma that
    // opens the options.
    int c = pos;
    if (!scanFromNext(s, c, u'"', kStatementChars) || !stepTo(s, c, u'-') || !stepTo(s, c, u'"')
        || !stepTo(s, c, u'"') || !stepTo(s, c, u','))
        return ParseResult::refused();

    int last = 0;
    if (!textRegion(s, c, last))
        return ParseResult::refused();

    QString statement = removeCrAndLf(s.writtenView(pos, last));
    if (ctx.TargetPlatform == 1)
        statement = applySymbian9Shortening(statement, ShorteningRows::Text);
    return ParseResult::accept(trimTrailingBlanks(statement), last);
}

ParseResult langTextRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    int c = pos;
    if (!scanToPartner(s, c, u'}', kStatementChars))
        return ParseResult::refused();
    // One quoted, non-empty name per language, separated by white space or
    // nothing. Tested from the text's indexes, so that a run of braces
    // before one name block does not cost the run's length per brace.
    const int languages = state.LanguageCount;
    if (s.countOf(u'"', pos, c) != 2 * languages)
        return ParseResult::refused();
    const CompactFeatures block = compactFeatures(s, pos, c);
    if (block.quotePairs != languages - 1 || !block.braceQuote || !block.quoteBrace)
        return ParseResult::refused();

    if (!stepTo(s, c, u'-') || !stepTo(s, c, u'"'))
        return ParseResult::refused();
    const int targetStart = c + 1;
    if (!scanFromNext(s, c, u'"', kStatementChars))
        return ParseResult::refused();
    if (!removeWhiteSpace(s.rangeView(targetStart, c - 1)).isEmpty())
        return ParseResult::refused();
    if (!stepTo(s, c, u','))
        return ParseResult::refused();

    int last = 0;
    if (!textRegion(s, c, last))
        return ParseResult::refused();

    QString statement = trimBlanks(removeCrLfPairs(s.writtenView(pos, last)));
    if (ctx.TargetPlatform == 1)
        statement = applySymbian9Shortening(statement, ShorteningRows::Text);
    return ParseResult::accept(statement, last);
}

ParseResult removeRule(const ParseContext &ctx, PackageState &)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    // "*" is no statement character here, and a target may start with "!"
    // (the drive "!:") and hold "@" or "*".
    constexpr QStringView step = u";!@";
    constexpr QStringView semicolon = u";";

    // Empty source (white space at most), "-", the target's opening quote.
    int c = pos;
    if (!stepTo(s, c, u'"', step, step) || !stepTo(s, c, u'-', step, semicolon) || !stepTo(s, c, u'"', step, step))
        return ParseResult::refused();
    ++c; // the target's first character is not tested
    if (!scanToPartner(s, c, u'"', u";!"))
        return ParseResult::refused();
    if (!stepTo(s, c, u',', step, semicolon))
        return ParseResult::refused();
    const int comma = c;
    ++c;
    if (charIn(s, c, step) || !passWhiteSpace(s, c, step))
        return ParseResult::refused();

    const int last = findStatementEnd(s, c, EndTokens::Statement()).last();
    // Other options may come first; "FN" or "FILENULL" closes the tail.
    const QString tail = removeWhiteSpace(s.rangeView(comma, last)) + u' ';
    if (!containsFold(tail, u",FN ") && !containsFold(tail, u",FILENULL "))
        return ParseResult::refused();

    QString statement = removeCrAndLf(s.writtenView(pos, last));
    if (ctx.TargetPlatform == 1)
        statement = applySymbian9Shortening(statement, ShorteningRows::RemovedFile);
    return ParseResult::accept(trimBlanks(statement), last);
}

} // namespace

ParseResult TextCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(textRule, ctx, state, OpenParts::Files);
}

ParseResult LangTextCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(langTextRule, ctx, state, OpenParts::LanguageFiles);
}

ParseResult RemoveCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(removeRule, ctx, state, OpenParts::Files);
}

} // namespace cv::parsers
