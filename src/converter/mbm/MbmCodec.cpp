/*
 * Reads and writes multi-bitmap files held in memory. For reading, listMbm() checks the outer file
 * and the bitmap headers, unpackRows() turns one bitmap's stored bytes into padded pixel rows, and
 * toArgb() turns those rows into 0xAARRGGBB pixels. Writing goes the other way: storeBitmap()
 * settles on packed or plain data for a bitmap, and encodeStore() lays the results out one after
 * another with a table of offsets at the end. strideFor() and rowsBytes() are the common measure
 * of a bitmap's rows, so the truncation checks, the decoder's output size and the pixel conversion
 * agree.
 */
#include "converter/mbm/MbmCodec.h"

#include "converter/mbm/MbmColour.h"

#include <cstring>
#include <new>

namespace mbm {

namespace {

// Built byte by byte, so `p` needs no alignment; the caller makes sure that four bytes are there.
quint32 le32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void put32(QByteArray &b, quint32 v)
{
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    b.append(bytes, 4);
}

// CRC with polynomial 0x1021, start value 0, high bit first. `count` bounds the index and is not
// the number of bytes taken: count 12 with step 2 takes bytes 0, 2, 4, 6, 8 and 10.
quint16 crc16(const uchar *bytes, int count, int step)
{
    quint16 crc = 0;
    for (int i = 0; i < count; i += step) {
        crc ^= quint16(bytes[i]) << 8;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? quint16(crc << 1 ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

// The compressions a depth may carry.
bool compressionFits(quint32 compression, quint32 bpp)
{
    switch (compression) {
    // Plain data passes with any depth, even an unknown one, so callers have to check the depth
    // separately.
    case NoCompression: return true;
    case ByteRle: return bpp <= 8;
    case TwelveBitRle: return bpp == 12;
    case SixteenBitRle: return bpp == 16;
    case TwentyFourBitRle: return bpp == 24;
    case ThirtyTwoBitRle:
    case ThirtyTwoAlphaRle: return bpp == 32;
    default: return false;
    }
}

// The byte-oriented scheme: count byte n < 128 repeats the next pixel n+1
// times, n >= 128 copies 256-n pixels. Each stream pixel of `InPix` bytes
// becomes `OutPix` bytes (3 to 4 pads with 0xFF). The pixel sizes are
// compile-time constants so that each pixel is copied by a store or two
// rather than a call.
template <int InPix, int OutPix>
bool decodeBytes(const uchar *in, qint64 inSize, uchar *out, qint64 outSize)
{
    // The loop below advances by whole pixels and ends exactly at `oend`. An output size of 0
    // succeeds without reading any input.
    if (outSize % OutPix != 0)
        return false;
    const uchar *ip = in, *iend = in + inSize;
    uchar *op = out, *oend = out + outSize;
    while (op < oend) {
        if (ip >= iend)
            return false;
        // With one-byte pixels, 02 AA gives AA AA AA, and FE AA BB gives AA BB (256 - 254 = 2
        // pixels).
        const uint n = *ip++;
        if (n < 128) {
            const qint64 count = qint64(n) + 1;
            // A run that would pass the end of the output is a failure and is not clipped. Input
            // left over once the output is full is ignored.
            if (iend - ip < InPix || (oend - op) / OutPix < count)
                return false;
            if constexpr (OutPix == 1) {
                std::memset(op, *ip, size_t(count));
                op += count;
            } else {
                uchar px[OutPix];
                for (int k = 0; k < OutPix; ++k)
                    px[k] = k < InPix ? ip[k] : uchar(0xFF);
                for (qint64 k = 0; k < count; ++k, op += OutPix)
                    std::memcpy(op, px, OutPix);
            }
            ip += InPix;
        } else {
            const qint64 count = 256 - qint64(n);
            if ((iend - ip) / InPix < count || (oend - op) / OutPix < count)
                return false;
            if constexpr (InPix == OutPix) {
                std::memcpy(op, ip, size_t(count * InPix));
                op += count * InPix;
                ip += count * InPix;
            } else {
                // Reached only for three bytes in and four out, which is why the fourth byte can
                // be addressed as op[3].
                for (qint64 k = 0; k < count; ++k, ip += InPix, op += OutPix) {
                    std::memcpy(op, ip, InPix);
                    op[3] = 0xFF;
                }
            }
        }
    }
    return true;
}

// Each little-endian word holds a run: the top 4 bits are the length less one, the low 12 the
// pixel. The bytes BC 3A make 0x3ABC, four pixels of 0x0ABC. There is no form for unlike pixels,
// and an odd last input byte is dropped.
bool decodeTwelve(const uchar *in, qint64 inSize, uchar *out, qint64 outSize)
{
    if (outSize % 2 != 0)
        return false;
    const qint64 words = inSize / 2;
    qint64 o = 0;
    const qint64 outWords = outSize / 2;
    for (qint64 i = 0; o < outWords; ++i) {
        if (i >= words)
            return false;
        const quint32 w = quint32(in[2 * i]) | quint32(in[2 * i + 1]) << 8;
        const qint64 count = (w >> 12) + 1;
        if (outWords - o < count)
            return false;
        const uchar px[2] = {uchar(w), uchar((w >> 8) & 0x0F)};
        for (qint64 k = 0; k < count; ++k, ++o)
            std::memcpy(out + 2 * o, px, 2);
    }
    return true;
}

// `index` counts from 0, the message from 1.
QString bitmapError(int index, const char *what)
{
    return QStringLiteral("Bitmap %1: %2").arg(index + 1).arg(QLatin1String(what));
}

} // namespace

// Bytes from one row to the next, or -1 for a width outside 0..INT32_MAX or an unknown depth.
qint64 strideFor(qint64 width, quint32 bpp)
{
    if (width < 0 || width > INT32_MAX || !isValidDepth(bpp))
        return -1;
    // Rows of 24 bits are padded to 12 bytes, not 4: a width of 5 has 15 bytes of pixels and a
    // stride of 24.
    if (bpp == 24)
        return (width * 3 + 11) / 12 * 12;
    // A 12-bit pixel takes a whole 16-bit word: a width of 3 has 48 bits, which gives a stride of
    // 8.
    const qint64 bits = width * (bpp == 12 ? 16 : bpp);
    return (bits + 31) / 32 * 4;
}

// Has two special results: -1 when a side or the depth is invalid, and kMaxUnpackedBytes + 1 for
// anything over the limit. The latter is not a true size, so test tooLarge() before allocating by
// it.
qint64 rowsBytes(qint64 width, qint64 height, quint32 bpp)
{
    const qint64 stride = strideFor(width, bpp);
    if (stride < 0 || height < 0 || height > INT32_MAX)
        return -1;
    // Both factors are below 2^36, but their product may pass 2^63.
    if (height != 0 && stride > kMaxUnpackedBytes / height)
        return kMaxUnpackedBytes + 1;
    return stride * height;
}

// Bounds the rows and also the four bytes a pixel that toArgb() needs, which for 1-bit rows is
// about 32 times their size. Invalid sides or depths give false here, so they must be caught
// separately.
bool tooLarge(qint64 width, qint64 height, quint32 bpp)
{
    const qint64 rows = rowsBytes(width, height, bpp);
    // Both sides are below 2^31 when the rows have a size.
    return rows > kMaxUnpackedBytes || (rows >= 0 && width * height > kMaxUnpackedBytes / 4);
}

// The sides are tested on their own because rowsBytes() answers -1 for one above INT32_MAX, which
// tooLarge() does not report.
bool beyondFileStore(qint64 width, qint64 height, quint32 bpp)
{
    return width > INT32_MAX || height > INT32_MAX || tooLarge(width, height, bpp);
}

bool isValidDepth(quint32 bpp)
{
    switch (bpp) {
    case 1: case 2: case 4: case 8: case 12: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// Lays the three UIDs out as 12 little-endian bytes; the CRC of the odd-numbered bytes becomes the
// high half, that of the even-numbered ones the low half.
quint32 uidChecksum(quint32 uid1, quint32 uid2, quint32 uid3)
{
    uchar b[12];
    const quint32 u[3] = {uid1, uid2, uid3};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            b[i * 4 + k] = uchar(u[i] >> (8 * k));
    return quint32(crc16(b + 1, 11, 2)) << 16 | crc16(b, 12, 2);
}

// Stops at the first fault, with the bitmaps accepted before it still in the list. The outcome
// becomes Read only after every entry has passed; a table of 0 entries passes too.
Listing listMbm(const QByteArray &file)
{
    Listing l;
    const uchar *p = reinterpret_cast<const uchar *>(file.constData());
    const qint64 size = file.size();
    // Tested ahead of the length, as these first four bytes alone decide it.
    if (size >= 4 && le32(p) == kUidRomImage) {
        l.outcome = Outcome::RomImage;
        l.error = QStringLiteral("ROM image multi-bitmap files cannot be read");
        return l;
    }
    if (size < 20) {
        // One to three bytes count as a truncated file whatever they are; 4 to 19 bytes only when
        // they begin with the right UID. An empty file is no multi-bitmap file.
        const bool prefix = size < 4 || le32(p) == kUidFileStore;
        l.outcome = prefix && size > 0 ? Outcome::Damaged : Outcome::NotMbm;
        l.error = prefix && size > 0 ? QStringLiteral("File is truncated")
                                     : QStringLiteral("Not a multi-bitmap file");
        return l;
    }
    if (le32(p) != kUidFileStore || le32(p + 4) != kUidMultiBitmap) {
        l.outcome = Outcome::NotMbm;
        l.error = QStringLiteral("Not a multi-bitmap file");
        return l;
    }
    // The third UID may have any value, as long as the checksum covers it.
    if (le32(p + 12) != uidChecksum(le32(p), le32(p + 4), le32(p + 8))) {
        l.outcome = Outcome::NotMbm;
        l.error = QStringLiteral("Bad UID checksum");
        return l;
    }
    const qint64 trailer = le32(p + 16);
    if (trailer < 20 || trailer + 4 > size) {
        l.error = QStringLiteral("Bitmap table lies outside the file");
        return l;
    }
    const qint64 count = le32(p + trailer);
    // Bounds the count by the bytes that follow it, so the reserve below cannot be driven by a
    // damaged count. With the table at 20 in a file of 28 bytes, (28 - 20 - 4) / 4 allows one
    // entry.
    if (count > (size - trailer - 4) / 4) {
        l.error = QStringLiteral("Bitmap table lies outside the file");
        return l;
    }
    l.bitmaps.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        const int n = int(i);
        BitmapInfo b;
        b.offset = le32(p + trailer + 4 + 4 * i);
        // The fixed header fields must lie wholly inside the file before they are read through
        // `h`.
        if (b.offset < 20 || b.offset + kHeaderLength > size) {
            l.error = bitmapError(n, "header lies outside the file");
            return l;
        }
        const uchar *h = p + b.offset;
        b.totalLength = le32(h);
        b.headerLength = le32(h + 4);
        b.width = qint32(le32(h + 8));
        b.height = qint32(le32(h + 12));
        b.twipsWidth = qint32(le32(h + 16));
        b.twipsHeight = qint32(le32(h + 20));
        b.bpp = le32(h + 24);
        b.colourFlag = le32(h + 28);
        b.paletteSize = le32(h + 32);
        b.compression = le32(h + 36);
        // A header longer than kHeaderLength is accepted; its further fields are not read.
        if (b.headerLength < kHeaderLength || b.totalLength < b.headerLength || b.offset + b.totalLength > size) {
            l.error = bitmapError(n, "data lies outside the file");
            return l;
        }
        if (b.width < 0 || b.height < 0) {
            l.error = bitmapError(n, "negative size");
            return l;
        }
        // No bitmap is stored without pixels: a side of 0 is a damaged header,
        // whose unpacked file no reader takes.
        if (b.width == 0 || b.height == 0) {
            l.error = bitmapError(n, b.width == 0 ? "damaged, width 0" : "damaged, height 0");
            return l;
        }
        // Has to come before the size check, since tooLarge() answers false for an unknown depth.
        if (!isValidDepth(b.bpp)) {
            l.error = bitmapError(n, "unknown colour depth");
            return l;
        }
        if (!compressionFits(b.compression, b.bpp)) {
            l.error = bitmapError(n, "unknown compression for its colour depth");
            return l;
        }
        if (tooLarge(b.width, b.height, b.bpp)) {
            l.error = bitmapError(n, "too large");
            return l;
        }
        // Only plain data can be measured against the sides here. Packed data that is too short
        // shows up when it is decoded.
        if (b.compression == NoCompression && b.dataLength() < rowsBytes(b.width, b.height, b.bpp)) {
            l.error = bitmapError(n, "pixel data is truncated");
            return l;
        }
        l.bitmaps.push_back(b);
    }
    l.outcome = Outcome::Read;
    return l;
}

// True only when exactly `outSize` bytes were filled; after false, `out` may be partly written.
// ThirtyTwoBitRle stores three bytes a pixel and gets its fourth, 0xFF, while decoding.
bool decodeRle(const uchar *in, qint64 inSize, quint32 compression, uchar *out, qint64 outSize)
{
    switch (compression) {
    case ByteRle: return decodeBytes<1, 1>(in, inSize, out, outSize);
    case TwelveBitRle: return decodeTwelve(in, inSize, out, outSize);
    case SixteenBitRle: return decodeBytes<2, 2>(in, inSize, out, outSize);
    case TwentyFourBitRle: return decodeBytes<3, 3>(in, inSize, out, outSize);
    case ThirtyTwoBitRle: return decodeBytes<3, 4>(in, inSize, out, outSize);
    case ThirtyTwoAlphaRle: return decodeBytes<4, 4>(in, inSize, out, outSize);
    default: return false;
    }
}

// Repeats the header checks of listMbm(), so a BitmapInfo that is paired with another file or was
// changed since is refused instead of read out of bounds.
Unpacked unpackRows(const QByteArray &file, const BitmapInfo &b)
{
    Unpacked u;
    const qint64 size = rowsBytes(b.width, b.height, b.bpp);
    if (size < 0 || !compressionFits(b.compression, b.bpp) || b.headerLength < kHeaderLength || b.offset < 0
        || b.totalLength < b.headerLength || b.offset + b.totalLength > file.size()) {
        u.error = QStringLiteral("Bitmap header is damaged");
        return u;
    }
    // Must precede the allocation below: `size` may be the over-limit marker of rowsBytes().
    if (tooLarge(b.width, b.height, b.bpp)) {
        u.error = QStringLiteral("Bitmap is too large");
        return u;
    }
    const uchar *data = reinterpret_cast<const uchar *>(file.constData()) + b.dataOffset();
    if (b.compression == NoCompression) {
        if (b.dataLength() < size) {
            u.error = QStringLiteral("Pixel data is truncated");
            return u;
        }
        // Copies the bytes, so the rows outlive `file`; data beyond the last row is left out.
        u.rows = QByteArray(reinterpret_cast<const char *>(data), size);
        u.ok = true;
        return u;
    }
    // Needs no clearing: the decoder either fills every byte or fails, and then the rows are
    // dropped.
    u.rows = QByteArray(size, Qt::Uninitialized);
    if (!decodeRle(data, b.dataLength(), b.compression, reinterpret_cast<uchar *>(u.rows.data()), size)) {
        u.rows.clear();
        u.error = QStringLiteral("Compressed pixel data is damaged");
        return u;
    }
    u.ok = true;
    return u;
}

// Gives an empty vector when the sides or depth are invalid or too large, or when `rows` is
// shorter than they require.
std::vector<quint32> toArgb(const BitmapInfo &b, const QByteArray &rows)
{
    const qint64 stride = strideFor(b.width, b.bpp);
    const qint64 size = rowsBytes(b.width, b.height, b.bpp);
    if (size < 0 || tooLarge(b.width, b.height, b.bpp) || rows.size() < size)
        return {};
    std::vector<quint32> out(size_t(qint64(b.width) * b.height));
    // Depths 1 and 2 are grey whatever the flag says; the colour tables serve 4 and 8 bits only.
    const bool grey = b.colourFlag == Greyscale || b.bpp < 4;
    const Palette256 &pal = devicePalette();
    const auto &c16 = colour16Table();
    quint32 *o = out.data();
    for (qint32 y = 0; y < b.height; ++y) {
        const uchar *row = reinterpret_cast<const uchar *>(rows.constData()) + stride * y;
        for (qint32 x = 0; x < b.width; ++x) {
            quint32 rgb = 0, a = 0xFF;
            if (b.bpp <= 8) {
                // The leftmost pixel sits in the lowest bits of a byte. At 2 bits, pixel 5 starts
                // at bit 10: byte 1, shifted right by 2, masked with 3.
                const qint64 bit = qint64(x) * b.bpp;
                const quint32 v = (row[bit / 8] >> (bit % 8)) & ((1u << b.bpp) - 1);
                if (grey)
                    rgb = greyValue(v, b.bpp) * 0x010101u;
                else
                    rgb = b.bpp == 8 ? pal[v] : c16[v];
            } else if (b.bpp == 12 || b.bpp == 16) {
                const quint32 v = quint32(row[2 * x]) | quint32(row[2 * x + 1]) << 8;
                if (b.bpp == 12) {
                    // Multiplying by 0x11 doubles each 4-bit digit: 0xABC becomes 0xAABBCC.
                    rgb = ((v >> 8) & 15) * 0x110000u | ((v >> 4) & 15) * 0x1100u | (v & 15) * 0x11u;
                } else {
                    const quint32 r = (v >> 11) & 31, g = (v >> 5) & 63, bl = v & 31;
                    // The top bits are repeated at the bottom so that full intensity reaches 255:
                    // 31 gives 248 | 7, and 63 gives 252 | 3.
                    rgb = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (bl << 3 | bl >> 2);
                }
            } else if (b.bpp == 24) {
                rgb = quint32(row[3 * x + 2]) << 16 | quint32(row[3 * x + 1]) << 8 | row[3 * x];
            } else {
                rgb = quint32(row[4 * x + 2]) << 16 | quint32(row[4 * x + 1]) << 8 | row[4 * x];
                // Without this flag the fourth byte is ignored and the pixel stays opaque.
                if (b.colourFlag == ColourAlpha)
                    a = row[4 * x + 3];
            }
            *o++ = a << 24 | rgb;
        }
    }
    return out;
}

// Must name the scheme that encodeRle() uses for the same depth; 32 bits has none in either.
quint32 rleFor(quint32 bpp)
{
    if (bpp <= 8)
        return ByteRle;
    switch (bpp) {
    case 12: return TwelveBitRle;
    case 16: return SixteenBitRle;
    case 24: return TwentyFourBitRle;
    default: return NoCompression;
    }
}

QByteArray encodeRle(const QByteArray &rows, quint32 bpp)
{
    QByteArray out;
    const uchar *d = reinterpret_cast<const uchar *>(rows.constData());
    if (bpp == 12) {
        const qint64 n = rows.size() / 2;
        out.reserve(rows.size());
        // Masks the top 4 bits off, since the run length goes there.
        auto word = [d](qint64 i) { return quint32(d[2 * i]) | quint32(d[2 * i + 1] & 0x0F) << 8; };
        for (qint64 i = 0; i < n;) {
            const quint32 w = word(i);
            qint64 r = 1;
            // The length field holds 0 to 15, so a run ends at 16 pixels. Four pixels of 0xABC
            // become 0x3ABC. At worst each pixel costs one word, so the result never outgrows the
            // rows.
            while (r < 16 && i + r < n && word(i + r) == w)
                ++r;
            const quint32 v = quint32(r - 1) << 12 | w;
            out.append(char(v));
            out.append(char(v >> 8));
            i += r;
        }
        return out;
    }
    const int p = bpp <= 8 ? 1 : bpp == 16 ? 2 : bpp == 24 ? 3 : 0;
    if (p == 0)
        return {};
    const qint64 n = rows.size() / p;
    // An estimate only, and append() grows the buffer past it if needed: with one-byte pixels, A B
    // B takes four bytes.
    out.reserve(rows.size() + rows.size() / 64 + 8);
    auto same = [d, p](qint64 a, qint64 b) { return std::memcmp(d + a * p, d + b * p, size_t(p)) == 0; };
    for (qint64 i = 0; i < n;) {
        qint64 r = 1;
        while (r < 128 && i + r < n && same(i, i + r))
            ++r;
        if (r >= 2) {
            out.append(char(r - 1));
            out.append(reinterpret_cast<const char *>(d + i * p), p);
            i += r;
            continue;
        }
        qint64 j = i;
        // Collects unlike pixels and stops before one that starts a pair. No pair starts at `i`,
        // so at least one pixel is taken and the count byte lies in 128..255. A B C C gives 254 A
        // B, then 1 C.
        while (j < n && j - i < 128 && !(j + 1 < n && same(j, j + 1)))
            ++j;
        const qint64 count = j - i;
        out.append(char(256 - count));
        out.append(reinterpret_cast<const char *>(d + i * p), count * p);
        i = j;
    }
    return out;
}

StoredBitmap storeBitmap(const BitmapToWrite &b)
{
    // Starts out plain. The header's own rows are cleared so that unpacked pixels are not kept
    // beside the packed ones.
    StoredBitmap s{b, NoCompression, b.rows};
    s.header.rows.clear();
    // The depth test matters: encodeRle() returns nothing for 32 bits, and an empty result would
    // pass as the smaller one below.
    if (b.allowRle && b.bpp < 32) {
        QByteArray packed = encodeRle(b.rows, b.bpp);
        if (packed.size() < s.data.size()) {
            s.data = std::move(packed);
            s.compression = rleFor(b.bpp);
        }
    }
    return s;
}

// The exact length encodeStore() will produce, known before anything is written; 24 bytes for no
// bitmaps.
qint64 fileStoreBytes(qint64 count, qint64 dataBytes)
{
    // UIDs, checksum and trailer offset; a header per bitmap; the table's
    // count and one offset per bitmap.
    return 20 + count * (kHeaderLength + 4) + dataBytes + 4;
}

QByteArray encodeStore(const std::vector<StoredBitmap> &bitmaps)
{
    qint64 dataBytes = 0;
    for (const StoredBitmap &b : bitmaps)
        dataBytes += b.data.size();
    // Comes first because offsets and lengths are cast to 32 bits below. An empty result means
    // that the file would be over the limit.
    if (fileStoreBytes(qint64(bitmaps.size()), dataBytes) > kMaxFileStoreBytes)
        return {};
    QByteArray out;
    put32(out, kUidFileStore);
    put32(out, kUidMultiBitmap);
    put32(out, 0);
    put32(out, uidChecksum(kUidFileStore, kUidMultiBitmap, 0));
    put32(out, 0); // trailer offset, set below
    std::vector<quint32> offsets;
    for (const StoredBitmap &s : bitmaps) {
        const BitmapToWrite &b = s.header;
        // Taken before the header is appended, so that it points at the header's first field, the
        // total length.
        offsets.push_back(quint32(out.size()));
        put32(out, quint32(kHeaderLength + s.data.size()));
        put32(out, quint32(kHeaderLength));
        put32(out, quint32(b.width));
        put32(out, quint32(b.height));
        put32(out, quint32(b.twipsWidth));
        put32(out, quint32(b.twipsHeight));
        put32(out, b.bpp);
        put32(out, b.colourFlag);
        // The palette size; no palette is written.
        put32(out, 0);
        put32(out, s.compression);
        out += s.data;
    }
    const quint32 trailer = quint32(out.size());
    put32(out, quint32(offsets.size()));
    for (quint32 o : offsets)
        put32(out, o);
    // Fills in the field at byte 16, low byte first, now that the table's place is known.
    for (int k = 0; k < 4; ++k)
        out[16 + k] = char(trailer >> (8 * k));
    return out;
}

// Keeps the order of the bitmaps. An empty list gives a file with an empty table, which listMbm()
// accepts.
QByteArray encodeMbm(const std::vector<BitmapToWrite> &bitmaps)
{
    std::vector<StoredBitmap> stored;
    stored.reserve(bitmaps.size());
    for (const BitmapToWrite &b : bitmaps)
        stored.push_back(storeBitmap(b));
    return encodeStore(stored);
}

} // namespace mbm
