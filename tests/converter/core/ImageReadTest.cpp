// Reading image files: a file cut short is refused or reads exactly as the
// whole one, whatever the length; oversized headers are refused before any
// decoding; BMP forms the library refuses are read by our own reader.

#include "../ImageSamples.h"

#include "TestSupport.h"
#include "converter/image/FileFacts.h"
#include "converter/image/FreeImageLayer.h"
#include "converter/mbm/MbmCodec.h"

#include <QFile>

namespace {

QString sample(const QString &name, const QByteArray &bytes)
{
    return imagetest::writeSample(cvtest::testDir(), name, bytes);
}

int formatOf(const QString &name)
{
    static const std::pair<const char *, int> endings[] = {
        {".bmp", image::formats::Bmp},       {".ico", image::formats::Ico},     {".jpg", image::formats::Jpeg},
        {".jpeg", image::formats::Jpeg},     {".jpe", image::formats::Jpeg},    {".jng", image::formats::Jng},
        {".kola", image::formats::Koala},    {".iff", image::formats::Iff},     {".lbm", image::formats::Iff},
        {".mng", image::formats::Mng},       {".pbm", image::formats::Pbm},     {".pbmraw", image::formats::PbmRaw},
        {".pcd", image::formats::Pcd},       {".pcx", image::formats::Pcx},     {".pgm", image::formats::Pgm},
        {".pgmraw", image::formats::PgmRaw}, {".png", image::formats::Png},     {".ppm", image::formats::Ppm},
        {".ppmraw", image::formats::PpmRaw}, {".ras", image::formats::Ras},     {".targa", image::formats::Targa},
        {".tiff", image::formats::Tiff},     {".wbmp", image::formats::Wbmp},   {".psd", image::formats::Psd},
        {".cut", image::formats::Cut},       {".xbm", image::formats::Xbm},     {".xpm", image::formats::Xpm},
        {".dds", image::formats::Dds},       {".gif", image::formats::Gif},     {".hdr", image::formats::Hdr},
    };
    for (const auto &[ending, format] : endings)
        if (name.endsWith(QLatin1String(ending)))
            return format;
    return -1;
}

} // namespace

// Every sound sample cut at every length (every few bytes for the larger
// ones) is refused with a line naming it, or reads pixel for pixel as the
// whole file (a cut that takes only a closing code or trailing text). The
// library read most such files without a word, the rest of the rows black,
// looped without end on a cut X bitmap and crashed on a cut Photoshop file.
TEST(ImageRead, CutFilesAreRefusedOrWhole)
{
    for (const imagetest::Sample &s : imagetest::soundSamples()) {
        SCOPED_TRACE(s.name.toStdString());
        const int format = formatOf(s.name);
        ASSERT_GE(format, 0);
        const image::Opened whole = image::open(sample(s.name, s.bytes), format);
        ASSERT_TRUE(whole.image) << whole.refusal.toStdString();
        const image::Pixels expected = image::pixelsOf(whole.image.get());
        ASSERT_TRUE(expected.ok);
        const qint64 n = s.bytes.size();
        const qint64 step = std::max<qint64>(1, n / 400);
        int refused = 0;
        for (qint64 len = 0; len < n; len += step) {
            const QString path = sample(QStringLiteral("cut%1-").arg(len) + s.name, s.bytes.left(len));
            const image::Opened cut = image::open(path, format);
            if (!cut.image) {
                ++refused;
                EXPECT_TRUE(cut.refusal.startsWith(path)) << len << ": " << cut.refusal.toStdString();
                continue;
            }
            const image::Pixels got = image::pixelsOf(cut.image.get());
            EXPECT_TRUE(got.width == expected.width && got.height == expected.height && got.argb == expected.argb)
                << "cut at " << len << " of " << n << " read without a word";
        }
        EXPECT_GT(refused, 0);
    }
}

// Headers whose numbers pass any size a file could have (a Netpbm width of
// 25 digits, a multi-byte WBMP width of 13 bytes, a TIFF entry counting
// 2^32 - 1 values) are refused at once as too large or as damaged; the
// Netpbm one looped without end in our own check.
TEST(ImageRead, HeadersBeyondAnySizeAreRefused)
{
    QByteArray tiff = imagetest::tiffDirectoryFirst();
    imagetest::setLe32(tiff, 34 + 4, 0xFFFFFFFFu); // the count of the bits-per-sample entry
    const std::pair<const char *, QByteArray> cases[] = {
        {"long.pgmraw", "P5 9999999999999999999999999 4 255\n" + QByteArray(40, 'x')},
        {"long.pbm", "P1 24 99999999999999999999999999999\n0 1 0 1\n"},
        {"long.wbmp", QByteArray("\0\0", 2) + QByteArray(11, char(0xFF)) + QByteArray("\x7F\x10", 2) + QByteArray(30, 'x')},
        {"samples.tiff", tiff},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString path = sample(QLatin1String(name), bytes);
        const image::Opened opened =
            image::open(path, formatOf(QLatin1String(name)), [](qint64 w, qint64 h, int) { return mbm::beyondFileStore(w, h, 32); });
        EXPECT_FALSE(opened.image);
        EXPECT_TRUE(opened.refusal.startsWith(path)) << opened.refusal.toStdString();
    }
}
