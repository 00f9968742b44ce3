#include "converter/image/FreeImageLayer.h"

#include "converter/image/FileFacts.h"
#include "converter/mbm/Bmp.h"
#include "platform/files/FileWriter.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

// The converter's import table and calls use these numbers.
namespace fmt = image::formats;
static_assert(fmt::Bmp == FIF_BMP && fmt::Ico == FIF_ICO && fmt::Jpeg == FIF_JPEG && fmt::Jng == FIF_JNG
              && fmt::Koala == FIF_KOALA && fmt::Iff == FIF_IFF && fmt::Mng == FIF_MNG && fmt::Pbm == FIF_PBM
              && fmt::PbmRaw == FIF_PBMRAW && fmt::Pcd == FIF_PCD && fmt::Pcx == FIF_PCX && fmt::Pgm == FIF_PGM
              && fmt::PgmRaw == FIF_PGMRAW && fmt::Png == FIF_PNG && fmt::Ppm == FIF_PPM && fmt::PpmRaw == FIF_PPMRAW
              && fmt::Ras == FIF_RAS && fmt::Targa == FIF_TARGA && fmt::Tiff == FIF_TIFF && fmt::Wbmp == FIF_WBMP
              && fmt::Psd == FIF_PSD && fmt::Cut == FIF_CUT && fmt::Xbm == FIF_XBM && fmt::Xpm == FIF_XPM
              && fmt::Dds == FIF_DDS && fmt::Gif == FIF_GIF && fmt::Hdr == FIF_HDR && fmt::Unknown == FIF_UNKNOWN);
static_assert(FILTER_BICUBIC == 1 && FILTER_BILINEAR == 2);
static_assert(FIC_MINISWHITE == 0 && FIC_MINISBLACK == 1 && FIC_RGB == 2 && FIC_PALETTE == 3 && FIC_RGBALPHA == 4
              && FIC_CMYK == 5);

namespace image {

void ImageDeleter::operator()(FIBITMAP *dib) const
{
    if (dib)
        FreeImage_Unload(dib);
}

namespace {

// The messages of the current read on this thread; none outside a read.
thread_local QStringList *t_notes = nullptr;

// Collects the library's messages for the read under way on this thread.
class Notes {
public:
    Notes() : m_outer(t_notes) { t_notes = &list; }
    ~Notes() { t_notes = m_outer; }
    Notes(const Notes &) = delete;
    Notes &operator=(const Notes &) = delete;
    QStringList list;

private:
    QStringList *m_outer;
};

void noteLibraryMessage(FREE_IMAGE_FORMAT, const char *text)
{
    if (t_notes && text)
        t_notes->append(QString::fromLocal8Bit(text).trimmed());
}

// The TIFF reader under the library prints to standard error unless its
// own handlers are replaced; it is found in the process, since the library
// brings it along.
using TiffHandler = void (*)(const char *module, const char *format, va_list args);
using SetTiffHandler = TiffHandler (*)(TiffHandler);

void noteTiffError(const char *module, const char *format, va_list args)
{
    // The library asks the TIFF reader for tags that reader does not know
    // ("Internal error, unknown tag"): that says nothing of the file.
    if (!t_notes || (module && std::strcmp(module, "TIFFFieldWithTag") == 0))
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    t_notes->append(QString::fromLocal8Bit(text).trimmed());
}

void ignoreTiffWarning(const char *, const char *, va_list) {}

void routeLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_SetOutputMessage(noteLibraryMessage);
        if (auto set = reinterpret_cast<SetTiffHandler>(dlsym(RTLD_DEFAULT, "TIFFSetErrorHandler")))
            set(noteTiffError);
        if (auto set = reinterpret_cast<SetTiffHandler>(dlsym(RTLD_DEFAULT, "TIFFSetWarningHandler")))
            set(ignoreTiffWarning);
    });
}

