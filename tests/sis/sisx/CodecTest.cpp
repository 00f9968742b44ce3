// The field codec: number and text reads, length forms and value formats.

#include "sis/sisx/SisxCodec.h"

#include <gtest/gtest.h>

using namespace sisx;

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

} // namespace

TEST(SisxCodec, GetDataReadsLittleEndianAsHexOrDecimal)
{
    struct Case { QByteArray data; qint64 offset; int length; bool hex; const char *expected; };
    const Case cases[] = {
        {bytes({0x0D, 0, 0, 0}), 0, 4, true, "0000000D"},
        {bytes({0x0D, 0, 0, 0}), 0, 4, false, "13"},
        {bytes({0x22, 0, 0, 0}), 0, 4, true, "00000022"},
        {bytes({0xEF, 0xBB, 0xBF}), 0, 3, true, "BFBBEF"},
        {bytes({0xFF, 0xFE}), 0, 2, true, "FEFF"},
        {bytes({0x01, 0x02}), 0, 0, true, ""},
        {bytes({0x01, 0x02}), 0, 0, false, "0"},
        // Bytes past the end contribute nothing.
        {bytes({0x34, 0x12}), 0, 4, true, "1234"},
        {bytes({0x34, 0x12}), 0, 4, false, "4660"},
        {bytes({0x34, 0x12}), 5, 4, true, ""},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0, 8, false, "18446744073709551615"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(getData(c.data, c.offset, c.length, c.hex), QLatin1String(c.expected))
            << c.data.toHex().constData() << " len " << c.length;
}

TEST(SisxCodec, LengthFormsAndValueOffsets)
{
    // Short form.
    EXPECT_EQ(getByteLength(bytes({0x0C, 0, 0, 0}), 0, false), QStringLiteral("12"));
    // Long form: second word times 2^32 plus the first word without bit 31.
    EXPECT_EQ(getByteLength(bytes({0, 0, 0, 0x81, 1, 0, 0, 0}), 0, false), QString::number(4294967296ull + 16777216ull));
    EXPECT_EQ(getByteLength(bytes({0, 0, 0, 0x81, 1, 0, 0, 0}), 0, true), QStringLiteral("0000000101000000"));
    EXPECT_EQ(getByteLength(bytes({5, 0, 0, 0x80, 0, 0, 0, 0}), 0, false), QStringLiteral("5"));

    // The value offset follows the bit that chose the form, also for a
    // long-form length below 2^31.
    QByteArray f = bytes({0x01, 0, 0, 0, 5, 0, 0, 0x80, 0, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0});
    FieldHeader h;
    ASSERT_TRUE(readFieldHeader(f, 0, f.size(), h));
    EXPECT_EQ(h.length, 5u);
    EXPECT_EQ(h.value, 12);
    EXPECT_EQ(h.valueEnd, 17);
    ASSERT_TRUE(readElementHeader(f, 4, f.size(), h));
    EXPECT_EQ(h.value, 12);

    // A value past its parent or the buffer does not read.
    QByteArray shortField = bytes({0x01, 0, 0, 0, 8, 0, 0, 0, 'a', 0});
    EXPECT_FALSE(readFieldHeader(shortField, 0, shortField.size(), h));
    QByteArray huge = bytes({0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_FALSE(readFieldHeader(huge, 0, huge.size(), h));
    QByteArray inside = bytes({0x01, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4});
    EXPECT_TRUE(readFieldHeader(inside, 0, 12, h));
    EXPECT_FALSE(readFieldHeader(inside, 0, 11, h));
}

TEST(SisxCodec, SignedValuesAndFormats)
{
    EXPECT_EQ(adjustVal(QStringLiteral("7FFFFFFF")), QStringLiteral("2147483647"));
    EXPECT_EQ(adjustVal(QStringLiteral("FFFFFFFF")), QStringLiteral("-1"));
    EXPECT_EQ(adjustVal(QStringLiteral("80000000")), QStringLiteral("-2147483648"));
    EXPECT_EQ(versionText(1, 0, -1), QStringLiteral("1, 0, -1"));
    EXPECT_EQ(dateText(2008, 11, 25), QStringLiteral("25-12-2008"));
    EXPECT_EQ(timeText(9, 5, 30), QStringLiteral("9:5:30"));
    EXPECT_EQ(propertyText(5, -1), QStringLiteral("5=-1"));
    EXPECT_EQ(hex8(255), QStringLiteral("000000FF"));
    EXPECT_EQ(hexNoZeros(0x1234), QStringLiteral("1234"));
    // One digit for nought, sixteen for the largest, none dropped inside.
    EXPECT_EQ(hexNoZeros(0), QStringLiteral("0"));
    EXPECT_EQ(hexNoZeros(0x100), QStringLiteral("100"));
    EXPECT_EQ(hexNoZeros(0xFFFFFFFFFFFFFFFFull), QStringLiteral("FFFFFFFFFFFFFFFF"));
    EXPECT_EQ(hexNoZeros(0x8000000000000000ull), QStringLiteral("8000000000000000"));
}

TEST(SisxCodec, Utf16TextAtTheBufferEnd)
{
    const QByteArray ab = bytes({'A', 0, 'B', 0, 'C', 0x04});
    EXPECT_EQ(getText(ab, 0, 4), QStringLiteral("AB"));
    // An odd length takes the last character's high byte from the next byte.
    EXPECT_EQ(getText(ab, 0, 5), QStringLiteral("AB") + QChar(0x0443));
    // ... and drops it when that byte is missing.
    EXPECT_EQ(getText(ab.left(5), 0, 5), QStringLiteral("AB"));
    // A text that would end beyond the buffer reads as empty.
    EXPECT_EQ(getText(ab, 2, 8), QString());
}
