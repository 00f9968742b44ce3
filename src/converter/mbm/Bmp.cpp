#include "converter/mbm/Bmp.h"

#include "converter/mbm/MbmCodec.h"

#include <algorithm>
#include <cmath>

namespace mbm {

namespace {

void put16(QByteArray &b, quint32 v)
{
    b.append(char(v));
    b.append(char(v >> 8));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

quint32 le16(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 le32(const uchar *p)
{
    return le16(p) | le16(p + 2) << 16;
}

} // namespace

namespace {

// What a BMP file's headers say, as far as they can be read.
struct Layout {
    bool isBmp = false; // "BM" at the start
    QString damage;
    qint64 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0; // negative: rows top first
    quint32 bpp = 0;
    quint32 compression = 0;
    qint64 offset = 0;
    qint64 headerEnd = 0; // past the header and the colour masks that follow it
    quint32 masks[4] = {};
    bool hasMasks = false;
    qint64 paletteAt = 0;
    int paletteEntryBytes = 4;
    qint64 colourCount = 0; // the header's count of palette colours (0: all)
    qint32 ppmX = 0, ppmY = 0;

    qint64 rows() const { return height < 0 ? -height : height; }
    bool plainRows() const { return compression == 0 || compression == 3 || compression == 6; }
    bool runLength() const { return (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4); }
};

enum : quint32 { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

// Reads the headers; stops at the first damage it meets.
Layout layoutOf(const QByteArray &file)
{
    Layout l;
    const auto *data = reinterpret_cast<const uchar *>(file.constData());
    const qint64 size = file.size();
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return l;
    l.isBmp = true;
    if (size < 18) {
        l.damage = QStringLiteral("header cut short");
        return l;
    }
    l.headerSize = le32(data + 14);
    if (l.headerSize < 12) {
        l.damage = QStringLiteral("header size %1 is too small").arg(l.headerSize);
        return l;
    }
    if (size < 14 + l.headerSize || size < 14 + 16) {
        l.damage = QStringLiteral("header cut short");
        return l;
    }
    // The 12-byte header of the oldest form holds 16-bit sides and no
    // compression; the later forms 32-bit sides, bottom-up unless negative.
    const bool core = l.headerSize == 12;
    l.width = core ? qint64(le16(data + 18)) : qint64(qint32(le32(data + 18)));
    l.height = core ? qint64(le16(data + 20)) : qint64(qint32(le32(data + 22)));
    l.bpp = core ? le16(data + 24) : le16(data + 28);
    l.compression = l.headerSize >= 20 ? le32(data + 30) : BiRgb;
    if (l.headerSize >= 40) {
        l.ppmX = qint32(le32(data + 38));
        l.ppmY = qint32(le32(data + 42));
    }
    if (l.headerSize >= 36)
        l.colourCount = le32(data + 46);
    l.paletteEntryBytes = core ? 3 : 4;
    l.headerEnd = 14 + l.headerSize;
    if (l.width == 0) {
        l.damage = QStringLiteral("width 0");
        return l;
    }
    if (l.height == 0) {
        l.damage = QStringLiteral("height 0");
        return l;
    }
    if (l.width < 0) {
        l.damage = QStringLiteral("negative width");
        return l;
    }
    // Colour masks: right after the 40-byte header, or inside the later
    // ones (the OS/2 forms of other lengths give these numbers other codes).
    const bool windowsForm = l.headerSize == 40 || l.headerSize == 52 || l.headerSize == 56 || l.headerSize == 108
                             || l.headerSize == 124;
    if (windowsForm && (l.compression == BiBitfields || l.compression == BiAlphaBitfields)) {
        l.hasMasks = true;
        int count = l.headerSize >= 56 ? 4 : 3;
        if (l.headerSize == 40) {
            count = l.compression == BiAlphaBitfields ? 4 : 3;
            l.headerEnd += 4 * count;
        }
        if (size < l.headerEnd) {
            l.damage = QStringLiteral("header cut short");
            return l;
        }
        for (int k = 0; k < count; ++k)
            l.masks[k] = le32(data + 14 + 40 + 4 * k);
    }
    l.paletteAt = l.headerEnd;
    l.offset = le32(data + 10);
    if (l.offset >= size) {
        l.damage = QStringLiteral("pixel data offset %1 lies outside the file (%2 bytes)").arg(l.offset).arg(size);
        return l;
    }
    // Pixel data that begins inside the header is read as shifted pixels.
    if (l.offset < l.headerEnd) {
        l.damage = QStringLiteral("pixel data offset %1 lies inside the header (%2 bytes)").arg(l.offset).arg(l.headerEnd);
        return l;
    }
    return l;
}

// Walks 4- or 8-bit run-length data from `pos`, handing each pixel inside
// the bitmap to put(x, row from the bottom, index). False when the data
// ends before the end-of-bitmap code or the last row; the row reached goes
// to *row. An end-of-line code after the last row ends the bitmap as well.
template <class Put>
bool walkRunLength(const uchar *d, qint64 size, qint64 pos, const Layout &l, Put put, qint64 *row)
{
    const bool four = l.bpp == 4;
    const qint64 rows = l.rows();
    qint64 x = 0, y = 0;
    const auto nibble = [&](uchar v, qint64 i) { return four ? uchar(i % 2 ? v & 0x0F : v >> 4) : v; };
    while (y < rows) {
        *row = y;
        if (size - pos < 2)
            return false;
        const uchar n = d[pos], v = d[pos + 1];
        pos += 2;
        if (n > 0) {
            for (qint64 i = 0; i < n && x < l.width; ++i, ++x)
                put(x, y, nibble(v, i));
        } else if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            return true;
        } else if (v == 2) {
            if (size - pos < 2)
                return false;
            x += d[pos];
            y += d[pos + 1];
            pos += 2;
        } else {
            // v pixels as they are, padded to a 16-bit boundary.
            const qint64 bytes = four ? (v + 1) / 2 : v;
            if (size - pos < bytes)
                return false;
            for (qint64 i = 0; i < v && x < l.width; ++i, ++x)
                put(x, y, nibble(d[pos + (four ? i / 2 : i)], i));
            pos += (bytes + 1) / 2 * 2;
        }
    }
    *row = rows;
    return true;
}

QString damageOf(const Layout &l, const QByteArray &file)
{
    if (!l.isBmp || !l.damage.isEmpty())
        return l.damage;
    const qint64 size = file.size();
    if (l.runLength()) {
        qint64 row = 0;
        if (!walkRunLength(reinterpret_cast<const uchar *>(file.constData()), size, l.offset, l,
                           [](qint64, qint64, uchar) {}, &row))
            return QStringLiteral("run-length pixel data cut short (at row %1 of %2)").arg(row + 1).arg(l.rows());
        return {};
    }
    // Plain rows (with or without colour masks) are read as far as the file
    // goes; a depth the library does not know it refuses itself.
    const quint32 bpp = l.bpp;
    if (!l.plainRows() || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return {};
    // Rows are padded to 4 bytes; a last row without its padding still
    // holds every pixel, as some writers leave it.
    const qint64 stride = (l.width * bpp + 31) / 32 * 4;
    const qint64 lastRow = (l.width * bpp + 7) / 8;
    const qint64 left = size - l.offset;
    const qint64 rows = l.rows();
    // The product of two sides near 2^31 passes 64 bits: the quotient tells,
    // and the message's need is a double.
    if (left < lastRow || (left - lastRow) / stride < rows - 1)
        return QStringLiteral("pixel data cut short (%1 of %2 bytes)")
            .arg(left)
            .arg(double(stride) * double(rows - 1) + double(lastRow), 0, 'f', 0);
    return {};
}

// A colour mask's part of a pixel, scaled to 0..255; `absent` without a mask.
uchar maskedChannel(quint32 px, quint32 mask, uchar absent)
{
    if (mask == 0)
        return absent;
    int shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    const quint32 top = mask >> shift;
    return uchar(quint64((px & mask) >> shift) * 255 / top);
}

} // namespace

QString bmpDamage(const QByteArray &file)
{
    return damageOf(layoutOf(file), file);
}

bool bmpSides(const QByteArray &file, qint64 *width, qint64 *height, quint32 *bpp)
{
    const Layout l = layoutOf(file);
    if (!l.isBmp || l.headerSize == 0 || file.size() < 14 + std::max<qint64>(l.headerSize, 16))
        return false;
    *width = l.width;
    *height = l.rows();
    *bpp = l.bpp;
    return true;
}

DecodedBmp decodeBmp(const QByteArray &file)
{
    DecodedBmp out;
    const Layout l = layoutOf(file);
    if (!l.isBmp) {
        out.error = QStringLiteral("no BMP file");
        return out;
    }
    if (const QString damage = damageOf(l, file); !damage.isEmpty()) {
        out.error = damage;
        return out;
    }
    const quint32 bpp = l.bpp;
    const bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
    const bool supported = (l.compression == BiRgb && (indexed || bpp == 16 || bpp == 24 || bpp == 32))
                           || l.runLength()
                           || (l.hasMasks && (bpp == 16 || bpp == 32));
    if (!supported) {
        out.error = QStringLiteral("unsupported BMP form (compression %1, %2 bits a pixel)").arg(l.compression).arg(bpp);
        return out;
    }
    if (tooLarge(l.width, l.rows(), 32)) {
        out.error = QStringLiteral("too large");
        return out;
    }
    const auto *d = reinterpret_cast<const uchar *>(file.constData());
    const qint64 size = file.size();
    const qint64 w = l.width, h = l.rows();
    // Rows are stored bottom-up unless the height is negative.
    const auto outRow = [&](qint64 fileRow) { return l.height < 0 ? fileRow : h - 1 - fileRow; };
    out.width = qint32(w);
    out.height = qint32(h);
    out.pixelsPerMetreX = l.ppmX;
    out.pixelsPerMetreY = l.ppmY;
    if (indexed) {
        out.depth = bpp;
        const qint64 colours = 1LL << bpp;
        const qint64 declared = l.colourCount > 0 && l.colourCount < colours ? l.colourCount : colours;
        const qint64 fit = (l.offset - l.paletteAt) / l.paletteEntryBytes;
        out.palette.assign(size_t(colours), 0xFF000000u);
        for (qint64 i = 0; i < std::min(declared, fit); ++i) {
            const uchar *e = d + l.paletteAt + i * l.paletteEntryBytes;
            out.palette[size_t(i)] = 0xFF000000u | quint32(e[2]) << 16 | quint32(e[1]) << 8 | e[0];
        }
        out.indexes.assign(size_t(w * h), 0);
        if (l.runLength()) {
            qint64 row = 0;
            walkRunLength(d, size, l.offset, l,
                          [&](qint64 x, qint64 y, uchar v) { out.indexes[size_t(outRow(y) * w + x)] = v; }, &row);
        } else {
            const qint64 stride = (w * bpp + 31) / 32 * 4;
            for (qint64 y = 0; y < h; ++y) {
                const uchar *line = d + l.offset + y * stride;
                uchar *o = out.indexes.data() + outRow(y) * w;
                for (qint64 x = 0; x < w; ++x) {
                    const qint64 bit = x * bpp;
                    o[x] = uchar(line[bit / 8] >> (8 - bpp - bit % 8) & ((1 << bpp) - 1));
                }
            }
        }
        out.ok = true;
        return out;
    }
    // 16 bits default to 5 bits a colour, 32 bits to a byte each with the
    // fourth one as alpha, as the library reads them.
    quint32 masks[4] = {l.masks[0], l.masks[1], l.masks[2], l.masks[3]};
    if (!l.hasMasks) {
        if (bpp == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else if (bpp == 32) {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
            masks[3] = 0xFF000000;
        }
    }
    out.hasAlpha = bpp == 32 && masks[3] != 0;
    out.depth = out.hasAlpha ? 32 : 24;
    out.argb.assign(size_t(w * h), 0);
    const qint64 stride = (w * bpp + 31) / 32 * 4;
    const qint64 bytes = bpp / 8;
    for (qint64 y = 0; y < h; ++y) {
        const uchar *line = d + l.offset + y * stride;
        quint32 *o = out.argb.data() + outRow(y) * w;
        for (qint64 x = 0; x < w; ++x) {
            const uchar *p = line + x * bytes;
            if (bpp == 24) {
                o[x] = 0xFF000000u | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
                continue;
            }
            const quint32 px = bpp == 16 ? le16(p) : le32(p);
            o[x] = quint32(maskedChannel(px, masks[3], 0xFF)) << 24 | quint32(maskedChannel(px, masks[0], 0)) << 16
                   | quint32(maskedChannel(px, masks[1], 0)) << 8 | maskedChannel(px, masks[2], 0);
        }
    }
    out.ok = true;
    return out;
}

QByteArray encodeBmp(const std::vector<quint32> &argb, qint32 width, qint32 height, bool keepAlpha,
                     qint32 ppmX, qint32 ppmY)
{
    if (width < 0 || height < 0 || qint64(argb.size()) < qint64(width) * height)
        return {};
    const int bytesPer = keepAlpha ? 4 : 3;
    const qint64 stride = (qint64(width) * bytesPer + 3) / 4 * 4;
    const qint64 image = stride * height;
    QByteArray b;
    b.reserve(54 + image);
    b.append("BM", 2);
    put32(b, quint32(54 + image));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, quint32(width));
    put32(b, quint32(height));
    put16(b, 1);
    put16(b, keepAlpha ? 32 : 24);
    put32(b, 0); // BI_RGB
    put32(b, quint32(image));
    put32(b, quint32(ppmX));
    put32(b, quint32(ppmY));
    put32(b, 0);
    put32(b, 0);
    QByteArray row(stride, '\0');
    for (qint32 y = height - 1; y >= 0; --y) {
        const quint32 *src = argb.data() + qint64(width) * y;
        char *o = row.data();
        for (qint32 x = 0; x < width; ++x) {
            const quint32 p = src[x];
            *o++ = char(p);
            *o++ = char(p >> 8);
            *o++ = char(p >> 16);
            if (keepAlpha)
                *o++ = char(p >> 24);
        }
        b += row;
    }
    return b;
}

qint32 pixelsPerMetre(qint64 pixels, qint64 twips)
{
    if (pixels <= 0 || twips <= 0)
        return 0;
    const double ppm = std::round(double(pixels) * 1440.0 / double(twips) / 0.0254);
    return ppm >= 1 && ppm <= 2147483647.0 ? qint32(ppm) : 0;
}

qint32 twipsFor(qint64 pixels, qint64 ppm)
{
    if (pixels <= 0 || ppm <= 0)
        return 0;
    const double twips = std::round(double(pixels) * 1440.0 / (double(ppm) * 0.0254));
    return twips <= 2147483647.0 ? qint32(twips) : 0;
}

} // namespace mbm
