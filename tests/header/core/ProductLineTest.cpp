#include "header/HeaderTables.h"
#include "header/ProductLine.h"

#include <gtest/gtest.h>

using namespace header;
using namespace Qt::StringLiterals;

namespace {

ProductLine line(int platform, const QString &statement, int languages, int row = 0)
{
    ProductLine l;
    l.targetPlatform = platform;
    l.statement = statement;
    l.languageCount = languages;
    l.row = row;
    l.fields[0] = l.fields[1] = l.fields[2] = u"0"_s;
    return l;
}

} // namespace

TEST(ProductLine, QuotedNamesAgainstTheLanguageCountRoundHalfToEven)
{
    // Half the quote count is rounded to the even neighbour: 1 -> 0,
    // 3 -> 2, 5 -> 2. A statement is kept only when that equals the
    // language count; otherwise it is built anew from the row.
    const struct { QString statement; int languages; bool kept; } cases[] = {
        {u"(0x101F6F88),0,0,0,{\"Series60ProductID}"_s, 0, true},
        {u"(0x101F6F88),0,0,0,{\"Series60ProductID}"_s, 1, false},
        {u"(0x101F6F88),0,0,0,{\"A\",\"B}"_s, 2, true},
        {u"(0x101F6F88),0,0,0,{\"A\",\"B\",\"C}"_s, 2, true},
        {u"(0x101F6F88),0,0,0,{\"A\",\"B\",\"C}"_s, 3, false},
        {u"(0x101F6F88),0,0,0,{\"A\",\"B\"}"_s, 1, false}, // a language was removed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        ProductLine l = line(0, c.statement, c.languages, 2); // "Series 60 Platform 1.0"
        updatePlatform2(l);
        EXPECT_EQ(l.text6, u"0x101F795F"_s);
        EXPECT_EQ(l.productUid, u"0x101F795F"_s);
        if (c.kept) {
            EXPECT_TRUE(l.statement.startsWith(u"(0x101F795F),0,0,0,{\""_s)) << l.statement.toStdString();
        } else {
            QStringList names;
            for (int i = 0; i < std::max(c.languages, 1); ++i)
                names << u"\"Series60ProductID\""_s;
            EXPECT_EQ(l.statement, u"(0x101F795F),0,0,0,{"_s + names.join(u", "_s) + u'}');
        }
    }
}

TEST(ProductLine, ChosenRowRenewsUidAndNamesOrBuildsTheStatement)
{
    // Two languages and no statement: the row's name twice, ", " between.
    ProductLine l = line(1, {}, 2, 2); // "Nokia E60"
    l.fields[0] = u"1"_s;
    l.fields[1] = u"2"_s;
    l.fields[2] = u"3"_s;
    updatePlatform2(l);
    EXPECT_EQ(l.statement, u"[0x20001856],1,2,3,{\"NokiaE60ProductID\", \"NokiaE60ProductID\"}"_s);
    // A later look-up joins them with a bare comma.
    l.text6 = u"0x20001856"_s;
    updatePlatform(l);
    EXPECT_EQ(l.statement, u"[0x20001856],1,2,3,{\"NokiaE60ProductID\",\"NokiaE60ProductID\"}"_s);

    // No row chosen: nothing happens.
    ProductLine none = line(1, u"[0x1],0,0,0,{\"X\"}"_s, 1, -1);
    const ProductLine before = none;
    updatePlatform2(none);
    EXPECT_EQ(none.statement, before.statement);
    EXPECT_EQ(none.text6, before.text6);
}

