/*
 * Turns 0xAARRGGBB pixels into the padded rows of a stored bitmap and holds the colour tables this
 * needs. fromArgb() checks the sizes, then maps each pixel by luminance, by a nearestIndex()
 * search in a table, or by cutting its channels to fewer bits. The built-in tables are
 * function-local statics, filled on first use and constant from then on. A palette read by
 * parsePaletteText() can be handed to fromArgb(), where it narrows the choice of colours while the
 * stored bytes remain device indexes.
 */
#include "converter/mbm/MbmColour.h"

#include "converter/mbm/MbmCodec.h"

#include <QList>

#include <optional>

namespace mbm {

// An entry's position is the byte stored in a bitmap, so the order must not change. The cube is
// split after 108 of its 216 colours to let the 40 extra shades in: index 107 is cube(107) =
// 0xFFFF66, index 148 is cube(108) = 0x000099.
const Palette256 &devicePalette()
{
    static const Palette256 table = [] {
        Palette256 t{};
        const auto cube = [](int i) {
            const quint32 r = quint32(i % 6) * 0x33, g = quint32((i / 6) % 6) * 0x33, b = quint32(i / 36) * 0x33;
            return r << 16 | g << 8 | b;
        };
        static const quint32 middle[40] = {
            0x111111, 0x222222, 0x444444, 0x555555, 0x777777, 0x110000, 0x220000, 0x440000,
            0x550000, 0x770000, 0x001100, 0x002200, 0x004400, 0x005500, 0x007700, 0x000011,
            0x000022, 0x000044, 0x000055, 0x000077, 0x000088, 0x0000AA, 0x0000BB, 0x0000DD,
            0x0000EE, 0x008800, 0x00AA00, 0x00BB00, 0x00DD00, 0x00EE00, 0x880000, 0xAA0000,
            0xBB0000, 0xDD0000, 0xEE0000, 0x888888, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE,
        };
        for (int i = 0; i < 108; ++i)
            t[i] = cube(i);
        for (int i = 0; i < 40; ++i)
            t[108 + i] = middle[i];
        for (int i = 148; i < 256; ++i)
            t[i] = cube(i - 40);
        return t;
    }();
    return table;
}

const Palette256 &resourcePalette()
{
    static const Palette256 table = [] {
        Palette256 t{};
        static const quint32 c[6] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00};
        // Starts at 1 because k = 0 would give white, which sits at 255 instead; entry 0 keeps its
        // zero, black. k = 1 gives 0xFFFFCC, k = 215 black again.
        for (int k = 1; k <= 215; ++k) {
            const quint32 b = c[k % 6], g = c[(k / 6) % 6], r = c[k / 36];
            t[k] = r << 16 | g << 8 | b;
        }
        static const quint32 greys[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
        // The greys take 216 to 225; entries 226 to 254 keep the zero of the initialisation.
        for (int i = 0; i < 10; ++i)
            t[216 + i] = greys[i] * 0x010101u;
        t[255] = 0xFFFFFF;
        return t;
    }();
    return table;
}

QByteArray paletteText(const Palette256 &palette)
{
    QByteArray out;
    // 256 lines of 12 bytes: "0x00", six digits, CR LF.
    out.reserve(3072);
    static const char hex[] = "0123456789ABCDEF";
    for (quint32 rgb : palette) {
        // &H00BBGGRR: blue first
        const quint32 parts[3] = {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF};
        out += "0x00";
        for (quint32 p : parts) {
            out += hex[p >> 4];
            out += hex[p & 15];
        }
        out += "\r\n";
    }
    return out;
}

// Entries are stored as the lines are read, so after a false return the palette may already be
// partly overwritten.
bool parsePaletteText(const QByteArray &text, Palette256 *palette)
{
    int n = 0;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // The count is tested before the store below, so a 257th line fails instead of writing
        // past the array.
        if (n >= 256 || line.size() != 10 || !(line.startsWith("0x") || line.startsWith("0X")))
            return false;
        bool ok = false;
        const quint32 v = line.mid(2).toUInt(&ok, 16);
        if (!ok || (v >> 24) != 0)
            return false;
        // The text has blue in the higher byte, the table red: "0x00FF8000" is stored as 0x0080FF.
        const quint32 b = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, r = v & 0xFF;
        (*palette)[n++] = r << 16 | g << 8 | b;
    }
    return n == 256;
}

// The position of a colour is the 4-bit value fromArgb() stores for it, so the order is part of
// the format.
const std::array<quint32, 16> &colour16Table()
{
    static const std::array<quint32, 16> t = {
        0x000000, 0x555555, 0x800000, 0x808000, 0x008000, 0xFF0000, 0xFFFF00, 0x00FF00,
        0xFF00FF, 0x0000FF, 0x00FFFF, 0x800080, 0x000080, 0x008080, 0xAAAAAA, 0xFFFFFF,
    };
    return t;
}

// Compares squared RGB distances and ignores the top byte, so pixels may be passed with their
// alpha. An empty table gives 0.
int nearestIndex(const quint32 *table, int count, quint32 rgb)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = 0;
    qint64 bestDist = -1;
    for (int i = 0; i < count; ++i) {
        const int dr = int((table[i] >> 16) & 0xFF) - r, dg = int((table[i] >> 8) & 0xFF) - g,
                  db = int(table[i] & 0xFF) - b;
        const qint64 d = qint64(dr) * dr + qint64(dg) * dg + qint64(db) * db;
        // The strict comparison keeps the first of equally near entries; -1 marks that nothing has
        // been measured yet.
        if (bestDist < 0 || d < bestDist) {
            best = i;
            bestDist = d;
            if (d == 0)
                break;
        }
    }
    return best;
}

