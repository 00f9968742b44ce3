#pragma once
// A thin layer over FreeImage: owned image handles, loading by content from
// UTF-8 paths, and the pixels of an image as 0xAARRGGBB.
//
//   const image::Pixels p = image::loadPixels(path);
//   if (!p.ok) report(p.error);

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct FIBITMAP;

namespace image {

struct ImageDeleter {
    void operator()(FIBITMAP *dib) const;
};
using Image = std::unique_ptr<FIBITMAP, ImageDeleter>;

// The format FreeImage recognises in the file's content (-1 when none).
int formatByContent(const QString &path);

// What makes the file unfit to load as the format (by content when -1),
// found before the library reads it: for a BMP file a header or pixel data
// cut short or a side of 0 ("damaged BMP file: pixel data cut short (...)").
// Empty when nothing is found; other formats are left to the library.
QString damage(const QString &path, int format = -1);

// Loads with the given format, or by content when `format` is -1. Null
// when the file cannot be read or damage() finds it unfit.
Image load(const QString &path, int format = -1, int flags = 0);

// The sides a file's header claims, read without its pixels where the
// format allows (else by a whole load); nullopt when it cannot be read.
struct Size {
    int width = 0;
    int height = 0;
};
std::optional<Size> headerSize(const QString &path, int format);

struct Pixels {
    bool ok = false;
    QString error;
    qint32 width = 0;
    qint32 height = 0;
    std::vector<quint32> argb; // first row first
    bool hasAlpha = false;     // some pixel is not opaque
    qint32 pixelsPerMetreX = 0;
    qint32 pixelsPerMetreY = 0;
};

// A copy of an image of 16 bits per channel, or of another kind beyond the
// ordinary bitmaps, as an ordinary bitmap of 8 bits per channel (24 or 32
// bits per pixel, 8 for greyscale); null when the library cannot make one.
Image toOrdinaryBitmap(FIBITMAP *dib);
bool isOrdinaryBitmap(FIBITMAP *dib);

// The pixels of a loaded image, whatever its depth or type.
Pixels pixelsOf(FIBITMAP *dib);

// loadPixels(path) = pixelsOf(load(path)) with an error text naming the
// path and, for a damaged file, what is wrong with it.
Pixels loadPixels(const QString &path);

// The library's format numbers the converter names (checked against the
// library's header at compile time).
enum Format { Bmp = 0, Jpeg = 2 };
enum Filter { Bicubic = 1, Bilinear = 2 };

int width(FIBITMAP *dib);
int height(FIBITMAP *dib);
int bitsPerPixel(FIBITMAP *dib);
int colourType(FIBITMAP *dib);

// A resampled copy; null when the library yields none.
Image rescale(FIBITMAP *dib, int w, int h, Filter filter);
// A copy at 4 bits a pixel (16 colours) or at 8 (256 colours): a colour
// picture is quantized to that many colours (exactly, when it holds no
// more), a grey one becomes grey levels. The resolution stays. Null when
// the library yields none.
Image reduceDepth(FIBITMAP *dib, int bits);

// Writes through a temporary file and a rename; false when either fails.
bool save(FIBITMAP *dib, Format format, const QString &path);

// A thumbnail as JPEG data: resampled with the bilinear filter and turned
// into 24 bits first, since JPEG takes no other colour depth of ours.
bool saveJpegThumbnail(FIBITMAP *dib, int w, int h, const QString &path);

} // namespace image
