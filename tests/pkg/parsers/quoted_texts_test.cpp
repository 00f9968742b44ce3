// A quoted text holds any character but the double quote: in every quoted
// field of every statement kind, each statement character, a comma, a brace
// and the other syntax characters are part of the text, on both platforms.
// The same statement with that field's closing quote removed is refused, and
// the statement on the next line still parses whole.

#include "ParserTestSupport.h"

#include <QRegularExpression>
#include <functional>
#include <set>
#include <gtest/gtest.h>

using namespace cv::parsers;
using namespace parsertest;

namespace {

// The characters tried inside each field. A blank before each keeps the
// header's and the localized vendor's old rule out of the way: a ";" right
// after a letter of a later name was already accepted, and dropped.
const QString kCharacters = u";!@*#:%=&+,{}()[]-"_qs;

QString fieldValue(QChar c)
{
    return u"A "_qs + c + u"B"_qs;
}

struct Kind
{
    const char *name;
    ParserFunction parser;
    int languages;
    // The statement with its quoted fields written as %1, %2, ...
    QString pattern;
    int fields;
    // What the kind stores: checked against the accepted statement and the
    // fields as written.
    std::function<void(const PackageState &, const QString &statement, const QStringList &fields)> stored;
    // The header and the kinds that end by the end search take the line
    // break before the next statement.
    int endBeyondText = 0;
};

void noState(const PackageState &, const QString &, const QStringList &) {}

// Kept: a header the first reading accepts drops "(", ")", "{", "}", "#"
// and "*" from its package names (the text keeps them); one that only the
// quoted texts let through keeps every character.
void headerStored(const PackageState &st, const QString &s, const QStringList &f)
{
    EXPECT_EQ(st.HeaderStatement, s);
    ASSERT_EQ(st.ComponentNames.size(), f.size());
    for (int i = 0; i < f.size(); ++i) {
        if (st.ComponentNames.at(i) != f.at(i)) {
            EXPECT_EQ(st.ComponentNames.at(i), removeChars(f.at(i), u"(){}#*")) << "name " << i + 1;
        }
    }
}

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> list{
        {"header", HeaderCode, 1, u"#{\"%1\"},(0xE0000001),1,0,0"_qs, 1,
         headerStored, 2},
        {"header, two languages", HeaderCode, 2, u"#{\"%1\",\"%2\"},(0xE0000001),1,0,0"_qs, 2,
         headerStored, 2},
        {"dependency", DependencyCode, 2, u"(0x10000001),1,0,0,{\"%1\",\"%2\"}"_qs, 2,
         [](const PackageState &st, const QString &s, const QStringList &) {
             EXPECT_EQ(st.DependencyStatements, QStringList{s});
         }},
        {"embedded SIS", EmbeddedSISCode, 1, u"@\"%1\",(0xE0000002)"_qs, 1, noState},
        {"language-dependent embedded SIS", LangSISCode, 2, u"{@\"%1\" @\"%2\"},(0xE0000002)"_qs, 2, noState},
        {"file", FileCode, 1, u"\"%1\"-\"%2\",FR,RI"_qs, 2, noState, 2},
        {"open file", FileMIMECode, 1, u"\"%1\"-\"%2\",FM,\"%3\""_qs, 3, noState, 2},
        {"language-dependent file", LangFileCode, 2, u"{\"%1\" \"%2\"}-\"%3\""_qs, 3, noState, 2},
        {"show text", TextCode, 1, u"\"%1\"-\"\",FT,TC"_qs, 1, noState, 2},
        {"language-dependent show text", LangTextCode, 2, u"{\"%1\" \"%2\"}-\"\",FT"_qs, 2, noState, 2},
        {"removed file", RemoveCode, 1, u"\"\"-\"%1\",FN"_qs, 1, noState, 2},
        {"signature", KeyCode, 1, u"*\"%1\",\"%2\",KEY=\"%3\""_qs, 3,
         [](const PackageState &st, const QString &s, const QStringList &f) {
             EXPECT_EQ(st.SignatureStatement, s);
             EXPECT_EQ(st.KeyFile, f.at(0));
             EXPECT_EQ(st.CertificateFile, f.at(1));
             // Kept: a password holding a statement character is not taken.
             const bool taken = !f.at(2).contains(QRegularExpression(u"[;!@*]"_qs));
             EXPECT_EQ(st.KeyPassword, taken ? f.at(2) : u"earlier"_qs);
         }},
        {"option list", OptionCode, 2, u"!({\"%1\",\"%2\"},{\"%3\",\"%4\"})"_qs, 4, noState},
        {"option list, one language", OptionCode, 1, u"!({\"%1\"},{\"%2\"})"_qs, 2, noState},
        {"unique vendor", UniqueVendorCode, 1, u":\"%1\""_qs, 1,
         [](const PackageState &st, const QString &s, const QStringList &) {
             EXPECT_EQ(st.UniqueVendorStatement, s);
         }},
        {"localized vendor", LocalVendorCode, 2, u"%{\"%1\",\"%2\"}"_qs, 2,
         [](const PackageState &st, const QString &s, const QStringList &) {
             EXPECT_EQ(st.LocalizedVendorStatement, s);
             EXPECT_EQ(st.LocalVendorCount, 1);
         }},
        {"logo", LogoCode, 1, u"=\"%1\",\"%2\",\"%3\""_qs, 3,
         [](const PackageState &st, const QString &s, const QStringList &) { EXPECT_EQ(st.LogoStatement, s); }},
    };
    return list;
}