namespace {

// Which of two colours is the darker: by luminance, then by the sum of the
// channels, then by value, so that two distinct colours always differ.
bool darker(quint32 a, quint32 b)
{
    const auto sum = [](quint32 c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    // Rounded luminance can tie: 0x000000 and 0x000001 both give 0, and the channel sum then makes
    // black the darker.
    if (luminance(a) != luminance(b))
        return luminance(a) < luminance(b);
    if (sum(a) != sum(b))
        return sum(a) < sum(b);
    return a < b;
}

struct TwoColours {
    quint32 darker = 0, lighter = 0; // 0x00RRGGBB
};

// The two colours of a picture that holds exactly two; nothing for one
// colour or more than two.
std::optional<TwoColours> twoColours(const quint32 *pixels, qint64 count)
{
    quint32 first = 0, second = 0;
    int found = 0;
    for (qint64 i = 0; i < count; ++i) {
        // Alpha is dropped, so pixels that differ only in transparency count as one colour.
        const quint32 rgb = pixels[i] & 0xFFFFFF;
        if (found == 0) {
            first = rgb;
            found = 1;
        } else if (rgb != first) {
            if (found == 1) {
                second = rgb;
                found = 2;
            } else if (rgb != second) {
                return std::nullopt;
            }
        }
    }
    if (found != 2)
        return std::nullopt;
    return darker(first, second) ? TwoColours{first, second} : TwoColours{second, first};
}

} // namespace

QByteArray fromArgb(const std::vector<quint32> &pixels, qint32 width, qint32 height, quint32 bpp,
                    quint32 colourFlag, const Palette256 *palette)
{
    const qint64 stride = strideFor(width, bpp);
    const qint64 size = rowsBytes(width, height, bpp);
    // This must precede every access to the pixels: the scan for two colours and the loop below
    // read width x height of them unchecked.
    if (size < 0 || tooLarge(width, height, bpp) || qint64(pixels.size()) < qint64(width) * height)
        return {};
    QByteArray rows(size, '\0');
    // The device index each palette entry is stored as.
    std::array<uchar, 256> toDevice{};
    // Each palette entry's device index is worked out once here, which leaves one table search per
    // pixel instead of two.
    if (palette && bpp == 8)
        for (int i = 0; i < 256; ++i)
            toDevice[size_t(i)] = uchar(nearestIndex(devicePalette().data(), 256, (*palette)[size_t(i)]));
    const bool grey = colourFlag == Greyscale && bpp <= 8;
    // A picture of two colours keeps its drawing at 1 bit whatever the two
    // are (a mask drawn in red on blue is no longer all black).
    const std::optional<TwoColours> two = bpp == 1 ? twoColours(pixels.data(), qint64(width) * height)
                                                           : std::nullopt;
    for (qint32 y = 0; y < height; ++y) {
        // Only the pixels are written; the padding up to the stride keeps its zero fill.
        uchar *row = reinterpret_cast<uchar *>(rows.data()) + stride * y;
        const quint32 *src = pixels.data() + qint64(width) * y;
        for (qint32 x = 0; x < width; ++x) {
            const quint32 p = src[x];
            quint32 v = 0;
            if (bpp <= 8) {
                // Tested before the grey rule, which would store both red (luminance 76) and blue
                // (29) as 0, since 1 bit needs 128 for white.
                if (two) {
                    v = (p & 0xFFFFFF) == two->lighter ? 1 : 0;
                } else if (grey) {
                    const quint32 top = (1u << bpp) - 1;
                    // Rounds to the nearest level: at 2 bits a luminance of 100 gives (300 + 127)
                    // / 255 = 1.
                    v = (luminance(p) * top + 127) / 255;
                } else if (bpp == 8) {
                    v = palette ? toDevice[size_t(nearestIndex(palette->data(), 256, p))]
                                : quint32(nearestIndex(devicePalette().data(), 256, p));
                } else if (bpp == 4) {
                    v = quint32(nearestIndex(colour16Table().data(), 16, p));
                } else {
                    // Reached at 1 or 2 bits with a colour flag, depths that have no colour table
                    // here.
                    const quint32 top = (1u << bpp) - 1;
                    v = (luminance(p) * top + 127) / 255;
                }
                // The leftmost pixel takes the lowest bits: at 2 bits, x = 5 starts at bit 10, so
                // it lands in byte 1 shifted by 2. These depths divide 8, so no pixel straddles
                // two bytes, and the OR relies on the zero fill.
                const qint64 bit = qint64(x) * bpp;
                row[bit / 8] |= uchar(v << (bit % 8));
                continue;
            }
            const quint32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF, a = p >> 24;
            switch (bpp) {
            case 12:
                // Four bits per channel, low byte first: 0xFF8040 becomes 0xF84, stored as 84 0F.
                v = (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
                row[x * 2] = uchar(v);
                row[x * 2 + 1] = uchar(v >> 8);
                break;
            case 16:
                // Green keeps six bits, red and blue five: 0xFF8040 becomes 0xFC08, stored as 08
                // FC.
                v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
                row[x * 2] = uchar(v);
                row[x * 2 + 1] = uchar(v >> 8);
                break;
            case 24:
                row[x * 3] = uchar(b);
                row[x * 3 + 1] = uchar(g);
                row[x * 3 + 2] = uchar(r);
                break;
            default: // 32
                row[x * 4] = uchar(b);
                row[x * 4 + 1] = uchar(g);
                row[x * 4 + 2] = uchar(r);
                row[x * 4 + 3] = uchar(colourFlag == ColourAlpha ? a : 0xFF);
                break;
            }
        }
    }
    return rows;
}

} // namespace mbm
