// Unique vendor name, localized vendor names and logo.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

// Nothing is cleaned up in this statement: blanks and line breaks stay, both before the quote and
// inside the name.
TEST(UniqueVendorParser, KeepsTheStatementAsWritten)
{
    // Needs no separate end text: each expected statement is an unchanged prefix of its input, so
    // its own length gives the end position.
    struct Case { const char *name; QString text; QString statement; };
    const Case cases[] = {
        {"plain name", u":\"Vendor\""_qs, u":\"Vendor\""_qs},
        {"empty name", u":\"\""_qs, u":\"\""_qs},
        {"a blank and a line break before the quote stay", crlf(u": \n\"Vendor Ltd\"\n%{\"x\"}"_qs),
         crlf(u": \n\"Vendor Ltd\""_qs)},
        {"a line break inside the name stays", crlf(u":\"Vendor\nLtd\""_qs), crlf(u":\"Vendor\nLtd\""_qs)},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(1);
        // An earlier value lets the test tell a replaced statement from one that was never stored.
        st.UniqueVendorStatement = u":\"Earlier\""_qs;
        const ParseResult r = parseAt(UniqueVendorCode, c.text, 1, st, 1);
        EXPECT_EQ(r.statement, c.statement) << c.name;
        // Positions count from 1 and the end is the last character taken, so :"Vendor" with its 9
        // characters ends at 9.
        EXPECT_EQ(r.ParseEndPosition, c.statement.size()) << c.name;
        EXPECT_EQ(st.UniqueVendorStatement, c.statement) << c.name << ": replaces the earlier one";
        // The unique vendor name must not count as a localized one.
        EXPECT_EQ(st.LocalVendorCount, 0) << c.name;
    }
}

