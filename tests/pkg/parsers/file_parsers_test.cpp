// File, open-file and language-dependent file statements.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

namespace {

struct Accept
{
    const char *name;
    // 1 stands for a Symbian 9 session, in which long option words come back shortened, and 0 for
    // the older format, which keeps them.
    int platform;
    QString text;
    QString statement;
    // Looked up by its first occurrence in the text, so it must not also appear earlier, for
    // instance inside the statement itself.
    QString resumeAt; // where the caller goes on; "" for the end of the text
};

// Parses from the first character and checks three results: the statement, the place where reading
// goes on, and that the state is untouched. The languages default to 0 because only the
// language-dependent form needs them.
void expectAccepted(ParserFunction parser, const Accept &c, int languages = 0)
{
    PackageState st = withLanguages(languages);
    // Copied before the parse so that a change to any compared field shows up afterwards.
    const PackageState before = st;
    const ParseResult r = parseAt(parser, c.text, 1, st, c.platform);
    EXPECT_EQ(r.statement, c.statement) << c.name;
    // Turns the 0-based index into a 1-based position. An empty marker means one past the last
    // character, that is, the whole text was used up.
    const int resume = c.resumeAt.isEmpty() ? int(c.text.size()) + 1 : int(c.text.indexOf(c.resumeAt)) + 1;
    // The end position is the last character used, and a caller's loop steps one further. In the
    // first file case the statement has 30 characters, CR and LF are 31 and 32, and the next
    // statement starts at 33, so the parser must report 32.
    EXPECT_EQ(r.ParseEndPosition + 1, resume) << c.name;
    EXPECT_EQ(st, before) << c.name; // file statements store nothing
}

struct Refuse
{
    const char *why;
    QString text;
    // Where the parse starts, counted from 1. It differs from 1 only for a statement that needs
    // text before it.
    int pos = 1;
};

} // namespace