// A note of the library that leaves the pixels whole: about colour
// profiles and other metadata. The PNG readers stop at any damage of the
// pixels, so their notes on a picture they did read are never damage.
bool isBenign(int format, const QString &note)
{
    if (format == formats::Png || format == formats::Mng)
        return true;
    static const char *const metadata[] = {"icc", "profile", "exif", "xmp", "iptc", "metadata", "unknown tag",
                                           "unknown field"};
    const QString lower = note.toLower();
    return std::any_of(std::begin(metadata), std::end(metadata),
                       [&](const char *m) { return lower.contains(QLatin1String(m)); });
}

// The library's view of bytes we hold.
class Memory {
public:
    explicit Memory(const QByteArray &bytes)
        : m_mem(FreeImage_OpenMemory(reinterpret_cast<BYTE *>(const_cast<char *>(bytes.constData())),
                                     DWORD(bytes.size())))
    {
    }
    ~Memory() { FreeImage_CloseMemory(m_mem); }
    Memory(const Memory &) = delete;
    Memory &operator=(const Memory &) = delete;
    // Each read starts at the first byte.
    FIMEMORY *get() const
    {
        FreeImage_SeekMemory(m_mem, 0, SEEK_SET);
        return m_mem;
    }

private:
    FIMEMORY *m_mem;
};

// Our own reader's picture as a library bitmap of the same depth.
Image fromDecodedBmp(const mbm::DecodedBmp &d)
{
    Image dib(FreeImage_Allocate(d.width, d.height, int(d.depth)));
    if (!dib)
        return {};
    if (d.depth <= 8) {
        RGBQUAD *pal = FreeImage_GetPalette(dib.get());
        for (size_t i = 0; i < d.palette.size() && i < 256; ++i) {
            pal[i].rgbRed = BYTE(d.palette[i] >> 16);
            pal[i].rgbGreen = BYTE(d.palette[i] >> 8);
            pal[i].rgbBlue = BYTE(d.palette[i]);
            pal[i].rgbReserved = 0;
        }
    }
    for (qint32 y = 0; y < d.height; ++y) {
        BYTE *line = FreeImage_GetScanLine(dib.get(), d.height - 1 - y);
        std::fill_n(line, FreeImage_GetPitch(dib.get()), BYTE(0));
        const qint64 row = qint64(y) * d.width;
        for (qint32 x = 0; x < d.width; ++x) {
            if (d.depth <= 8) {
                const unsigned bits = d.depth, v = d.indexes[size_t(row + x)] & ((1u << bits) - 1);
                const qint64 bit = qint64(x) * bits;
                line[bit / 8] |= BYTE(v << (8 - bits - bit % 8));
                continue;
            }
            const quint32 p = d.argb[size_t(row + x)];
            BYTE *o = line + qint64(x) * (d.depth / 8);
            o[FI_RGBA_RED] = BYTE(p >> 16);
            o[FI_RGBA_GREEN] = BYTE(p >> 8);
            o[FI_RGBA_BLUE] = BYTE(p);
            if (d.depth == 32)
                o[FI_RGBA_ALPHA] = BYTE(p >> 24);
        }
    }
    FreeImage_SetDotsPerMeterX(dib.get(), unsigned(std::max(0, d.pixelsPerMetreX)));
    FreeImage_SetDotsPerMeterY(dib.get(), unsigned(std::max(0, d.pixelsPerMetreY)));
    return dib;
}

// The library's content check takes every Netpbm file for a PBM one (its
// kinds share one reader); the magic number tells which kind it is, so that
// messages name a PPM or PGM file as such.
int netpbmKind(int format, const QByteArray &bytes)
{
    const bool netpbm = format == formats::Pbm || format == formats::PbmRaw || format == formats::Pgm
                        || format == formats::PgmRaw || format == formats::Ppm || format == formats::PpmRaw;
    if (!netpbm || bytes.size() < 2 || bytes[0] != 'P')
        return format;
    switch (bytes[1]) {
    case '1': return formats::Pbm;
    case '2': return formats::Pgm;
    case '3': return formats::Ppm;
    case '4': return formats::PbmRaw;
    case '5': return formats::PgmRaw;
    case '6': return formats::PpmRaw;
    default: return format;
    }
}

