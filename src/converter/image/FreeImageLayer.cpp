#include "converter/image/FreeImageLayer.h"

#include "converter/mbm/Bmp.h"

#include <FreeImage.h>

#include <QFile>
#include <QSaveFile>

#include <algorithm>

// The converter's import table and calls use these numbers.
static_assert(FIF_BMP == 0 && FIF_ICO == 1 && FIF_JPEG == 2 && FIF_JNG == 3 && FIF_KOALA == 4 && FIF_LBM == 5
              && FIF_IFF == 5 && FIF_MNG == 6 && FIF_PBM == 7 && FIF_PBMRAW == 8 && FIF_PCD == 9 && FIF_PCX == 10
              && FIF_PGM == 11 && FIF_PGMRAW == 12 && FIF_PNG == 13 && FIF_PPM == 14 && FIF_PPMRAW == 15
              && FIF_RAS == 16 && FIF_TARGA == 17 && FIF_TIFF == 18 && FIF_WBMP == 19 && FIF_PSD == 20
              && FIF_CUT == 21 && FIF_XBM == 22 && FIF_XPM == 23 && FIF_DDS == 24 && FIF_GIF == 25
              && FIF_HDR == 26);
static_assert(FILTER_BICUBIC == 1 && FILTER_BILINEAR == 2);
static_assert(FIC_MINISWHITE == 0 && FIC_MINISBLACK == 1 && FIC_RGB == 2 && FIC_PALETTE == 3 && FIC_RGBALPHA == 4
              && FIC_CMYK == 5);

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

namespace {

// The library's BMP reader takes what the file holds and leaves the rest of
// the rows black, so the layout is checked before it reads.
QString damageAs(const QString &path, int format)
{
    // A BMP file cut inside its header may be of no format the library
    // recognises; the check looks for "BM" itself.
    if (format != FIF_BMP && format != FIF_UNKNOWN)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString reason = mbm::bmpDamage(f.read(mbm::kBmpHeadBytes), f.size());
    return reason.isEmpty() ? QString() : QStringLiteral("damaged BMP file: ") + reason;
}

} // namespace

QString damage(const QString &path, int format)
{
    return damageAs(path, format < 0 ? formatByContent(path) : format);
}

Image load(const QString &path, int format, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    if (format < 0)
        format = FreeImage_GetFileType(name.constData(), 0);
    if (format < 0 || !damageAs(path, format).isEmpty())
        return {};
    return Image(FreeImage_Load(FREE_IMAGE_FORMAT(format), name.constData(), flags));
}

std::optional<Size> headerSize(const QString &path, int format)
{
    const Image header = load(path, format, FIF_LOAD_NOPIXELS);
    if (!header)
        return std::nullopt;
    return Size{int(FreeImage_GetWidth(header.get())), int(FreeImage_GetHeight(header.get()))};
}

bool isOrdinaryBitmap(FIBITMAP *dib)
{
    return dib && FreeImage_GetImageType(dib) == FIT_BITMAP;
}

Image toOrdinaryBitmap(FIBITMAP *dib)
{
    return Image(dib ? FreeImage_ConvertToType(dib, FIT_BITMAP, TRUE) : nullptr);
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
    if (!isOrdinaryBitmap(dib)) {
        standard = toOrdinaryBitmap(dib);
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
        const QString why = damage(path);
        p.error = why.isEmpty() ? QStringLiteral("%1 is not a readable image").arg(path)
                                : QStringLiteral("%1: %2").arg(path, why);
        return p;
    }
    Pixels p = pixelsOf(img.get());
    if (!p.ok)
        p.error = QStringLiteral("%1: %2").arg(path, p.error);
    return p;
}

int width(FIBITMAP *dib)
{
    return dib ? int(FreeImage_GetWidth(dib)) : 0;
}

int height(FIBITMAP *dib)
{
    return dib ? int(FreeImage_GetHeight(dib)) : 0;
}

int bitsPerPixel(FIBITMAP *dib)
{
    return dib ? int(FreeImage_GetBPP(dib)) : 0;
}

