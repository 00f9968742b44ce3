// libFuzzer target of the multi-bitmap codec. The first input byte picks
// the feed: the rest as a whole file (listed, every bitmap unpacked and
// turned into pixels, and checked as a BMP file), or as one bitmap's data
// behind a header made from the next bytes (so that each run-length form is
// reached without a valid file around it), as a palette file, or as
// bmconv's listing text read by Pictomill's listing parser, or as an image
// file of the format the next byte picks, checked before any decoder sees
// it (and read by our own BMP reader).
// Run: fuzz_mbm -max_total_time=600 corpus/ (seeds.sh fills corpus/ from the fixtures)

#include "converter/PictomillRules.h"
#include "converter/image/FileFacts.h"
#include "converter/mbm/Bmp.h"
#include "converter/mbm/MbmCodec.h"
#include "converter/mbm/MbmColour.h"
#include "converter/mbm/MbmText.h"

#include <QByteArray>

#include <cstdint>

namespace {

quint64 sum(const std::vector<quint32> &px)
{
    quint64 s = 0;
    for (quint32 p : px)
        s += p;
    return s;
}

quint64 wholeFile(const QByteArray &bytes)
{
    const mbm::Listing l = mbm::listMbm(bytes);
    quint64 total = quint64(mbm::listingText(l.bitmaps).size())
                    + quint64(mbm::bmpDamage(bytes).size());
    for (const mbm::BitmapInfo &b : l.bitmaps) {
        const mbm::Unpacked u = mbm::unpackRows(bytes, b);
        if (u.ok)
            total += sum(mbm::toArgb(b, u.rows));
    }
    return total;
}

// Header bytes: width, height (one byte each, 0..255), depth index,
// compression, colour flag; then the stream.
quint64 oneBitmap(const QByteArray &rest)
{
    if (rest.size() < 5)
        return 0;
    static const quint32 depths[8] = {1, 2, 4, 8, 12, 16, 24, 32};
    mbm::BitmapToWrite w;
    w.width = uchar(rest[0]);
    w.height = uchar(rest[1]);
    w.bpp = depths[uchar(rest[2]) % 8];
    w.colourFlag = uchar(rest[4]) % 3;
    w.allowRle = false;
    w.rows = rest.mid(5);
    QByteArray file = mbm::encodeMbm({w});
    // Patch in the compression word of the header (offset 20 + 36).
    const quint32 compression = uchar(rest[3]) % 8;
    file[56] = char(compression);
    return wholeFile(file);
}

// An image file: what its header declares and what it lacks; a BMP file of
// a modest size is read whole.
quint64 imageFile(const QByteArray &rest)
{
    if (rest.isEmpty())
        return 0;
    const QByteArray file = rest.mid(1);
    const image::FileFacts f = image::inspectFile(uchar(rest[0]) % 27, file);
    quint64 total = quint64(f.width + f.height) + quint64(f.damage.size());
    qint64 w = 0, h = 0;
    quint32 bpp = 0;
    if (mbm::bmpSides(file, &w, &h, &bpp) && w * h <= (1 << 20))
        total += sum(mbm::decodeBmp(file).argb);
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    quint64 total = 0;
    switch (data[0] % 5) {
    case 0:
        total = wholeFile(rest);
        break;
    case 1:
        total = oneBitmap(rest);
        break;
    case 4:
        total = imageFile(rest);
        break;
    case 3: {
        const pictomill::ListingParse l = pictomill::parseListing(rest);
        total = quint64(l.rows.size()) + quint64(pictomill::toolErrorLine(rest).size());
        break;
    }
    default: {
        mbm::Palette256 p{};
        if (mbm::parsePaletteText(rest, &p))
            total = mbm::paletteText(p).size();
        break;
    }
    }
    return total == 1 ? 0 : 0;
}
