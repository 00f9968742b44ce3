// Embedded SIS statements, plain and language-dependent.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// An accepted case: the text, the expected statement, and `through`, the
// prefix of the text that ends at the expected end position.
struct Accepted
{
    // Printed when a check fails, so it has to tell the cases of one table apart.
    const char *name;
    int languages;
    QString text;
    QString statement;
    // Kept apart from the statement because the two can differ in length: line breaks are dropped
    // from the statement, but the end position still counts them.
    QString through;
};

// The parser is a parameter so that the plain and the language-dependent form are held to the same
// checks.
void expectAccepted(ParserFunction parser, const Accepted &c)
{
    expectAcceptedWithoutState(parser, c.name, c.languages, 0, c.text, c.statement, c.through);
}

} // namespace

// Blanks inside a statement come back as written, while line breaks are removed, even from the
// middle of a name. In the case with breaks between the parts the text up to the end position has
// 22 characters and the statement 16, because three CR LF pairs are gone. Blanks, a comment or
// another statement after the closing parenthesis belong to neither.
TEST(EmbeddedSisParser, AcceptsTheStatementInItsWrittenForms)
{
    const Accepted cases[] = {
        {"compact", 1, u"@\"sub.sis\",(0x80000002)"_qs, u"@\"sub.sis\",(0x80000002)"_qs,
         u"@\"sub.sis\",(0x80000002)"_qs},
        {"blanks between the parts and inside the parentheses", 1,
         u"@ \"sub.sis\" , ( 0x8000 0002 )  \n\"next\"-\"x\""_qs, u"@ \"sub.sis\" , ( 0x8000 0002 )"_qs,
         u"@ \"sub.sis\" , ( 0x8000 0002 )"_qs},
        {"line breaks between the parts", 1, crlf(u"@\n\"sub.sis\"\n,\n(0x1)"_qs), u"@\"sub.sis\",(0x1)"_qs,
         crlf(u"@\n\"sub.sis\"\n,\n(0x1)"_qs)},
        {"a line break inside the name", 1, crlf(u"@\"a\nb.sis\",(0x1)"_qs), u"@\"ab.sis\",(0x1)"_qs,
         crlf(u"@\"a\nb.sis\",(0x1)"_qs)},
        {"empty name", 1, u"@\"\",(0x1)"_qs, u"@\"\",(0x1)"_qs, u"@\"\",(0x1)"_qs},
        {"a brace in the name", 1, u"@\"{a}.sis\",(0x1)"_qs, u"@\"{a}.sis\",(0x1)"_qs, u"@\"{a}.sis\",(0x1)"_qs},
        {"UID 0x alone", 1, u"@\"a\",(0x)"_qs, u"@\"a\",(0x)"_qs, u"@\"a\",(0x)"_qs},
        {"UID in capitals", 1, u"@\"a\",(0X1a2B)"_qs, u"@\"a\",(0X1a2B)"_qs, u"@\"a\",(0X1a2B)"_qs},
        {"followed by a comment on the same line", 1, u"@\"a\",(0x1) ; note"_qs, u"@\"a\",(0x1)"_qs,
         u"@\"a\",(0x1)"_qs},
    };
    for (const Accepted &c : cases)
        expectAccepted(EmbeddedSISCode, c);
}

// The end of the text stands in for the parenthesis, and none is added to the statement. The end
// position counts it all the same: the text has 14 characters and the parser reports 15, so a
// caller must allow for a position past the last character.
TEST(EmbeddedSisParser, MissingClosingParenthesisAtTheEndOfTheTextIsAccepted)
{
    // A default state is enough, since the plain form does not depend on a languages statement.
    PackageState st;
    const QString text = u"@\"a.sis\",(0x12"_qs;
    const ParseResult r = parseAt(EmbeddedSISCode, text, 1, st);
    EXPECT_EQ(r.statement, text);
    EXPECT_EQ(r.ParseEndPosition, text.size() + 1);
}

