#pragma once
// Colours of multi-bitmaps: the 256-colour palette (also the text of the
// converter's palette file), the 16-colour table, grey levels, and the
// conversion of 0xAARRGGBB pixels to rows of a given depth.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace mbm {

using Palette256 = std::array<quint32, 256>; // 0x00RRGGBB

// The built-in 256-colour palette: a 6 x 6 x 6 cube of FF, CC, 99, 66, 33,
// 00 (blue fastest), ten greys from EE to 11, black, and white at 255.
const Palette256 &defaultPalette();

// The palette file: 256 lines "0x00P1P2P3" CR LF (P1 blue, P2 green, P3
// red), 3072 bytes.
QByteArray paletteText(const Palette256 &palette = defaultPalette());

// Reads a palette file: 256 lines of "0x" and eight hexadecimal digits,
// blank lines and surrounding blanks ignored. False when it is not that.
bool parsePaletteText(const QByteArray &text, Palette256 *palette);

// The 16-colour table of 4-bit colour bitmaps (0x00RRGGBB).
const std::array<quint32, 16> &colour16Table();

// Grey value 0..255 of level `level` at `bpp` bits (evenly spread levels).
inline quint32 greyValue(quint32 level, quint32 bpp)
{
    const quint32 top = (1u << bpp) - 1;
    return (level * 255 + top / 2) / top;
}

// The luminance 0..255 of a colour, the one rule for every grey depth.
inline quint32 luminance(quint32 rgb)
{
    const quint32 r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

// Index of the entry nearest to a colour (the first of equals).
int nearestIndex(const quint32 *table, int count, quint32 rgb);

// Rows at `bpp` (1, 2, 4, 8 grey when colourFlag is Greyscale; 4, 8, 12, 16,
// 24, 32 colour) from width x height pixels 0xAARRGGBB. The palette serves
// 8-bit colour (the built-in one when null). At 32 bpp the fourth byte is
// the alpha for ColourAlpha, 0xFF otherwise.
QByteArray fromArgb(const std::vector<quint32> &pixels, qint32 width, qint32 height, quint32 bpp,
                    quint32 colourFlag, const Palette256 *palette = nullptr);

} // namespace mbm
