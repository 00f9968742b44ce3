/*
 * Checks the shared text helpers of the SIS readers: attribute names looked up by number,
 * fixed-width hex and base names of files. Name lookups depend on the format asked for, and an
 * unknown number gives an empty text, not an error.
 */
#include "sis/common/SisText.h"

#include <gtest/gtest.h>

using namespace sis;

TEST(SisText, AttributeNamesOfBothFormats)
{
    struct Case {
        quint32 number;
        const char *oldFormat;
        const char *sisx;
    };
    const Case cases[] = {
        {0x00, "Manufacturer", "Manufacturer"},
        {0x3F, "IntegratedPhone", "IntegratedPhone"},
        // Only the newer format names these two.
        {0x40, "", "DisplayBrightness"},
        {0x65, "", "FPHardware"},
        {0x41, "DisplayBrightnessMax", "DisplayBrightnessMax"},
        {0x49, "NumHalAttributes", "NumHalAttributes"},
        {0x1000, "Language", "Language"},
        {0x1001, "RemoteInstall", "RemoteInstall"},
        // Gaps in the numbering and option variables stay unnamed here.
        {0x0C, "", ""},
        {0x64, "", ""},
        {0x2000, "", ""},
        {0xFFFFFFFF, "", ""},
    };
    // Each number is looked up in both tables, so a name leaking from one format into the other
    // fails. The number is reported in decimal: 0x40 appears as 64.
    for (const Case &c : cases) {
        EXPECT_EQ(attributeName(c.number, AttributeNames::OldFormat), QLatin1String(c.oldFormat)) << c.number;
        EXPECT_EQ(attributeName(c.number, AttributeNames::Sisx), QLatin1String(c.sisx)) << c.number;
    }
}

TEST(SisText, FixedHexAndBaseNames)
{
    EXPECT_EQ(fixedHex(0x0D, 8), QStringLiteral("0000000D"));
    EXPECT_EQ(fixedHex(0xABCDEF12, 8), QStringLiteral("ABCDEF12"));
    EXPECT_EQ(fixedHex(0xBEEF, 4), QStringLiteral("BEEF"));
    EXPECT_EQ(fixedHex(0x0123456789ABCDEFull, 16), QStringLiteral("0123456789ABCDEF"));
    // The width is exact: excess leading digits are cut, so 12345 in four digits keeps the low
    // 2345.
    EXPECT_EQ(fixedHex(0x12345, 4), QStringLiteral("2345"));

    EXPECT_EQ(sisBaseNameOf(QStringLiteral("/in/My.App.sis")), QStringLiteral("My.App"));
    // Only a dot in the file name counts, not the one in the folder x.d; with several dots, as in
    // My.App.sis, just the last part goes.
    EXPECT_EQ(sisBaseNameOf(QStringLiteral("/x.d/noext")), QStringLiteral("noext"));
    EXPECT_EQ(sisBaseNameOf(QStringLiteral("game.SIS")), QStringLiteral("game"));
    EXPECT_EQ(sisBaseNameOf(QStringLiteral("/in/trailing.")), QStringLiteral("trailing"));
}
