// The option list: one brace group per option, one label per language.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

// The number of labels in a group must equal the language count, while the number of groups is
// free: three languages with one group pass, and so does one language with two.
TEST(OptionListParser, AcceptsOneLabelPerLanguageInEveryGroup)
{
    // `through` is the prefix of the text that ends at the closing ")".
    struct Case { const char *name; int languages; QString text; QString statement; QString through; };
    const Case cases[] = {
        {"two languages, two options", 2, u"!({\"O1 EN\",\"O1 FR\"},{\"O2 EN\",\"O2 FR\"})"_qs,
         u"!({\"O1 EN\",\"O1 FR\"},{\"O2 EN\",\"O2 FR\"})"_qs, u"!({\"O1 EN\",\"O1 FR\"},{\"O2 EN\",\"O2 FR\"})"_qs},
        {"line breaks after \"(\", between the groups and before \")\"", 2,
         crlf(u"!(\n{\"a\",\"b\"},\n{\"c\",\"d\"}\n)\nIF option1"_qs), u"!({\"a\",\"b\"},{\"c\",\"d\"})"_qs,
         crlf(u"!(\n{\"a\",\"b\"},\n{\"c\",\"d\"}\n)"_qs)},
        {"blanks between the labels of a group", 2, u"!({\"a\" , \"b\"}, {\"c\",\"d\"})"_qs,
         u"!({\"a\" , \"b\"}, {\"c\",\"d\"})"_qs, u"!({\"a\" , \"b\"}, {\"c\",\"d\"})"_qs},
        {"one language, two options", 1, u"!({\"Text viewer\"},{\"PkZip\"})"_qs,
         u"!({\"Text viewer\"},{\"PkZip\"})"_qs, u"!({\"Text viewer\"},{\"PkZip\"})"_qs},
        {"three languages, one option", 3, u"!({\"a\",\"b\",\"c\"})"_qs, u"!({\"a\",\"b\",\"c\"})"_qs,
         u"!({\"a\",\"b\",\"c\"})"_qs},
        {"text after the \")\" is not part of it", 1, u"!({\"a\"}) more"_qs, u"!({\"a\"})"_qs, u"!({\"a\"})"_qs},
        {"blanks after \"!\"", 1, u"! ({\"a\"})"_qs, u"! ({\"a\"})"_qs, u"! ({\"a\"})"_qs},
    };
    // The end position is counted in the original text, not in the statement. In the row with line
    // breaks the closing ")" is at 28, because three CR LF pairs count, while the statement
    // without them has only 22 characters.
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        const PackageState before = st;
        // This guards the table itself: if through were not a prefix of the text, its length would
        // say nothing about where the ")" is.
        ASSERT_TRUE(c.text.startsWith(c.through)) << c.name;
        const ParseResult r = parseAt(OptionCode, c.text, 1, st);
        EXPECT_EQ(r.statement, c.statement) << c.name;
        EXPECT_EQ(r.ParseEndPosition, c.through.size()) << c.name;
        // An accepted option list is returned only through the result. Nothing of it is stored in
        // the state, so the caller must take the statement from there.
        EXPECT_EQ(st, before) << c.name;
    }
}

// Blanks are allowed between labels but not next to the outer marks: a blank after "(" or before
// "}" refuses the list, although a line break after "(" is accepted. A comma inside one pair of
// quotes doesn't provide the second label that two languages need.
TEST(OptionListParser, Refusals)
{
    struct Case { const char *why; int languages; QString text; };
    const Case cases[] = {
        {"a blank between \"(\" and \"{\"", 1, u"!( {\"a\"})"_qs},
        {"a blank between the last quote and \"}\"", 1, u"!({\"a\" })"_qs},
        {"\"!\" in a label without its closing quote", 1, u"!({\"Hi!})"_qs},
        {"\";\" in a label without its closing quote", 1, u"!({\"a;b})"_qs},
        {"\"@\" in a label without its closing quote", 1, u"!({\"a@b})"_qs},
        {"\"*\" in a label without its closing quote", 1, u"!({\"a*b})"_qs},
        {"a comma in a label without its closing quote, one language", 1, u"!({\"a,b})"_qs},
        {"a comma in a label, two languages", 2, u"!({\"a,b\"})"_qs},
        {"two labels for one language", 1, u"!({\"a\",\"b\"})"_qs},
        {"one label for two languages", 2, u"!({\"a\"},{\"b\",\"c\"})"_qs},
        {"no languages statement yet", 0, u"!({\"a\"})"_qs},
        {"no closing brace", 1, u"!({\"a\""_qs},
        {"no closing parenthesis", 1, u"!({\"a\"}"_qs},
        {"something else between the groups", 1, u"!({\"a\"};{\"b\"})"_qs},
        {"no parenthesis", 1, u"!{\"a\"}"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        EXPECT_FALSE(parseAt(OptionCode, c.text, 1, st).accepted()) << c.why;
    }

    PackageState st = withLanguages(1);
    // The languages line in front puts the ";" on the second line of the text. indexOf gives 6 for
    // the "!", so the parser is called at 7. The list itself suits the one language in the state,
    // which leaves the comment as the reason for refusal.
    const QString commented = crlf(u"&EN\n;!({\"a\"})"_qs);
    EXPECT_FALSE(parseAt(OptionCode, commented, commented.indexOf(u'!') + 1, st).accepted());
}