// The statement with field `special` holding `value` and the others plain.
QStringList fieldsWith(int count, int special, const QString &value)
{
    QStringList f;
    for (int i = 1; i <= count; ++i)
        f << (i == special ? value : u"f"_qs + QString::number(i));
    return f;
}

QString fill(const QString &pattern, const QStringList &fields)
{
    QString s = pattern;
    for (int i = fields.size(); i >= 1; --i)
        s.replace(u'%' + QString::number(i), fields.at(i - 1));
    return s;
}

const QString kNextLine = u"\"next.txt\"-\"!:\\next.txt\""_qs;

} // namespace

TEST(QuotedTexts, EverySyntaxCharacterInEveryQuotedFieldIsPartOfTheText)
{
    int accepted = 0;
    for (const Kind &k : kinds()) {
        for (int field = 1; field <= k.fields; ++field) {
            for (QChar c : kCharacters) {
                const QStringList fields = fieldsWith(k.fields, field, fieldValue(c));
                const QString statement = fill(k.pattern, fields);
                for (int platform : {0, 1}) {
                    const std::string where = std::string(k.name) + " field " + std::to_string(field) + " "
                        + shown(statement) + " platform " + std::to_string(platform);
                    PackageState st = withLanguages(k.languages);
                    st.KeyPassword = u"earlier"_qs;
                    const QString text = statement + u"\r\n"_qs + kNextLine;
                    const ParseResult r = parseAt(k.parser, text, 1, st, platform);
                    EXPECT_EQ(r.statement, statement) << where;
                    EXPECT_EQ(r.ParseEndPosition, statement.size() + k.endBeyondText) << where;
                    if (r.accepted()) {
                        SCOPED_TRACE(where);
                        k.stored(st, statement, fields);
                        ++accepted;
                    }
                }
            }
        }
    }
    EXPECT_GT(accepted, 0);
}

TEST(QuotedTexts, WithoutItsClosingQuoteTheFieldIsRefusedAndTheNextLineStaysWhole)
{
    std::set<std::string> keptReadings;
    for (const Kind &k : kinds()) {
        for (int field = 1; field <= k.fields; ++field) {
            for (QChar c : kCharacters) {
                QStringList fields = fieldsWith(k.fields, field, fieldValue(c));
                // The field's closing quote goes: the statement's quote that
                // follows the field's value.
                const QString whole = fill(k.pattern, fields);
                const qsizetype close = whole.indexOf(fieldValue(c)) + fieldValue(c).size();
                ASSERT_EQ(whole.at(close), u'"') << k.name;
                const QString broken = whole.left(close) + whole.mid(close + 1);
                const QString text = broken + u"\r\n"_qs + kNextLine;
                for (int platform : {0, 1}) {
                    const std::string where = std::string(k.name) + " field " + std::to_string(field) + " "
                        + shown(broken) + " platform " + std::to_string(platform);
                    PackageState st = withLanguages(k.languages);
                    const ParseResult r = parseAt(k.parser, text, 1, st, platform);
                    if (r.accepted()) {
                        // Kept from before: the quotes left on the line pair
                        // into another statement that reads the same with a
                        // letter in place of the character (a certificate
                        // name running to the password's quote, a password
                        // that takes the rest of its line, option labels
                        // pairing across a brace). The quoted texts gave it
                        // nothing, and it ends on its line.
                        QString plain = broken;
                        plain[broken.indexOf(fieldValue(c)) + 2] = u'x';
                        PackageState pst = withLanguages(k.languages);
                        const ParseResult p = parseAt(k.parser, plain + u"\r\n"_qs + kNextLine, 1, pst, platform);
                        EXPECT_TRUE(p.accepted()) << where << " gave " << shown(r.statement);
                        EXPECT_EQ(r.ParseEndPosition, p.ParseEndPosition) << where;
                        EXPECT_LE(r.ParseEndPosition, broken.size()) << where;
                        keptReadings.insert(k.name);
                    }
                    PackageState next = withLanguages(k.languages);
                    const ParseResult n = parseAt(FileCode, text, int(broken.size()) + 3, next, platform);
                    EXPECT_EQ(n.statement, kNextLine) << where;
                }
            }
        }
    }
    // Only these kinds read another statement out of the quotes left; every
    // other broken field is refused.
    for (const std::string &k : keptReadings)
        EXPECT_TRUE(k == "signature" || k.rfind("option list", 0) == 0) << k;
}