int colourType(FIBITMAP *dib)
{
    return dib ? int(FreeImage_GetColorType(dib)) : -1;
}

Image rescale(FIBITMAP *dib, int w, int h, Filter filter)
{
    if (!dib || w < 1 || h < 1)
        return {};
    return Image(FreeImage_Rescale(dib, w, h, FREE_IMAGE_FILTER(filter)));
}

namespace {

// An 8-bit image whose indexes are below 16, packed two pixels a byte.
Image packTo4Bits(FIBITMAP *eight)
{
    const unsigned w = FreeImage_GetWidth(eight), h = FreeImage_GetHeight(eight);
    Image four(FreeImage_Allocate(int(w), int(h), 4));
    if (!four)
        return {};
    std::copy_n(FreeImage_GetPalette(eight), 16, FreeImage_GetPalette(four.get()));
    for (unsigned y = 0; y < h; ++y) {
        const BYTE *in = FreeImage_GetScanLine(eight, int(y));
        BYTE *out = FreeImage_GetScanLine(four.get(), int(y));
        std::fill_n(out, FreeImage_GetPitch(four.get()), BYTE(0));
        for (unsigned x = 0; x < w; ++x)
            out[x / 2] |= BYTE((in[x] & 0x0F) << (x % 2 ? 0 : 4));
    }
    return four;
}

} // namespace

Image reduceDepth(FIBITMAP *dib, int bits)
{
    if (!dib || (bits != 4 && bits != 8))
        return {};
    Image reduced;
    const FREE_IMAGE_COLOR_TYPE type = FreeImage_GetColorType(dib);
    if (type == FIC_MINISBLACK || type == FIC_MINISWHITE) {
        reduced.reset(bits == 4 ? FreeImage_ConvertTo4Bits(dib) : FreeImage_ConvertTo8Bits(dib));
    } else {
        // The library's own reductions make grey levels of a colour picture:
        // it is quantized instead, losslessly where its colours fit.
        const Image rgb(FreeImage_ConvertTo24Bits(dib));
        if (!rgb)
            return {};
        const int colours = 1 << bits;
        Image eight(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_LFPQUANT, colours));
        if (!eight)
            eight.reset(FreeImage_ColorQuantizeEx(rgb.get(), FIQ_WUQUANT, colours));
        reduced = eight && bits == 4 ? packTo4Bits(eight.get()) : std::move(eight);
    }
    if (reduced) {
        FreeImage_SetDotsPerMeterX(reduced.get(), FreeImage_GetDotsPerMeterX(dib));
        FreeImage_SetDotsPerMeterY(reduced.get(), FreeImage_GetDotsPerMeterY(dib));
    }
    return reduced;
}

bool save(FIBITMAP *dib, Format format, const QString &path)
{
    if (!dib)
        return false;
    // The library writes to a named file: it writes the temporary name,
    // which then replaces the target in one step.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    FreeImageIO io;
    io.read_proc = nullptr;
    io.seek_proc = [](fi_handle h, long offset, int origin) -> int {
        auto *f = static_cast<QSaveFile *>(h);
        const qint64 base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? f->pos() : f->size();
        return f->seek(base + offset) ? 0 : -1;
    };
    io.tell_proc = [](fi_handle h) -> long { return long(static_cast<QSaveFile *>(h)->pos()); };
    io.write_proc = [](void *buffer, unsigned size, unsigned count, fi_handle h) -> unsigned {
        auto *f = static_cast<QSaveFile *>(h);
        const qint64 n = f->write(static_cast<const char *>(buffer), qint64(size) * count);
        return n < 0 || size == 0 ? 0 : unsigned(n / size);
    };
    if (!FreeImage_SaveToHandle(FREE_IMAGE_FORMAT(format), dib, &io, &target, 0)) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

bool saveJpegThumbnail(FIBITMAP *dib, int w, int h, const QString &path)
{
    Image small = rescale(dib, w, h, Bilinear);
    if (!small)
        return false;
    Image rgb(FreeImage_ConvertTo24Bits(small.get()));
    return rgb && save(rgb.get(), Jpeg, path);
}

} // namespace image
