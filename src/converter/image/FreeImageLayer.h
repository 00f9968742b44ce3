#pragma once
// A thin layer over FreeImage: owned image handles, reading image files
// safely (declared sizes and damage checked before the pixels are decoded,
// the library's messages kept off the terminal), and the pixels of an image
// as 0xAARRGGBB.
//
//   const image::Pixels p = image::loadPixels(path);
//   if (!p.ok) report(p.error);

#include "converter/image/FileFacts.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct FIBITMAP;

namespace image {

struct ImageDeleter {
    void operator()(FIBITMAP *dib) const;
};
using Image = std::unique_ptr<FIBITMAP, ImageDeleter>;

// The format FreeImage recognises in the file's content (-1 when none).
int formatByContent(const QString &path);

// An image file as read for the converter, or why it was refused. The
// refusal names the file: "PATH is too large (65535 x 65535 pixels)",
// "PATH: damaged TGA file: pixel data cut short (99 of 12884508675 bytes)",
// "PATH is not a readable image", "cannot open PATH".
struct Opened {
    Image image;
    QString refusal;
};

// Whether a picture of the declared sides and bits per pixel is beyond the
// caller's limits.
using SizeLimit = std::function<bool(qint64 width, qint64 height, int bitsPerPixel)>;

// Reads an image file with the given format (by content when -1). What the
// header declares comes first, read without the pixels: a picture that
// `tooLarge` refuses, or whose file lacks what its header promises, is
// refused before any decoding. Then the pixels: a load the library reports
// damage in (a premature end, corrupt data) is refused too, while its notes
// on colour profiles and other metadata are not. A BMP file the library
// refuses is read by our own reader. The library's messages never reach the
// terminal.
Opened open(const QString &path, int format = -1, const SizeLimit &tooLarge = {});
// The same of bytes read already, named path in the refusal.
Opened openBytes(const QByteArray &bytes, const QString &path, int format = -1, const SizeLimit &tooLarge = {});

// open(path, format).image: null when the file is refused.
Image load(const QString &path, int format = -1);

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

// A copy of an image of 16 bits per channel, floating point (tone-mapped)
// or of another kind beyond the ordinary bitmaps, as an ordinary bitmap of
// 8 bits per channel (24 or 32 bits per pixel, 8 for greyscale); null when
// the library cannot make one.
Image toOrdinaryBitmap(FIBITMAP *dib);
bool isOrdinaryBitmap(FIBITMAP *dib);

// The pixels of a loaded image, whatever its depth or type.
Pixels pixelsOf(FIBITMAP *dib);

// pixelsOf(open(path, -1, tooLarge).image), with the refusal as the error
// text.
Pixels loadPixels(const QString &path, const SizeLimit &tooLarge = {});
// The same of a file's bytes read already (named path in the refusals):
// a caller that reads its inputs itself says why a read failed.
Pixels loadPixelsFrom(const QByteArray &bytes, const QString &path, const SizeLimit &tooLarge = {});

// The formats the converter writes, by the library's numbers (checked
// against its header at compile time).
enum Format { Bmp = formats::Bmp, Jpeg = formats::Jpeg };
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

// Writes through a temporary file and a rename; false when either fails,
// why (when given) naming the file and the reason.
[[nodiscard]] bool save(FIBITMAP *dib, Format format, const QString &path, QString *why = nullptr);

// A thumbnail as JPEG data: resampled with the bilinear filter and turned
// into 24 bits first, since JPEG takes no other colour depth of ours.
[[nodiscard]] bool saveJpegThumbnail(FIBITMAP *dib, int w, int h, const QString &path, QString *why = nullptr);

} // namespace image