TEST(ProductLine, SquareBracketUidIsRenewedWhateverBlanksItHolds)
{
    // A hand-written Symbian 9 line with blanks inside the brackets used to
    // gain a stray digit ("[0x101F79611 ],..."); the UID between the bracket
    // and its partner is renewed instead. Without blanks nothing differs.
    const struct { QString statement, expected; } cases[] = {
        {u"[ 0x101F7961 ],0,0,0,{\"Series60ProductID\"}"_s, u"[0x20001858],0,0,0,{\"NokiaE61ProductID\"}"_s},
        {u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s, u"[0x20001858],0,0,0,{\"NokiaE61ProductID\"}"_s},
        {u"(0x101F7961),0,0,0,{\"Series60ProductID\"}"_s, u"(0x20001858),0,0,0,{\"NokiaE61ProductID\"}"_s},
    };
    for (const auto &c : cases) {
        ProductLine l = line(1, c.statement, 1, 3); // "Nokia E61"
        updatePlatform2(l);
        EXPECT_EQ(l.statement, c.expected);
    }
}

TEST(ProductLine, TypedUidIsLookedUp)
{
    // Lower-case digits select the row and come back in the row's form.
    ProductLine l = line(0, u"(0x101f6f88),0,0,0,{\"Series60ProductID\"}"_s, 1, -1);
    l.text6 = u"0x101f6f88"_s;
    updatePlatform(l);
    EXPECT_EQ(l.row, 0);
    EXPECT_EQ(l.text6, u"0x101F6F88"_s);
    EXPECT_EQ(l.statement, u"(0x101F6F88),0,0,0,{\"Series60ProductID\"}"_s);

    // The last row of the older list.
    l.text6 = u"0x101FF525"_s;
    updatePlatform(l);
    EXPECT_EQ(l.row, 38);
    EXPECT_EQ(l.statement, u"(0x101FF525),0,0,0,{\"Panasonic X700ProductID\"}"_s);

    // Text without the prefix becomes the platform's default first.
    l.text6 = u"12345"_s;
    updatePlatform(l);
    EXPECT_EQ(l.text6, u"0x101F6F88"_s);
    EXPECT_EQ(l.row, 0);

    // An unknown UID: no row, the name "UndefinedProductID", the typed UID kept.
    l.text6 = u"0x12345678"_s;
    updatePlatform(l);
    EXPECT_EQ(l.row, -1);
    EXPECT_EQ(l.comboText, u"UndefinedProductID"_s);
    EXPECT_EQ(l.productUid, u"0x12345678"_s);
    EXPECT_EQ(l.statement, u"(0x12345678),0,0,0,{\"UndefinedProductID\"}"_s);
}

TEST(ProductLine, VersionFieldsLandInTheirFieldsWhateverTheirLength)
{
    const QString f[3] = {u"123456"_s, u"7"_s, u"9876543"_s};
    const struct { QString statement, expected; } cases[] = {
        {u"(0x101F6F88),0,0,0,{\"Series60ProductID\"}"_s, u"(0x101F6F88),123456,7,9876543,{\"Series60ProductID\"}"_s},
        // Hand-written lines have ", {": the blank stays before the brace.
        {u"(0x101F6F88), 1, 2, 3, {\"Series60ProductID\"}"_s, u"(0x101F6F88),123456,7,9876543, {\"Series60ProductID\"}"_s},
        {u"[0x101F7961],10,20,30,{\"A\",\"B\"}"_s, u"[0x101F7961],123456,7,9876543,{\"A\",\"B\"}"_s},
        // Without the commas nothing changes.
        {{}, {}},
        {u"(0x101F6F88),0,0"_s, u"(0x101F6F88),0,0"_s},
        {u"(0x101F6F88),0,0,{\"A\"}"_s, u"(0x101F6F88),0,0,{\"A\"}"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        EXPECT_EQ(substituteVersionFields(c.statement, f), c.expected);
    }
}

TEST(ProductLine, TextReplacementIgnoresCaseAndAnEmptyKey)
{
    EXPECT_EQ(replaceNoCase(u"Abc aBC"_s, u"abc"_s, u"x"_s), u"x x"_s);
    EXPECT_EQ(replaceNoCase(u"Abc"_s, {}, u"x"_s), u"Abc"_s);
}
