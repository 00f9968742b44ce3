/*
 * Checks the text functions behind the header pages: filters that clean the value of a box, and
 * functions that cut options, product line and dependencies of a PKG script into fields. Options
 * and dependencies are also written back, and reading and writing are tested together, since a
 * saved script must keep its meaning. The platform, 0 or 1, decides which type rows exist; the
 * number of languages decides how many names a dependency gets.
 */
#include "header/HeaderFields.h"

#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

namespace {

struct FilterCase
{
    const char *in;
    const char *out;
};

// Filters each result a second time: a cleaned value must come back unchanged, so a fallback such
// as "0" has to pass the filter itself.
void expectFilter(QString (*filter)(const QString &), std::initializer_list<FilterCase> cases)
{
    for (const auto &c : cases) {
        const QString out = filter(QString::fromUtf8(c.in));
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << "input: " << c.in;
        EXPECT_EQ(filter(out), out) << "not settled for: " << c.in;
    }
}

} // namespace

TEST(HeaderFilters, Version)
{
    // Digits are hexadecimal, so 1A stays and 1G becomes 0. Spaces, line ends and round brackets
    // are cut out before the check, which turns "1(2)" into 12; a point or a minus is not cut and
    // makes the whole value 0.
    expectFilter(filterVersion, {{"1A", "1A"}, {"1.2", "0"}, {"1G", "0"}, {" 1 2 ", "12"},
                                 {"", "0"}, {" \t ", "0"}, {"1(2)", "12"}, {"-1", "0"}, {"1\r\n", "1"}});
}

TEST(HeaderFilters, AppUid)
{
    // Without 0x or 0X the value gives way to 0x01000000, even with eight digits. The length is
    // not checked, so 0x alone and 0x1234 stay.
    expectFilter(filterAppUid, {{"0X12345678", "0X12345678"}, {"12345678", "0x01000000"},
                                {"0x12G45678", "0x01000000"}, {"0x", "0x"}, {"", "0x01000000"},
                                {"1", "0x01000000"}, {"0x(1234)", "0x1234"}});
}

TEST(HeaderFilters, SisFileKeepsEveryCharacterOfTheLocalPath)
{
    EXPECT_EQ(filterSisFile(u""_s, 0), u".sis"_s);
    EXPECT_EQ(filterSisFile(u""_s, 1), u".sisx"_s);
    // An ending of .sis or .sisx, in capitals or not, is kept even where the platform would add
    // the other one.
    EXPECT_EQ(filterSisFile(u"App.SIS"_s, 1), u"App.SIS"_s);
    EXPECT_EQ(filterSisFile(u"app.sisx"_s, 0), u"app.sisx"_s);
    EXPECT_EQ(filterSisFile(u" /home/a (1)/b,c!d "_s, 1), u"/home/a (1)/b,c!d.sisx"_s);
}

TEST(HeaderFilters, QuotedBoxesLoseOnlyTheDoubleQuote)
{
    // In a PKG statement these values stand between double quotes, so a quote inside would end the
    // value early.
    expectFilter(filterQuotedBox, {{"/keys/my (old),key!.key", "/keys/my (old),key!.key"},
                                   {"pa\"ss{}*@;|", "pass{}*@;|"}, {"", ""}, {"\"\"", ""}});
}

TEST(HeaderFilters, DependencyUidAndVersions)
{
    // Two different fallbacks: a missing prefix gives 0x01000000, a bad digit after the prefix
    // 0x00000000. filterAppUid gives 0x01000000 for both.
    expectFilter(filterDependencyUid, {{"1234", "0x01000000"}, {"0x12G4", "0x00000000"},
                                       {"0X1a2B", "0X1a2B"}, {"[0x10000001]", "0x10000001"}});
    // Unlike in filterVersion, -1 and an empty box are kept.
    expectFilter(filterDependencyVersion, {{"1A", "1A"}, {"1.2", "0"}, {"-1", "-1"},
                                           {"1,2", "12"}, {"3\"", "3"}, {"{7}", "7"}, {"", ""}});
}

