/*
 * Checks the conversion between Windows-1252 bytes and Unicode text in both directions. Every byte
 * has a character of its own, so decoding and encoding again gives the same bytes, while
 * characters outside the code page turn into question marks and are reported through the ok flag.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, MapsEveryByteAndRoundTrips)
{
    struct Case { unsigned char byte; char16_t unicode; };
    // The code page leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D without a character; they map to the
    // control character of the same number, which keeps them reversible.
    const Case cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x85, 0x2026},
        {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x92, 0x2019}, {0x99, 0x2122},
        {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case &c : cases) {
        const char b = char(c.byte);
        EXPECT_EQ(cp1252::decode(QByteArrayView(&b, 1)), QString(QChar(c.unicode))) << int(c.byte);
        bool ok = false;
        EXPECT_EQ(cp1252::encode(QString(QChar(c.unicode)), &ok), QByteArray(1, b)) << int(c.byte);
        EXPECT_TRUE(ok);
    }

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = cp1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    bool ok = false;
    EXPECT_EQ(cp1252::encode(text, &ok), all);
    EXPECT_TRUE(ok);
}

TEST(TextCodec, UnencodableCharactersBecomeOneQuestionMarkEach)
{
    // A character outside the BMP takes two UTF-16 units in a QString but must give a single
    // question mark.
    struct Case { QString text; QByteArray bytes; bool ok; };
    const Case cases[] = {
        {QStringLiteral("caf\u00e9"), "caf\xe9", true},
        {QStringLiteral("a\u0100b"), "a?b", false},          // Latin Extended-A, not in the code page
        {QStringLiteral("\u4e2d\u6587"), "??", false},
        {QString::fromUtf8("x\xF0\x9F\x98\x80y"), "x?y", false}, // one code point outside the BMP
        {QString(), QByteArray(), true},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected value, so an encode that leaves the flag alone
        // fails.
        bool ok = !c.ok;
        EXPECT_EQ(cp1252::encode(c.text, &ok), c.bytes) << c.text.toStdString();
        EXPECT_EQ(ok, c.ok) << c.text.toStdString();
    }
    EXPECT_TRUE(cp1252::canEncode(QChar(0x20AC)));
    EXPECT_TRUE(cp1252::canEncode(QChar(0x0081)));
    EXPECT_FALSE(cp1252::canEncode(QChar(0x0080))); // the byte 0x80 is the euro sign
    EXPECT_FALSE(cp1252::canEncode(QChar(0x0100)));
}