QString damagedText(const QString &path, int format, const QString &why)
{
    return QStringLiteral("%1: damaged %2 file: %3").arg(path, formatName(format), why);
}

QString unreadableText(const QString &path)
{
    return QStringLiteral("%1 is not a readable image").arg(path);
}

QString tooLargeText(const QString &path, qint64 width, qint64 height)
{
    return QStringLiteral("%1 is too large (%2 x %3 pixels)").arg(path).arg(width).arg(height);
}

} // namespace

int formatByContent(const QString &path)
{
    routeLibraryMessages();
    return FreeImage_GetFileType(QFile::encodeName(path).constData(), 0);
}

Opened open(const QString &path, int format, const SizeLimit &tooLarge)
{
    routeLibraryMessages();
    Opened out;
    // Only plain files: a pipe or a device would block or never end.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        out.refusal = QStringLiteral("cannot open %1").arg(path);
        return out;
    }
    // The checks and the library read the same bytes, mapped where the file
    // system allows.
    QByteArray bytes;
    if (const qint64 size = file.size(); size > 0 && size <= qint64(std::numeric_limits<DWORD>::max())) {
        if (const uchar *mapped = file.map(0, size))
            bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size);
        else
            bytes = file.readAll();
    }
    return openBytes(bytes, path, format, tooLarge);
}

Opened openBytes(const QByteArray &bytes, const QString &path, int format, const SizeLimit &tooLarge)
{
    routeLibraryMessages();
    Opened out;
    if (bytes.isEmpty()) {
        out.refusal = unreadableText(path);
        return out;
    }
    const Memory memory(bytes);
    if (format < 0)
        format = netpbmKind(FreeImage_GetFileTypeFromMemory(memory.get(), 0), bytes);
    // A BMP file cut inside its header is of no format the library
    // recognises; "BM" is enough to tell what is wrong with it.
    if (format < 0 && bytes.startsWith("BM"))
        format = formats::Bmp;
    if (format < 0) {
        out.refusal = unreadableText(path);
        return out;
    }
    const FREE_IMAGE_FORMAT fif = FREE_IMAGE_FORMAT(format);

    // What the header declares, before any pixel is decoded.
    FileFacts facts = inspectFile(format, bytes);
    QStringList headerNotes;
    if (!facts.sized && facts.damage.isEmpty() && FreeImage_FIFSupportsNoPixels(fif)) {
        Notes notes;
        const Image header(FreeImage_LoadFromMemory(fif, memory.get(), FIF_LOAD_NOPIXELS));
        if (header) {
            facts.sized = true;
            facts.width = FreeImage_GetWidth(header.get());
            facts.height = FreeImage_GetHeight(header.get());
            facts.bitsPerPixel = int(FreeImage_GetBPP(header.get()));
        }
        headerNotes = notes.list;
    }
    if (facts.sized && tooLarge && tooLarge(facts.width, facts.height, facts.bitsPerPixel)) {
        out.refusal = tooLargeText(path, facts.width, facts.height);
        return out;
    }
    if (!facts.damage.isEmpty()) {
        out.refusal = damagedText(path, format, facts.damage);
        return out;
    }
    if (!facts.sized) {
        out.refusal = headerNotes.isEmpty() ? unreadableText(path) : damagedText(path, format, headerNotes.first());
        return out;
    }

    Notes notes;
    Image img(FreeImage_LoadFromMemory(fif, memory.get(), 0));
    if (!img && format == formats::Bmp) {
        const mbm::DecodedBmp own = mbm::decodeBmp(bytes);
        if (own.ok)
            img = fromDecodedBmp(own);
        notes.list.clear();
    } else if (img) {
        const auto damage = std::find_if(notes.list.cbegin(), notes.list.cend(),
                                         [&](const QString &n) { return !isBenign(format, n); });
        if (damage != notes.list.cend()) {
            out.refusal = damagedText(path, format, *damage);
            return out;
        }
    }
    if (!img) {
        out.refusal = notes.list.isEmpty() ? unreadableText(path) : damagedText(path, format, notes.list.first());
        return out;
    }
    // The header's word is checked; the picture made is checked as well.
    const qint64 w = FreeImage_GetWidth(img.get()), h = FreeImage_GetHeight(img.get());
    if (tooLarge && tooLarge(w, h, int(FreeImage_GetBPP(img.get())))) {
        out.refusal = tooLargeText(path, w, h);
        return out;
    }
    out.image = std::move(img);
    return out;
}

