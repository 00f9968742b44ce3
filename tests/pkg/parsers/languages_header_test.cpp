// The languages statement and the package header.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// Position at which the caller resumes: the first occurrence of `resumeAt`
// in `text`, or one past the end when `resumeAt` is empty.
int resumePosition(const QString &text, const QString &resumeAt)
{
    // Positions count from 1 while indexOf counts from 0, hence the + 1. For the 18-character
    // one-language header followed by CR LF and "a" in quotes, indexOf gives 20 and the result is
    // 21. The first match wins and a string that is absent gives 0, so a case must use a resumeAt
    // that occurs in its text and not before the intended spot.
    return resumeAt.isEmpty() ? int(text.size()) + 1 : int(text.indexOf(resumeAt)) + 1;
}

} // namespace

// Numbers are turned into codes only in the state; the statement keeps them as written. "&1,2,84"
// therefore returns "&1,2,84" but stores EN, FR and SH. Items that have no code, such as 48, 01 or
// 260, are stored as they stand, and an empty item between two commas still counts, so "&EN,,FR"
// makes three languages.
TEST(LanguagesParser, AcceptsListsAndFillsCodesAndNames)
{
    // The length of codes doubles as the expected language count and the expected number of names,
    // so a new row needs one entry for each comma-separated item, empty ones included.
    struct Case { QString text; QString statement; QStringList codes; };
    const Case cases[] = {
        {u"&EN,FR"_qs, u"&EN,FR"_qs, {u"EN"_qs, u"FR"_qs}},
        {u"&en, fr"_qs, u"&en, fr"_qs, {u"EN"_qs, u"FR"_qs}},
        {u"&1,2,84"_qs, u"&1,2,84"_qs, {u"EN"_qs, u"FR"_qs, u"SH"_qs}},
        {u"&6,48"_qs, u"&6,48"_qs, {u"SW"_qs, u"48"_qs}},
        {u"&0"_qs, u"&0"_qs, {u" "_qs}},
        {u"&01"_qs, u"&01"_qs, {u"01"_qs}},
        {u"&EN,,FR"_qs, u"&EN,,FR"_qs, {u"EN"_qs, u""_qs, u"FR"_qs}},
        {u"&EN,260"_qs, u"&EN,260"_qs, {u"EN"_qs, u"260"_qs}},
        // A list over two lines is one statement.
        {crlf(u"&EN,\nFR\n"_qs), u"&EN,FR"_qs, {u"EN"_qs, u"FR"_qs}},
        // TABs around a code are no part of it; the statement keeps them.
        {crlf(u"&\tEN,\n\tFR\t\n"_qs), u"&\tEN,\tFR\t"_qs, {u"EN"_qs, u"FR"_qs}},
        // "(" alone and "[" do not end it; "(0x", "+", "&" and tokens do.
        {u"&EN(1024),EN(2048)"_qs, u"&EN(1024),EN(2048)"_qs, {u"EN(1024)"_qs, u"EN(2048)"_qs}},
        {u"&EN,FR(0x1)"_qs, u"&EN,FR"_qs, {u"EN"_qs, u"FR"_qs}},
        {u"&EN+x"_qs, u"&EN"_qs, {u"EN"_qs}},
        {u"&EN&FR"_qs, u"&EN"_qs, {u"EN"_qs}},
        {crlf(u"&EN,FR\nIF x\n"_qs), u"&EN,FR"_qs, {u"EN"_qs, u"FR"_qs}},
        {crlf(u"&EN,FR\n  IF x\n"_qs), u"&EN,FR"_qs, {u"EN"_qs, u"FR"_qs}},
        // International French last on its line is a language, not an IF;
        // the condition on the next line ends the list.
        {crlf(u"&EN, IF\n#{\"a\",\"b\"},(0x1),1,0,0\n"_qs), u"&EN, IF"_qs, {u"EN"_qs, u"IF"_qs}},
        {crlf(u"&EN,IF\nIF\n"_qs), u"&EN,IF"_qs, {u"EN"_qs, u"IF"_qs}},
        // A logo line after the languages keeps its "=".
        {crlf(u"&EN\n=\"logo.gif\",\"image/gif\",\"\""_qs), u"&EN"_qs, {u"EN"_qs}},
    };
    for (const Case &c : cases) {
        PackageState st;
        // Position 1 is the "&". The closing 4 is the value that must come back as 5 in
        // LanguageNodeIndex, and 0 is the platform, as in the header tests.
        const ParseResult r = parseAt(LangCode, c.text, 1, st, 0, 4);
        EXPECT_EQ(r.statement, c.statement) << shown(c.text);
        // An accepted languages statement reports 0 here, unlike the header and option list, whose
        // result gives the last position read. A caller can't work out from this value where to go
        // on.
        EXPECT_EQ(r.ParseEndPosition, 0) << shown(c.text);
        EXPECT_EQ(st.LanguageCount, c.codes.size()) << shown(c.text);
        EXPECT_EQ(st.LanguageCodes, c.codes) << shown(c.text);
        // Names run parallel to the codes, so an item whose name is empty, such as 48, must still
        // take up a slot. Otherwise later names would shift to the wrong language.
        EXPECT_EQ(st.LanguageNames.size(), c.codes.size()) << shown(c.text);
        EXPECT_EQ(st.LanguageStatement, c.statement) << shown(c.text);
        EXPECT_EQ(st.LanguageNodeIndex, 5) << shown(c.text);
    }

    PackageState st;
    parseAt(LangCode, u"&EN,SW,X"_qs, 1, st);
    EXPECT_EQ(st.LanguageNames, (QStringList{u"British English"_qs, u"Swedish"_qs, u"Reserved"_qs}));
}

