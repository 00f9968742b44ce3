#include "converter/mbm/Bmp.h"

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

QString bmpDamage(const QByteArray &head, qint64 size)
{
    const auto *data = reinterpret_cast<const uchar *>(head.constData());
    if (head.size() < std::min(size, kBmpHeadBytes) || size < 2 || data[0] != 'B' || data[1] != 'M')
        return {};
    if (size < 18)
        return QStringLiteral("header cut short");
    const qint64 headerSize = le32(data + 14);
    if (headerSize < 12)
        return QStringLiteral("header size %1 is too small").arg(headerSize);
    if (size < 14 + headerSize || size < 14 + 16)
        return QStringLiteral("header cut short");
    // The 12-byte header of the oldest form holds 16-bit sides and no
    // compression; the later forms 32-bit sides, bottom-up unless negative.
    const bool core = headerSize == 12;
    const qint64 width = core ? qint64(le16(data + 18)) : qint64(qint32(le32(data + 18)));
    const qint64 height = core ? qint64(le16(data + 20)) : qint64(qint32(le32(data + 22)));
    const quint32 bpp = core ? le16(data + 24) : le16(data + 28);
    const quint32 compression = headerSize >= 20 ? le32(data + 30) : 0;
    if (width == 0)
        return QStringLiteral("width 0");
    if (height == 0)
        return QStringLiteral("height 0");
    if (width < 0)
        return QStringLiteral("negative width");
    const qint64 rows = height < 0 ? -height : height;
    const qint64 offset = le32(data + 10);
    if (offset >= size)
        return QStringLiteral("pixel data offset %1 lies outside the file (%2 bytes)").arg(offset).arg(size);
    // Plain rows (with or without colour masks) are read as far as the file
    // goes; run-length data the library walks itself, refusing a stream that
    // ends early, and a depth it does not know it refuses too.
    const bool plainRows = compression == 0 || compression == 3 || compression == 6;
    if (!plainRows || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return {};
    // Rows are padded to 4 bytes; a last row without its padding still
    // holds every pixel, as some writers leave it.
    const qint64 stride = (width * bpp + 31) / 32 * 4;
    const qint64 lastRow = (width * bpp + 7) / 8;
    const qint64 left = size - offset;
    // The product of two sides near 2^31 passes 64 bits: the quotient tells,
    // and the message's need is a double.
    if (left < lastRow || (left - lastRow) / stride < rows - 1)
        return QStringLiteral("pixel data cut short (%1 of %2 bytes)")
            .arg(left)
            .arg(double(stride) * double(rows - 1) + double(lastRow), 0, 'f', 0);
    return {};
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