Image load(const QString &path, int format)
{
    return open(path, format).image;
}

bool isOrdinaryBitmap(FIBITMAP *dib)
{
    return dib && FreeImage_GetImageType(dib) == FIT_BITMAP;
}

Image toOrdinaryBitmap(FIBITMAP *dib)
{
    if (!dib)
        return {};
    // Floating-point colour (high dynamic range) has no plain conversion:
    // the library's tone mapping brings it into 8 bits a channel.
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    if (type == FIT_RGBF || type == FIT_RGBAF) {
        const Image rgb(type == FIT_RGBAF ? FreeImage_ConvertToRGBF(dib) : nullptr);
        return Image(FreeImage_ToneMapping(rgb ? rgb.get() : dib, FITMO_DRAGO03, 0, 0));
    }
    return Image(FreeImage_ConvertToType(dib, FIT_BITMAP, TRUE));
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

Pixels pixelsOfOpened(Opened opened, const QString &path);

Pixels loadPixels(const QString &path, const SizeLimit &tooLarge)
{
    return pixelsOfOpened(open(path, -1, tooLarge), path);
}

Pixels loadPixelsFrom(const QByteArray &bytes, const QString &path, const SizeLimit &tooLarge)
{
    return pixelsOfOpened(openBytes(bytes, path, -1, tooLarge), path);
}

Pixels pixelsOfOpened(Opened opened, const QString &path)
{
    if (!opened.image) {
        Pixels p;
        p.error = opened.refusal;
        return p;
    }
    Pixels p = pixelsOf(opened.image.get());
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

bool save(FIBITMAP *dib, Format format, const QString &path, QString *why)
{
    const auto failed = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!dib)
        return failed(QStringLiteral("Cannot write %1: there is no picture").arg(path));
    // The library writes into memory; the one file writer then puts the
    // bytes in place of the target, or leaves it as it was.
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    FreeImageIO io;
    io.read_proc = nullptr;
    io.seek_proc = [](fi_handle h, long offset, int origin) -> int {
        auto *f = static_cast<QBuffer *>(h);
        const qint64 base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? f->pos() : f->size();
        return f->seek(base + offset) ? 0 : -1;
    };
    io.tell_proc = [](fi_handle h) -> long { return long(static_cast<QBuffer *>(h)->pos()); };
    io.write_proc = [](void *buffer, unsigned size, unsigned count, fi_handle h) -> unsigned {
        auto *f = static_cast<QBuffer *>(h);
        const qint64 n = f->write(static_cast<const char *>(buffer), qint64(size) * count);
        return n < 0 || size == 0 ? 0 : unsigned(n / size);
    };
    if (!FreeImage_SaveToHandle(FREE_IMAGE_FORMAT(format), dib, &io, &target, 0))
        return failed(QStringLiteral("Cannot write %1: the picture could not be encoded").arg(path));
    const fileid::WriteResult written = fileid::replaceFile(path, target.data());
    if (!written)
        return failed(written.message());
    return true;
}

bool saveJpegThumbnail(FIBITMAP *dib, int w, int h, const QString &path, QString *why)
{
    Image small = rescale(dib, w, h, Bilinear);
    Image rgb(small ? FreeImage_ConvertTo24Bits(small.get()) : nullptr);
    return save(rgb.get(), Jpeg, path, why);
}

} // namespace image
