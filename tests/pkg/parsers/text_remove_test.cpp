// Show-text statements, plain and language-dependent, and the removed-file
// statement.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// An accepted case: `through` is the prefix of the text that ends at the
// expected end position (the statement's region, line break included when a
// statement follows on the next line).
struct Accepted
{
    const char *name;
    int languages;
    // 0 stands for the platforms before Symbian 9, where keywords stay as written; 1 stands for
    // Symbian 9, where long forms such as FILETEXT and FILENULL are shortened.
    int platform;
    QString text;
    // What the parser should return, which can differ from the input: line breaks between the
    // parts and blanks at the end are dropped, and Symbian 9 shortens the keywords.
    QString statement;
    QString through;
};

// Takes the parser as an argument so that one table layout serves the plain, the
// language-dependent and the removed-file statement.
void expectAccepted(ParserFunction parser, const Accepted &c)
{
    expectAcceptedWithoutState(parser, c.name, c.languages, c.platform, c.text, c.statement, c.through);
}

// Has no platform of its own, because expectRefused tries each row both ways.
struct Refused
{
    const char *why;
    int languages;
    QString text;
};

// A row passes when accepted() is false on both platforms. Whether the state stayed unchanged is
// not compared here.
void expectRefused(ParserFunction parser, const Refused &c)
{
    // One state serves both parses, so whatever the first leaves in it is seen by the second.
    PackageState st = withLanguages(c.languages);
    EXPECT_FALSE(parseAt(parser, c.text, 1, st).accepted()) << c.why;
    EXPECT_FALSE(parseAt(parser, c.text, 1, st, 1).accepted()) << c.why << " (Symbian 9)";
}

} // namespace

// Shortening works on the options, not on the raw text: FILETEXT inside a quoted file name
// survives while the same word after the target becomes FT. Symbian 9 also settles the blanks, so
// a comma with or without a blank after it ends up as a comma and one blank. Short and lower-case
// options come back as they were typed.
TEST(TextParser, AcceptsShowTextStatements)
{
    // The expected end depends on what follows. The statement "a"-"",FT has 9 characters; with a
    // "+" or "=" line after it the CR LF belongs to the region, which then ends at 11, but before
    // an indented IF the region stops at 9. Blanks before a comment on the same line are taken
    // into the region and left out of the statement.
    const Accepted cases[] = {
        {"FT alone at the end of the text", 1, 0, u"\"readme.txt\"-\"\",FT"_qs, u"\"readme.txt\"-\"\",FT"_qs,
         u"\"readme.txt\"-\"\",FT"_qs},
        {"ends with the line break before the next statement", 1, 0,
         crlf(u"\"a.txt\"-\"\", FT, TC\n\"b\"-\"c\""_qs), u"\"a.txt\"-\"\", FT, TC"_qs,
         crlf(u"\"a.txt\"-\"\", FT, TC\n"_qs)},
        {"long forms kept before Symbian 9", 1, 0, u"\"a\"-\"\",FILETEXT,TEXTCONTINUE"_qs,
         u"\"a\"-\"\",FILETEXT,TEXTCONTINUE"_qs, u"\"a\"-\"\",FILETEXT,TEXTCONTINUE"_qs},
        {"long forms shortened in Symbian 9, a blank after each comma", 1, 1,
         u"\"a\"-\"\",FILETEXT,TEXTCONTINUE"_qs, u"\"a\"-\"\", FT, TC"_qs, u"\"a\"-\"\",FILETEXT,TEXTCONTINUE"_qs},
        {"long forms after a comma and a blank", 1, 1, u"\"a\"-\"\", FILETEXT, TEXTSKIP"_qs,
         u"\"a\"-\"\", FT, TS"_qs, u"\"a\"-\"\", FILETEXT, TEXTSKIP"_qs},
        {"a quoted name is never shortened", 1, 1, u"\"x,FILETEXT.txt\"-\"\",FILETEXT,TEXTEXIT"_qs,
         u"\"x,FILETEXT.txt\"-\"\", FT, TE"_qs, u"\"x,FILETEXT.txt\"-\"\",FILETEXT,TEXTEXIT"_qs},
        {"lower case", 1, 0, u"\"a\"-\"\",ft,ta"_qs, u"\"a\"-\"\",ft,ta"_qs, u"\"a\"-\"\",ft,ta"_qs},
        {"blanks around the parts kept", 1, 0, u"\"a\" - \" \" , FT , TE  "_qs, u"\"a\" - \" \" , FT , TE"_qs,
         u"\"a\" - \" \" , FT , TE  "_qs},
        {"line breaks between the parts removed", 1, 0, crlf(u"\"a\"\n-\n\"\"\n,FT"_qs), u"\"a\"-\"\",FT"_qs,
         crlf(u"\"a\"\n-\n\"\"\n,FT"_qs)},
        {"an option that merely begins with FT", 1, 0, u"\"a\"-\"\",FTX"_qs, u"\"a\"-\"\",FTX"_qs,
         u"\"a\"-\"\",FTX"_qs},
        {"empty file name", 1, 0, u"\"\"-\"\",FT"_qs, u"\"\"-\"\",FT"_qs, u"\"\"-\"\",FT"_qs},
        {"a \"+\" line follows", 1, 0, crlf(u"\"a\"-\"\",FT\n+(0=1)"_qs), u"\"a\"-\"\",FT"_qs,
         crlf(u"\"a\"-\"\",FT\n"_qs)},
        {"a logo line follows", 1, 0, crlf(u"\"a\"-\"\",FT\n=\"l.jpg\",\"image/jpeg\",\"\""_qs),
         u"\"a\"-\"\",FT"_qs, crlf(u"\"a\"-\"\",FT\n"_qs)},
        {"an indented IF follows: the walk keeps the blanks before it", 1, 0,
         crlf(u"\"a\"-\"\",FT\n  IF x=1"_qs), u"\"a\"-\"\",FT"_qs, u"\"a\"-\"\",FT"_qs},
        {"a comment follows on the same line", 1, 0, u"\"a\"-\"\",FT ; note"_qs, u"\"a\"-\"\",FT"_qs,
         u"\"a\"-\"\",FT "_qs},
    };
    for (const Accepted &c : cases)
        expectAccepted(TextCode, c);
}