// The languages parser checks before it writes: a refused line leaves the whole state equal to its
// earlier copy. A language count above 0 is enough to refuse another "&" line, which is how the
// "&FR" row fails although its text is well formed.
TEST(LanguagesParser, RefusesWithoutTouchingTheState)
{
    // pos is counted after CRLF conversion. In the comment row x, CR, LF, ";" and the blank take
    // positions 1 to 5, which puts the "&" at 6.
    struct Case { const char *why; QString text; int pos; int languageCount; };
    const Case cases[] = {
        {"ends with a comma", u"&EN,"_qs, 1, 0},
        {"\"&\" alone", u"&"_qs, 1, 0},
        {"\"&\" and blanks", u"&  "_qs, 1, 0},
        {"second languages line", u"&FR"_qs, 1, 1},
        {"inside a comment", crlf(u"x\n; &EN"_qs), 6, 0},
        {"not at an \"&\"", u"EN"_qs, 1, 0},
    };
    for (const Case &c : cases) {
        PackageState st;
        st.LanguageCount = c.languageCount;
        // The copy is taken after the language count is preset, so that the preset itself doesn't
        // show up as a change.
        const PackageState before = st;
        EXPECT_FALSE(parseAt(LangCode, c.text, c.pos, st).accepted()) << c.why;
        EXPECT_EQ(st, before) << c.why;
    }
    // On the text's first line a ";" before the token is no comment.
    PackageState st;
    EXPECT_EQ(parseAt(LangCode, u";x &EN"_qs, 4, st).statement, u"&EN");
}

