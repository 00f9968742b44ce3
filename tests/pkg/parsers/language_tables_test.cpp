// Language numbers, codes and names, with each caller's own reading of 0.

#include "pkg/parsers/LanguageTables.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace cv::parsers;

TEST(LanguageTables, NumbersGiveCodesWithEachCallersOwnZero)
{
    struct Case { QString number; QString getLanguage; QString statement; };
    const Case cases[] = {
        {u"0"_qs, u"Test"_qs, u" "_qs},
        {u"1"_qs, u"EN"_qs, u"EN"_qs},
        {u"6"_qs, u"SW"_qs, u"SW"_qs},
        {u"84"_qs, u"SH"_qs, u"SH"_qs},
        {u"86"_qs, u"X"_qs, u"X"_qs},
        // Numbers without a code of their own stay numbers.
        {u"48"_qs, u""_qs, u"48"_qs},
        {u"55"_qs, u""_qs, u"55"_qs},
        {u"95"_qs, u""_qs, u"95"_qs},
        {u"98"_qs, u"ZU"_qs, u"ZU"_qs},
        // Not a language number: GetLanguage gives "", the languages
        // statement keeps the item as written.
        {u"99"_qs, u""_qs, u"99"_qs},
        {u"01"_qs, u""_qs, u"01"_qs},
        {u" 1"_qs, u""_qs, u" 1"_qs},
        {u"-1"_qs, u""_qs, u"-1"_qs},
        {u""_qs, u""_qs, u""_qs},
        {u"260"_qs, u""_qs, u"260"_qs},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetLanguage(c.number), c.getLanguage) << c.number.toStdString();
        EXPECT_EQ(languagesStatementCode(c.number), c.statement) << c.number.toStdString();
    }

    EXPECT_EQ(LangStr(0), u" ");
    EXPECT_EQ(LangStr(11), u"SF");
    EXPECT_EQ(LangStr(86), u"X");
    EXPECT_EQ(LangStr(95), u"");
    EXPECT_EQ(LangStr(99), u"");
    EXPECT_EQ(LangStr(-1), u"");
    // Every number 1..98 but 48, 55 and 95 has a code, no two the same, and
    // all but "X" have a name.
    QHash<QString, int> owner;
    for (int n = 1; n <= 98; ++n) {
        const QString code = languageNumberCode(n);
        if (n == 48 || n == 55 || n == 95) {
            EXPECT_TRUE(code.isEmpty()) << n;
            continue;
        }
        ASSERT_FALSE(code.isEmpty()) << n;
        EXPECT_FALSE(owner.contains(code)) << n << " shares " << code.toStdString() << " with " << owner.value(code);
        owner.insert(code, n);
        EXPECT_FALSE(LongLangTable(code).isEmpty()) << n;
    }
}

TEST(LanguageTables, LongLangTableSearchesCodesInItsFixedOrder)
{
    ASSERT_EQ(LanguageNameTable().size(), 94);
    EXPECT_STREQ(LanguageNameTable().first().code, "AF");
    EXPECT_STREQ(LanguageNameTable().last().name, "Zulu");

    struct Case { QString code; QString name; };
    const Case cases[] = {
        {u"EN"_qs, u"British English"_qs},
        {u"en"_qs, u"British English"_qs},
        {u"SH"_qs, u"Swahili"_qs},
        {u"SW"_qs, u"Swedish"_qs},
        {u"SF"_qs, u"South African English"_qs},
        {u"ZH"_qs, u"People Republic of Chinas Chinese"_qs},
        {u"X"_qs, u"Reserved"_qs},
        {u"x"_qs, u""_qs},
        {u""_qs, u""_qs},
        {u" "_qs, u""_qs},
        {u"QQ"_qs, u""_qs},
        {u"FR01"_qs, u"French 01"_qs},
        {u"ENAF"_qs, u"Afrikaans AF"_qs}, // row order, not position, decides
        {u"QQQ"_qs, u" Q"_qs},
        {u"Test"_qs, u"Telugu st"_qs},
        {u"EN(1024)"_qs, u"British English (1024)"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LongLangTable(c.code), c.name) << c.code.toStdString();
}