// FF stands alone, while FR may be followed by one of RI, RR or RB and then by one of RS or RW,
// either of which may be left out. What follows decides the end position: before another statement
// the line break is used up, but before IF or ELSE it is left, so the end stays on the statement's
// last character. Shortened words change only the statement; the end position still refers to the
// text as written.
TEST(FileParser, AcceptsFilesWithTheRunOptionSets)
{
    const QString f = u"\"a.txt\"-\"!:\\system\\apps\\a.txt\""_qs;
    // An empty source is accepted here, though FileMIMECode refuses it. Trailing blanks are cut
    // from the statement but count as read: in the case with outer blanks the end is 16 and the
    // statement has 12 characters.
    const Accept cases[] = {
        {"no options, next line a file", 0, crlf(f + u"\n\"b\"-\"c\""_qs), f, u"\"b\""_qs},
        // The statement ends on the line feed, so the comment is still parsed.
        {"followed by a comment line", 0, crlf(f + u"\n; note\n"_qs), f, u";"_qs},
        {"followed by a + line", 0, crlf(f + u"\n+(0=1)"_qs), f, u"+"_qs},
        {"followed by a logo line", 0, crlf(f + u"\n=\"l.gif\",\"image/gif\",\"\""_qs), f, u"="_qs},
        {"followed by an indented IF", 0, crlf(f + u"\n\tIF x\n"_qs), f, u"\r\n\tIF"_qs},
        {"followed by ELSE", 0, crlf(f + u"\nELSE\n"_qs), f, u"\r\nELSE"_qs},
        {"last in the text", 0, f + u",FF"_qs, f + u",FF"_qs, u""_qs},
        {"FR", 0, f + u", FR"_qs, f + u", FR"_qs, u""_qs},
        {"FR,RI", 0, f + u",FR,RI"_qs, f + u",FR,RI"_qs, u""_qs},
        {"long forms in lower case", 0, f + u",filerun,runinstall"_qs, f + u",filerun,runinstall"_qs, u""_qs},
        {"FR,RR,RW", 0, f + u",FR,RR,RW"_qs, f + u",FR,RR,RW"_qs, u""_qs},
        {"FR,RB,RW mixed forms", 0, f + u", FILERUN, RB, RUNWAITEND"_qs, f + u", FILERUN, RB, RUNWAITEND"_qs, u""_qs},
        {"FR,RI,RS", 0, f + u",FR,RI,RS"_qs, f + u",FR,RI,RS"_qs, u""_qs},
        {"FR,RI,RW", 0, f + u",FR,RI,RW"_qs, f + u",FR,RI,RW"_qs, u""_qs},
        // Run files that real packages carry and both SIS readers rebuild.
        {"FR,RR", 0, f + u",FR,RR"_qs, f + u",FR,RR"_qs, u""_qs},
        {"FILERUN, RUNREMOVE", 0, f + u",FILERUN, RUNREMOVE"_qs, f + u",FILERUN, RUNREMOVE"_qs, u""_qs},
        {"FR,RB", 0, f + u",FR,RB"_qs, f + u",FR,RB"_qs, u""_qs},
        {"FR,RS", 0, f + u",FR,RS"_qs, f + u",FR,RS"_qs, u""_qs},
        {"FR,RW", 0, f + u",FR,RW"_qs, f + u",FR,RW"_qs, u""_qs},
        {"FR,RR,RS", 0, f + u",FR,RR,RS"_qs, f + u",FR,RR,RS"_qs, u""_qs},
        {"FR,RB,RS", 0, f + u",FR,RB,RS"_qs, f + u",FR,RB,RS"_qs, u""_qs},
        // Text before the first comma is not examined.
        {"other text without a comma", 0, f + u" xyz"_qs, f + u" xyz"_qs, u""_qs},
        {"other text, then FR", 0, f + u" xyz,FR"_qs, f + u" xyz,FR"_qs, u""_qs},
        {"empty source, white space around \"-\"", 0, u"\"\"\t\t- \"!:\\b\""_qs, u"\"\"\t\t- \"!:\\b\""_qs, u""_qs},
        {"outer blanks and line breaks removed", 0, crlf(u"\"a\"-\n\"b\" , FR  "_qs), u"\"a\"-\"b\" , FR"_qs, u""_qs},
        {"Symbian 9 shortens option words", 1, f + u", FILERUN,RUNINSTALL,RUNSENDEND"_qs, f + u", FR,RI,RS"_qs, u""_qs},
        {"but not inside file names", 1, u"\"c:\\a,file.txt\"-\"!:\\a,file.txt\",FILE"_qs,
         u"\"c:\\a,file.txt\"-\"!:\\a,file.txt\",FF"_qs, u""_qs},
        {"older format keeps long forms", 0, f + u", FILERUN,RUNINSTALL"_qs, f + u", FILERUN,RUNINSTALL"_qs, u""_qs},
    };
    for (const Accept &c : cases)
        expectAccepted(FileCode, c);
}

// The run words must keep their order and each group may give only one, so RS before RI and RI
// with RR both fail. Options of the show-text, removed-file and open-file statements must be
// refused as well, because those statements start with the same quote and the caller tells them
// apart by trying one parser after the other.
TEST(FileParser, Refusals)
{
    const QString f = u"\"a\"-\"!:\\b\""_qs;
    // In the comment case x, CR, LF, the semicolon and a blank take positions 1 to 5, so the quote
    // where the parse starts is at 6.
    const Refuse cases[] = {
        {"RI before FR", f + u",RI,FR"_qs},
        {"four words", f + u",FR,RI,RS,RW"_qs},
        {"RI alone", f + u",RI"_qs},
        {"RS before RI", f + u",FR,RS,RI"_qs},
        {"two run-time words", f + u",FR,RI,RR"_qs},
        {"FF with a run word", f + u",FF,RI"_qs},
        {"FN belongs to the removed-file statement", f + u",FN"_qs},
        {"FILENULL", f + u",FILENULL"_qs},
        {"open-file form", f + u",FM,\"text/plain\""_qs},
        {"FT belongs to the show-text statement", u"\"a\"-\"\",FT,TC"_qs},
        {"source holding \"!\" without its closing quote", u"\"a!-\"b\""_qs},
        {"source holding \"@\" without its closing quote", u"\"@a-\"b\""_qs},
        {"empty target", u"\"a\"-\"\""_qs},
        {"target without its closing quote", u"\"a\"-\"b"_qs},
        {"target holding \";\" without its closing quote", u"\"a\"-\"b;c"_qs},
        {"no \"-\"", u"\"a\" \"b\""_qs},
        {"inside a comment", crlf(u"x\n; \"a\"-\"b\""_qs), 6},
    };
    for (const Refuse &c : cases) {
        PackageState st;
        EXPECT_FALSE(parseAt(FileCode, c.text, c.pos, st).accepted()) << c.why;
    }
}