// The statements of real packages that were lost or cut into comments.
TEST(QuotedTexts, RealPackageStatements)
{
    struct Case
    {
        const char *why;
        ParserFunction parser;
        int languages;
        int platform;
        QString statement;
    };
    const Case cases[] = {
        {"a vendor name with \"@\" and \"!\"", UniqueVendorCode, 1, 1,
         u":\"Mobbler v0.3.4 Radio edited by MARYUS1010 EnJ@Y-!T\""_qs},
        {"a localized vendor name with a comma", LocalVendorCode, 1, 1, u"%{\"Melon,Inc.-POPDA\"}"_qs},
        {"a package name with a comma", HeaderCode, 1, 0, u"#{\"Fun, Games\"},(0xE0000001),1,0,0"_qs},
        {"a package name with \";\"", HeaderCode, 1, 1, u"#{\"A;B\"},(0xE0000001),1,0,0"_qs},
        {"a source with \"@\"", FileCode, 1, 0, u"\"files\\a@b.txt\"-\"!:\\a.txt\""_qs},
        {"a source with \";\"", FileCode, 1, 1, u"\"files\\a;b.txt\"-\"!:\\a.txt\""_qs},
        {"a product name with \"@\"", DependencyCode, 1, 0, u"(0x101F7961),0,0,0,{\"Series60@ProductID\"}"_qs},
        {"an embedded SIS name with \"@\"", EmbeddedSISCode, 1, 1, u"@\"sub@1.sis\",(0xE0000002)"_qs},
    };
    for (const Case &c : cases) {
        PackageState st = withLanguages(c.languages);
        const ParseResult r = parseAt(c.parser, c.statement + u"\r\n; next"_qs, 1, st, c.platform);
        EXPECT_EQ(r.statement, c.statement) << c.why;
        // The kinds that end by the end search take the line break too.
        EXPECT_GE(r.ParseEndPosition, c.statement.size()) << c.why;
        EXPECT_LE(r.ParseEndPosition, c.statement.size() + 2) << c.why;
    }
    PackageState st = withLanguages(1);
    parseAt(HeaderCode, u"#{\"Fun, Games\"},(0xE0000001),1,0,0"_qs, 1, st);
    EXPECT_EQ(st.ComponentNames, QStringList{u"Fun, Games"_qs});
    parseAt(DependencyCode, u"(0x101F7961),0,0,0,{\"Series60@ProductID\"}"_qs, 1, st);
    EXPECT_EQ(st.ProductUid, u"0x101F7961"_qs);
}

// A ";" inside a quoted text of its line starts no comment; one outside
// does.
TEST(QuotedTexts, CommentGuardSkipsSemicolonsInsideQuotedTexts)
{
    const QString sis = u"@\"x.sis\",(0x1)"_qs;
    struct Case
    {
        const char *why;
        QString before;
        bool accepted;
    };
    const Case cases[] = {
        {"a \";\" inside a quoted text", u"\"a;b\" "_qs, true},
        {"a \";\" after a quoted text", u"\"a\" ;"_qs, false},
        {"a \";\" after two quoted texts", u"\"a;b\" \"c\" ; "_qs, false},
        {"a \";\" in the second of two quoted texts", u"\"a\" \"b;c\" "_qs, true},
    };
    for (const Case &c : cases) {
        const QString text = u"&EN\r\n"_qs + c.before + sis;
        PackageState st = withLanguages(1);
        const ParseResult r = parseAt(EmbeddedSISCode, text, text.indexOf(u'@') + 1, st);
        EXPECT_EQ(r.accepted(), c.accepted) << c.why;
    }
}
