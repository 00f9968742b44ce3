#pragma once
// Hand-made multi-bitmap files for the tests, and a decoder of the test's
// own, written from the byte layout without the codec's help.

#include "TestSupport.h"
#include "converter/mbm/Bmp.h"
#include "converter/mbm/MbmCodec.h"

#include <QByteArray>
#include <QDir>

#include <cstdint>
#include <vector>

namespace mbmtest {

inline void put32(QByteArray &b, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        b.append(char(v >> (8 * k)));
}

inline quint32 get32(const QByteArray &b, qint64 at)
{
    quint32 v = 0;
    for (int k = 0; k < 4; ++k)
        v |= quint32(uchar(b[at + k])) << (8 * k);
    return v;
}

struct Raw {
    quint32 width = 0, height = 0, twipsW = 0, twipsH = 0, bpp = 0, flag = 0, compression = 0;
    QByteArray data; // as stored
};

// A file store of the given bitmaps, stored verbatim.
inline QByteArray makeStore(const std::vector<Raw> &bitmaps)
{
    QByteArray out;
    put32(out, 0x10000037);
    put32(out, 0x10000042);
    put32(out, 0);
    put32(out, 0x47396439); // the checksum of these three UIDs
    put32(out, 0);
    std::vector<quint32> offsets;
    for (const Raw &r : bitmaps) {
        offsets.push_back(quint32(out.size()));
        for (quint32 v : {quint32(40 + r.data.size()), 40u, r.width, r.height, r.twipsW, r.twipsH, r.bpp, r.flag, 0u,
                          r.compression})
            put32(out, v);
        out += r.data;
    }
    const quint32 trailer = quint32(out.size());
    put32(out, quint32(offsets.size()));
    for (quint32 o : offsets)
        put32(out, o);
    for (int k = 0; k < 4; ++k)
        out[16 + k] = char(trailer >> (8 * k));
    return out;
}

// The test's own reading of one bitmap's rows: every form spelled out.
inline bool ownRows(const QByteArray &file, qint64 at, QByteArray *rows)
{
    const quint32 total = get32(file, at), hlen = get32(file, at + 4), w = get32(file, at + 8),
                  h = get32(file, at + 12), bpp = get32(file, at + 24), comp = get32(file, at + 36);
    qint64 stride = 0;
    if (bpp == 24)
        stride = ((qint64(w) * 3 + 11) / 12) * 12;
    else
        stride = ((qint64(w) * (bpp == 12 ? 16 : bpp) + 31) / 32) * 4;
    const qint64 need = stride * h;
    const QByteArray in = file.mid(at + hlen, total - hlen);
    QByteArray out;
    if (comp == 0) {
        out = in.left(need);
    } else if (comp == 2) {
        for (qint64 i = 0; i + 1 < in.size() && out.size() < need; i += 2) {
            const int word = uchar(in[i]) | uchar(in[i + 1]) << 8;
            for (int k = 0; k <= word >> 12; ++k) {
                out.append(char(word & 0xFF));
                out.append(char((word >> 8) & 0x0F));
            }
        }
    } else {
        const int inPix = comp == 1 ? 1 : comp == 3 ? 2 : comp == 4 || comp == 5 ? 3 : 4;
        qint64 i = 0;
        while (i < in.size() && out.size() < need) {
            const int n = uchar(in[i++]);
            const int count = n < 128 ? n + 1 : 256 - n;
            const bool literal = n >= 128;
            for (int k = 0; k < count; ++k) {
                const QByteArray px = in.mid(i, inPix);
                out += px;
                if (comp == 5)
                    out.append(char(0xFF));
                if (literal)
                    i += inPix;
            }
            if (!literal)
                i += inPix;
        }
    }
    *rows = out;
    return out.size() == need;
}

// 2 x 2 samples of the two 32-bit forms, which no fixture holds: a run of 2
// then 2 literals (B, G, R with the fourth byte unused), and 4 literals
// whose alpha varies.
inline QByteArray sampleStore5()
{
    return makeStore({Raw{2, 2, 0, 0, 32, 1, mbm::ThirtyTwoBitRle, QByteArray::fromHex("01102030fe040506070809")}});
}

inline QByteArray sampleStore6()
{
    return makeStore({Raw{2, 2, 0, 0, 32, 2, mbm::ThirtyTwoAlphaRle,
                          QByteArray::fromHex("fd01020300040506800708090aff0a0b0c40")}});
}

// The header fuzz_mbm found aborting bmconv: both sides 0x7FFFFFFF, so that
// the row bytes times the height pass 64 bits, with four bytes of data.
inline QByteArray oversizedStore(quint32 bpp = 32, quint32 compression = mbm::NoCompression)
{
    return makeStore({Raw{0x7FFFFFFF, 0x7FFFFFFF, 0, 0, bpp, 1, compression, QByteArray(4, 'x')}});
}

// The two samples written into this test's folder as s5.mbm and s6.mbm,
// then every file-store fixture (the ROM image left out).
inline QStringList storeFiles()
{
    const QString s5 = cvtest::testDir() + QStringLiteral("/s5.mbm"), s6 = cvtest::testDir() + QStringLiteral("/s6.mbm");
    cvtest::writeFile(s5, sampleStore5());
    cvtest::writeFile(s6, sampleStore6());
    QStringList out{s5, s6};
    if (!cvtest::fixturesDir().isEmpty())
        for (const QString &n : QDir(cvtest::fixture(QStringLiteral("mbm"))).entryList({QStringLiteral("*.mbm")}))
            if (!n.startsWith(QLatin1String("rom-image")))
                out << cvtest::fixture(QStringLiteral("mbm/") + n);
    return out;
}

// A 1-bit BMP of w x h pixels whose palette holds the two colours
// (0x00RRGGBB), pixel (x, y) of colour 1 where ink(x, y) is true.
template <class Ink>
QByteArray oneBitBmp(int w, int h, quint32 colour0, quint32 colour1, Ink ink)
{
    const qint64 stride = (qint64(w) + 31) / 32 * 4;
    QByteArray b("BM");
    const quint32 offset = 14 + 40 + 8;
    const auto put16 = [&](quint32 v) {
        b.append(char(v));
        b.append(char(v >> 8));
    };
    put32(b, quint32(offset + stride * h));
    put32(b, 0);
    put32(b, offset);
    for (quint32 v : {40u, quint32(w), quint32(h)})
        put32(b, v);
    put16(1);
    put16(1);
    for (quint32 v : {0u, quint32(stride * h), 2835u, 2835u, 2u, 2u})
        put32(b, v);
    for (quint32 c : {colour0, colour1})
        put32(b, c); // B, G, R and a zero byte
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x)
            if (ink(x, y))
                row[x / 8] = char(uchar(row[x / 8]) | 0x80 >> (x % 8));
        b += row;
    }
    return b;
}