// The MIME type may be empty, but the source and the target may not. After it at most a run word
// may follow, and a comma with an unknown word refuses the whole statement instead of ending it
// early. A line break is used up before another file statement and left unread when nothing comes
// after it.
TEST(OpenFileParser, AcceptsMimeTypesAndRunWords)
{
    const QString f = u"\"a.txt\"-\"!:\\a.txt\""_qs;
    const Accept cases[] = {
        {"FM and a MIME type", 0, crlf(f + u",FM,\"text/plain\"\n\"c\"-\"d\""_qs), f + u",FM,\"text/plain\""_qs,
         u"\"c\""_qs},
        {"ends with RW", 0, crlf(f + u",FM,\"text/plain\",RW\n"_qs), f + u",FM,\"text/plain\",RW"_qs, u"\r\n"_qs},
        {"ends with RUNWAITEND", 0, f + u",FILEMIME,\"text/plain\",RUNWAITEND"_qs,
         f + u",FILEMIME,\"text/plain\",RUNWAITEND"_qs, u""_qs},
        {"blanks around the commas", 0, f + u" , FM , \"text/plain\" , RS"_qs, f + u" , FM , \"text/plain\" , RS"_qs,
         u""_qs},
        {"empty MIME type", 0, f + u",FM,\"\""_qs, f + u",FM,\"\""_qs, u""_qs},
        {"Symbian 9 shortens", 1, f + u", FILEMIME,\"text/plain\", RUNWAITEND"_qs, f + u", FM,\"text/plain\", RW"_qs,
         u""_qs},
    };
    for (const Accept &c : cases)
        expectAccepted(FileMIMECode, c);

    // The special characters are tried in MIME types that never close.
    const Refuse refusals[] = {
        {"a comma without a run word", f + u",FM,\"text/plain\",XX"_qs},
        {"\";\" in the MIME type without its closing quote", f + u",FM,\"t;x"_qs},
        {"\"!\" in the MIME type without its closing quote", f + u",FM,\"t!x"_qs},
        {"\"@\" in the MIME type without its closing quote", f + u",FM,\"t@x"_qs},
        {"\"*\" in the MIME type without its closing quote", f + u",FM,\"t*x"_qs},
        {"MIME type without its closing quote", f + u",FM,\"text"_qs},
        {"empty source", u"\"\"-\"b\",FM,\"t\""_qs},
        {"empty target", u"\"a\"-\"\",FM,\"t\""_qs},
        {"no open option", f + u",FR,\"t\""_qs},
    };
    for (const Refuse &c : refusals) {
        PackageState st;
        EXPECT_FALSE(parseAt(FileMIMECode, c.text, c.pos, st).accepted()) << c.why;
    }
}

