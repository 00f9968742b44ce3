#pragma once
// Plain Windows BMP files as the unpacker writes them: bottom-up rows,
// 24-bit B, G, R, or 32-bit B, G, R, A when the alpha is kept; and the
// resolution that stands for a bitmap's twips size.

#include <QByteArray>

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

} // namespace mbm
