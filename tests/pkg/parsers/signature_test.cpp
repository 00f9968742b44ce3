// The signature statement: key file, certificate file and optional password.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// A state in which an earlier signature seems already taken. The three "old" values let a test
// tell a field the parser wrote from one it left alone: a password still reading "old" afterwards
// was not touched. The signature count is not set here, so the tests that expect 1 or 2 rely on it
// starting at zero.
PackageState signedBefore()
{
    PackageState st = withLanguages(1);
    st.KeyFile = u"old.key"_qs;
    st.CertificateFile = u"old.cer"_qs;
    st.KeyPassword = u"old"_qs;
    return st;
}

} // namespace

// Every case parses at position 1 into its own fresh state, so the count must come out as 1 and no
// value can leak from one case to the next.
TEST(SignatureParser, AcceptsAndStoresKeyCertificateAndPassword)
{
    // `through` is the prefix of the text that ends at the statement's final
    // quote (or at the last character of an unclosed password's line).
    struct Case
    {
        const char *name;
        int platform;
        QString text;
        // Expected both as the returned statement and as the stored one. Line breaks between the
        // parts are gone while the blanks around them stay: a "," then CR LF, a blank and a quoted
        // name becomes a comma, one blank and the name.
        QString statement;
        QString through;
        // "old" in the password column means that the statement was accepted without replacing the
        // earlier password. An empty string means the opposite: KEY="" does overwrite it, with
        // nothing.
        QString key, cert, password;
    };
    const Case cases[] = {
        {"key and certificate, last in the text", 0, u"*\"my.key\",\"my.cer\""_qs, u"*\"my.key\",\"my.cer\""_qs,
         u"*\"my.key\",\"my.cer\""_qs, u"my.key"_qs, u"my.cer"_qs, u"old"_qs},
        {"with the KEY option", 0, u"*\"k\",\"c\",KEY=\"secret\""_qs, u"*\"k\",\"c\",KEY=\"secret\""_qs,
         u"*\"k\",\"c\",KEY=\"secret\""_qs, u"k"_qs, u"c"_qs, u"secret"_qs},
        {"KEY in lower case", 0, u"*\"k\",\"c\",key=\"pw\""_qs, u"*\"k\",\"c\",key=\"pw\""_qs,
         u"*\"k\",\"c\",key=\"pw\""_qs, u"k"_qs, u"c"_qs, u"pw"_qs},
        {"blanks and line breaks between the parts", 0, crlf(u"* \"a b.key\" ,\n \"c.cer\" ,\n KEY = \"pw\" \n"_qs),
         u"* \"a b.key\" , \"c.cer\" , KEY = \"pw\""_qs, crlf(u"* \"a b.key\" ,\n \"c.cer\" ,\n KEY = \"pw\""_qs),
         u"a b.key"_qs, u"c.cer"_qs, u"pw"_qs},
        {"never shortened in Symbian 9", 1, u"*\"FILENULL.key\",\"c\",KEY=\"FILETEXT\""_qs,
         u"*\"FILENULL.key\",\"c\",KEY=\"FILETEXT\""_qs, u"*\"FILENULL.key\",\"c\",KEY=\"FILETEXT\""_qs,
         u"FILENULL.key"_qs, u"c"_qs, u"FILETEXT"_qs},
        // The next line never decides whether the statement is taken.
        {"a comment line follows", 0, crlf(u"*\"k\",\"c\"\n; comment, with a comma"_qs), u"*\"k\",\"c\""_qs,
         u"*\"k\",\"c\""_qs, u"k"_qs, u"c"_qs, u"old"_qs},
        {"an option list follows", 0, crlf(u"*\"k\",\"c\"\n!({\"a\",\"b\"})"_qs), u"*\"k\",\"c\""_qs,
         u"*\"k\",\"c\""_qs, u"k"_qs, u"c"_qs, u"old"_qs},
        {"an embedded SIS line follows", 0, crlf(u"*\"k\",\"c\"\n@\"x.sis\",(0x1)"_qs), u"*\"k\",\"c\""_qs,
         u"*\"k\",\"c\""_qs, u"k"_qs, u"c"_qs, u"old"_qs},
        {"a show-text line follows", 0, crlf(u"*\"k\",\"c\"\n\"t.txt\"-\"\", FT, TC"_qs), u"*\"k\",\"c\""_qs,
         u"*\"k\",\"c\""_qs, u"k"_qs, u"c"_qs, u"old"_qs},
        {"a product line follows", 1, crlf(u"*\"k\",\"c\"\n[0x101F7961],0,0,0,{\"S60ProductID\"}"_qs),
         u"*\"k\",\"c\""_qs, u"*\"k\",\"c\""_qs, u"k"_qs, u"c"_qs, u"old"_qs},
        {"a KEY statement followed by another signature", 0, crlf(u"*\"k\",\"c\",KEY=\"pw\"\n*\"a\",\"b\""_qs),
         u"*\"k\",\"c\",KEY=\"pw\""_qs, u"*\"k\",\"c\",KEY=\"pw\""_qs, u"k"_qs, u"c"_qs, u"pw"_qs},
        {"text after the password is not part of it", 0, u"*\"k\",\"c\",KEY=\"pw\" x, y"_qs,
         u"*\"k\",\"c\",KEY=\"pw\""_qs, u"*\"k\",\"c\",KEY=\"pw\""_qs, u"k"_qs, u"c"_qs, u"pw"_qs},
        // A password holding a statement character stays inside the statement
        // (nothing is cut) but is not taken.
        {"password holding \";\" and \"!\"", 0, crlf(u"*\"k\",\"c\",KEY=\"a;b!c\"\n; next"_qs),
         u"*\"k\",\"c\",KEY=\"a;b!c\""_qs, u"*\"k\",\"c\",KEY=\"a;b!c\""_qs, u"k"_qs, u"c"_qs, u"old"_qs},
        {"password holding \"@\"", 0, u"*\"k\",\"c\",KEY=\"a@b\""_qs, u"*\"k\",\"c\",KEY=\"a@b\""_qs,
         u"*\"k\",\"c\",KEY=\"a@b\""_qs, u"k"_qs, u"c"_qs, u"old"_qs},
        {"password holding \"*\"", 0, u"*\"k\",\"c\",KEY=\"a*b\""_qs, u"*\"k\",\"c\",KEY=\"a*b\""_qs,
         u"*\"k\",\"c\",KEY=\"a*b\""_qs, u"k"_qs, u"c"_qs, u"old"_qs},
        // Without its closing quote the password is the rest of its line.
        {"password without its closing quote", 0, crlf(u"*\"k\",\"c\",KEY=\"abc\n\"a\"-\"b\""_qs),
         u"*\"k\",\"c\",KEY=\"abc"_qs, u"*\"k\",\"c\",KEY=\"abc"_qs, u"k"_qs, u"c"_qs, u"abc"_qs},
        {"password without its closing quote at the end of the text", 0, u"*\"k\",\"c\",KEY=\"abc"_qs,
         u"*\"k\",\"c\",KEY=\"abc"_qs, u"*\"k\",\"c\",KEY=\"abc"_qs, u"k"_qs, u"c"_qs, u"abc"_qs},
        {"empty password", 0, u"*\"k\",\"c\",KEY=\"\""_qs, u"*\"k\",\"c\",KEY=\"\""_qs, u"*\"k\",\"c\",KEY=\"\""_qs,
         u"k"_qs, u"c"_qs, u""_qs},
    };
    for (const Case &c : cases) {
        PackageState st = signedBefore();
        // Checks the table itself. Only the length of `through` is used below, so a mistyped
        // prefix would otherwise show up as a wrong end position and be blamed on the parser.
        ASSERT_TRUE(c.text.startsWith(c.through)) << c.name;
        const ParseResult r = parseAt(KeyCode, c.text, 1, st, c.platform);
        EXPECT_EQ(r.statement, c.statement) << c.name;
        // Positions count from 1, so the length of a prefix is also the position of its last
        // character. For *"k","c" that is 8, whatever follows: the line break and the next line
        // are not consumed.
        EXPECT_EQ(r.ParseEndPosition, c.through.size()) << c.name;
        EXPECT_EQ(st.SignatureStatement, c.statement) << c.name;
        EXPECT_EQ(st.SignatureCount, 1) << c.name;
        EXPECT_EQ(st.KeyFile, c.key) << c.name;
        EXPECT_EQ(st.CertificateFile, c.cert) << c.name;
        EXPECT_EQ(st.KeyPassword, c.password) << c.name;
    }
}

