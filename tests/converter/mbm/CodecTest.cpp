// The codec on hand-made files: every run-length form, damage, and round
// trips of every depth.

#include "MbmSamples.h"

#include "converter/mbm/MbmCodec.h"
#include "converter/mbm/MbmColour.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace mbmtest;

namespace {

// A stream segment: one pixel repeated, or literal pixels.
struct Seg {
    bool run;
    int count;
    std::vector<QByteArray> px; // one pixel for a run
};

// The stream of the byte-oriented scheme and the rows it stands for.
void build(const std::vector<Seg> &segs, bool padFourth, QByteArray *stream, QByteArray *rows)
{
    for (const Seg &s : segs) {
        if (s.run) {
            stream->append(char(s.count - 1));
            stream->append(s.px[0]);
            for (int k = 0; k < s.count; ++k)
                rows->append(s.px[0] + (padFourth ? QByteArray(1, char(0xFF)) : QByteArray()));
        } else {
            stream->append(char(256 - s.count));
            for (const QByteArray &p : s.px) {
                stream->append(p);
                rows->append(p + (padFourth ? QByteArray(1, char(0xFF)) : QByteArray()));
            }
        }
    }
}

std::vector<QByteArray> pixels(int count, int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    std::vector<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        QByteArray p(size, '\0');
        for (char &c : p)
            c = char(rng.bounded(256));
        out.push_back(p);
    }
    return out;
}

QByteArray px(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return b;
}

} // namespace

