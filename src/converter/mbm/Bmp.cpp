#include "converter/mbm/Bmp.h"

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

} // namespace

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