// The first option need only begin with FT, since FTX is accepted above, but a second one must be
// a known text option, and there may be no third.
TEST(TextParser, Refusals)
{
    const Refused cases[] = {
        {"two text options", 1, u"\"a\"-\"\",FT,TC,TS"_qs},
        {"a text option without FT", 1, u"\"a\"-\"\",TC"_qs},
        {"an unknown second option", 1, u"\"a\"-\"\",FT,TX"_qs},
        {"a target that is not empty", 1, u"\"a\"-\"b\",FT"_qs},
        {"\";\" in the file name without its closing quote", 1, u"\"a;b-\"\",FT"_qs},
        {"\"!\" in the file name without its closing quote", 1, u"\"a!b-\"\",FT"_qs},
        {"\"@\" in the file name without its closing quote", 1, u"\"a@b-\"\",FT"_qs},
        {"\"*\" in the file name without its closing quote", 1, u"\"a*b-\"\",FT"_qs},
        {"no \"-\"", 1, u"\"a\"\"\",FT"_qs},
        {"no options", 1, u"\"a\"-\"\""_qs},
        {"a file statement", 1, u"\"a\"-\"!:\\a\",FR"_qs},
        {"file name without its closing quote", 1, u"\"a-\"\",FT"_qs},
    };
    for (const Refused &c : cases)
        expectRefused(TextCode, c);

    // The parse starts at the quote itself, past the ";", so a refusal shows that the parser also
    // heeds what stands before its start on that line.
    PackageState st = withLanguages(1);
    const QString commented = crlf(u"&EN\n; \"a\"-\"\",FT"_qs);
    // Parser positions count from 1 and indexOf counts from 0, hence the + 1: the quote has index
    // 7 in the text with CR LF, so the parse starts at 8.
    EXPECT_FALSE(parseAt(TextCode, commented, commented.indexOf(u'"') + 1, st).accepted());
}

// The braces hold one quoted file name for each language. Names may touch or be parted by blanks
// or line breaks; as the breaks are removed, names on lines of their own come back side by side, a
// form that is itself accepted.
TEST(LangTextParser, AcceptsOneNamePerLanguage)
{
    const Accepted cases[] = {
        {"names separated by a blank", 2, 0, u"{\"en.txt\" \"fr.txt\"}-\"\",FT"_qs,
         u"{\"en.txt\" \"fr.txt\"}-\"\",FT"_qs, u"{\"en.txt\" \"fr.txt\"}-\"\",FT"_qs},
        {"names side by side, shortened in Symbian 9", 2, 1, u"{\"en.txt\"\"fr.txt\"}-\"\",FILETEXT,TEXTABORT"_qs,
         u"{\"en.txt\"\"fr.txt\"}-\"\", FT, TA"_qs, u"{\"en.txt\"\"fr.txt\"}-\"\",FILETEXT,TEXTABORT"_qs},
        {"names on lines of their own", 2, 0, crlf(u"{\n\"en.txt\"\n\"fr.txt\"\n}-\"\",FT, TC  \n\"x\"-\"y\""_qs),
         u"{\"en.txt\"\"fr.txt\"}-\"\",FT, TC"_qs, crlf(u"{\n\"en.txt\"\n\"fr.txt\"\n}-\"\",FT, TC  \n"_qs)},
        {"one language, blank target", 1, 0, u"{\"en.txt\"} - \" \" , FT"_qs, u"{\"en.txt\"} - \" \" , FT"_qs,
         u"{\"en.txt\"} - \" \" , FT"_qs},
    };
    for (const Accepted &c : cases)
        expectAccepted(LangTextCode, c);
}