// The names in the braces may be separated by blanks, line breaks or nothing, and line breaks
// vanish from the statement, which leaves the names side by side. Unlike the open-file parser,
// this one also uses up a line break at the very end of the text. It takes the open form with a
// MIME type itself.
TEST(LanguageFileParser, AcceptsOneSourcePerLanguage)
{
    const Accept cases[] = {
        {"names separated by a blank", 0, u"{\"a\" \"b\"}-\"!:\\x\""_qs, u"{\"a\" \"b\"}-\"!:\\x\""_qs, u""_qs},
        {"separated by a line break", 0, crlf(u"{\n\"a\"\n\"b\"\n}-\"C:\\x\"\n"_qs), u"{\"a\"\"b\"}-\"C:\\x\""_qs,
         u""_qs},
        {"separated by nothing", 0, u"{\"a\"\"b\"}-\"!:\\x\""_qs, u"{\"a\"\"b\"}-\"!:\\x\""_qs, u""_qs},
        {"run options", 0, u"{\"a\" \"b\"}-\"!:\\x\",FR,RI"_qs, u"{\"a\" \"b\"}-\"!:\\x\",FR,RI"_qs, u""_qs},
        {"FR,RR", 0, u"{\"a\" \"b\"}-\"!:\\x\",FR,RR"_qs, u"{\"a\" \"b\"}-\"!:\\x\",FR,RR"_qs, u""_qs},
        {"open form", 0, u"{\"a\" \"b\"}-\"!:\\x\",FM,\"text/plain\""_qs,
         u"{\"a\" \"b\"}-\"!:\\x\",FM,\"text/plain\""_qs, u""_qs},
        {"open form, blank before the MIME type", 0, crlf(u"{\"a\" \"b\"}-\"!:\\x\",FM, \"text/plain\",RW\n"_qs),
         u"{\"a\" \"b\"}-\"!:\\x\",FM, \"text/plain\",RW"_qs, u""_qs},
        {"followed by a + line", 0, crlf(u"{\"a\" \"b\"}-\"!:\\x\"\n+(0=1)"_qs), u"{\"a\" \"b\"}-\"!:\\x\""_qs,
         u"+"_qs},
        {"Symbian 9 shortens", 1, u"{\"a\" \"b\"}-\"!:\\x\",FILERUN,RUNINSTALL"_qs,
         u"{\"a\" \"b\"}-\"!:\\x\",FR,RI"_qs, u""_qs},
        {"long option words with white space inside", 0, u"{\"a\" \"b\"}-\"!:\\x\",FILE RUN, RUN\tWAITEND"_qs,
         u"{\"a\" \"b\"}-\"!:\\x\",FILE RUN, RUN\tWAITEND"_qs, u""_qs},
    };
    // The count must equal the number of names in these cases, which is two throughout.
    for (const Accept &c : cases)
        expectAccepted(LangFileCode, c, 2);

    // Kept out of the table because the loop passes one language count for all its cases.
    const Accept oneLanguage{"one language", 0, u"{\"a\"}-\"!:\\x\""_qs, u"{\"a\"}-\"!:\\x\""_qs, u""_qs};
    expectAccepted(LangFileCode, oneLanguage, 1);
}

TEST(LanguageFileParser, Refusals)
{
    struct Case { const char *why; int languages; QString text; };
    // RUNINSTALLX has 11 letters and RUNINSTALL 10. White space does not count: RUN, a TAB and
    // WAITEND also take up 11 characters and are accepted above. Unlike the plain file statement,
    // this form refuses an empty source name.
    const Case cases[] = {
        {"names separated by a comma", 2, u"{\"a\",\"b\"}-\"!:\\x\""_qs},
        {"one name", 2, u"{\"a\"}-\"!:\\x\""_qs},
        {"three names", 2, u"{\"a\" \"b\" \"c\"}-\"!:\\x\""_qs},
        {"an empty name", 2, u"{\"\" \"b\"}-\"!:\\x\""_qs},
        {"an empty target", 2, u"{\"a\" \"b\"}-\"\""_qs},
        {"no languages statement yet", 0, u"{\"a\"}-\"!:\\x\""_qs},
        {"blank before the first option", 2, u"{\"a\" \"b\"}-\"!:\\x\" ,FR"_qs},
        {"a show-text statement", 2, u"{\"a\" \"b\"}-\"!:\\x\",FT,TC"_qs},
        {"RI alone", 2, u"{\"a\" \"b\"}-\"!:\\x\",RI"_qs},
        {"\"-\" between the names", 2, u"{\"a\"-\"b\"}-\"!:\\x\""_qs},
        {"\"!\" among the names", 2, u"{\"a\" !\"b\"}-\"!:\\x\""_qs},
        {"an option word longer than any", 2, u"{\"a\" \"b\"}-\"!:\\x\",FR,RUNINSTALLX"_qs},
        {"four option words", 2, u"{\"a\" \"b\"}-\"!:\\x\",FR,RI,RW,RS"_qs},
        {"a comma in a name without its closing quote", 2, u"{\"a,b \"c\"}-\"!:\\x\",FR"_qs},
        // As a file statement's: makesis cannot read a target that does not close.
        {"the target's closing quote missing at the end", 2, u"{\"a\" \"b\"}-\"!:\\x"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        EXPECT_FALSE(parseAt(LangFileCode, c.text, 1, st).accepted()) << c.why;
    }
    // The file parser accepts the blank the language-dependent form refuses.
    PackageState st;
    EXPECT_TRUE(parseAt(FileCode, u"\"a\"-\"!:\\x\" ,FR"_qs, 1, st).accepted());
}
