// Every parser of this group is total: any text, any position, any state
// gives a refusal or a well-formed acceptance, never a crash or a position
// outside the text.

#include "ParserTestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// Random texts made of the pieces statements are built from, so that the
// parsers get deep into their steps.
QString randomScript(QRandomGenerator &rng, int pieces)
{
    static const QStringList alphabet{
        u"&"_qs, u"#"_qs, u"{"_qs, u"}"_qs, u"("_qs, u")"_qs, u"["_qs, u"]"_qs, u"\""_qs, u"\""_qs, u"-"_qs,
        u","_qs, u","_qs, u";"_qs, u"!"_qs, u"@"_qs, u"*"_qs, u"+"_qs, u"="_qs, u"%"_qs, u":"_qs, u" "_qs,
        u"\t"_qs, u"\r\n"_qs, u"\r"_qs, u"\n"_qs, u"0x1F"_qs, u"EN"_qs, u"12"_qs, u"FR"_qs, u"RI"_qs, u"FM"_qs,
        u"FILE"_qs, u"IF "_qs, u"endif"_qs, u"TYPE=SA"_qs, u"<169>"_qs, u"ProductID"_qs, u"\u00e9"_qs,
    };
    QString s;
    for (int i = 0; i < pieces; ++i)
        s += alphabet.at(int(rng.bounded(qsizetype(alphabet.size()))));
    return s;
}

} // namespace

TEST(ParserRobustness, AnyTextAnyPositionAnyState)
{
    struct Named { const char *name; ParserFunction parser; };
    const Named parsers[] = {
        {"LangCode", LangCode},   {"HeaderCode", HeaderCode},     {"DependencyCode", DependencyCode},
        {"FileCode", FileCode},   {"FileMIMECode", FileMIMECode}, {"LangFileCode", LangFileCode},
    };
    QRandomGenerator rng(20261212);
    int accepted = 0;
    for (int round = 0; round < 300; ++round) {
        const QString text = randomScript(rng, 1 + int(rng.bounded(40)));
        const int len = int(text.size());
        for (const Named &p : parsers) {
            for (int pos = -1; pos <= len + 2; ++pos) {
                for (int languages : {-1, 0, 1, 2}) {
                    PackageState st;
                    st.LanguageCount = languages;
                    st.DependencyCount = languages;
                    st.DependencyStatements = QStringList(std::max(languages, 0));
                    const ParseResult r = parseAt(p.parser, text, pos, st, int(rng.bounded(2)));
                    if (!r.accepted())
                        continue;
                    ++accepted;
                    ASSERT_GE(pos, 1) << p.name << shown(text);
                    EXPECT_EQ(r.statement.at(0), text.at(pos - 1)) << p.name << " " << shown(text) << " @" << pos;
                    if (p.parser == LangCode)
                        EXPECT_EQ(r.ParseEndPosition, 0);
                    else
                        EXPECT_TRUE(r.ParseEndPosition >= pos && r.ParseEndPosition <= len)
                            << p.name << " " << shown(text) << " @" << pos << " end " << r.ParseEndPosition;
                    EXPECT_EQ(st.DependencyStatements.size(), std::max(st.DependencyCount, 0)) << p.name;
                    EXPECT_EQ(st.HeaderOptions.size(), st.HeaderOptionCount) << p.name;
                }
            }
        }
    }
    // The texts are rich enough to be accepted now and then.
    EXPECT_GT(accepted, 0);
}