// Hand-made samples of each byte-oriented form: runs of 1 and 128,
// literals of 1 and 128, runs across rows and over the row padding, odd
// widths; decoded through a whole file store.
TEST(MbmRle, HandMadeSamplesOfEachForm)
{
    struct Case {
        const char *name;
        quint32 compression, bpp, flag, width, height;
        int inPix;
    };
    const Case cases[] = {
        {"byte, 8 bpp, odd width", mbm::ByteRle, 8, 1, 131, 3, 1},   // stride 132
        {"byte, 1 bpp", mbm::ByteRle, 1, 0, 33, 97, 1},             // stride 8
        {"16-bit", mbm::SixteenBitRle, 16, 1, 65, 4, 2},              // stride 132
        {"24-bit", mbm::TwentyFourBitRle, 24, 1, 129, 3, 3},          // stride 396
        {"32-bit", mbm::ThirtyTwoBitRle, 32, 1, 131, 2, 3},
        {"32-bit alpha", mbm::ThirtyTwoAlphaRle, 32, 2, 131, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 total = mbm::strideFor(c.width, c.bpp) * c.height;
        const int outPix = c.bpp == 32 ? 4 : c.inPix;
        qint64 left = total / outPix;
        std::vector<Seg> segs;
        // run of 1, literal of 1, run of 128, literal of 128, then runs
        // of 100 to the end (crossing rows).
        const int pattern[][2] = {{1, 1}, {0, 1}, {1, 128}, {0, 128}};
        quint32 seed = 1;
        for (auto &p : pattern) {
            segs.push_back({p[0] == 1, p[1], pixels(p[0] == 1 ? 1 : p[1], c.inPix, seed++)});
            left -= p[1];
        }
        while (left > 0) {
            const int n = int(std::min<qint64>(left, 100));
            segs.push_back({true, n, pixels(1, c.inPix, seed++)});
            left -= n;
        }
        ASSERT_EQ(left, 0);
        QByteArray stream, rows;
        build(segs, c.compression == mbm::ThirtyTwoBitRle, &stream, &rows);
        Raw r{c.width, c.height, 0, 0, c.bpp, c.flag, c.compression, stream};
        const QByteArray file = makeStore({r});
        const mbm::Listing l = mbm::listMbm(file);
        ASSERT_EQ(l.outcome, mbm::Outcome::Read) << l.error.toStdString();
        const mbm::Unpacked u = mbm::unpackRows(file, l.bitmaps[0]);
        ASSERT_TRUE(u.ok) << u.error.toStdString();
        EXPECT_EQ(u.rows, rows);
        // One byte too few, or one run too many, is refused.
        QByteArray out(total, '\0');
        const auto *in = reinterpret_cast<const uchar *>(stream.constData());
        EXPECT_FALSE(mbm::decodeRle(in, stream.size() - 1, c.compression, reinterpret_cast<uchar *>(out.data()), total));
        EXPECT_FALSE(mbm::decodeRle(in, stream.size(), c.compression, reinterpret_cast<uchar *>(out.data()), total - outPix));
    }
}

// The 12-bit form: words of run length - 1 and a pixel, 0x0RGB.
TEST(MbmRle, TwelveBitWords)
{
    // 3 x 2 at 12 bpp: stride 8, four words a row, the fourth padding.
    QByteArray stream;
    const quint16 words[] = {0x1F00, 0x00F0, 0x400F}; // 2 red, 1 green, 5 blue across the rows
    for (quint16 w : words)
        stream += px({w & 0xFF, w >> 8});
    const QByteArray file = makeStore({Raw{3, 2, 0, 0, 12, 1, mbm::TwelveBitRle, stream}});
    const mbm::Listing l = mbm::listMbm(file);
    ASSERT_EQ(l.outcome, mbm::Outcome::Read);
    const mbm::Unpacked u = mbm::unpackRows(file, l.bitmaps[0]);
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.rows, px({0, 0x0F, 0, 0x0F, 0xF0, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0}));
    const std::vector<quint32> argb = mbm::toArgb(l.bitmaps[0], u.rows);
    EXPECT_EQ(argb, (std::vector<quint32>{0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));
    // A run past the end, and a stream that stops short.
    QByteArray out(16, '\0');
    const QByteArray over = px({0x00, 0xF0, 0x00, 0x00});
    const QByteArray under = px({0x00, 0x60});
    EXPECT_FALSE(mbm::decodeRle(reinterpret_cast<const uchar *>(over.constData()), 4, mbm::TwelveBitRle,
                                reinterpret_cast<uchar *>(out.data()), 16));
    EXPECT_FALSE(mbm::decodeRle(reinterpret_cast<const uchar *>(under.constData()), 2, mbm::TwelveBitRle,
                                reinterpret_cast<uchar *>(out.data()), 16));
}

// The two 32-bit forms as pixels: the unused fourth byte reads opaque, the
// alpha form keeps a varying alpha.
TEST(MbmRle, ThirtyTwoBitFormsAsPixels)
{
    const QByteArray s5 = px({1, 0x10, 0x20, 0x30, 0xFE, 1, 2, 3, 4, 5, 6});       // run 2, then 2 literals
    const QByteArray s6 = px({0xFD, 1, 2, 3, 0, 4, 5, 6, 0x80, 7, 8, 9, 0xFF, 0, 10, 11, 12, 0x40});
    const QByteArray f5 = makeStore({Raw{2, 2, 0, 0, 32, 1, mbm::ThirtyTwoBitRle, s5}});
    const QByteArray f6 = makeStore({Raw{2, 2, 0, 0, 32, 2, mbm::ThirtyTwoAlphaRle, s6}});
    const mbm::BitmapInfo b5 = mbm::listMbm(f5).bitmaps.at(0), b6 = mbm::listMbm(f6).bitmaps.at(0);
    EXPECT_EQ(mbm::toArgb(b5, mbm::unpackRows(f5, b5).rows),
              (std::vector<quint32>{0xFF302010, 0xFF302010, 0xFF030201, 0xFF060504}));
    EXPECT_EQ(mbm::toArgb(b6, mbm::unpackRows(f6, b6).rows),
              (std::vector<quint32>{0x00030201, 0x80060504, 0xFF090807, 0x400C0B0A}));
}

// Damaged headers end the listing with an error, never a read past the end.
TEST(MbmDamage, HeadersAndTables)
{
    const Raw good{4, 2, 0, 0, 8, 1, mbm::NoCompression, QByteArray(8, 'x')};
    struct Case {
        const char *name;
        int at;       // byte offset to patch; -1: a field of the bitmap header
        int field;    // bitmap header word index when at == -1
        quint32 value;
        mbm::Outcome outcome;
    };
    const Case cases[] = {
        {"wrong UID1", 0, 0, 0x10000038, mbm::Outcome::NotMbm},
        {"wrong UID2", 4, 0, 0x10000043, mbm::Outcome::NotMbm},
        {"bad checksum", 12, 0, 0x12345678, mbm::Outcome::NotMbm},
        {"ROM image", 0, 0, 0x10000041, mbm::Outcome::RomImage},
        {"trailer past the end", 16, 0, 0x7FFFFFF0, mbm::Outcome::Damaged},
        {"trailer inside the UIDs", 16, 0, 4, mbm::Outcome::Damaged},
        {"huge count", 68, 0, 0x40000000, mbm::Outcome::Damaged},
        {"offset past the end", 72, 0, 0xFFFFFFF0, mbm::Outcome::Damaged},
        {"total length past the end", -1, 0, 0xFFFFFFFF, mbm::Outcome::Damaged},
        {"header length above total", -1, 1, 400, mbm::Outcome::Damaged},
        {"negative width", -1, 2, 0xFFFFFFFF, mbm::Outcome::Damaged},
        {"width 0", -1, 2, 0, mbm::Outcome::Damaged},
        {"height 0", -1, 3, 0, mbm::Outcome::Damaged},
        {"huge size", -1, 3, 0x7FFFFFFF, mbm::Outcome::Damaged},
        {"unknown depth", -1, 6, 7, mbm::Outcome::Damaged},
        {"unknown compression", -1, 9, 7, mbm::Outcome::Damaged},
        {"12-bit RLE at 8 bpp", -1, 9, 2, mbm::Outcome::Damaged},
        {"stored data too short", -1, 3, 3, mbm::Outcome::Damaged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray f = makeStore({good});
        ASSERT_EQ(f.size(), 76);
        const int at = c.at >= 0 ? c.at : 20 + 4 * c.field;
        for (int k = 0; k < 4; ++k)
            f[at + k] = char(c.value >> (8 * k));
        const mbm::Listing l = mbm::listMbm(f);
        EXPECT_EQ(l.outcome, c.outcome);
        EXPECT_FALSE(l.error.isEmpty());
    }
    // The 32-bit forms at 24 bpp, and a 24-bit form at 32 bpp.
    for (quint32 comp : {5u, 6u}) {
        const QByteArray f = makeStore({Raw{1, 1, 0, 0, 24, 1, comp, px({0, 1, 2, 3})}});
        EXPECT_EQ(mbm::listMbm(f).outcome, mbm::Outcome::Damaged);
    }
    EXPECT_EQ(mbm::listMbm(makeStore({Raw{1, 1, 0, 0, 32, 1, 4, px({0, 1, 2, 3})}})).outcome, mbm::Outcome::Damaged);
    // A forged header handed straight to the unpacker is refused too.
    mbm::BitmapInfo forged;
    forged.width = 1 << 20;
    forged.height = 1 << 20;
    forged.bpp = 32;
    forged.headerLength = 40;
    forged.totalLength = 40;
    forged.offset = 20;
    EXPECT_FALSE(mbm::unpackRows(makeStore({good}), forged).ok);
    EXPECT_EQ(mbm::listMbm(QByteArray()).outcome, mbm::Outcome::NotMbm);
}

// Sizes that pass the cap or overflow are refused as too large by the
// listing, the unpacker and the pixel conversion alike: both sides at the
// 32-bit limit at every depth, stored and packed (the file fuzz_mbm found
// aborting bmconv), one side at the limit, and more pixels than the cap
// holds at 32 bits each. The cap itself is allowed.
TEST(MbmDamage, OversizedHeadersAreTooLarge)
{
    struct Case {
        quint32 w, h, bpp;
        bool tooLarge;
    };
    std::vector<Case> cases = {{0x7FFFFFFF, 1, 32, true}, {1, 0x7FFFFFFF, 32, true},
                               {8192, 8193, 1, true},     {8192, 8192, 32, false},
                               {0x7FFFFFFF, 0, 32, false}};
    for (quint32 bpp : {1u, 2u, 4u, 8u, 12u, 16u, 24u, 32u})
        cases.push_back({0x7FFFFFFF, 0x7FFFFFFF, bpp, true});
    for (const Case &c : cases) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.bpp << (packed ? " packed" : " stored"));
            const quint32 compression = !packed ? quint32(mbm::NoCompression)
                                        : c.bpp == 32 ? quint32(mbm::ThirtyTwoBitRle) : mbm::rleFor(c.bpp);
            const QByteArray f = makeStore({Raw{c.w, c.h, 0, 0, c.bpp, 1, compression, QByteArray(4, 'x')}});
            const mbm::Listing l = mbm::listMbm(f);
            EXPECT_EQ(mbm::tooLarge(c.w, c.h, c.bpp), c.tooLarge);
            if (c.tooLarge) {
                EXPECT_EQ(l.outcome, mbm::Outcome::Damaged);
                EXPECT_EQ(l.error, QStringLiteral("Bitmap 1: too large"));
            } else if (c.h == 0) {
                EXPECT_EQ(l.error, QStringLiteral("Bitmap 1: damaged, height 0"));
            } else if (packed) {
                EXPECT_EQ(l.outcome, mbm::Outcome::Read) << l.error.toStdString();
            }
            mbm::BitmapInfo forged;
            forged.width = qint32(c.w);
            forged.height = qint32(c.h);
            forged.bpp = c.bpp;
            forged.colourFlag = 1;
            forged.compression = compression;
            forged.offset = 20;
            forged.headerLength = 40;
            forged.totalLength = 44;
            const mbm::Unpacked u = mbm::unpackRows(f, forged);
            EXPECT_FALSE(u.ok && c.tooLarge);
            if (c.tooLarge) {
                EXPECT_EQ(u.error, QStringLiteral("Bitmap is too large"));
                EXPECT_TRUE(mbm::toArgb(forged, QByteArray(4, 'x')).empty());
            }
        }
    }
    EXPECT_EQ(mbm::rowsBytes(0x7FFFFFFF, 0x7FFFFFFF, 32), mbm::kMaxUnpackedBytes + 1);
    EXPECT_EQ(mbm::rowsBytes(8192, 8192, 32), mbm::kMaxUnpackedBytes);
    EXPECT_EQ(mbm::rowsBytes(1, -1, 32), -1);
    EXPECT_EQ(mbm::strideFor(qint64(1) << 40, 32), -1);
    EXPECT_TRUE(mbm::fromArgb({}, 0x7FFFFFFF, 0x7FFFFFFF, 32, 1).isEmpty());
}

