// Comment lines and the capabilities / properties statement.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

// Checks that the end position counts characters of the raw text, while the statement may be
// shorter. In ";  hello  " the end is 10, past both trailing blanks, yet the statement is the 8
// characters up to the "o".
TEST(CommentParser, TakesTheLineUpToItsCrLf)
{
    // `through` is the prefix of the text that ends at the comment's end.
    struct Case { const char *name; QString text; int pos; QString comment; QString through; };
    const Case cases[] = {
        {"a lone \";\" at the end of the text", u";"_qs, 1, u";"_qs, u";"_qs},
        {"ends before the CR, trailing blanks dropped", crlf(u";  hello  \nnext"_qs), 1, u";  hello"_qs,
         u";  hello  "_qs},
        {"a lone LF does not end it", u"; a\nb\r\nc"_qs, 1, u"; a\nb"_qs, u"; a\nb"_qs},
        {"TABs stay", u";\tx\t"_qs, 1, u";\tx\t"_qs, u";\tx\t"_qs},
        {"after a statement on a later line: no guard", crlf(u"&EN\n\"a\"-\"b\" ; note\nx"_qs), 0,
         u"; note"_qs, crlf(u"&EN\n\"a\"-\"b\" ; note"_qs)},
    };
    // A position of 0 in the table is no real position, as positions start at 1; it asks for the
    // first ";" to be looked up. In the last case that ";" has index 13, so the parser starts at
    // 14, behind a complete statement on the same line.
    for (const Case &c : cases) {
        PackageState st = withLanguages(1);
        const PackageState before = st;
        ASSERT_TRUE(c.text.startsWith(c.through)) << c.name;
        const int pos = c.pos ? c.pos : int(c.text.indexOf(u';')) + 1;
        const ParseResult r = parseAt(CommentCode, c.text, pos, st);
        EXPECT_EQ(r.statement, c.comment) << c.name;
        EXPECT_EQ(r.ParseEndPosition, c.through.size()) << c.name;
        EXPECT_EQ(st, before) << c.name;
    }
}

// Runs both parsers over one table, so a change to the grammar of one fails here unless the other
// follows. The end counts removed line breaks too: the case over three lines ends at 16 although
// its statement has 12 characters.
TEST(CapabilityParser, CapabilitiesAndPropertiesShareOneGrammar)
{
    // `through` as for comments; empty: one past the end of the text (no ")").
    struct Case { const char *name; QString text; QString statement; QString through; };
    const Case cases[] = {
        {"three pairs", u"+(0=1,1=2,3=-1)"_qs, u"+(0=1,1=2,3=-1)"_qs, u"+(0=1,1=2,3=-1)"_qs},
        {"one pair, text after the \")\"", u"+(Drive=C) x"_qs, u"+(Drive=C)"_qs, u"+(Drive=C)"_qs},
        {"white space before \"(\": line breaks removed, blanks and TABs kept",
         crlf(u"+ \t\n(a=1,\nb=2)\n\"x\"-\"y\""_qs), u"+ \t(a=1,b=2)"_qs, crlf(u"+ \t\n(a=1,\nb=2)"_qs)},
        {"no \")\" at the end of the text", u"+(a=1,b=2"_qs, u"+(a=1,b=2"_qs, u""_qs},
    };
    for (ParserFunction parser : {CapCode, PropertyCode}) {
        for (const Case &c : cases) {
            PackageState st = withLanguages(1);
            const PackageState before = st;
            const ParseResult r = parseAt(parser, c.text, 1, st);
            EXPECT_EQ(r.statement, c.statement) << c.name;
            // An unclosed list is accepted when the text runs out, and its end lies one past the
            // last character: "+(a=1,b=2" has 9 characters and ends at 10. A closed one ends on
            // its ")".
            const int end = c.through.isEmpty() ? int(c.text.size()) + 1 : int(c.through.size());
            EXPECT_EQ(r.ParseEndPosition, end) << c.name;
            EXPECT_EQ(st, before) << c.name;
        }
    }
}

// The unclosed rows mark the limit of that tolerance: a missing ")" passes only while everything
// up to the end of the text still reads as pairs. In the last row the span holds one comma but a
// single "=", where two pairs would need two.
TEST(CapabilityParser, Refusals)
{
    struct Case { const char *why; QString text; };
    const Case cases[] = {
        {"no pair", u"+()"_qs},
        {"a pair without \"=\"", u"+(a=1,b)"_qs},
        {"a trailing comma", u"+(a=1,)"_qs},
        {"a value holding \"=\"", u"+(a=b=c)"_qs},
        {"\"!\" inside", u"+(a=!1)"_qs},
        {"\"@\" inside", u"+(a=@)"_qs},
        {"a statement character right after \"+\"", u"+!(a=1)"_qs},
        {"no \"(\"", u"+a=1"_qs},
        {"no \")\": runs into a comment line", crlf(u"+(a=1\n; comment"_qs)},
        {"no \")\": runs into an embedded SIS line", crlf(u"+(a=1\n@\"x\",(0x1)"_qs)},
        {"no \")\": the longer span's counts do not fit", crlf(u"+(a=1\n\"x\"-\"y\",FR"_qs)},
    };
    for (ParserFunction parser : {CapCode, PropertyCode}) {
        for (const Case &c : cases) {
            PackageState st = withLanguages(1);
            EXPECT_FALSE(parseAt(parser, c.text, 1, st).accepted()) << c.why;
        }
        // The statement is well formed by itself and is refused for its place, behind a ";" on the
        // same line.
        PackageState st = withLanguages(1);
        const QString commented = crlf(u"&EN\n; +(a=1)"_qs);
        EXPECT_FALSE(parseAt(parser, commented, commented.indexOf(u'+') + 1, st).accepted());
    }
}
