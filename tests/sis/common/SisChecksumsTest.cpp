#include "sis/common/SisChecksums.h"

#include <gtest/gtest.h>

using namespace sis;

TEST(SisChecksums, Crc16OfWholeAndInterleavedBytes)
{
    EXPECT_EQ(crc16(QByteArray()), 0);
    // The check value of this CRC (polynomial 0x1021, start 0).
    EXPECT_EQ(crc16(QByteArrayLiteral("123456789")), 0x31C3);
    const QByteArray bytes = QByteArrayLiteral("a1b2c3d4e5f6g");
    EXPECT_EQ(crc16(bytes, 0, 2), crc16(QByteArrayLiteral("abcdefg")));
    EXPECT_EQ(crc16(bytes, 1, 2), crc16(QByteArrayLiteral("123456")));
}

TEST(SisChecksums, UidChecksumsOfRealHeaders)
{
    // The first 16 bytes of a Symbian 9 and of an old-format file: three
    // UIDs and the checksum the file carries.
    for (const char *hex : {"7a1a201000000000010000801bf85409", "251000106d00001019040010b6af4883"}) {
        const QByteArray header = QByteArray::fromHex(hex);
        const quint32 stored = quint32(uchar(header[12])) | quint32(uchar(header[13])) << 8
                               | quint32(uchar(header[14])) << 16 | quint32(uchar(header[15])) << 24;
        EXPECT_EQ(uidChecksum(header.left(12)), stored) << hex;
        // Bytes after the three UIDs do not count.
        EXPECT_EQ(uidChecksum(header), stored) << hex;
    }
    EXPECT_EQ(uidChecksum(QByteArray(11, '\x01')), 0u);
}