// Every depth, flat (run-length encoded) and noisy (stored), written by the
// codec and read back, gives the same rows.
TEST(MbmRoundTrip, EveryDepthAndCompression)
{
    struct Depth {
        quint32 bpp, flag;
    };
    const Depth depths[] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {4, 1}, {8, 1}, {12, 1}, {16, 1}, {24, 1}, {32, 1}, {32, 2}};
    QRandomGenerator rng(7);
    std::vector<mbm::BitmapToWrite> all;
    for (const Depth &d : depths) {
        for (int flat = 0; flat < 2; ++flat) {
            for (bool allowRle : {true, false}) {
                SCOPED_TRACE(testing::Message() << d.bpp << " bpp, flag " << d.flag << (flat ? " flat" : " noisy")
                                                << (allowRle ? "" : " stored"));
                mbm::BitmapToWrite b;
                b.width = 37;
                b.height = 11;
                b.bpp = d.bpp;
                b.colourFlag = d.flag;
                b.allowRle = allowRle;
                b.twipsWidth = 555;
                b.twipsHeight = 165;
                b.rows = QByteArray(mbm::strideFor(b.width, b.bpp) * b.height, char(0x5A));
                if (!flat)
                    for (char &c : b.rows)
                        c = char(rng.bounded(256));
                if (d.bpp == 12)
                    for (qsizetype i = 1; i < b.rows.size(); i += 2)
                        b.rows[i] = char(b.rows[i] & 0x0F);
                const QByteArray file = mbm::encodeMbm({b});
                const mbm::Listing l = mbm::listMbm(file);
                ASSERT_EQ(l.outcome, mbm::Outcome::Read) << l.error.toStdString();
                const mbm::BitmapInfo &got = l.bitmaps.at(0);
                const quint32 expected = flat && allowRle && d.bpp < 32 ? mbm::rleFor(d.bpp) : mbm::NoCompression;
                EXPECT_EQ(got.compression, expected);
                EXPECT_EQ(got.bpp, d.bpp);
                EXPECT_EQ(got.colourFlag, d.flag);
                EXPECT_EQ(got.twipsWidth, 555);
                EXPECT_EQ(mbm::unpackRows(file, got).rows, b.rows);
                all.push_back(b);
            }
        }
    }
    // All of them in one store.
    const QByteArray file = mbm::encodeMbm(all);
    const mbm::Listing l = mbm::listMbm(file);
    ASSERT_EQ(l.bitmaps.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(mbm::unpackRows(file, l.bitmaps[i]).rows, all[i].rows) << i;
}