TEST(HeaderOptionSet, RecognisesLongAndShortFormsOfEachPlatform)
{
    const struct {
        int platform;
        QStringList options;
        // In order: Unicode, shut down, compress, type row, kept type. Compress is the positive
        // sense, so NC makes it false. Rows are counted per platform: TYPE=SP is row 4 on platform
        // 0 but row 1 on platform 1. With -1 no row matched, and the last field holds the type's
        // text if there was one.
        OptionBoxes expected;
    } cases[] = {
        {0, {}, {false, false, true, -1, {}}},
        {0, {u"IU"_s, u"SH"_s, u"NC"_s}, {true, true, false, -1, {}}},
        {0, {u"IUNICODE"_s, u"SHUTDOWNAPPS"_s, u"NOCOMPRESS"_s}, {true, true, false, -1, {}}},
        {0, {u" type = sa "_s}, {false, false, true, 0, {}}},
        {0, {u"TYPE=SY"_s}, {false, false, true, 1, {}}},
        {0, {u"TYPE=SISSYSTEM"_s}, {false, false, true, 1, {}}},
        {0, {u"TYPE=SO"_s}, {false, false, true, 2, {}}},
        {0, {u"TYPE=SISOPTION"_s}, {false, false, true, 2, {}}},
        {0, {u"TYPE=SC"_s}, {false, false, true, 3, {}}},
        {0, {u"TYPE=SISCONFIG"_s}, {false, false, true, 3, {}}},
        {0, {u"TYPE=SP"_s}, {false, false, true, 4, {}}},
        {0, {u"TYPE=SISPATCH"_s}, {false, false, true, 4, {}}},
        {0, {u"TYPE=SU"_s}, {false, false, true, 5, {}}},
        {0, {u"TYPE=SISUPGRADE"_s}, {false, false, true, 5, {}}},
        {1, {u"TYPE=SA"_s}, {false, false, true, 0, {}}},
        {1, {u"TYPE=SISAPP"_s}, {false, false, true, 0, {}}},
        {1, {u"TYPE=SP"_s}, {false, false, true, 1, {}}},
        {1, {u"TYPE=SISPATCH"_s}, {false, false, true, 1, {}}},
        {1, {u"TYPE=PU"_s}, {false, false, true, 2, {}}},
        {1, {u"TYPE=PARTIALUPGRADE"_s}, {false, false, true, 2, {}}},
        // The other platform's types and the preinstalled types are kept.
        {1, {u"TYPE=SY"_s}, {false, false, true, -1, u"TYPE=SY"_s}},
        {1, {u"TYPE=SISSYSTEM"_s}, {false, false, true, -1, u"TYPE=SISSYSTEM"_s}},
        {1, {u"TYPE=PA"_s}, {false, false, true, -1, u"TYPE=PA"_s}},
        {1, {u"TYPE=PP"_s}, {false, false, true, -1, u"TYPE=PP"_s}},
        {0, {u"TYPE=PU"_s}, {false, false, true, -1, u"TYPE=PU"_s}},
        // A later type replaces an earlier one.
        {0, {u"TYPE=SO"_s, u"TYPE=SU"_s}, {false, false, true, 5, {}}},
        {1, {u"TYPE=PA"_s, u"TYPE=SP"_s}, {false, false, true, 1, {}}},
        // Unknown options set nothing.
        {1, {u"RU"_s, u"NR"_s}, {false, false, true, -1, {}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(readHeaderOptions(c.options, c.platform), c.expected)
            << c.options.join(u',').toStdString() << " platform " << c.platform;
    }
    // Absent keywords reset nothing the boxes held before.
    const OptionBoxes held{true, true, false, 3, {}};
    EXPECT_EQ(readHeaderOptions({}, 0, held), held);
}

TEST(HeaderOptionSet, SaveSisOptionWritesTheFixedOrderAndOneType)
{
    EXPECT_EQ(saveSisOption({true, true, false, 5, {}}, 0),
              (QStringList{u"IUNICODE"_s, u"SHUTDOWNAPPS"_s, u"NOCOMPRESS"_s, u"TYPE=SISUPGRADE"_s}));
    // Default boxes have compression on and neither a row nor a kept type; the application type is
    // then written, as a header gets one type in any case.
    EXPECT_EQ(saveSisOption({}, 0), QStringList{u"TYPE=SISAPP"_s});
    EXPECT_EQ(saveSisOption({}, 1), QStringList{u"TYPE=SISAPP"_s});
    EXPECT_EQ(saveSisOption({false, false, true, 2, {}}, 1), QStringList{u"TYPE=PARTIALUPGRADE"_s});
    // A kept type stays until a row is chosen; a chosen row wins over it.
    EXPECT_EQ(saveSisOption({false, true, true, -1, u"TYPE=PA"_s}, 1),
              (QStringList{u"SHUTDOWNAPPS"_s, u"TYPE=PA"_s}));
    EXPECT_EQ(saveSisOption({false, false, true, 1, u"TYPE=PA"_s}, 1), QStringList{u"TYPE=SISPATCH"_s});
}

TEST(HeaderOptionSet, SymbianNineSystemTypeIsNoLongerTurnedIntoAnApplication)
{
    // Opening a header page used to rewrite TYPE=SISSYSTEM in a Symbian 9
    // session as TYPE=SISAPP; it now comes back as it was.
    const QStringList in{u"IU"_s, u"TYPE=SISSYSTEM"_s};
    // On platform 1 this type has no row, so it travels as kept text and is written back letter
    // for letter.
    EXPECT_EQ(saveSisOption(readHeaderOptions(in, 1), 1),
              (QStringList{u"IUNICODE"_s, u"TYPE=SISSYSTEM"_s}));
    // Short forms still become long ones.
    EXPECT_EQ(saveSisOption(readHeaderOptions({u"SH"_s, u"NC"_s, u"TYPE=SY"_s}, 0), 0),
              (QStringList{u"SHUTDOWNAPPS"_s, u"NOCOMPRESS"_s, u"TYPE=SISSYSTEM"_s}));
}

TEST(ProductStatement, CutIntoMajorMinorBuild)
{
    const struct {
        const char *statement;
        // Counting commas would not do: [0x101F7961],3,1,{"A","B"} has four, like a full
        // statement, but one lies between the names and the third number is missing. An empty
        // third number, as in 1,2,,{"A"}, is accepted as build 0.
        std::optional<ProductVersion> expected;
    } cases[] = {
        {"(0x101F6F88),0,0,0,{\"Series60ProductID\"}", ProductVersion{u"0"_s, u"0"_s, u"0"_s}},
        {"[0x101F7961], 3, 1, 12, {\"Series60ProductID\",\"S60\"}", ProductVersion{u"3"_s, u"1"_s, u"12"_s}},
        {"(0x101F6F88),1,2,,{\"A\"}", ProductVersion{u"1"_s, u"2"_s, u"0"_s}},
        {"[0x101F7961],3,1,{\"A\"}", std::nullopt},
        {"[0x101F7961],3,1,{\"A\",\"B\"}", std::nullopt},
        {"(0x101F6F88),\r\n1,2,\r\n3 ,{\"A\"}", ProductVersion{u"1"_s, u"2"_s, u"3"_s}},
        {"", std::nullopt},
        {"(0x101F6F88),0,0", std::nullopt},
        // No "{" after the third comma: the cutting ends, the boxes stay.
        {"(0x101F6F88),0,0,0,0", std::nullopt},
        {"{(0x101F6F88)},0,0,0,0", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = cutProductStatement(QString::fromUtf8(c.statement));
        // Presence is compared first and the values only if both exist, since reading an empty
        // optional is undefined.
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.statement;
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.statement;
        }
    }
}

TEST(Dependencies, SplitCleansEveryField)
{
    const struct {
        const char *statement;
        // Round brackets around the uid are cut, square ones stay. Names are split at commas even
        // inside quotes, so "A, B" gives two fields, and {} still gives one empty name.
        QStringList fields;
    } cases[] = {
        {"(0x10000001),1,2,3, {\"One\",\"Two\"}",
         {u"0x10000001"_s, u"1"_s, u"2"_s, u"3"_s, u"One"_s, u"Two"_s}},
        {"(0x10000001),1,2,3,{\"One\",\"Two\"}",
         {u"0x10000001"_s, u"1"_s, u"2"_s, u"3"_s, u"One"_s, u"Two"_s}},
        {" ( 0x10000001 ) , 1 , 2 , 3 , { \"One\" , \"Two\" } ;",
         {u"0x10000001"_s, u"1"_s, u"2"_s, u"3"_s, u"One"_s, u"Two"_s}},
        {"[0x10000001],1,2,3,{\"A\"}", {u"[0x10000001]"_s, u"1"_s, u"2"_s, u"3"_s, u"A"_s}},
        {"(0x1),1,2,3,{\"A, B\"}", {u"0x1"_s, u"1"_s, u"2"_s, u"3"_s, u"A"_s, u"B"_s}},
        {"(0x1),1,2,3,{}", {u"0x1"_s, u"1"_s, u"2"_s, u"3"_s, u""_s}},
        {"(0x1),1,2", {u"0x1"_s, u"1"_s, u"2"_s}},
        {"(0x1)", {u"0x1"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitDependency(QString::fromUtf8(c.statement)), c.fields) << c.statement;

    QString many = u"(0x1),1,2,3,{"_s;
    for (int i = 0; i < 300; ++i)
        many += u"\"n%1\","_s.arg(i);
    many += u"\"last\"}"_s;
    const QStringList f = splitDependency(many);
    // The split ends at 200 fields: four for uid and version, then 196 names, n0 to n195. The
    // other 105 names, "last" among them, are dropped.
    ASSERT_EQ(f.size(), 200);
    EXPECT_EQ(f[4], u"n0"_s);
    EXPECT_EQ(f[199], u"n195"_s);
}

TEST(Dependencies, RowsCarryTheirStatementAndComposeBack)
{
    const QStringList statements{
        u"(0x1),1,2"_s, // too short: no row, and no shift of the rows after it
        u"(0x10000001),1,2,3, {\"One\",\"Two\",\"Three\"}"_s,
        u"(0x10000002),4,5,6,{\"Only\"}"_s,
    };
    // With two languages, three names are cut to One and Two, and a single name is followed by an
    // empty one. Row 0 comes from statements[1], so row numbers don't serve as statement numbers;
    // each row carries its own statement instead.
    const auto rows = dependencyRows(statements, 2);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].statement, statements[1]);
    EXPECT_EQ(rows[0].names, (QStringList{u"One"_s, u"Two"_s}));
    EXPECT_EQ(rows[1].statement, statements[2]);
    EXPECT_EQ(rows[1].names, (QStringList{u"Only"_s, u""_s}));

    EXPECT_EQ(composeDependency(rows[0], 2), u"(0x10000001),1,2,3, {\"One\",\"Two\"}"_s);
    EXPECT_EQ(composeDependency(rows[0], 1), u"(0x10000001),1,2,3, {\"One\"}"_s);
    // Even with no languages one name is written, the same result as for one.
    EXPECT_EQ(composeDependency(rows[0], 0), u"(0x10000001),1,2,3, {\"One\"}"_s);
    EXPECT_EQ(composeDependency(rows[1], 2), u"(0x10000002),4,5,6, {\"Only\",\"\"}"_s);

    // What is composed splits back into the same row.
    const QString composed = composeDependency(rows[0], 2);
    // The text may differ from the user's statement, as the added space and empty name of rows[1]
    // show; the fields must survive.
    const auto again = dependencyRows({composed}, 2);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].uid, rows[0].uid);
    EXPECT_EQ(again[0].build, u"3"_s);
    EXPECT_EQ(again[0].names, rows[0].names);
}