// A store of grey bitmaps as made by "bmconv g.mbm /4grey.png /8grey.png":
// every level of 4 bits, then every level of 8 bits, packed where that is
// shorter.
inline QByteArray greyStore()
{
    std::vector<mbm::BitmapToWrite> bitmaps;
    for (const quint32 bpp : {4u, 8u}) {
        mbm::BitmapToWrite b;
        b.width = bpp == 4 ? 16 : 32;
        b.height = bpp == 4 ? 3 : 16;
        b.bpp = bpp;
        b.colourFlag = mbm::Greyscale;
        b.twipsWidth = b.width * 15;
        b.twipsHeight = b.height * 15;
        const qint64 stride = mbm::strideFor(b.width, bpp);
        b.rows = QByteArray(stride * b.height, '\0');
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                // Levels in order on the first row, then runs and a scramble.
                const int level = bpp == 4 ? (y == 0 ? x : y == 1 ? x / 4 : (x * 7) % 16) : (y * 32 + x) % 256;
                const qint64 bit = qint64(x) * bpp;
                b.rows[stride * y + bit / 8] = char(uchar(b.rows[stride * y + bit / 8]) | level << (bit % 8));
            }
        bitmaps.push_back(b);
    }
    return mbm::encodeMbm(bitmaps);
}

