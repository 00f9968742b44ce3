#pragma once
// Colours of multi-bitmaps: the device's fixed 256- and 16-colour palettes
// that colour bitmaps of 8 and 4 bits index, the colours of the converter's
// palette file, grey levels, and the conversion of 0xAARRGGBB pixels to rows
// of a given depth.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace mbm {

using Palette256 = std::array<quint32, 256>; // 0x00RRGGBB

// The device's palette, which the pixels of an 8-bit colour bitmap index
// (files carry none): a 0x33-step cube (red fastest) with 40 reds, greens,
// blues and greys between its halves; 0 is black, 255 white. Its 256 colours
// are distinct, and every colour of resourcePalette() is among them.
const Palette256 &devicePalette();

// The colours of the converter's palette file pal.txt, in its order: a
// 6 x 6 x 6 cube of FF, CC, 99, 66, 33, 00 (blue fastest), ten greys from
// EE to 11, black, and white at 255. Not an order the device knows: it only
// chooses colours for 8-bit writes.
const Palette256 &resourcePalette();

// The palette file: 256 lines "0x00P1P2P3" CR LF (P1 blue, P2 green, P3
// red), 3072 bytes.
QByteArray paletteText(const Palette256 &palette = resourcePalette());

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
// 24, 32 colour) from width x height pixels 0xAARRGGBB. At 1 bit a picture
// of exactly two colours stores its darker colour as black and its lighter
// as white; any other picture, like the other grey depths, goes by
// luminance. 8-bit colour stores device palette indexes: of the nearest
// device colour, or, with a palette (a palette file's colours), of the
// nearest colour of that palette (its nearest device colour where the
// device lacks it). At 32 bpp the fourth byte is the alpha for ColourAlpha,
// 0xFF otherwise. Empty for a bitmap too large (tooLarge()).
QByteArray fromArgb(const std::vector<quint32> &pixels, qint32 width, qint32 height, quint32 bpp,
                    quint32 colourFlag, const Palette256 *palette = nullptr);

} // namespace mbm