// Acceptance is checked in two ways: the text of the statement, with line breaks removed, and the
// spot where the caller goes on. The second differs by what follows. Before a file line or a
// one-character token the line break is consumed, but before an IF line it is left in place,
// together with any indent.
TEST(HeaderParser, AcceptsAndEndsBeforeTheNextStatement)
{
    // languages is the number of names the braces must hold, and platform 1 selects the Symbian 9
    // rules. An empty resumeAt means that the header reads through to the end of the text.
    struct Case { const char *name; int languages; int platform; QString text; QString statement; QString resumeAt; };
    // This is a complete header for one language, 18 characters long. Rows append options or a
    // following line to it, so changing it alters the positions in all of those rows.
    const QString h1 = u"#{\"A\"},(0x1),1,0,0"_qs;
    const Case cases[] = {
        {"two languages with an option", 2, 0, u"#{\"A\",\"B\"},(0x01000000),1,0,0,TYPE=SISAPP"_qs,
         u"#{\"A\",\"B\"},(0x01000000),1,0,0,TYPE=SISAPP"_qs, u""_qs},
        {"spread over lines with blanks", 2, 0, crlf(u"# {\"A\",\n \"B\"} , (0x1), 1, 0, 0\n"_qs),
         u"# {\"A\", \"B\"} , (0x1), 1, 0, 0"_qs, u""_qs},
        {"UID 0X1A", 1, 0, u"#{\"A\"},(0X1A),1,0,0"_qs, u"#{\"A\"},(0X1A),1,0,0"_qs, u""_qs},
        {"UID 0x alone", 1, 0, u"#{\"A\"},(0x),1,0,0"_qs, u"#{\"A\"},(0x),1,0,0"_qs, u""_qs},
        {"version A", 1, 0, u"#{\"A\"},(0x1),A,0,0"_qs, u"#{\"A\"},(0x1),A,0,0"_qs, u""_qs},
        {"options in lower case with blanks", 1, 0, u"#{\"A\"},(0x1),1,0,0,type = sisapp, iu"_qs,
         u"#{\"A\"},(0x1),1,0,0,type = sisapp, iu"_qs, u""_qs},
        {"Symbian 9 shortens option words", 1, 1, u"#{\"A\"},(0x1),1,0,0,TYPE=SISAPP,SHUTDOWNAPPS,NOCOMPRESS"_qs,
         u"#{\"A\"},(0x1),1,0,0,TYPE=SA,SH,NC"_qs, u""_qs},
        {"but never inside package names", 1, 1, u"#{\"SISAPP Suite\"},(0x1),1,0,0,TYPE=SISAPP"_qs,
         u"#{\"SISAPP Suite\"},(0x1),1,0,0,TYPE=SA"_qs, u""_qs},
        {"preinstalled application on Symbian 9", 1, 1, h1 + u",TYPE=PA"_qs, h1 + u",TYPE=PA"_qs, u""_qs},
        {"\";\" after a letter in the second name", 2, 0, u"#{\"A\",\"B;c\"},(0x1),1,0,0"_qs,
         u"#{\"A\",\"Bc\"},(0x1),1,0,0"_qs, u""_qs},
        // Where the header ends: no stray CR, no lost digit.
        {"before a file line", 1, 0, crlf(h1 + u"\n\"a\"-\"b\""_qs), h1, u"\"a\""_qs},
        {"before a blank line", 1, 0, crlf(h1 + u"\n\n\"a\"-\"b\""_qs), h1, u"\"a\""_qs},
        {"before a one-character token", 1, 0, crlf(h1 + u"\n*\"k\",\"c\""_qs), h1, u"*"_qs},
        {"before a %{ line", 1, 0, crlf(h1 + u"\n%{\"V\"}"_qs), h1, u"%"_qs},
        {"before a +( line", 1, 0, crlf(h1 + u"\n+(0=1)"_qs), h1, u"+"_qs},
        {"before a logo line", 1, 0, crlf(h1 + u"\n=\"l.gif\",\"image/gif\",\"\""_qs), h1, u"="_qs},
        {"before an IF line", 1, 0, crlf(h1 + u"\nIF x\n"_qs), h1, u"\r\nIF"_qs},
        {"before an indented IF line", 1, 0, crlf(h1 + u"\n  IF x\n"_qs), h1, u"\r\n  IF"_qs},
        {"before trailing TABs and a comment", 1, 0, crlf(h1 + u" \t\n;c"_qs), h1, u";"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        const ParseResult r = parseAt(HeaderCode, c.text, 1, st, c.platform);
        EXPECT_EQ(r.statement, c.statement) << c.name;
        // ParseEndPosition is the last position consumed, so the caller resumes one further on.
        // With a file line after the header it is 20, the LF; with an IF line it is 18, the
        // header's own last digit.
        EXPECT_EQ(r.ParseEndPosition + 1, resumePosition(c.text, c.resumeAt)) << c.name;
        EXPECT_EQ(st.HeaderStatement, c.statement) << c.name;
        EXPECT_EQ(st.HeaderCount, 1) << c.name;
    }
}

// The state and the returned statement may differ. On platform 1 the statement shortens
// TYPE=SISAPP to TYPE=SA, while HeaderOptions keeps the long word. Names lose their quotes and the
// UID loses its parentheses, but its 0x and leading zeros stay.
TEST(HeaderParser, StoresNamesUidVersionsAndOptions)
{
    PackageState st = withLanguages(2);
    parseAt(HeaderCode, u"#{\"App\",\"Appli\"},(0x01000000),1,2,3A,TYPE=SISAPP,sh"_qs, 1, st, 1);
    EXPECT_EQ(st.ComponentNames, (QStringList{u"App"_qs, u"Appli"_qs}));
    EXPECT_EQ(st.AppUid, u"0x01000000");
    EXPECT_EQ(st.VersionMajor, u"1");
    EXPECT_EQ(st.VersionMinor, u"2");
    EXPECT_EQ(st.VersionBuild, u"3A");
    EXPECT_EQ(st.HeaderOptionCount, 2);
    // Options are kept as written (upper case), never shortened.
    EXPECT_EQ(st.HeaderOptions, (QStringList{u"TYPE=SISAPP"_qs, u"SH"_qs}));

    // Character codes in package names are kept as <n> text.
    st = withLanguages(2);
    // Quoted pieces and codes that follow one another without a comma form one name, joined in the
    // order written. The first name, made of a quoted piece, a code and another quoted piece,
    // becomes Testall<169>-EN; only the comma starts the next language's name.
    const ParseResult r = parseAt(
        HeaderCode, u"#{\"Testall\"<169>\"-EN\", <169><169>\"Testall-FR\"<0xA9>}, (0x10000004), 1, 2, 3,IU,SH"_qs,
        1, st, 1);
    ASSERT_TRUE(r.accepted());
    EXPECT_EQ(st.ComponentNames, (QStringList{u"Testall<169>-EN"_qs, u"<169><169>Testall-FR<0xA9>"_qs}));
    EXPECT_EQ(st.HeaderOptions, (QStringList{u"IU"_qs, u"SH"_qs}));

    // A trailing comma after the minor version: no build, no options, and
    // the option count never goes below 0.
    st = withLanguages(1);
    // Options are filled in beforehand, so the checks below prove that the parser clears what an
    // earlier header left. With an empty list at the start they would pass even if nothing were
    // reset.
    st.HeaderOptions = QStringList{u"IU"_qs};
    st.HeaderOptionCount = 1;
    // The text has the three commas needed after the UID: one before the major version, one before
    // the minor version and one after it. Without the last one the header is refused, as the row
    // with (0x1),1,0 in the refusals shows.
    ASSERT_TRUE(parseAt(HeaderCode, u"#{\"A\"},(0x1),1,0,"_qs, 1, st).accepted());
    EXPECT_EQ(st.HeaderOptionCount, 0);
    EXPECT_TRUE(st.HeaderOptions.isEmpty());
    EXPECT_EQ(st.VersionMinor, u"0");
}

// Only the header count and the header statement are checked here, because a refusal late in the
// line may already have stored names, UID, versions or options.
TEST(HeaderParser, Refusals)
{
    // pos defaults to 1, the "#". Only the comment row sets it: x, CR, LF and ";" come first, so
    // its "#" is at 5.
    struct Case { const char *why; int languages; int platform; QString text; int pos = 1; };
    const QString h1 = u"#{\"A\"},(0x1),1,0,0"_qs;
    const Case cases[] = {
        {"one name for two languages", 2, 0, h1},
        {"no languages statement yet", 0, 0, u"#{},(0x1),1,0,0"_qs},
        {"UID of 11 characters", 1, 0, u"#{\"A\"},(0x123456789),1,0,0"_qs},
        {"UID without 0x", 1, 0, u"#{\"A\"},(12345678),1,0,0"_qs},
        {"UID with a G", 1, 0, u"#{\"A\"},(0x12G4),1,0,0"_qs},
        {"UID without its \")\"", 1, 0, u"#{\"A\"},(0x1"_qs},
        {"version 1G", 1, 0, u"#{\"A\"},(0x1),1G,0,0"_qs},
        {"option TYPE=APP", 1, 0, h1 + u",TYPE=APP"_qs},
        {"TYPE=PA before Symbian 9", 1, 0, h1 + u",TYPE=PA"_qs},
        {"\";\" in the first name without its closing quote", 2, 0, u"#{\"A;x,\"B\"},(0x1),1,0,0"_qs},
        {"\";\" after a blank in the second name without its closing quote", 2, 0, u"#{\"A\",\"B ;x},(0x1),1,0,0"_qs},
        {"\";\" in the only name without its closing quote", 1, 0, u"#{\"A;x},(0x1),1,0,0"_qs},
        {"a comma too many", 2, 0, u"#{\"A\",\"B\",\"C\"},(0x1),1,0,0"_qs},
        {"no closing brace", 2, 0, u"#{\"A\",\"B\",(0x1),1,0,0"_qs},
        {"statement character after \"#\"", 1, 0, u"#;{\"A\"},(0x1),1,0,0"_qs},
        {"\"[\" after \"#\"", 1, 0, u"#[{\"A\"},(0x1),1,0,0"_qs},
        {"fewer than three commas after the UID", 1, 0, u"#{\"A\"},(0x1),1,0"_qs},
        {"inside a comment", 1, 0, crlf(u"x\n;"_qs + h1), 5},
        {"a name of codes only", 1, 0, u"#{<169>},(0x1),1,0,0"_qs},
        {"a malformed code", 1, 0, u"#{\"A\"<1x>},(0x1),1,0,0"_qs},
        {"an unquoted name", 1, 0, u"#{A},(0x1),1,0,0"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        const ParseResult r = parseAt(HeaderCode, c.text, c.pos, st, c.platform);
        EXPECT_FALSE(r.accepted()) << c.why << ": " << shown(r.statement);
        EXPECT_EQ(st.HeaderCount, 0) << c.why;
        EXPECT_EQ(st.HeaderStatement, u"") << c.why;
    }
}

// Fields are stored while the line is read from left to right, and a bad option is met last. By
// then names, UID and versions are in the state, and the bad option has been counted. Filled
// fields are thus no sign of an accepted header; accepted() or HeaderCount is.
TEST(HeaderParser, LateRefusalKeepsTheFieldsAlreadyRead)
{
    PackageState st = withLanguages(1);
    EXPECT_FALSE(parseAt(HeaderCode, u"#{\"A\"},(0x1),1,0,0,TYPE=APP"_qs, 1, st).accepted());
    EXPECT_EQ(st.ComponentNames, QStringList{u"A"_qs});
    EXPECT_EQ(st.AppUid, u"0x1");
    EXPECT_EQ(st.VersionBuild, u"0");
    EXPECT_EQ(st.HeaderOptionCount, 1);

    // An early refusal writes nothing.
    st = withLanguages(2);
    const PackageState before = st;
    // One name for two languages is found before anything is stored, so here the whole state can
    // be compared.
    EXPECT_FALSE(parseAt(HeaderCode, u"#{\"A\"},(0x1),1,0,0"_qs, 1, st).accepted());
    EXPECT_EQ(st, before);
}