// A refused statement must leave no trace: the earlier vendor statement has to survive along with
// the rest of the state.
TEST(UniqueVendorParser, Refusals)
{
    struct Case { const char *why; QString text; };
    const Case cases[] = {
        {"\":\" in a name without its closing quote", u":\"a:b"_qs},
        {"\"#\" in a name without its closing quote", u":\"a#b"_qs},
        {"\";\" in a name without its closing quote", u":\"a;b"_qs},
        {"no closing quote before the end of the text", u":\"Vendor"_qs},
        {"\"#\" right after the \":\"", u":#\"a\""_qs},
        {"unquoted", u":Vendor"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(1);
        st.UniqueVendorStatement = u":\"Earlier\""_qs;
        // Copied before the parse, because parseAt works on the caller's state and would otherwise
        // leave nothing to compare with.
        const PackageState before = st;
        EXPECT_FALSE(parseAt(UniqueVendorCode, c.text, 1, st, 1).accepted()) << c.why;
        EXPECT_EQ(st, before) << c.why;
    }
}

// The names are separated by commas, one for each language, and the statement ends at the first
// "}" even if more text follows on the line. Line breaks and some semicolons are dropped from the
// result, so the statement can be shorter than the text it was read from.
TEST(LocalVendorParser, AcceptsOneNamePerLanguageAndCounts)
{
    // `through` is the prefix of the text that ends at the "}".
    struct Case { const char *name; int languages; QString text; QString statement; QString through; };
    // In %{"a","b;c"} the "}" is character 12, so the end position is 12 while the returned
    // statement, without the ";", has only 11 characters.
    const Case cases[] = {
        {"two languages", 2, u"%{\"Vendor\",\"Vendeur\"}"_qs, u"%{\"Vendor\",\"Vendeur\"}"_qs,
         u"%{\"Vendor\",\"Vendeur\"}"_qs},
        {"over two lines: the CR LF pair is removed", 2, crlf(u"%{\"Vendor\",\n\"Vendeur\"}\n:\"V\""_qs),
         u"%{\"Vendor\",\"Vendeur\"}"_qs, crlf(u"%{\"Vendor\",\n\"Vendeur\"}"_qs)},
        {"one language", 1, u"% {\"Crypto Services\"}"_qs, u"% {\"Crypto Services\"}"_qs,
         u"% {\"Crypto Services\"}"_qs},
        {"\";\" after a letter in the second name is removed", 2, u"%{\"a\",\"b;c\"}"_qs, u"%{\"a\",\"bc\"}"_qs,
         u"%{\"a\",\"b;c\"}"_qs},
        {"blanks between the names", 3, u"%{\"a\", \"b\" , \"c\"}"_qs, u"%{\"a\", \"b\" , \"c\"}"_qs,
         u"%{\"a\", \"b\" , \"c\"}"_qs},
        {"\";\" right after the separating comma is removed", 2, u"%{\"a\",;\"b\"}"_qs, u"%{\"a\",\"b\"}"_qs,
         u"%{\"a\",;\"b\"}"_qs},
        {"the statement ends at the first \"}\"", 1, u"%{\"a\"}\"x\"}"_qs, u"%{\"a\"}"_qs, u"%{\"a\"}"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        // Starting at 1 and expecting 2 shows that the parser adds to the count; from 0, a parser
        // that simply set it to 1 would pass as well.
        st.LocalVendorCount = 1;
        // Checks the row itself: the length of the prefix is a valid end position only if the text
        // really starts with it. A failure here leaves the test at once.
        ASSERT_TRUE(c.text.startsWith(c.through)) << c.name;
        const ParseResult r = parseAt(LocalVendorCode, c.text, 1, st, 1);
        EXPECT_EQ(r.statement, c.statement) << c.name;
        // Measured on the raw text, not on the cleaned statement, so that the next parse would go
        // on from the right place.
        EXPECT_EQ(r.ParseEndPosition, c.through.size()) << c.name;
        EXPECT_EQ(st.LocalizedVendorStatement, c.statement) << c.name;
        EXPECT_EQ(st.LocalVendorCount, 2) << c.name;
    }
}

// Where a ";" stands decides its fate: right after the separating comma or after a letter in the
// second name it is dropped above, but after a blank or a TAB, or before the first comma, it
// refuses the statement. The commas must also fit the languages, so two languages allow one comma
// and not two.
TEST(LocalVendorParser, Refusals)
{
    struct Case { const char *why; int languages; QString text; };
    const Case cases[] = {
        {"one name for two languages, at the end of the text", 2, u"%{\"Vendor\"}"_qs},
        {"a name holding a comma without its closing quote, one language", 1, u"%{\"a,b}"_qs},
        {"no languages statement yet", 0, u"%{\"a\"}"_qs},
        {"\";\" in the first name without its closing quote", 2, u"%{\"a;b,\"c\"}"_qs},
        {"\";\" after a blank in the second name without its closing quote", 2, u"%{\"a\",\"b ;c}"_qs},
        {"\";\" after a TAB after the separating comma", 2, u"%{\"a\",\t;\"b\"}"_qs},
        {"\";\" before the first comma, past the \"}\"", 2, u"%{\"a\"};,\"b\"}"_qs},
        {"a comma too many", 2, u"%{\"a\",\"b\",\"c\"}"_qs},
        {"no closing brace after the comma", 2, u"%{\"a\",\"b\""_qs},
        {"\";\" in the only name without its closing quote", 1, u"%{\"a;b}"_qs},
        {"unquoted names", 2, u"%{a,b}"_qs},
        {"no brace", 1, u"%\"a\""_qs},
        {"no closing brace", 1, u"%{\"a\""_qs},
        {"\"#\" right after the \"%\"", 1, u"%#{\"a\"}"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        // The comparison covers the count too, which a refused statement must not raise.
        const PackageState before = st;
        EXPECT_FALSE(parseAt(LocalVendorCode, c.text, 1, st, 1).accepted()) << c.why;
        EXPECT_EQ(st, before) << c.why;
    }
}

// File name, MIME type and target are kept exactly as typed, line breaks included. The MIME type
// is not checked against known types, and the comma before the target may be missing. A target
// that is unclosed or absent is still accepted when the text ends there.
TEST(LogoParser, KeepsTheStatementAsWritten)
{
    // An empty `through` stands for one past the end of the text: the target
    // runs to the end.
    struct Case { const char *name; QString text; QString statement; QString through; };
    const Case cases[] = {
        {"the header editor's form", u"=\"logo.jpg\", \"image/jpeg\", \"logo.jpg\"\n"_qs,
         u"=\"logo.jpg\", \"image/jpeg\", \"logo.jpg\""_qs, u"=\"logo.jpg\", \"image/jpeg\", \"logo.jpg\""_qs},
        {"without blanks, empty target", u"=\"a.cer\",\"bogus/type\",\"\""_qs, u"=\"a.cer\",\"bogus/type\",\"\""_qs,
         u"=\"a.cer\",\"bogus/type\",\"\""_qs},
        {"drive letters in file name and target", u"=\"c:\\l.jpg\",\"image/jpeg\",\"c:\\t.jpg\""_qs,
         u"=\"c:\\l.jpg\",\"image/jpeg\",\"c:\\t.jpg\""_qs, u"=\"c:\\l.jpg\",\"image/jpeg\",\"c:\\t.jpg\""_qs},
        {"no comma before the target", u"=\"l\",\"m\" \"t\""_qs, u"=\"l\",\"m\" \"t\""_qs, u"=\"l\",\"m\" \"t\""_qs},
        {"line breaks stay", crlf(u"=\"l\",\n\"m\",\n\"t\""_qs), crlf(u"=\"l\",\n\"m\",\n\"t\""_qs),
         crlf(u"=\"l\",\n\"m\",\n\"t\""_qs)},
        {"target without its closing quote at the end of the text", u"=\"l\",\"m\",\"t"_qs, u"=\"l\",\"m\",\"t"_qs,
         u""_qs},
        {"the text ends before the target", u"=\"l\",\"m\", "_qs, u"=\"l\",\"m\", "_qs, u""_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(1);
        const ParseResult r = parseAt(LogoCode, c.text, 1, st, 1);
        EXPECT_EQ(r.statement, c.statement) << c.name;
        // For ="l","m","t without the last quote the text has 11 characters, so the expected end
        // is 12. Rows with a closed target end on its closing quote instead, which leaves a
        // following line break outside the statement.
        const int end = c.through.isEmpty() ? int(c.text.size()) + 1 : int(c.through.size());
        EXPECT_EQ(r.ParseEndPosition, end) << c.name;
        EXPECT_EQ(st.LogoStatement, c.statement) << c.name;
        // A logo must not be counted as a localized vendor name.
        EXPECT_EQ(st.LocalVendorCount, 0) << c.name;
    }
}

// An unclosed target passes above when it is plain text, but not when it begins with "!" or holds
// "@". A comma is required after the file name, though not before the target.
TEST(LogoParser, Refusals)
{
    struct Case { const char *why; QString text; };
    const Case cases[] = {
        {"\":\" in the MIME type without its closing quote", u"=\"l\",\"image:jpeg,\"t\""_qs},
        {"target beginning with \"!\" without its closing quote", u"=\"l\",\"m\",\"!:\\t"_qs},
        {"no comma after the file name, at the end of the text", u"=\"l\" \"m\" \"t\""_qs},
        {"\"#\" in the file name without its closing quote", u"=\"l#,\"m\",\"t\""_qs},
        {"\";\" between the quoted texts", u"=\"l\",;\"m\",\"t\""_qs},
        {"\"@\" in the target without its closing quote", u"=\"l\",\"m\",\"t@"_qs},
        {"MIME type without its closing quote", u"=\"l\",\"m"_qs},
        {"unquoted file name", u"=l,\"m\",\"t\""_qs},
        {"the next statement stands where the target should", crlf(u"=\"l\",\"m\"\n:\"Vendor\""_qs)},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(1);
        // With an earlier logo in the state, a refusal that cleared or overwrote it would show in
        // the comparison below.
        st.LogoStatement = u"=\"earlier\",\"m\",\"t\""_qs;
        const PackageState before = st;
        EXPECT_FALSE(parseAt(LogoCode, c.text, 1, st, 1).accepted()) << c.why;
        EXPECT_EQ(st, before) << c.why;
    }
}