// The number of names must match the number of languages exactly: with two languages both one and
// three names fail, and with none even a single name does. An empty name is refused here, although
// the plain statement accepts an empty file name.
TEST(LangTextParser, Refusals)
{
    const Refused cases[] = {
        {"names separated by a comma", 2, u"{\"en\",\"fr\"}-\"\",FT"_qs},
        {"an empty name", 2, u"{\"\" \"fr\"}-\"\",FT"_qs},
        {"a third name", 2, u"{\"en\" \"fr\" \"de\"}-\"\",FT"_qs},
        {"one name for two languages", 2, u"{\"en\"}-\"\",FT"_qs},
        {"no languages statement yet", 0, u"{\"en\"}-\"\",FT"_qs},
        {"a target that is not empty", 1, u"{\"en\"}-\"c:\\x\",FT"_qs},
        {"a file statement", 1, u"{\"en\"}-\"\",FR"_qs},
        {"\"@\" in a name without its closing quote", 1, u"{\"e@n}-\"\",FT"_qs},
        {"no closing brace", 1, u"{\"en\"-\"\",FT"_qs},
    };
    for (const Refused &c : cases)
        expectRefused(LangTextCode, c);
}

// The mirror image of the text statement: the source is empty or blank and the target carries the
// path. Shortening FILENULL to FN adds no blank after the comma, unlike the shortening of
// FILETEXT.
TEST(RemoveParser, AcceptsRemovedFileStatements)
{
    const Accepted cases[] = {
        {"target on the selected drive", 1, 0, u"\"\"-\"!:\\sys\\x.txt\",FN"_qs, u"\"\"-\"!:\\sys\\x.txt\",FN"_qs,
         u"\"\"-\"!:\\sys\\x.txt\",FN"_qs},
        {"blanks, and \"@\" and \"*\" in the target", 1, 0, u"\" \" - \"c:\\a@b*.txt\" , FILENULL"_qs,
         u"\" \" - \"c:\\a@b*.txt\" , FILENULL"_qs, u"\" \" - \"c:\\a@b*.txt\" , FILENULL"_qs},
        {"FILENULL shortened in Symbian 9, not inside the target", 1, 1,
         u"\"\"-\"c:\\FILENULL.txt\",FILENULL"_qs, u"\"\"-\"c:\\FILENULL.txt\",FN"_qs,
         u"\"\"-\"c:\\FILENULL.txt\",FILENULL"_qs},
        {"other options before FN", 1, 0, u"\"\"-\"c:\\x\",FF,FN"_qs, u"\"\"-\"c:\\x\",FF,FN"_qs,
         u"\"\"-\"c:\\x\",FF,FN"_qs},
        {"empty target", 1, 0, u"\"\"-\"\",FN"_qs, u"\"\"-\"\",FN"_qs, u"\"\"-\"\",FN"_qs},
        {"the next statement follows", 1, 0, crlf(u"\"\"-\"c:\\x\",fn\n\"a\"-\"b\""_qs), u"\"\"-\"c:\\x\",fn"_qs,
         crlf(u"\"\"-\"c:\\x\",fn\n"_qs)},
    };
    for (const Accepted &c : cases)
        expectAccepted(RemoveCode, c);
}

// The last option decides: FF,FN is accepted above, while FN,FF is refused here. The target rows
// leave out the closing quote, so they show what ends the search for it.
TEST(RemoveParser, Refusals)
{
    const Refused cases[] = {
        {"a source that is not empty", 1, u"\"a\"-\"c:\\x\",FN"_qs},
        {"\"!\" later in the target without its closing quote", 1, u"\"\"-\"c:\\a!b,FN"_qs},
        {"\";\" in the target without its closing quote", 1, u"\"\"-\"c:\\a;b,FN"_qs},
        {"a tail that ends in another option", 1, u"\"\"-\"c:\\x\",FN,FF"_qs},
        {"no FN", 1, u"\"\"-\"c:\\x\",FF"_qs},
        {"no comma", 1, u"\"\"-\"c:\\x\" FN"_qs},
        {"target without its closing quote", 1, u"\"\"-\"c:\\x,FN"_qs},
    };
    for (const Refused &c : cases)
        expectRefused(RemoveCode, c);
}
