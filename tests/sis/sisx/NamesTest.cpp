// Language-variant source names and language codes.

#include "SisxTestHelpers.h"

#include "sis/sisx/SisxNames.h"

#include <gtest/gtest.h>

using namespace sisx;

TEST(SisxNames, LanguageVariantSourceNames)
{
    struct Case { const char *orig; qint32 lang; int style; QStringList exts; const char *expected; };
    const QStringList none;
    const Case cases[] = {
        {"app.rsc", 1, 0, none, "app.rsc"},
        {"app.rsc", 1, 1, none, "app_01.rsc"},
        {"app.rsc", 1, 2, none, "app_EN.rsc"},
        {"app.rsc", 1, 3, none, "app_British English.rsc"},
        {"app.rsc", 1, 0, {"rsc"}, "app.r01"},
        {"app.rsc", 1, 1, {"rsc"}, "app_01.r01"},
        {"app.rsc", 1, 2, {"txt"}, "app_EN.rsc"},
        {"app.rsc", 12, 1, {"rsc"}, "app_12.r12"},
        {"app.rsc", 100, 1, none, "app_100.rsc"},
        // The configured entry's letter case is used; short entries get
        // the digits appended; only the first match counts.
        {"app.rsc", 1, 0, {"RSC"}, "app.R01"},
        {"pic.mb", 1, 0, {"mb"}, "pic.mb01"},
        {"app.rsc", 2, 0, {"rsc", "RSC"}, "app.r02"},
        // Language 0 and names without "." stay as they are.
        {"app.rsc", 0, 1, {"rsc"}, "app.rsc"},
        {"readme", 1, 1, {"rsc"}, "readme"},
        // The last "." may lie in a folder name.
        {"c:\\my.files\\readme", 1, 1, none, "c:\\my_01.files\\readme"},
        // A language without a code leaves an empty mark.
        {"app.rsc", 99, 2, none, "app_.rsc"},
        // 55 has no code of its own any more; its files keep their names.
        {"app.rsc", 55, 2, none, "app_SQ.rsc"},
        {"app.rsc", 55, 3, none, "app_Albanian.rsc"},
        {"app.", 1, 1, none, "app_01."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(replaceText(QLatin1String(c.orig), c.lang, c.style, c.exts), QLatin1String(c.expected))
            << c.orig << " lang " << c.lang << " style " << c.style;
}

TEST(SisxNames, LanguageCodesOfTheReader)
{
    EXPECT_EQ(langStr(0), QStringLiteral(" "));
    EXPECT_EQ(langStr(1), QStringLiteral("EN"));
    EXPECT_EQ(langStr(6), QStringLiteral("SW"));
    EXPECT_EQ(langStr(84), QStringLiteral("SH"));
    EXPECT_EQ(langStr(11), QStringLiteral("SF"));
    EXPECT_EQ(langStr(48), QString());
    EXPECT_EQ(langStr(86), QStringLiteral("X"));
    EXPECT_EQ(langStr(95), QString());
    EXPECT_EQ(langStr(99), QString());
    EXPECT_EQ(langStr(-1), QString());
    EXPECT_EQ(languageCode(0), QStringLiteral("Test"));
    EXPECT_EQ(languageCode(3), QStringLiteral("GE"));
    EXPECT_EQ(languageCode(260), QString());
    EXPECT_EQ(longLangName(QStringLiteral("EN")), QStringLiteral("British English"));
    EXPECT_EQ(attributeName(0x1001), QStringLiteral("RemoteInstall"));
    EXPECT_EQ(attributeName(0x64), QString());
}
