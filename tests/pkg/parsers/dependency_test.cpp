// Dependency statements and the product/platform line.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

// Each row must yield its statement and be appended to the package state. Line breaks are dropped
// from the statement while blanks stay, and a version field may be empty or begin with "-1" or
// "*".
TEST(DependencyParser, AcceptsOrdinaryDependenciesAndAppendsRows)
{
    struct Case { const char *name; int languages; int platform; QString text; QString result; };
    const Case cases[] = {
        {"one language", 1, 0, u"(0x10000001),1,0,0,{\"Comp\"}"_qs, u"(0x10000001),1,0,0,{\"Comp\"}"_qs},
        {"over several lines with blanks", 1, 0, crlf(u"( 0x10000001 ) ,\n 1 , 0 , 0 ,\n { \"Comp\" }"_qs),
         u"( 0x10000001 ) , 1 , 0 , 0 , { \"Comp\" }"_qs},
        {"two languages", 2, 0, u"(0x1),1,0,0,{\"A\",\"B\"}"_qs, u"(0x1),1,0,0,{\"A\",\"B\"}"_qs},
        {"UID 0x alone", 1, 0, u"(0x),1,0,0,{\"A\"}"_qs, u"(0x),1,0,0,{\"A\"}"_qs},
        {"UID 0X1a2B", 1, 0, u"(0X1a2B),1,0,0,{\"A\"}"_qs, u"(0X1a2B),1,0,0,{\"A\"}"_qs},
        {"any-version fields", 1, 0, u"(0x1),-1,*,,{\"A\"}"_qs, u"(0x1),-1,*,,{\"A\"}"_qs},
        {"texts beginning with -1 or *", 1, 0, u"(0x1),-1x,*y,x y,{\"A\"}"_qs, u"(0x1),-1x,*y,x y,{\"A\"}"_qs},
        {"empty versions", 1, 0, u"(0x1),,,,{\"A\"}"_qs, u"(0x1),,,,{\"A\"}"_qs},
        {"square brackets before Symbian 9", 1, 0, u"[0x1],1,0,0,{\"A\"}"_qs, u"[0x1],1,0,0,{\"A\"}"_qs},
        {"parentheses on Symbian 9", 1, 1, u"(0x1),1,0,0,{\"A\"}"_qs, u"(0x1),1,0,0,{\"A\"}"_qs},
        {"a name holding \"type\"", 1, 0, u"(0x1),1,0,0,{\"Prototype\"}"_qs, u"(0x1),1,0,0,{\"Prototype\"}"_qs},
        {"followed by a comment", 1, 0, u"(0x1),1,0,0,{\"A\"}; note"_qs, u"(0x1),1,0,0,{\"A\"}"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        // One earlier row is seeded, with its count, so that a parser overwriting the list or
        // resetting the count would be caught; the two must grow together.
        st.DependencyCount = 1;
        st.DependencyStatements = QStringList{u"earlier"_qs};
        const ParseResult r = parseAt(DependencyCode, c.text, 1, st, c.platform);
        EXPECT_EQ(r.statement, c.result) << c.name;
        // The statement ends on its closing brace, which the first "}" finds because no name in
        // the table holds one. For "(0x10000001),1,0,0,{"Comp"}" the index is 26 and the end 27; a
        // comment behind the brace is not taken in.
        EXPECT_EQ(r.ParseEndPosition, c.text.indexOf(u'}') + 1) << c.name;
        EXPECT_EQ(st.DependencyCount, 2) << c.name;
        EXPECT_EQ(st.DependencyStatements, (QStringList{u"earlier"_qs, c.result})) << c.name;
        // An ordinary dependency must not be recorded as the product line, even in square
        // brackets.
        EXPECT_EQ(st.ProductIdStatement, u"") << c.name;
    }
}

// The whole state is compared before and after, so a refused dependency may not leave a
// half-written row behind. This holds for ordinary dependencies; a product line in the other
// platform's form does write to the state, as the next test shows.
TEST(DependencyParser, RefusalsChangeNothing)
{
    // The number of names must equal the language count, so one name fails both for two languages
    // and for none. The position is 1 unless given; the commented row uses 5, the "(" after "x",
    // CR, LF and ";".
    struct Case { const char *why; int languages; QString text; int pos = 1; };
    const Case cases[] = {
        {"one name for two languages", 2, u"(0x1),1,0,0,{\"A\"}"_qs},
        {"no languages statement yet", 0, u"(0x1),1,0,0,{\"A\"}"_qs},
        {"UID of 11 characters", 1, u"(0x123456789),1,0,0,{\"A\"}"_qs},
        {"UID without 0x", 1, u"(12345678),1,0,0,{\"A\"}"_qs},
        {"UID with a G", 1, u"(0x12G4),1,0,0,{\"A\"}"_qs},
        {"version 1.0", 1, u"(0x1),1.0,0,0,{\"A\"}"_qs},
        {"\";\" between the brackets", 1, u"(0x1;),1,0,0,{\"A\"}"_qs},
        {"\";\" in a version", 1, u"(0x1),1,0;,0,{\"A\"}"_qs},
        {"\";\" in a name without its closing quote", 1, u"(0x1),1,0,0,{\"A;}"_qs},
        {"\"*\" between the brackets", 1, u"(0x1*),1,0,0,{\"A\"}"_qs},
        {"\"!\" before the names", 1, u"(0x1),1,0,0,!{\"A\"}"_qs},
        {"TYPE outside the names", 1, u"(0x1),1,0,0,type{\"A\"}"_qs},
        {"a second brace", 1, u"(0x1),1,0,0,{{\"A\"}"_qs},
        {"unquoted name", 1, u"(0x1),1,0,0,{A}"_qs},
        {"no closing brace", 1, u"(0x1),1,0,0,{\"A\""_qs},
        {"no closing bracket", 1, u"(0x1,1,0,0,{\"A\"}"_qs},
        {"inside a comment", 1, crlf(u"x\n;(0x1),1,0,0,{\"A\"}"_qs), 5},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        const PackageState before = st;
        EXPECT_FALSE(parseAt(DependencyCode, c.text, c.pos, st).accepted()) << c.why;
        EXPECT_EQ(st, before) << c.why;
    }
}

// A product line goes to fields of its own and never raises the dependency count, whether accepted
// or refused. The bracket shape alone does not decide: before Symbian 9 "[0x1]" with the name "A"
// passes as a dependency, while the square product line here is refused.
TEST(DependencyParser, ProductLineOfEachPlatform)
{
    // The round form is broken over two lines so that the returned statement, without the break,
    // can be told from the stored one.
    const QString round = crlf(u"(0x101F6F88), 0, 0, 0,\n{\"Series60ProductID\"}"_qs);
    const QString square = u"[0x101F6F88], 0, 0, 0, {\"Series60ProductID\"}"_qs;

    for (int platform : {0, 1}) {
        const QString own = platform == 0 ? round : square;
        const QString other = platform == 0 ? square : round;

        PackageState st = withLanguages(1);
        // The old UID is a marker: an accepted line must replace it, a refused one must leave it.
        st.ProductUid = u"0xOLD"_qs;
        const ParseResult r = parseAt(DependencyCode, own, 1, st, platform);
        EXPECT_EQ(r.statement, removeCrLfPairs(own)) << platform;
        EXPECT_EQ(st.ProductUid, u"0x101F6F88") << platform;
        EXPECT_EQ(st.ProductIdStatement, own) << platform; // line breaks kept
        EXPECT_EQ(st.LastPlatformStatement, own) << platform;
        EXPECT_EQ(st.DependencyCount, 0) << platform;

        // The other platform's form is refused but recorded for the header
        // editor to replace.
        st = withLanguages(1);
        // The marker is set again because the state has just been rebuilt; without it the check
        // below could not tell an untouched UID from an empty one.
        st.ProductUid = u"0xOLD"_qs;
        EXPECT_FALSE(parseAt(DependencyCode, other, 1, st, platform).accepted()) << platform;
        EXPECT_EQ(st.ProductIdStatement, other) << platform;
        EXPECT_EQ(st.LastPlatformStatement, other) << platform;
        EXPECT_EQ(st.ProductUid, u"0xOLD") << platform;
        EXPECT_EQ(st.DependencyCount, 0) << platform;
    }

    // The UID is the bracketed text, whatever the platform name holds.
    PackageState st = withLanguages(1);
    // The name has parentheses of its own, so taking the UID from the last pair would give "v2".
    // The blanks inside the first pair are trimmed from the stored UID.
    ASSERT_TRUE(parseAt(DependencyCode, u"( 0x101F6F88 ),0,0,0,{\"Series60ProductID (v2)\"}"_qs, 1, st).accepted());
    EXPECT_EQ(st.ProductUid, u"0x101F6F88");
}