// Both statements go into one state. Names and statement text are replaced by the second, the
// count adds up, and the password is the one value that outlives the statement that set it.
TEST(SignatureParser, EveryAcceptedStatementCountsAndTheLastOneIsKept)
{
    const QString text = crlf(u"*\"a.key\",\"a.cer\",KEY=\"one\"\n*\"b.key\",\"b.cer\""_qs);
    PackageState st = signedBefore();
    const ParseResult first = parseAt(KeyCode, text, 1, st);
    ASSERT_TRUE(first.accepted());
    // lastIndexOf counts from 0 and the parser from 1, hence the + 1 that puts the parse on the
    // second "*".
    const ParseResult second = parseAt(KeyCode, text, text.lastIndexOf(u'*') + 1, st);
    ASSERT_TRUE(second.accepted());
    EXPECT_EQ(st.SignatureCount, 2);
    EXPECT_EQ(st.SignatureStatement, u"*\"b.key\",\"b.cer\"");
    EXPECT_EQ(st.KeyFile, u"b.key");
    EXPECT_EQ(st.CertificateFile, u"b.cer");
    EXPECT_EQ(st.KeyPassword, u"one"); // the second statement has no password
}

// A refusal has to be all or nothing. Several cases break only after one or two names were
// readable, so a parser that stored each name as it went would fail here.
TEST(SignatureParser, RefusalsStoreNothing)
{
    struct Case { const char *why; QString text; };
    const Case cases[] = {
        {"a comma not followed by KEY", u"*\"k\",\"c\",FOO=\"x\""_qs},
        {"KEY without a quoted password", u"*\"k\",\"c\",KEY=pw"_qs},
        {"KEY without \"=\"", u"*\"k\",\"c\",KEY\"pw\""_qs},
        {"\";\" in the key file name without its closing quote", u"*\"k;,\"c\""_qs},
        {"\"!\" in the key file name without its closing quote", u"*\"k!,\"c\""_qs},
        {"\"@\" in the certificate name without its closing quote", u"*\"k\",\"c@"_qs},
        {"\"*\" in the certificate name without its closing quote", u"*\"k\",\"c*"_qs},
        {"no comma between the names", u"*\"k\" \"c\""_qs},
        {"unquoted key file", u"*k,\"c\""_qs},
        {"certificate without its closing quote", u"*\"k\",\"c"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = signedBefore();
        // Copied before the parse, so that the whole state is compared afterwards and not just the
        // signature fields.
        const PackageState before = st;
        EXPECT_FALSE(parseAt(KeyCode, c.text, 1, st).accepted()) << c.why;
        EXPECT_EQ(st, before) << c.why;
    }

    // The same statement would be accepted on its own; here it is refused because a ";" stands
    // before it on its line. The &EN line is needed, since the comment guard never takes the first
    // line of a text for a comment.
    PackageState st = signedBefore();
    const QString commented = crlf(u"&EN\n; *\"k\",\"c\""_qs);
    EXPECT_FALSE(parseAt(KeyCode, commented, commented.indexOf(u'*') + 1, st).accepted());
}
