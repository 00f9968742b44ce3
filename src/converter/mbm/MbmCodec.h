#pragma once
// The multi-bitmap (MBM) file codec: the listing of a file store's bitmaps,
// the unpacking of one bitmap's rows, colours, and the writing of a store.
//
//   const mbm::Listing l = mbm::listMbm(bytes);
//   if (l.outcome != mbm::Outcome::Read) report(l.error);
//   for (const mbm::BitmapInfo &b : l.bitmaps) {
//       const mbm::Unpacked u = mbm::unpackRows(bytes, b);   // padded rows
//       if (u.ok) show(mbm::toArgb(b, u.rows));               // 0xAARRGGBB
//   }
//
// Every length and offset is checked in 64 bits against the file before a
// byte is read or a buffer allocated; a bitmap's unpacked size is capped.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace mbm {

constexpr quint32 kUidFileStore = 0x10000037;
constexpr quint32 kUidMultiBitmap = 0x10000042;
constexpr quint32 kUidRomImage = 0x10000041;
constexpr qint64 kHeaderLength = 40;
// No bitmap unpacks to more than this.
constexpr qint64 kMaxUnpackedBytes = qint64(256) << 20;

enum Compression : quint32 {
    NoCompression = 0,
    ByteRle = 1,
    TwelveBitRle = 2,
    SixteenBitRle = 3,
    TwentyFourBitRle = 4,
    ThirtyTwoBitRle = 5,      // B, G, R per pixel; the fourth byte unused
    ThirtyTwoAlphaRle = 6,    // B, G, R, A per pixel
};

// Colour flag of a bitmap header.
enum ColourFlag : quint32 { Greyscale = 0, Colour = 1, ColourAlpha = 2 };

struct BitmapInfo {
    qint64 offset = 0;      // of the bitmap's header in the file
    qint64 totalLength = 0; // header and data
    qint64 headerLength = 0;
    qint32 width = 0;
    qint32 height = 0;
    qint32 twipsWidth = 0;
    qint32 twipsHeight = 0;
    quint32 bpp = 0;
    quint32 colourFlag = 0;
    quint32 paletteSize = 0;
    quint32 compression = 0;

    qint64 dataOffset() const { return offset + headerLength; }
    qint64 dataLength() const { return totalLength - headerLength; }
};

enum class Outcome { Read, NotMbm, RomImage, Damaged };

struct Listing {
    Outcome outcome = Outcome::Damaged;
    QString error; // one line, empty when read
    std::vector<BitmapInfo> bitmaps;
};

struct Unpacked {
    bool ok = false;
    QString error;
    QByteArray rows; // stride x height bytes, first row first
};

// Bytes per row of a bitmap: a multiple of 4, of 12 at 24 bpp; 12-bit
// pixels take 16 bits. -1 for a depth that no MBM holds, or a width that no
// header holds (negative or beyond 32 bits).
qint64 strideFor(qint64 width, quint32 bpp);

// The bytes of a bitmap's padded rows, stride x height, computed without
// overflow: -1 where strideFor() gives -1 or the height is negative or
// beyond 32 bits; kMaxUnpackedBytes + 1 for any size above that cap.
qint64 rowsBytes(qint64 width, qint64 height, quint32 bpp);

// True for a bitmap that is not unpacked: its rows, or its pixels at 32
// bits each (as toArgb() gives them), would take more than kMaxUnpackedBytes.
// A side or depth no header holds is not "too large": rowsBytes() gives -1.
bool tooLarge(qint64 width, qint64 height, quint32 bpp);

// True for a picture that no bitmap of a file store can hold at `bpp`: a
// side beyond 32 bits, or tooLarge(). Readers of images ask it of a header's
// declared sides before decoding.
bool beyondFileStore(qint64 width, qint64 height, quint32 bpp);

// True for the depths an MBM holds: 1, 2, 4, 8, 12, 16, 24, 32.
bool isValidDepth(quint32 bpp);

// The header fields and placement of every bitmap; the pixel data is only
// bounds-checked, not unpacked. A bitmap with a side of 0 is damaged.
Listing listMbm(const QByteArray &file);

// The bitmap's padded rows, whatever its compression.
Unpacked unpackRows(const QByteArray &file, const BitmapInfo &info);

// Decoders of the stream forms, exposed for the tests and the benchmark.
// Each fills exactly `outSize` bytes or fails.
bool decodeRle(const uchar *in, qint64 inSize, quint32 compression, uchar *out, qint64 outSize);

// One row buffer as 0xAARRGGBB pixels, width x height, first row first.
std::vector<quint32> toArgb(const BitmapInfo &info, const QByteArray &rows);

// --- writing ---------------------------------------------------------------

struct BitmapToWrite {
    qint32 width = 0;
    qint32 height = 0;
    qint32 twipsWidth = 0;
    qint32 twipsHeight = 0;
    quint32 bpp = 24;
    quint32 colourFlag = Colour;
    QByteArray rows; // stride x height bytes
    // When set, the rows are stored run-length encoded if that is shorter
    // (never at 32 bpp, whose run-length forms are read, not written).
    bool allowRle = true;
};

// The compression a depth is written with when it is run-length encoded.
quint32 rleFor(quint32 bpp);

// The run-length stream of padded rows at a depth below 32 bpp.
QByteArray encodeRle(const QByteArray &rows, quint32 bpp);

// A bitmap as it is stored: its header fields (in `header`, whose rows are
// left empty) and its pixel data, run-length encoded where that is shorter.
struct StoredBitmap {
    BitmapToWrite header;
    quint32 compression = NoCompression;
    QByteArray data;
};
StoredBitmap storeBitmap(const BitmapToWrite &bitmap);

// A file store's offsets and lengths are 32-bit words: no store is larger.
constexpr qint64 kMaxFileStoreBytes = 0xFFFFFFFFLL;

// The size of a file store of `count` bitmaps whose stored data take
// `dataBytes` in all: UIDs, bitmap headers and the trailer's table.
qint64 fileStoreBytes(qint64 count, qint64 dataBytes);

// A whole file store: UIDs with their checksum, the bitmaps, the trailer.
// Empty when it would pass kMaxFileStoreBytes (its offsets would wrap).
QByteArray encodeStore(const std::vector<StoredBitmap> &bitmaps);
QByteArray encodeMbm(const std::vector<BitmapToWrite> &bitmaps);

// The UID checksum word of three UIDs.
quint32 uidChecksum(quint32 uid1, quint32 uid2, quint32 uid3);

} // namespace mbm