TEST(EmbeddedSisParser, Refusals)
{
    struct Case { const char *why; QString text; };
    // A UID may have ten characters with its 0x: 0x80000002 passes above, 0x123456789 has 11 and
    // fails here. Blanks do not count towards this, as 0x8000 0002 is accepted.
    const Case cases[] = {
        {"\";\" in a name without its closing quote", u"@\"a;b,(0x1)"_qs},
        {"\"@\" in a name without its closing quote", u"@\"a@b,(0x1)"_qs},
        {"\"!\" in a name without its closing quote", u"@\"a!b,(0x1)"_qs},
        {"\"*\" in a name without its closing quote", u"@\"a*b,(0x1)"_qs},
        {"statement character after the @", u"@!\"a\",(0x1)"_qs},
        {"unquoted name", u"@a.sis,(0x1)"_qs},
        {"no comma", u"@\"a\"(0x1)"_qs},
        {"\";\" before the UID", u"@\"a\", ;(0x1)"_qs},
        {"UID 0x12G4", u"@\"a\",(0x12G4)"_qs},
        {"UID without 0x", u"@\"a\",(12345678)"_qs},
        {"UID of 11 characters", u"@\"a\",(0x123456789)"_qs},
        {"empty UID", u"@\"a\",()"_qs},
        {"statement character inside the parentheses", u"@\"a\",(0x1!)"_qs},
        {"name without its closing quote", u"@\"a.sis,(0x1)"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(1);
        EXPECT_FALSE(parseAt(EmbeddedSISCode, c.text, 1, st).accepted()) << c.why;
    }
}

TEST(EmbeddedSisParser, CommentGuardRefusesAfterASemicolonOnALaterLine)
{
    // Both parses start right at the @, so the refusal can only come from looking back at what
    // stands before it on the line.
    PackageState st;
    const QString text = crlf(u"&EN\n; old @\"a\",(0x1)"_qs);
    // indexOf counts from 0 and the parsers from 1. With the CR LF the @ has index 11, so the
    // parse starts at 12.
    EXPECT_FALSE(parseAt(EmbeddedSISCode, text, text.indexOf(u'@') + 1, st).accepted());
    const QString first = u"; x @\"a\",(0x1)"_qs; // the first line is never guarded
    EXPECT_TRUE(parseAt(EmbeddedSISCode, first, first.indexOf(u'@') + 1, st).accepted());
}

// The languages field must match the number of items in the braces. A line break is dropped inside
// a name or before the UID, but between two items it leads to a refusal.
TEST(LangSisParser, AcceptsOneItemPerLanguage)
{
    const Accepted cases[] = {
        {"two items side by side", 2, u"{@\"en.sis\"@\"fr.sis\"},(0x1)"_qs, u"{@\"en.sis\"@\"fr.sis\"},(0x1)"_qs,
         u"{@\"en.sis\"@\"fr.sis\"},(0x1)"_qs},
        {"two items with blanks", 2, u"{ @\"en.sis\"  @\"fr.sis\" } , (0x1)\n"_qs,
         u"{ @\"en.sis\"  @\"fr.sis\" } , (0x1)"_qs, u"{ @\"en.sis\"  @\"fr.sis\" } , (0x1)"_qs},
        {"one language", 1, u"{@\"en.sis\"},(0x1)"_qs, u"{@\"en.sis\"},(0x1)"_qs, u"{@\"en.sis\"},(0x1)"_qs},
        {"line break inside a name and before the UID", 2, crlf(u"{@\"en\n.sis\" @\"fr.sis\"},\n(0x1)"_qs),
         u"{@\"en.sis\" @\"fr.sis\"},(0x1)"_qs, crlf(u"{@\"en\n.sis\" @\"fr.sis\"},\n(0x1)"_qs)},
    };
    for (const Accepted &c : cases)
        expectAccepted(LangSISCode, c);
}

TEST(LangSisParser, Refusals)
{
    struct Case { const char *why; int languages; QString text; };
    // Stricter than the plain statement in places: a blank inside the parentheses is accepted by
    // EmbeddedSISCode and refused here. Between items only blanks or nothing may stand, so a TAB
    // fails too.
    const Case cases[] = {
        {"items separated by a comma", 2, u"{@\"en\",@\"fr\"},(0x1)"_qs},
        {"items separated by a TAB", 2, u"{@\"en\"\t@\"fr\"},(0x1)"_qs},
        {"items separated by a line break", 2, crlf(u"{@\"en\"\n@\"fr\"},(0x1)"_qs)},
        {"one item for two languages", 2, u"{@\"en\"},(0x1)"_qs},
        {"three items for two languages", 2, u"{@\"en\"@\"fr\"@\"de\"},(0x1)"_qs},
        {"no languages statement yet", 0, u"{@\"en\"},(0x1)"_qs},
        {"a blank inside the parentheses", 1, u"{@\"en\"},( 0x1)"_qs},
        {"a second brace", 2, u"{@\"en\"{@\"fr\"},(0x1)"_qs},
        {"\";\" before the UID", 1, u"{@\"en\"};,(0x1)"_qs},
        {"\"!\" in a name without its closing quote", 1, u"{@\"e!n},(0x1)"_qs},
        {"item without @", 1, u"{\"en\"},(0x1)"_qs},
        {"no closing brace", 1, u"{@\"en\",(0x1)"_qs},
        {"UID with a G", 1, u"{@\"en\"},(0xG)"_qs},
    };
    for (const Case &c : cases) {
        // A new state for each case keeps an earlier parse from deciding a later one.
        PackageState st = withLanguages(c.languages);
        EXPECT_FALSE(parseAt(LangSISCode, c.text, 1, st).accepted()) << c.why;
    }
}
