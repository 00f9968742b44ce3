// Every embedded-SIS, text, removed-file, signature, option-list, comment,
// capabilities and vendor/logo parser, called at every position of every
// cut-off form of its statements: never a crash, an end position inside the
// text (or one past it), and no state written but the kind's own, and none
// at all on refusal.

#include "ParserTestSupport.h"

#include <gtest/gtest.h>
#include <climits>
#include <functional>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// A kind pairs a parser with the state fields it may write. After an accepted call restoreOwn
// undoes just those fields, so any difference that remains is a write outside the parser's own
// set.
struct Kind
{
    const char *name;
    ParserFunction parser;
    // Puts back the values the kind may write, from `from`.
    std::function<void(PackageState &, const PackageState &from)> restoreOwn;
};

const std::vector<Kind> &kinds()
{
    // Kinds with this empty function must leave the state unchanged even when they accept. A
    // parser that starts to store a value needs its own restoring function here, or the sweep
    // fails.
    static const auto none = [](PackageState &, const PackageState &) {};
    static const std::vector<Kind> list{
        {"embedded sis", EmbeddedSISCode, none},
        {"language sis", LangSISCode, none},
        {"text", TextCode, none},
        {"language text", LangTextCode, none},
        {"removed file", RemoveCode, none},
        {"option list", OptionCode, none},
        {"comment", CommentCode, none},
        {"capabilities", CapCode, none},
        {"properties", PropertyCode, none},
        {"signature", KeyCode,
         [](PackageState &st, const PackageState &from) {
             // All five signature fields are put back together, since one accepted line may change
             // any of them.
             st.SignatureCount = from.SignatureCount;
             st.SignatureStatement = from.SignatureStatement;
             st.KeyFile = from.KeyFile;
             st.CertificateFile = from.CertificateFile;
             st.KeyPassword = from.KeyPassword;
         }},
        {"unique vendor", UniqueVendorCode,
         [](PackageState &st, const PackageState &from) { st.UniqueVendorStatement = from.UniqueVendorStatement; }},
        {"localized vendor", LocalVendorCode,
         [](PackageState &st, const PackageState &from) {
             st.LocalizedVendorStatement = from.LocalizedVendorStatement;
             st.LocalVendorCount = from.LocalVendorCount;
         }},
        {"logo", LogoCode, [](PackageState &st, const PackageState &from) { st.LogoStatement = from.LogoStatement; }},
    };
    return list;
}

// The fields hold recognisable values instead of defaults, so that a parser that clears or
// overwrites a foreign field is noticed. Two languages match the statements below that give two
// entries in braces.
PackageState busyState()
{
    PackageState st = withLanguages(2);
    st.SignatureCount = 1;
    st.SignatureStatement = u"*\"a\",\"b\""_qs;
    st.KeyFile = u"a"_qs;
    st.CertificateFile = u"b"_qs;
    st.KeyPassword = u"pw"_qs;
    st.UniqueVendorStatement = u":\"V\""_qs;
    st.LocalizedVendorStatement = u"%{\"V\",\"W\"}"_qs;
    st.LocalVendorCount = 1;
    st.LogoStatement = u"=\"l\",\"m\",\"t\""_qs;
    st.HeaderCount = 1;
    st.DependencyCount = 1;
    st.DependencyStatements = QStringList{u"(0x1),1,0,0,{\"A\",\"B\"}"_qs};
    return st;
}

} // namespace

TEST(Parsers2Robustness, EveryPositionOfEveryCutOffStatement)
{
    // These texts contain blanks, quoted separators and line breaks, so that cutting them leaves
    // open quotes, braces and half-finished options at many points.
    const QStringList statements{
        u"@ \"sub.sis\" , ( 0x80000002 )"_qs,
        u"{@\"en.sis\" @\"fr.sis\"},(0x1)"_qs,
        u"\"a.txt\"-\"\", FILETEXT, TEXTSKIP"_qs,
        u"{\"en.txt\" \"fr.txt\"}-\"\",FT,TC"_qs,
        u"\"\"-\"!:\\x.txt\",FILENULL"_qs,
        u"*\"k\",\"c\",KEY=\"p;w\""_qs,
        u"!({\"a\",\"b\"},{\"c\",\"d\"})"_qs,
        u"; comment\r\n+(a=1,b=2)"_qs,
        u":\"Vendor\"\r\n%{\"V\",\"W\"}"_qs,
        u"=\"l.jpg\", \"image/jpeg\", \"c:\\t.jpg\""_qs,
    };
    for (const QString &whole : statements) {
        // The bound includes the full length, so the cuts run from nothing to the whole statement.
        // The first statement has 28 characters and gives 29 forms. Its full form makes a text of
        // 8 + 28 + 8 = 44 positions, and 13 kinds on two platforms make 1144 calls.
        for (int cut = 0; cut <= whole.size(); ++cut) {
            // The line in front moves the statement off the first line, where ";" is treated
            // differently by the languages parser. The comment behind it gives a parser that runs
            // past the cut something other than the end of the text to meet.
            const QString text = crlf(u"&EN,FR\n"_qs) + whole.left(cut) + u"\r\n; next"_qs;
            for (int pos = 1; pos <= text.size(); ++pos) {
                for (const Kind &k : kinds()) {
                    for (int platform : {0, 1}) {
                        PackageState st = busyState();
                        const PackageState before = st;
                        const ParseResult r = parseAt(k.parser, text, pos, st, platform);
                        const std::string where = std::string(k.name) + " at " + std::to_string(pos) + " of "
                                                  + shown(text);
                        // Parsers are also called on statements of other kinds and in the middle
                        // of words, so acceptance itself isn't judged. Only an accepted result
                        // must have an end position in range, and only then are the kind's own
                        // fields put back.
                        if (r.accepted()) {
                            EXPECT_GE(r.ParseEndPosition, pos) << where;
                            EXPECT_LE(r.ParseEndPosition, text.size() + 1) << where;
                            k.restoreOwn(st, before);
                        }
                        // After a refusal nothing has been restored, so this demands a completely
                        // untouched state. ASSERT ends the test at the first difference, which
                        // keeps one mistake from being reported at thousands of positions.
                        ASSERT_EQ(st, before) << where;
                    }
                }
            }
        }
    }
}

TEST(Parsers2Robustness, PositionsOutsideTheTextAreRefused)
{
    const QString text = u"@\"a\",(0x1)"_qs;
    for (const Kind &k : kinds()) {
        // The text has 10 characters, so 11 is refused as a start although one past the end is
        // allowed as an end position. INT_MIN and INT_MAX catch a parser that adds to or subtracts
        // from the position before checking it, as that would overflow.
        for (int pos : {INT_MIN, -1, 0, int(text.size()) + 1, INT_MAX}) {
            PackageState st = busyState();
            EXPECT_FALSE(parseAt(k.parser, text, pos, st).accepted()) << k.name << " at " << pos;
        }
        PackageState st = busyState();
        // Position 1 is normally the first valid one, but in an empty text it is already past the
        // end.
        EXPECT_FALSE(parseAt(k.parser, QString(), 1, st).accepted()) << k.name << " on an empty text";
    }
}
