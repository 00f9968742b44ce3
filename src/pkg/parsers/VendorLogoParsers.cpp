// Symbian 9 header statements: the unique vendor name :"Vendor", the
// localized vendor names %{"Vendor EN","Vendor FR"} and the logo
// ="logo.jpg","image/jpeg","target". The header editor reads the kept
// statements back quote by quote and finds them in the script by their
// text, so the unique vendor and logo texts are kept exactly as written.

#include "pkg/parsers/ParserHelpers2.h"
#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"

#include <algorithm>

namespace cv::parsers {

using namespace scan;

namespace {

// The character right after the leading ":", "%" or "=".
constexpr QStringView kAfterLeading = u";!@*#";
// Inside the unique vendor name, between the logo's quoted texts and inside
// its MIME type.
constexpr QStringView kNameChars = u";!@*#:";
// Inside the logo's file name and target (":" allowed: a drive letter).
constexpr QStringView kPathChars = u";!@*#";

// Leading-token skip: the character after the leading one is tested, then
// white space is passed.
bool leadingSkip(const ScriptText &s, int pos, int &c)
{
    c = pos + 1;
    if (charIn(s, c, kAfterLeading))
        return false;
    skipWhiteSpace(s, c);
    return true;
}

// From the cursor to the next `partner`, testing every character in
// between; false when one is refused or the text ends first.
bool scanBetween(const ScriptText &s, int &c, QChar partner, QStringView refusing)
{
    return scanFromNext(s, c, partner, refusing) && !beyondEnd(s, c);
}

// Whether a ";" at a position from `first` to before `before` stands right
// after a white-space character.
bool semicolonAfterWhiteSpace(const ScriptText &s, int first, int before)
{
    for (int p = s.nextOf(u';', first); p != 0 && p < before; p = s.nextOf(u';', p + 1))
        if (isWhiteSpace(s.at(p - 1)))
            return true;
    return false;
}

ParseResult uniqueVendorRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    int c = 0;
    if (!leadingSkip(s, pos, c) || s.at(c) != u'"' || !scanBetween(s, c, u'"', kNameChars))
        return ParseResult::refused();

    const QString statement = s.writtenRange(pos, c); // unchanged: no trimming, line breaks kept
    state.UniqueVendorStatement = statement;
    return ParseResult::accept(statement, c);
}

ParseResult localVendorRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    int c = 0;
    if (!leadingSkip(s, pos, c) || s.at(c) != u'{')
        return ParseResult::refused();

    const int languages = state.LanguageCount;
    int commas = 0;
    // The scans find their characters through the text's index, so that a
    // "{" that never closes costs no more than one that does.
    if (languages >= 2) {
        // To the first comma (which may lie past the "}"), refusing a ";" on
        // the way.
        const int comma = s.nextOf(u',', c);
        const int semicolon = s.nextOf(u';', c);
        if (comma == 0 || (semicolon != 0 && semicolon < comma))
            return ParseResult::refused();
        ++commas;
        // On to the "}": a ";" right after white space refuses, one right
        // after a letter is passed (and removed from the text below).
        const int close = s.nextOf(u'}', comma + 1);
        if (close == 0)
            return ParseResult::refused();
        commas += s.countOf(u',', comma + 1, close - 1);
        if (commas != languages - 1)
            return ParseResult::refused();
        if (semicolonAfterWhiteSpace(s, comma + 2, close))
            return ParseResult::refused();
        c = close;
    } else {
        const int close = s.nextOf(u'}', c);
        const int semicolon = s.nextOf(u';', c);
        if (close == 0 || (semicolon != 0 && semicolon < close))
            return ParseResult::refused();
        commas = s.countOf(u',', c + 1, close - 1);
        c = close;
    }
    if (commas != languages - 1)
        return ParseResult::refused();
    if (s.countOf(u'"', pos, c) != 2 * languages)
        return ParseResult::refused();

    QString statement = trimTrailingBlanks(removeCrLfPairs(s.rangeView(pos, c)));
    if (countChar(statement, u'"') != 2 * languages)
        return ParseResult::refused();
    statement = removeChars(statement, u";");
    const QString compact = removeWhiteSpace(statement);
    if (countFold(compact, u"\",\"") != languages - 1 || !compact.contains(u"{\"") || !compact.contains(u"\"}"))
        return ParseResult::refused();

    // Only the ";" outside the names went; the names stay as written.
    statement = WrittenText(s, pos, c)(statement);
    ++state.LocalVendorCount;
    state.LocalizedVendorStatement = statement;
    return ParseResult::accept(statement, c);
}

ParseResult logoRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    // File name, ",", MIME type: all three must be there.
    int c = 0;
    if (!leadingSkip(s, pos, c) || s.at(c) != u'"' || !scanBetween(s, c, u'"', kPathChars)
        || !scanBetween(s, c, u',', kNameChars) || !scanBetween(s, c, u'"', kNameChars)
        || !scanBetween(s, c, u'"', kNameChars))
        return ParseResult::refused();
    // The target (no comma needed before it). Text that ends before the
    // target's closing quote, or even before its opening one, ends the
    // statement there.
    if (!scanFromNext(s, c, u'"', kNameChars))
        return ParseResult::refused();
    if (!beyondEnd(s, c) && !scanFromNext(s, c, u'"', kPathChars))
        return ParseResult::refused();
    const int closing = std::min(c, s.length() + 1);

    const QString statement = s.writtenRange(pos, closing); // unchanged: no trimming, line breaks kept
    state.LogoStatement = statement;
    return ParseResult::accept(statement, closing);
}

} // namespace

ParseResult UniqueVendorCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(uniqueVendorRule, ctx, state, OpenParts::Vendors);
}

ParseResult LocalVendorCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(localVendorRule, ctx, state, OpenParts::Vendors);
}

ParseResult LogoCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(logoRule, ctx, state, OpenParts::Logo);
}

} // namespace cv::parsers
