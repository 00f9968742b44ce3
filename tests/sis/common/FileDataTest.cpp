// Form1.ExtractFileData: a file's bytes as one little-endian number.
#include "TestSupport.h"

#include "sis/common/FileData.h"

#include <QDir>
#include <QFileInfo>

// Positions count from 1 and the last byte read becomes the leading digits. Bytes 9 to 12 are 0d
// 00 00 00 and give 0000000D; bytes 14 and 15 are ff 01 and give 01FF.
TEST(ExtractFileData, ReadsBytesAsALittleEndianNumber)
{
    const QString dir = cvtest::testDir();
    const QString sisx = dir + QStringLiteral("/a.sis");
    cvtest::writeFile(sisx, QByteArray::fromHex("7A1A2010000000000d00000000ff01"));
    const QString three = dir + QStringLiteral("/three");
    cvtest::writeFile(three, QByteArray::fromHex("7A1A20"));
    const QString empty = dir + QStringLiteral("/empty");
    cvtest::writeFile(empty, QByteArray());
    const struct
    {
        QString path;
        // A range must lie wholly in the file: first 14 with count 3 would need byte 16 of 15, so
        // the result is empty rather than the two bytes that exist.
        qint64 first, count;
        const char *want;
    } cases[] = {
        {sisx, 1, 4, "10201A7A"},
        {sisx, 9, 4, "0000000D"},
        {sisx, 14, 2, "01FF"},
        {sisx, 15, 1, "01"},
        {sisx, 14, 3, ""},          // runs past the end
        {sisx, 0, 4, ""},
        {sisx, 1, 0, ""},
        {three, 1, 4, ""},          // too short
        {empty, 1, 4, ""},
        {dir + QStringLiteral("/missing"), 1, 4, ""},
        {dir, 1, 4, ""},            // a folder
    };
    for (const auto &c : cases)
        EXPECT_EQ(sis::extractFileData(c.path, c.first, c.count), QString::fromLatin1(c.want))
            << c.path.toStdString() << " " << c.first << " " << c.count;
    // Reading never creates or changes a file.
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/missing")));
    // Compared after the failed read of four bytes from this three-byte file.
    EXPECT_EQ(cvtest::readFile(three), QByteArray::fromHex("7A1A20"));
}

TEST(ExtractFileData, AnUnreadableFileGivesNothing)
{
    const QString path = cvtest::testDir() + QStringLiteral("/locked.sis");
    cvtest::writeFile(path, QByteArray::fromHex("7A1A2010"));
    QFile::setPermissions(path, QFileDevice::Permissions());
    // Clearing the permissions does not stop a privileged account from reading, so the open is
    // tried first and the test skipped where it succeeds.
    if (QFile(path).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";
    EXPECT_EQ(sis::extractFileData(path, 1, 4), QString());
}