// Noise mixed with runs of every length exercises the encoder's choice
// between runs and literals; the stream must still decode exactly.
TEST(MbmRoundTrip, EncoderOnMixedRuns)
{
    QRandomGenerator rng(11);
    for (quint32 bpp : {8u, 12u, 16u, 24u}) {
        SCOPED_TRACE(bpp);
        const qint32 w = 301, h = 7;
        QByteArray rows;
        const qint64 size = mbm::strideFor(w, bpp) * h;
        while (rows.size() < size) {
            const int len = int(rng.bounded(300)) + 1;
            const char v = char(rng.bounded(4));
            rows += rng.bounded(2) ? QByteArray(len, v) : QByteArray(len, '\0').fill(char(rng.bounded(256)));
            if (rng.bounded(3) == 0)
                for (int k = 0; k < len; ++k)
                    rows.append(char(rng.bounded(256)));
        }
        rows.truncate(size);
        if (bpp == 12)
            for (qsizetype i = 1; i < rows.size(); i += 2)
                rows[i] = char(rows[i] & 0x0F);
        const QByteArray stream = mbm::encodeRle(rows, bpp);
        QByteArray out(size, '\0');
        ASSERT_TRUE(mbm::decodeRle(reinterpret_cast<const uchar *>(stream.constData()), stream.size(), mbm::rleFor(bpp),
                                   reinterpret_cast<uchar *>(out.data()), size));
        EXPECT_EQ(out, rows);
    }
}

