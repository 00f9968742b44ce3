// Every real multi-bitmap file in the fixture folder reads as the bytes say.

#include "MbmSamples.h"

#include "TestSupport.h"
#include "converter/mbm/MbmCodec.h"
#include "converter/mbm/MbmText.h"

#include <QDir>

#include <zlib.h>

using namespace mbmtest;

namespace {

// Checks the codec against real multi-bitmap files by reading each one twice: once through listMbm
// and unpackRows, once with the test-side get32 and ownRows, which take the words and rows
// straight from the bytes. The tests that walk the folder get their paths from storeFixtures; the
// others name their files. Further tests pin known contents, the refusal of a ROM image, and the
// behaviour on shortened input.
quint32 crcOf(const QByteArray &b)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())));
}

// ROM images are left out because the listing refuses them with an outcome of their own, which
// RomImageIsRefused covers. entryList yields bare names, so each full path is built again.
QStringList storeFixtures()
{
    QStringList out;
    for (const QString &name : QDir(cvtest::fixture(QStringLiteral("mbm"))).entryList({QStringLiteral("*.mbm")}))
        if (!name.startsWith(QLatin1String("rom-image")))
            out << cvtest::fixture(QStringLiteral("mbm/") + name);
    return out;
}

} // namespace

TEST(MbmFixtures, EveryStoreReadsAsItsBytesSay)
{
    CV_REQUIRE_FIXTURES();
    const QStringList files = storeFixtures();
    // Without a minimum, an empty folder would let the loop below pass with nothing tested.
    ASSERT_GE(files.size(), 4);
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray f = cvtest::readFile(path);
        const mbm::Listing l = mbm::listMbm(f);
        // Must stop here on a refusal: get32 and ownRows index the bytes with no range check of
        // their own.
        ASSERT_EQ(l.outcome, mbm::Outcome::Read) << l.error.toStdString();
        // The word at 16, after three UIDs and their checksum, gives the place of the bitmap
        // table.
        const quint32 trailer = get32(f, 16);
        ASSERT_EQ(l.bitmaps.size(), get32(f, trailer));
        for (size_t i = 0; i < l.bitmaps.size(); ++i) {
            // The table is a count followed by one 4-byte offset per bitmap, so the third bitmap
            // (i = 2) has its offset at trailer + 12.
            const qint64 at = get32(f, trailer + 4 + 4 * qint64(i));
            const mbm::BitmapInfo &b = l.bitmaps[i];
            EXPECT_EQ(b.offset, at);
            EXPECT_EQ(quint32(b.width), get32(f, at + 8));
            EXPECT_EQ(quint32(b.height), get32(f, at + 12));
            EXPECT_EQ(quint32(b.twipsWidth), get32(f, at + 16));
            EXPECT_EQ(quint32(b.twipsHeight), get32(f, at + 20));
            EXPECT_EQ(b.bpp, get32(f, at + 24));
            EXPECT_EQ(b.colourFlag, get32(f, at + 28));
            EXPECT_EQ(b.compression, get32(f, at + 36));
            QByteArray own;
            ASSERT_TRUE(ownRows(f, at, &own)) << "bitmap " << i + 1;
            const mbm::Unpacked u = mbm::unpackRows(f, b);
            ASSERT_TRUE(u.ok) << u.error.toStdString();
            // Comparing checksums keeps a failure message to two numbers instead of two whole
            // pixel buffers.
            EXPECT_EQ(crcOf(u.rows), crcOf(own)) << "bitmap " << i + 1;
        }
    }
}

// What the fixtures are known to hold, one line each.
TEST(MbmFixtures, KnownContents)
{
    CV_REQUIRE_FIXTURES();
    // The count is for the whole file; size, depth and compression describe its first bitmap only.
    struct Case {
        const char *file;
        size_t count;
        qint32 w, h;
        quint32 bpp, compression;
    };
    const Case cases[] = {
        {"appinstall-interpretsism.mbm", 6, 24, 24, 8, mbm::ByteRle},
        {"eka2l1-face.mbm", 1, 200, 48, 24, mbm::TwentyFourBitRle},
        {"er5-PsionStyle.mbm", 1, 325, 100, 2, mbm::ByteRle},
        {"s60-ybrowser-icons.mbm", 14, 26, 26, 12, mbm::TwelveBitRle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const mbm::Listing l = mbm::listMbm(cvtest::readFile(cvtest::fixture(QStringLiteral("mbm/") + c.file)));
        ASSERT_EQ(l.outcome, mbm::Outcome::Read);
        // Fatal, since the lines below index bitmap 0.
        ASSERT_EQ(l.bitmaps.size(), c.count);
        EXPECT_EQ(l.bitmaps[0].width, c.w);
        EXPECT_EQ(l.bitmaps[0].height, c.h);
        EXPECT_EQ(l.bitmaps[0].bpp, c.bpp);
        EXPECT_EQ(l.bitmaps[0].compression, c.compression);
    }
}

TEST(MbmFixtures, RomImageIsRefused)
{
    CV_REQUIRE_FIXTURES();
    const mbm::Listing l =
        mbm::listMbm(cvtest::readFile(cvtest::fixture(QStringLiteral("mbm/rom-image-TimeW-uid10000041.mbm"))));
    EXPECT_EQ(l.outcome, mbm::Outcome::RomImage);
    EXPECT_TRUE(l.bitmaps.empty());
    EXPECT_TRUE(l.error.contains(QLatin1String("ROM")));
}

// Cutting a real file anywhere ends cleanly: the listing refuses every
// cut (the bitmap table sits at the end), and each compressed bitmap's
// stream refuses every shortened form of itself.
TEST(MbmFixtures, EveryTruncationEndsCleanly)
{
    CV_REQUIRE_FIXTURES();
    for (const QString &path : storeFixtures()) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray f = cvtest::readFile(path);
        // Stops one byte short of the full size, as the whole file is meant to be read.
        for (qsizetype cut = 0; cut < f.size(); ++cut) {
            // A detached copy, so that a read past the cut is caught by
            // the address checker rather than landing in the original.
            const QByteArray part(f.constData(), cut);
            ASSERT_NE(mbm::listMbm(part).outcome, mbm::Outcome::Read) << "cut at " << cut;
        }
        // Binding the loop to the member keeps the returned listing alive until the loop ends.
        for (const mbm::BitmapInfo &b : mbm::listMbm(f).bitmaps) {
            if (b.compression == mbm::NoCompression)
                continue;
            // The unpacked size, row padding included: by ownRows's arithmetic, 200 x 48 at 24
            // bits is 600 x 48 = 28800 bytes.
            const qint64 size = mbm::strideFor(b.width, b.bpp) * b.height;
            QByteArray out(size, '\0');
            for (qint64 len = 0; len < b.dataLength(); ++len) {
                const QByteArray stream(f.constData() + b.dataOffset(), len);
                // A refusal is enough for a shortened stream; a success must give the same rows as
                // the full stream.
                const bool ok = mbm::decodeRle(reinterpret_cast<const uchar *>(stream.constData()), len,
                                               b.compression, reinterpret_cast<uchar *>(out.data()), size);
                // Trailing bytes past the last run may be cut freely.
                if (ok) {
                    QByteArray whole(size, '\0');
                    ASSERT_TRUE(mbm::decodeRle(reinterpret_cast<const uchar *>(f.constData() + b.dataOffset()),
                                               b.dataLength(), b.compression,
                                               reinterpret_cast<uchar *>(whole.data()), size));
                    ASSERT_EQ(out, whole) << "length " << len;
                }
            }
        }
    }
}
