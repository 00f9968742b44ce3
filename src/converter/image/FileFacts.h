#pragma once
// What an image file's header declares and whether the file holds it, read
// from the bytes alone before any decoder sees them. The image library
// reads many formats as far as the file goes and leaves the rest black (or
// loops or crashes on a cut file), and allocates whatever a header claims:
// these checks come first.
//
//   const image::FileFacts f = image::inspectFile(image::formats::Targa, bytes);
//   if (f.sized && tooLarge(f.width, f.height)) refuse();
//   else if (!f.damage.isEmpty()) refuse(f.damage);

#include <QByteArray>
#include <QString>

namespace image {

// The library's format numbers (checked against its header at compile time).
namespace formats {
constexpr int Unknown = -1,
              Bmp = 0,
              Ico = 1,
              Jpeg = 2,
              Jng = 3,
              Koala = 4,
              Iff = 5,
              Mng = 6,
              Pbm = 7,
              PbmRaw = 8,
              Pcd = 9,
              Pcx = 10,
              Pgm = 11,
              PgmRaw = 12,
              Png = 13,
              Ppm = 14,
              PpmRaw = 15,
              Ras = 16,
              Targa = 17,
              Tiff = 18,
              Wbmp = 19,
              Psd = 20,
              Cut = 21,
              Xbm = 22,
              Xpm = 23,
              Dds = 24,
              Gif = 25,
              Hdr = 26;
}

struct FileFacts {
    bool sized = false; // the header's sides were read
    qint64 width = 0;
    qint64 height = 0;
    int bitsPerPixel = 0; // 0 when the header does not say
    // What the file lacks of what its header promises ("pixel data cut
    // short (120 of 8643 bytes)"); empty when it holds together as far as
    // the format is checked here, or when the format is left to the library.
    QString damage;
};

FileFacts inspectFile(int format, const QByteArray &file);

// The format's usual name in messages ("TGA", "JPEG", "PGM").
QString formatName(int format);

} // namespace image