TEST(MbmCodec, StridesAndChecksum)
{
    EXPECT_EQ(mbm::strideFor(325, 2), 84);
    EXPECT_EQ(mbm::strideFor(1, 24), 12);
    EXPECT_EQ(mbm::strideFor(5, 24), 24);
    EXPECT_EQ(mbm::strideFor(3, 12), 8);
    EXPECT_EQ(mbm::strideFor(3, 16), 8);
    EXPECT_EQ(mbm::strideFor(33, 1), 8);
    EXPECT_EQ(mbm::strideFor(3, 32), 12);
    EXPECT_EQ(mbm::strideFor(3, 7), -1);
    EXPECT_EQ(mbm::uidChecksum(0x10000037, 0x10000042, 0), 0x47396439u);
}

// The size rule of a whole store: what encodeMbm writes is fileStoreBytes of
// its bitmaps' stored data, and a store of the largest bitmaps passes the
// 32-bit offsets at sixteen of them, not at fifteen.
TEST(MbmCodec, StoreSizesAndTheirLimit)
{
    std::vector<mbm::BitmapToWrite> bitmaps;
    qint64 data = 0;
    for (int k = 0; k < 3; ++k) {
        mbm::BitmapToWrite b{3 + k, 2, 0, 0, 24, 1, QByteArray(mbm::rowsBytes(3 + k, 2, 24), char('a' + k)), k != 1};
        data += mbm::storeBitmap(b).data.size();
        bitmaps.push_back(b);
    }
    EXPECT_EQ(mbm::encodeMbm(bitmaps).size(), mbm::fileStoreBytes(3, data));
    EXPECT_EQ(mbm::encodeMbm({}).size(), mbm::fileStoreBytes(0, 0));
    EXPECT_EQ(mbm::fileStoreBytes(0, 0), 24);
    EXPECT_LE(mbm::fileStoreBytes(15, 15 * mbm::kMaxUnpackedBytes), mbm::kMaxFileStoreBytes);
    EXPECT_GT(mbm::fileStoreBytes(16, 16 * mbm::kMaxUnpackedBytes), mbm::kMaxFileStoreBytes);
    const qint64 room = mbm::kMaxFileStoreBytes - mbm::fileStoreBytes(1, 0);
    EXPECT_EQ(mbm::fileStoreBytes(1, room), mbm::kMaxFileStoreBytes);
}
