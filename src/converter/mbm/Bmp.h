#pragma once
// Plain Windows BMP files as the unpacker writes them: bottom-up rows,
// 24-bit B, G, R, or 32-bit B, G, R, A when the alpha is kept; the
// resolution that stands for a bitmap's twips size; and the check of a BMP
// file's layout before an image library reads it.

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

// The bytes of a BMP file's start that bmpDamage() reads.
constexpr qint64 kBmpHeadBytes = 34;

// What is wrong with the layout of a BMP file of `fileSize` bytes that
// begins with `head` (its first kBmpHeadBytes, or all of a shorter file): a
// header cut short, a side of 0, pixel data that begins past the end of the
// file, or plain rows cut short. Empty when the layout holds together, or
// when the bytes are no BMP file (no "BM"). The image library reads such a
// file without a word, rows it cannot read left black.
QString bmpDamage(const QByteArray &head, qint64 fileSize);

} // namespace mbm