// A damaged input and the words its refusal must name.
struct DamagedFile {
    QString name;
    QByteArray bytes;
    QString reason;
};

inline void set32(QByteArray &b, qint64 at, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char(v >> (8 * k));
}

// A sound 24-bit BMP of 20 x 10 pixels in several colours: 54 bytes of
// header, rows of 60 bytes.
inline QByteArray soundBmp()
{
    std::vector<quint32> px(200);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | quint32(i * 0x0A1B2C);
    return mbm::encodeBmp(px, 20, 10, false, 0, 0);
}

// A BMP cut at several points, its pixel-data offset past or too near the
// end or inside its header, a side of 0.
inline std::vector<DamagedFile> damagedBmps()
{
    const QByteArray good = soundBmp();
    const qint64 n = good.size(); // 654
    const auto withWord = [&](qint64 at, quint32 v) {
        QByteArray b = good;
        set32(b, at, v);
        return b;
    };
    return {
        {QStringLiteral("half.bmp"), good.left(n / 2), QStringLiteral("pixel data cut short (273 of 600 bytes)")},
        {QStringLiteral("onebyte.bmp"), good.left(n - 1), QStringLiteral("pixel data cut short (599 of 600 bytes)")},
        {QStringLiteral("rowsgone.bmp"), good.left(55), QStringLiteral("pixel data cut short (1 of 600 bytes)")},
        {QStringLiteral("inheader.bmp"), good.left(30), QStringLiteral("header cut short")},
        {QStringLiteral("pastend.bmp"), withWord(10, 5000), QStringLiteral("pixel data offset 5000 lies outside the file (654 bytes)")},
        {QStringLiteral("atend.bmp"), withWord(10, quint32(n)), QStringLiteral("pixel data offset 654 lies outside the file (654 bytes)")},
        {QStringLiteral("nearend.bmp"), withWord(10, quint32(n - 100)), QStringLiteral("pixel data cut short (100 of 600 bytes)")},
        {QStringLiteral("inside.bmp"), withWord(10, 30), QStringLiteral("pixel data offset 30 lies inside the header (54 bytes)")},
        {QStringLiteral("width0.bmp"), withWord(18, 0), QStringLiteral("width 0")},
        {QStringLiteral("height0.bmp"), withWord(22, 0), QStringLiteral("height 0")},
    };
}

// Multi-bitmap files whose bitmap 1 has a side of 0: hand-made, and the
// fixture so patched when the fixtures are there.
inline std::vector<DamagedFile> zeroSideStores()
{
    const QByteArray good = makeStore({Raw{4, 2, 0, 0, 24, 1, mbm::NoCompression, QByteArray(24, 'x')},
                                       Raw{2, 2, 0, 0, 8, 1, mbm::NoCompression, QByteArray(8, 'y')}});
    std::vector<std::pair<QString, QByteArray>> sources{{QStringLiteral("made"), good}};
    if (!cvtest::fixturesDir().isEmpty())
        sources.push_back({QStringLiteral("icons"), cvtest::readFile(cvtest::fixture(QStringLiteral("mbm/s60-ybrowser-icons.mbm")))});
    std::vector<DamagedFile> out;
    for (const auto &[name, bytes] : sources) {
        const qint64 header = get32(bytes, get32(bytes, 16) + 4); // bitmap 1
        for (int side : {0, 1}) {
            QByteArray b = bytes;
            set32(b, header + 8 + 4 * side, 0);
            out.push_back({name + (side ? QStringLiteral("-height0.mbm") : QStringLiteral("-width0.mbm")), b,
                           side ? QStringLiteral("Bitmap 1: damaged, height 0") : QStringLiteral("Bitmap 1: damaged, width 0")});
        }
    }
    return out;
}

} // namespace mbmtest
