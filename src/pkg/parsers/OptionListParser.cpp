// The option list: !({"Option 1 EN","Option 1 FR"},{"Option 2 EN","Option 2 FR"}),
// one brace group per option holding one quoted label per language.

#include "pkg/parsers/ParserHelpers2.h"
#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"

namespace cv::parsers {

using namespace scan;

namespace {

// Every character the cursor reaches, from the one after the "!" to the
// closing ")", labels included, is tested against the statement characters.
class OptionScanner
{
public:
    OptionScanner(const ScriptText &s, int pos) : m_s(s), m_c(pos) {}

    int cursor() const { return m_c; }
    QChar here() const { return m_s.at(m_c); }
    bool beyondEnd() const { return scan::beyondEnd(m_s, m_c); }

    bool move()
    {
        ++m_c;
        return !charIn(m_s, m_c, kStatementChars);
    }
    bool skipWhiteSpace()
    {
        while (isWhiteSpace(here()))
            if (!move())
                return false;
        return true;
    }

    // Body of a group with two or more languages: to the first comma (not
    // counting one that already stands under the cursor; the search may run
    // past the group's "}"), then on to the "}", counting every comma met
    // after a step and a white-space run.
    bool scanManyLanguageBody(int &commas)
    {
        bool moved = false;
        while (!beyondEnd() && here() != u',') {
            if (!move())
                return false;
            moved = true;
        }
        if (beyondEnd())
            return false;
        if (moved)
            ++commas;
        while (here() != u'}') {
            if (beyondEnd() || !move() || !skipWhiteSpace())
                return false;
            if (here() == u',')
                ++commas;
        }
        return true;
    }

    // Body of a group with one language (or none): to the "}", counting every
    // comma on the way.
    bool scanSingleLanguageBody(int &commas)
    {
        while (here() != u'}') {
            if (beyondEnd())
                return false;
            if (here() == u',')
                ++commas;
            if (!move())
                return false;
        }
        return true;
    }

private:
    const ScriptText &m_s;
    int m_c;
};

ParseResult optionRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    const int languages = state.LanguageCount;
    OptionScanner scanner(s, pos);
    if (!scanner.move() || !scanner.skipWhiteSpace() || scanner.here() != u'(')
        return ParseResult::refused();
    if (!scanner.move() || !scanner.skipWhiteSpace() || scanner.here() != u'{')
        return ParseResult::refused();
    if (!scanner.move() || !scanner.skipWhiteSpace())
        return ParseResult::refused();

    int groups = 0;
    int commas = 0; // per group with several languages, over the statement otherwise
    for (;;) {
        ++groups;
        if (languages >= 2) {
            commas = 0;
            if (!scanner.scanManyLanguageBody(commas))
                return ParseResult::refused();
        } else if (!scanner.scanSingleLanguageBody(commas)) {
            return ParseResult::refused();
        }
        if (!scanner.move() || !scanner.skipWhiteSpace())
            return ParseResult::refused();
        bool lastGroup = false;
        if (scanner.here() == u',') {
            if (!scanner.move() || !scanner.skipWhiteSpace() || scanner.here() != u'{' || !scanner.move())
                return ParseResult::refused();
        } else if (scanner.here() == u')') {
            lastGroup = true;
        } else {
            return ParseResult::refused();
        }
        if (commas != languages - 1)
            return ParseResult::refused();
        if (lastGroup)
            break;
    }

    const int closing = scanner.cursor();
    const QString statement = trimBlanks(removeCrAndLf(s.rangeView(pos, closing)));
    // Line breaks may stand between "(", "{" and the first label, blanks may
    // not.
    if (!statement.contains(u"({\"") || !statement.contains(u"\"})"))
        return ParseResult::refused();
    if (countFold(removeChars(statement, u" \t"), u"\",\"") != (languages - 1) * groups)
        return ParseResult::refused();
    return ParseResult::accept(trimBlanks(removeCrAndLf(s.writtenView(pos, closing))), closing);
}

} // namespace

ParseResult OptionCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(optionRule, ctx, state, OpenParts::Options);
}

} // namespace cv::parsers
