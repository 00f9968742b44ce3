#pragma once
// Plain Windows BMP files as the unpacker writes them: bottom-up rows,
// 24-bit B, G, R, or 32-bit B, G, R, A when the alpha is kept; the
// resolution that stands for a bitmap's twips size; the check of a BMP
// file's layout before an image library reads it; and our own reader for
// the BMP forms the library refuses.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace mbm {

// width x height pixels 0xAARRGGBB, first row first.
QByteArray encodeBmp(const std::vector<quint32> &argb, qint32 width, qint32 height, bool keepAlpha,
                     qint32 pixelsPerMetreX, qint32 pixelsPerMetreY);

// Pixels per metre of `pixels` spread over `twips` (1440 a inch); 0 when
// either is 0 or the result does not fit.
qint32 pixelsPerMetre(qint64 pixels, qint64 twips);

// The twips size of `pixels` at a resolution in pixels per metre; 0 when
// the resolution is 0 or less.
qint32 twipsFor(qint64 pixels, qint64 pixelsPerMetre);

// What is wrong with the layout of a BMP file: a header cut short, a side
// of 0, pixel data that begins inside the header or past the end of the
// file, plain rows cut short, or run-length data that ends before its last
// row. Empty when the layout holds together, or when the bytes are no BMP
// file (no "BM"). The image library reads such a file without a word, rows
// it cannot read left black.
QString bmpDamage(const QByteArray &file);

// A BMP file read by our own reader: every header form (12 to 124 bytes),
// 1, 4 and 8 bits with a palette (plain or run-length), 16, 24 and 32 bits
// (plain or with colour masks). Run-length data may end with an end-of-line
// code instead of the end-of-bitmap one.
struct DecodedBmp {
    bool ok = false;
    QString error;
    qint32 width = 0;
    qint32 height = 0;
    quint32 depth = 0;              // 1, 4 or 8: `indexes`; 24 or 32: `argb`
    std::vector<quint32> palette;   // 0xFFRRGGBB, for depths up to 8
    std::vector<uchar> indexes;     // one byte a pixel, first row first
    std::vector<quint32> argb;      // 0xAARRGGBB, first row first
    bool hasAlpha = false;          // depth 32: the fourth byte is alpha
    qint32 pixelsPerMetreX = 0;
    qint32 pixelsPerMetreY = 0;
};
// Reads `file` whole; the caller checks its sides against its limits first
// (bmpSides()).
DecodedBmp decodeBmp(const QByteArray &file);

// The sides and bits per pixel a BMP header declares; false when the bytes
// hold no BMP header.
bool bmpSides(const QByteArray &file, qint64 *width, qint64 *height, quint32 *bpp);

} // namespace mbm
