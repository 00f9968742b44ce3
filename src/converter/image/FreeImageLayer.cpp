#include "converter/image/FreeImageLayer.h"

#include <FreeImage.h>

#include <QFile>

namespace image {

void ImageDeleter::operator()(FIBITMAP *dib) const
{
    if (dib)
        FreeImage_Unload(dib);
}

int formatByContent(const QString &path)
{
    return FreeImage_GetFileType(QFile::encodeName(path).constData(), 0);
}

Image load(const QString &path, int format, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    if (format < 0)
        format = FreeImage_GetFileType(name.constData(), 0);
    if (format < 0)
        return {};
    return Image(FreeImage_Load(FREE_IMAGE_FORMAT(format), name.constData(), flags));
}

Pixels pixelsOf(FIBITMAP *dib)
{
    Pixels p;
    if (!dib || !FreeImage_HasPixels(dib)) {
        p.error = QStringLiteral("no pixels");
        return p;
    }
    Image standard;
    FIBITMAP *src = dib;
    if (FreeImage_GetImageType(dib) != FIT_BITMAP) {
        standard.reset(FreeImage_ConvertToType(dib, FIT_BITMAP, TRUE));
        src = standard.get();
    }
    Image rgba(src ? FreeImage_ConvertTo32Bits(src) : nullptr);
    if (!rgba) {
        p.error = QStringLiteral("unsupported pixel format");
        return p;
    }
    p.width = qint32(FreeImage_GetWidth(rgba.get()));
    p.height = qint32(FreeImage_GetHeight(rgba.get()));
    p.pixelsPerMetreX = qint32(FreeImage_GetDotsPerMeterX(dib));
    p.pixelsPerMetreY = qint32(FreeImage_GetDotsPerMeterY(dib));
    p.argb.resize(size_t(qint64(p.width) * p.height));
    bool anyTranslucent = false, anyVisible = false;
    for (qint32 y = 0; y < p.height; ++y) {
        const BYTE *line = FreeImage_GetScanLine(rgba.get(), p.height - 1 - y);
        quint32 *o = p.argb.data() + qint64(p.width) * y;
        for (qint32 x = 0; x < p.width; ++x, line += 4) {
            const quint32 a = line[FI_RGBA_ALPHA];
            anyTranslucent |= a != 0xFF;
            anyVisible |= a != 0;
            o[x] = a << 24 | quint32(line[FI_RGBA_RED]) << 16 | quint32(line[FI_RGBA_GREEN]) << 8
                   | line[FI_RGBA_BLUE];
        }
    }
    // A fourth byte that is zero everywhere is unused, not transparency.
    p.hasAlpha = anyTranslucent && (anyVisible || p.argb.empty());
    if (!p.hasAlpha)
        for (quint32 &px : p.argb)
            px |= 0xFF000000u;
    p.ok = true;
    return p;
}

Pixels loadPixels(const QString &path)
{
    if (!QFile::exists(path)) {
        Pixels p;
        p.error = QStringLiteral("cannot open %1").arg(path);
        return p;
    }
    Image img = load(path);
    if (!img) {
        Pixels p;
        p.error = QStringLiteral("%1 is not a readable image").arg(path);
        return p;
    }
    Pixels p = pixelsOf(img.get());
    if (!p.ok)
        p.error = QStringLiteral("%1: %2").arg(path, p.error);
    return p;
}

} // namespace image
