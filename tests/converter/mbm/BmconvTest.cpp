// The real bmconv program: each command form, its messages, its errors, and
// round trips through BMP files.

#include "../ImageSamples.h"
#include "../LimitedRun.h"
#include "BmconvRun.h"
#include "MbmSamples.h"

#include "TestSupport.h"
#include "converter/PictomillRules.h"
#include "converter/image/FreeImageLayer.h"
#include "converter/mbm/Bmp.h"
#include "converter/mbm/MbmCodec.h"
#include "converter/mbm/MbmColour.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include <unistd.h>

using namespace mbmtest;

namespace {

ToolRun bmconv(const QStringList &args)
{
    return runBmconv(args);
}

QString path(const QString &name)
{
    return cvtest::testDir() + QLatin1Char('/') + name;
}

bool allLinesCrLf(const QByteArray &text)
{
    for (qsizetype i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1))
        if (i == 0 || text[i - 1] != '\r')
            return false;
    return text.endsWith("\r\n");
}

bool mentionsSuccess(const QByteArray &text)
{
    return text.toLower().contains("success");
}

// The folder's files, to see that a failed run left nothing behind.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct ListedBitmap {
    int w = 0, h = 0, tw = 0, th = 0, bpp = 0;
    QString colour, compression;
};

// The listing as Pictomill reads it; the ratio follows a method's name.
std::vector<ListedBitmap> parseListing(const QByteArray &text)
{
    using pictomill::BitmapRow;
    std::vector<ListedBitmap> out;
    const pictomill::ListingParse p = pictomill::parseListing(text);
    if (!p.complete)
        return out;
    for (const BitmapRow &r : p.rows) {
        const QString comp = r[BitmapRow::Compression] == QLatin1String("No compression")
                                 ? r[BitmapRow::Compression]
                                 : r[BitmapRow::Compression] + QLatin1Char(' ') + r[BitmapRow::Ratio];
        out.push_back({r[BitmapRow::PixelWidth].toInt(), r[BitmapRow::PixelHeight].toInt(),
                       r[BitmapRow::TwipWidth].toInt(), r[BitmapRow::TwipHeight].toInt(), r[BitmapRow::Bpp].toInt(),
                       r[BitmapRow::Colour], comp});
    }
    return out;
}

bool writeBmp(const QString &name, const std::vector<quint32> &px, int w, int h, bool alpha, int ppm = 0)
{
    return cvtest::writeFile(path(name), mbm::encodeBmp(px, w, h, alpha, ppm, ppm));
}

// The option that writes a listed bitmap again at its own depth.
QString depthOption(int bpp, const QString &colour)
{
    return colour == QLatin1String("Greyscale") && bpp <= 8 ? QStringLiteral("/%1").arg(bpp)
                                                            : QStringLiteral("/c%1").arg(bpp);
}

} // namespace

TEST(Bmconv, ListingOfAFixture)
{
    CV_REQUIRE_FIXTURES();
    const ToolRun r = bmconv({QStringLiteral("/v"), cvtest::fixture(QStringLiteral("mbm/s60-ybrowser-icons.mbm"))});
    ASSERT_EQ(r.code, 0) << r.out.constData();
    EXPECT_TRUE(r.out.startsWith("File store containing 14 bitmaps\r\n"));
    EXPECT_TRUE(allLinesCrLf(r.out));
    EXPECT_FALSE(mentionsSuccess(r.out));
    const auto rows = parseListing(r.out);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].bpp, 12);
    EXPECT_EQ(rows[0].colour, QStringLiteral("Colour"));
    EXPECT_TRUE(rows[0].compression.startsWith(QLatin1String("12-bit RLE compression ")));
    EXPECT_TRUE(rows[0].compression.endsWith(QLatin1Char('%')));
    EXPECT_EQ(rows[1].compression, QStringLiteral("No compression"));
    EXPECT_EQ(rows[1].colour, QStringLiteral("Greyscale"));
}

TEST(Bmconv, HelpAndNoArguments)
{
    const ToolRun help = bmconv({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("/v MBM"));
    EXPECT_TRUE(allLinesCrLf(help.out));
    EXPECT_FALSE(mentionsSuccess(help.out));
    const ToolRun none = bmconv({});
    EXPECT_NE(none.code, 0);
    EXPECT_FALSE(mentionsSuccess(none.out));
}

// Test-made BMPs in colours each depth holds, flat and noisy, written,
// listed, unpacked: the pixels come back, and FreeImage and QImage load the
// unpacked files.
TEST(Bmconv, RoundTripOfEveryDepth)
{
    struct Depth {
        const char *option;
        quint32 bpp, flag;
        bool alphaSource;
        const char *colour;
    };
    const Depth depths[] = {
        {"/1", 1, 0, false, "Greyscale"},   {"/2", 2, 0, false, "Greyscale"},  {"/4", 4, 0, false, "Greyscale"},
        {"/8", 8, 0, false, "Greyscale"},   {"/c4", 4, 1, false, "Colour"},    {"/c8", 8, 1, false, "Colour"},
        {"/c12", 12, 1, false, "Colour"},   {"/c16", 16, 1, false, "Colour"},  {"/c24", 24, 1, false, "Colour"},
        {"/c32", 32, 1, false, "Colour"},   {"/c32", 32, 2, true, "ColourAlpha"},
    };
    QRandomGenerator rng(3);
    QStringList args{QStringLiteral("set.mbm")};
    std::vector<std::vector<quint32>> sources;
    std::vector<const Depth *> order;
    std::vector<bool> flats;
    const int w = 48, h = 17; // rows without padding, so that noise never packs
    int n = 0;
    for (const Depth &d : depths) {
        for (bool flat : {true, false}) {
            // Colours of the depth, made by the codec's own reading of
            // random rows: every value is one the depth holds.
            mbm::BitmapInfo info;
            info.width = w;
            info.height = h;
            info.bpp = d.bpp;
            info.colourFlag = d.flag;
            QByteArray rows(mbm::strideFor(w, d.bpp) * h, '\0');
            for (char &c : rows)
                c = char(rng.bounded(256));
            if (flat)
                for (qsizetype i = 0; i < rows.size(); ++i)
                    rows[i] = rows[i % (d.bpp == 24 ? 3 : d.bpp == 32 ? 4 : d.bpp >= 12 ? 2 : 1)];
            std::vector<quint32> px = mbm::toArgb(info, rows);
            const QString name = QStringLiteral("src%1.bmp").arg(++n);
            ASSERT_TRUE(writeBmp(name, px, w, h, d.alphaSource, 3780));
            args << QLatin1String(d.option) + name;
            sources.push_back(px);
            order.push_back(&d);
            flats.push_back(flat);
        }
    }
    const ToolRun write = bmconv(args);
    ASSERT_EQ(write.code, 0) << write.out.constData();
    EXPECT_EQ(write.out, "Success.\r\n");
    const ToolRun list = bmconv({QStringLiteral("/v"), QStringLiteral("set.mbm")});
    ASSERT_EQ(list.code, 0);
    const auto rows = parseListing(list.out);
    ASSERT_EQ(rows.size(), sources.size());
    QStringList unpackArgs{QStringLiteral("/u"), QStringLiteral("set.mbm")};
    for (size_t i = 0; i < sources.size(); ++i)
        unpackArgs << QStringLiteral("out%1.bmp").arg(i + 1);
    const ToolRun unpack = bmconv(unpackArgs);
    ASSERT_EQ(unpack.code, 0) << unpack.out.constData();
    EXPECT_EQ(unpack.out, "Success.\r\n");
    for (size_t i = 0; i < sources.size(); ++i) {
        const Depth &d = *order[i];
        SCOPED_TRACE(testing::Message() << d.option << " " << d.colour << (flats[i] ? " flat" : " noisy"));
        EXPECT_EQ(rows[i].w, w);
        EXPECT_EQ(rows[i].h, h);
        EXPECT_EQ(rows[i].tw, 720); // 48 px at 96 dpi, 15 twips a pixel
        EXPECT_EQ(rows[i].bpp, int(d.bpp));
        EXPECT_EQ(rows[i].colour, QLatin1String(d.colour));
        if (d.bpp < 32)
            EXPECT_EQ(rows[i].compression.contains(QLatin1String("RLE compression")), flats[i]) << rows[i].compression.toStdString();
        else
            EXPECT_EQ(rows[i].compression, QStringLiteral("No compression"));
        const QString out = path(QStringLiteral("out%1.bmp").arg(i + 1));
        const image::Pixels got = image::loadPixels(out);
        ASSERT_TRUE(got.ok) << got.error.toStdString();
        EXPECT_EQ(got.argb, sources[i]);
        EXPECT_EQ(got.hasAlpha, d.flag == 2);
        const QImage q(out);
        EXPECT_EQ(q.size(), QSize(w, h));
    }
}

// Every fixture unpacked and written again at its own depth keeps its
// pixels, and so do hand-made samples of the two 32-bit forms, listed as
// Colour and ColourAlpha and unpacked to 24- and 32-bit BMP files.
TEST(Bmconv, FixturesAndThirtyTwoBitSamplesKeepTheirPixels)
{
    const QStringList files = storeFiles();
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = cvtest::readFile(file);
        const mbm::Listing l = mbm::listMbm(bytes);
        ASSERT_EQ(l.outcome, mbm::Outcome::Read);
        const ToolRun list = bmconv({QStringLiteral("/v"), file});
        const auto rows = parseListing(list.out);
        ASSERT_EQ(rows.size(), l.bitmaps.size());
        QStringList unpackArgs{QStringLiteral("/u"), file};
        QStringList writeArgs{QStringLiteral("again.mbm")};
        for (size_t i = 0; i < rows.size(); ++i) {
            unpackArgs << QStringLiteral("b%1.bmp").arg(i + 1);
            writeArgs << depthOption(rows[i].bpp, rows[i].colour) + QStringLiteral("b%1.bmp").arg(i + 1);
        }
        ASSERT_EQ(bmconv(unpackArgs).code, 0);
        if (file.endsWith(QLatin1String("s5.mbm"))) {
            EXPECT_EQ(rows[0].colour, QStringLiteral("Colour"));
            EXPECT_EQ(rows[0].compression, QStringLiteral("32-bit RLE compression 68.75%"));
            EXPECT_EQ(get32(cvtest::readFile(path(QStringLiteral("b1.bmp"))), 28) & 0xFFFF, 24u);
        }
        if (file.endsWith(QLatin1String("s6.mbm"))) {
            EXPECT_EQ(rows[0].colour, QStringLiteral("ColourAlpha"));
            EXPECT_EQ(get32(cvtest::readFile(path(QStringLiteral("b1.bmp"))), 28) & 0xFFFF, 32u);
            const image::Pixels p = image::loadPixels(path(QStringLiteral("b1.bmp")));
            EXPECT_EQ(p.argb, (std::vector<quint32>{0x00030201, 0x80060504, 0x0A090807, 0x400C0B0A}));
        }
        const ToolRun again = bmconv(writeArgs);
        ASSERT_EQ(again.code, 0) << again.out.constData();
        const QByteArray rewritten = cvtest::readFile(path(QStringLiteral("again.mbm")));
        const mbm::Listing l2 = mbm::listMbm(rewritten);
        ASSERT_EQ(l2.bitmaps.size(), l.bitmaps.size());
        for (size_t i = 0; i < l.bitmaps.size(); ++i) {
            const mbm::BitmapInfo &a = l.bitmaps[i], &b = l2.bitmaps[i];
            EXPECT_EQ(b.width, a.width);
            EXPECT_EQ(b.height, a.height);
            EXPECT_EQ(b.bpp, a.bpp);
            EXPECT_EQ(mbm::toArgb(b, mbm::unpackRows(rewritten, b).rows),
                      mbm::toArgb(a, mbm::unpackRows(bytes, a).rows))
                << "bitmap " << i + 1;
        }
    }
}

// A 1-bit BMP whose two palette colours are both dark, red lines on blue,
// keeps its drawing at /1: red comes back white and blue black, as when the
// palette is given the other way round. It went all black.
TEST(Bmconv, OneBitPictureOfTwoDarkColours)
{
    const auto lines = [](int, int y) { return y % 3 == 0; };
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "blue first" : "red first");
        const QByteArray bmp = swapped ? oneBitBmp(20, 9, 0x0000FF, 0xFF0000, lines)
                                       : oneBitBmp(20, 9, 0xFF0000, 0x0000FF, [&](int x, int y) { return !lines(x, y); });
        ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("rb.bmp")), bmp));
        const ToolRun w = bmconv({QStringLiteral("rb.mbm"), QStringLiteral("/1rb.bmp")});
        ASSERT_EQ(w.code, 0) << w.out.constData();
        const QByteArray written = cvtest::readFile(path(QStringLiteral("rb.mbm")));
        const mbm::Listing l = mbm::listMbm(written);
        ASSERT_EQ(l.bitmaps.size(), 1u);
        const std::vector<quint32> px = mbm::toArgb(l.bitmaps[0], mbm::unpackRows(written, l.bitmaps[0]).rows);
        ASSERT_EQ(px.size(), 180u);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(px[size_t(y * 20 + x)], lines(x, y) ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

// The arguments from a command file: blanks, tabs and lines separate, and
// quotes around a value go; "-" opens an option as "/" does.
TEST(Bmconv, CommandFiles)
{
    std::vector<quint32> px(6 * 4, 0xFF112233);
    ASSERT_TRUE(writeBmp(QStringLiteral("a b.bmp"), px, 6, 4, false));
    cvtest::writeFile(path(QStringLiteral("cont2.txt")),
                      "/p\"pal.txt\"\r\nout.mbm\r\n-c24\"a b.bmp\"\t/c8\"a b.bmp\"\r\n");
    cvtest::writeFile(path(QStringLiteral("pal.txt")), mbm::paletteText());
    const ToolRun w = bmconv({QStringLiteral("cont2.txt")});
    ASSERT_EQ(w.code, 0) << w.out.constData();
    EXPECT_EQ(w.out, "Success.\r\n");
    cvtest::writeFile(path(QStringLiteral("cont.txt")), "-u out.mbm  file1.bmp  file2.bmp \r\n");
    const ToolRun u = bmconv({QStringLiteral("cont.txt")});
    ASSERT_EQ(u.code, 0) << u.out.constData();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("file2.bmp"))));
    EXPECT_EQ(image::loadPixels(path(QStringLiteral("file1.bmp"))).argb, px);
    const ToolRun v = bmconv({QStringLiteral("-V"), QStringLiteral("out.mbm")});
    EXPECT_TRUE(v.out.startsWith("File store containing 2 bitmaps"));
}

// 8-bit colour pixels index the device palette: a bitmap made of known
// indexes, stored and packed, unpacks to exactly the device's colours.
TEST(Bmconv, EightBitColourUnpacksThroughTheDevicePalette)
{
    const QByteArray indexes = QByteArray::fromHex("00056c939400ff00"); // 0 5 108 147 148 0 255, one of padding
    const std::vector<quint32> expected = {0xFF000000, 0xFFFF0000, 0xFF111111, 0xFFEEEEEE,
                                           0xFF000099, 0xFF000000, 0xFFFFFFFF};
    const QByteArray packed = QByteArray::fromHex("fa00056c939400" "00ff" "0000");
    cvtest::writeFile(path(QStringLiteral("dev.mbm")),
                      makeStore({Raw{7, 1, 0, 0, 8, 1, mbm::NoCompression, indexes},
                                 Raw{7, 1, 0, 0, 8, 1, mbm::ByteRle, packed}}));
    const ToolRun r = bmconv({QStringLiteral("/u"), QStringLiteral("dev.mbm"), QStringLiteral("s.bmp"),
                              QStringLiteral("p.bmp")});
    ASSERT_EQ(r.code, 0) << r.out.constData();
    EXPECT_EQ(image::loadPixels(path(QStringLiteral("s.bmp"))).argb, expected);
    EXPECT_EQ(image::loadPixels(path(QStringLiteral("p.bmp"))).argb, expected);
}

// With a palette file, c8 chooses among its colours and stores each as the
// device index of that colour: the converter's pal.txt colours come back
// exactly, a colour outside it as its nearest pal.txt colour, and an own
// palette's colour that the device lacks as its nearest device colour.
// Without a palette file the device's own colours stay.
TEST(Bmconv, PaletteFileChoosesTheColours)
{
    const std::vector<quint32> px = {0xFFFF0000, 0xFF000099, 0xFFEEEEEE, 0xFF110000, 0xFF0000AA, 0xFF123457};
    ASSERT_TRUE(writeBmp(QStringLiteral("a.bmp"), px, 6, 1, false));
    mbm::Palette256 own{};
    own[7] = 0x123456;
    cvtest::writeFile(path(QStringLiteral("pal.txt")), mbm::paletteText());
    cvtest::writeFile(path(QStringLiteral("mine.txt")), mbm::paletteText(own));
    struct Case {
        const char *palette;
        QByteArray indexes;
        std::vector<quint32> colours;
    };
    const Case cases[] = {
        {"pal.txt", QByteArray::fromHex("05949300944e"),
         {0xFFFF0000, 0xFF000099, 0xFFEEEEEE, 0xFF000000, 0xFF000099, 0xFF003366}},
        {"mine.txt", QByteArray::fromHex("004e4e004e4e"),
         {0xFF000000, 0xFF003366, 0xFF003366, 0xFF000000, 0xFF003366, 0xFF003366}},
        {nullptr, QByteArray::fromHex("05949371814e"),
         {0xFFFF0000, 0xFF000099, 0xFFEEEEEE, 0xFF110000, 0xFF0000AA, 0xFF003366}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.palette ? c.palette : "no palette file");
        QStringList args{QStringLiteral("o.mbm"), QStringLiteral("/c8a.bmp")};
        if (c.palette)
            args.prepend(QStringLiteral("/p") + QLatin1String(c.palette));
        const ToolRun w = bmconv(args);
        ASSERT_EQ(w.code, 0) << w.out.constData();
        const QByteArray f = cvtest::readFile(path(QStringLiteral("o.mbm")));
        const mbm::Listing l = mbm::listMbm(f);
        ASSERT_EQ(l.bitmaps.size(), 1u);
        EXPECT_EQ(mbm::unpackRows(f, l.bitmaps[0]).rows.left(6).toHex(), c.indexes.toHex());
        ASSERT_EQ(bmconv({QStringLiteral("/u"), QStringLiteral("o.mbm"), QStringLiteral("o.bmp")}).code, 0);
        EXPECT_EQ(image::loadPixels(path(QStringLiteral("o.bmp"))).argb, c.colours);
    }
}

// The header that aborted bmconv (both sides 0x7FFFFFFF), and others whose
// sizes pass the cap: listing and unpacking end with a one-line refusal.
TEST(Bmconv, OversizedHeadersAreRefused)
{
    cvtest::writeFile(path(QStringLiteral("crash.mbm")), oversizedStore());
    cvtest::writeFile(path(QStringLiteral("crash24.mbm")), oversizedStore(24, mbm::TwentyFourBitRle));
    cvtest::writeFile(path(QStringLiteral("crash1.mbm")), oversizedStore(1, mbm::ByteRle));
    for (const char *name : {"crash.mbm", "crash24.mbm", "crash1.mbm"}) {
        for (const QStringList &args : {QStringList{QStringLiteral("/v"), QLatin1String(name)},
                                        QStringList{QStringLiteral("/u"), QLatin1String(name), QStringLiteral("x.bmp")}}) {
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const ToolRun r = bmconv(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "Error: " + QByteArray(name) + ": Bitmap 1: too large\r\n");
            EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.bmp"))));
        }
    }
}

// Every error: a non-zero exit, one line without "success" in any case,
// and no file left behind.
TEST(Bmconv, ErrorsWriteNothing)
{
    ASSERT_TRUE(writeBmp(QStringLiteral("a.bmp"), std::vector<quint32>(4, 0xFF0000FF), 2, 2, false));
    QByteArray good = mbm::encodeMbm({mbm::BitmapToWrite{2, 2, 0, 0, 24, 1, QByteArray(24, 'x'), true}});
    cvtest::writeFile(path(QStringLiteral("good.mbm")), good);
    QByteArray badUid = good;
    badUid[4] = 0x43;
    cvtest::writeFile(path(QStringLiteral("baduid.mbm")), badUid);
    cvtest::writeFile(path(QStringLiteral("cut.mbm")), good.left(good.size() - 3));
    cvtest::writeFile(path(QStringLiteral("badpal.txt")), "0x00FFFFFF\r\n");
    cvtest::writeFile(path(QStringLiteral("notbmp.bmp")), "hello");
    QByteArray rom = good;
    rom[0] = 0x41;
    cvtest::writeFile(path(QStringLiteral("rom.mbm")), rom);
    struct Case {
        const char *name;
        QStringList args;
    };
    const Case cases[] = {
        {"bad UID", {"/v", "baduid.mbm"}},
        {"ROM image listed", {"/v", "rom.mbm"}},
        {"ROM image unpacked", {"/u", "rom.mbm", "x1.bmp"}},
        {"truncated", {"/u", "cut.mbm", "x1.bmp"}},
        {"missing MBM", {"/v", "nothere.mbm"}},
        {"more names than bitmaps", {"/u", "good.mbm", "x1.bmp", "x2.bmp"}},
        {"missing BMP", {"new.mbm", "/c24a.bmp", "/c24nothere.bmp"}},
        {"not an image", {"new.mbm", "/c24notbmp.bmp"}},
        {"bad palette", {"/pbadpal.txt", "new.mbm", "/c8a.bmp"}},
        {"missing palette", {"/pnopal.txt", "new.mbm", "/c8a.bmp"}},
        {"unknown depth", {"new.mbm", "/c7a.bmp"}},
        {"grey 16", {"new.mbm", "/16a.bmp"}},
        {"no depth", {"new.mbm", "a.bmp"}},
        {"no bitmaps", {"new.mbm"}},
        {"unwritable output", {"nofolder/new.mbm", "/c24a.bmp"}},
        {"output is a folder", {"adir", "/c24a.bmp"}},
        {"unwritable unpack", {"/u", "good.mbm", "nofolder/x1.bmp"}},
        {"missing command file", {"nothere.txt"}},
        {"unknown option", {"/x", "good.mbm"}},
    };
    QDir().mkpath(path(QStringLiteral("adir")));
    const QStringList before = filesIn(cvtest::testDir());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = bmconv(c.args);
        EXPECT_GT(r.code, 0);
        EXPECT_FALSE(mentionsSuccess(r.out)) << r.out.constData();
        EXPECT_EQ(r.out.count('\n'), 1) << r.out.constData();
        EXPECT_TRUE(allLinesCrLf(r.out));
        EXPECT_FALSE(r.out.contains("Out of memory"));
        EXPECT_EQ(filesIn(cvtest::testDir()), before);
    }
    // An unwritable output in a read-only folder leaves no temporary file
    // (root writes anywhere, so the check needs an ordinary user).
    if (geteuid() != 0) {
        QDir().mkpath(path(QStringLiteral("ro")));
        QFile::setPermissions(path(QStringLiteral("ro")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const ToolRun ro = bmconv({QStringLiteral("ro/new.mbm"), QStringLiteral("/c24a.bmp")});
        EXPECT_NE(ro.code, 0);
        EXPECT_TRUE(filesIn(path(QStringLiteral("ro"))).isEmpty());
        QFile::setPermissions(path(QStringLiteral("ro")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// A damaged BMP (cut short, its pixel data placed past or too near the end,
// a side of 0) at each depth option, and a multi-bitmap file whose bitmap 1
// has a side of 0, listed or unpacked: one line naming the file and what is
// wrong, a failure exit, and no file written. The sound file they were made
// from compiles, and so does one whose last row lacks its padding (all its
// pixels are there).
TEST(Bmconv, DamagedInputsAreRefused)
{
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("sound.bmp")), soundBmp()));
    const std::vector<quint32> odd(15, 0xFF336699);
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("unpadded.bmp")), mbm::encodeBmp(odd, 5, 3, false, 0, 0).chopped(1)));
    const ToolRun sound = bmconv({QStringLiteral("sound.mbm"), QStringLiteral("/c24sound.bmp"),
                                  QStringLiteral("/c24unpadded.bmp")});
    ASSERT_EQ(sound.code, 0) << sound.out.constData();
    const QByteArray written = cvtest::readFile(path(QStringLiteral("sound.mbm")));
    const mbm::Listing l = mbm::listMbm(written);
    ASSERT_EQ(l.bitmaps.size(), 2u);
    EXPECT_EQ(mbm::toArgb(l.bitmaps[1], mbm::unpackRows(written, l.bitmaps[1]).rows), odd);
    QFile::remove(path(QStringLiteral("sound.mbm")));

    std::vector<std::pair<QStringList, DamagedFile>> runs;
    for (const DamagedFile &d : damagedBmps())
        for (const char *option : {"/c24", "/c8", "/1"})
            runs.push_back({{QStringLiteral("o.mbm"), QLatin1String(option) + d.name}, d});
    for (const DamagedFile &d : zeroSideStores()) {
        runs.push_back({{QStringLiteral("/u"), d.name, QStringLiteral("x1.bmp"), QStringLiteral("x2.bmp")}, d});
        runs.push_back({{QStringLiteral("/v"), d.name}, d});
    }
    for (const auto &[args, d] : runs)
        ASSERT_TRUE(cvtest::writeFile(path(d.name), d.bytes));
    const QStringList before = filesIn(cvtest::testDir());
    for (const auto &[args, d] : runs) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = bmconv(args);
        EXPECT_EQ(r.code, 1);
        const QString line = QString::fromLocal8Bit(r.out);
        EXPECT_TRUE(line.startsWith(QStringLiteral("Error: ") + d.name + QStringLiteral(": "))) << r.out.constData();
        EXPECT_TRUE(line.contains(d.reason)) << r.out.constData();
        EXPECT_EQ(r.out.count('\n'), 1);
        EXPECT_FALSE(mentionsSuccess(r.out));
        EXPECT_EQ(filesIn(cvtest::testDir()), before);
    }
}

// Small files whose headers declare pictures far beyond what a
// multi-bitmap file holds (a TGA of 117 bytes claiming 65535 x 65535, a PNG
// of about 100 bytes and a JPEG frame header claiming 60000 x 60000, and
// the same in TIFF, BMP and GIF): one line naming the file and the size it
// declares, a failure exit and no MBM, before anything is decoded. bmconv
// runs in 2 GiB of address space, and its peak stays a small part of that;
// it used to grow past 7.5 GB until the system stopped it.
TEST(Bmconv, OversizedPicturesAreRefusedBeforeDecoding)
{
    for (const imagetest::Oversized &o : imagetest::oversizedSamples()) {
        SCOPED_TRACE(o.name.toStdString());
        ASSERT_TRUE(cvtest::writeFile(path(o.name), o.bytes));
        limitedrun::Child c;
        ASSERT_TRUE(c.start(cvtest::binDir() + QStringLiteral("/bmconv"), {QStringLiteral("o.mbm"), QStringLiteral("/c24") + o.name},
                            cvtest::testDir(), qint64(2) << 30));
        ASSERT_TRUE(c.finish(60000));
        EXPECT_EQ(c.exitCode, 1);
        EXPECT_EQ(c.out.toStdString(),
                  QStringLiteral("Error: %1 is too large (%2 x %3 pixels)\r\n").arg(o.name).arg(o.width).arg(o.height).toStdString());
        EXPECT_LT(c.peakKiB, 200 * 1024);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("o.mbm"))));
    }
}

// A sound file of every format the library recognises by content converts
// with "Success." and nothing on standard error (a TIFF printed some sixty
// lines of the TIFF reader's complaints); each file cut short at several
// lengths is refused: one line naming it, a failure exit, no MBM. Cut JPEG,
// TIFF, TGA, PCX, PPM and PGM files converted with "Success.".
TEST(Bmconv, EverySoundFileConvertsAndEveryCutFileIsRefused)
{
    int converted = 0;
    for (const imagetest::Sample &s : imagetest::soundSamples()) {
        SCOPED_TRACE(s.name.toStdString());
        ASSERT_TRUE(cvtest::writeFile(path(s.name), s.bytes));
        if (image::formatByContent(path(s.name)) >= 0) {
            const ToolRun r = bmconv({QStringLiteral("o.mbm"), QStringLiteral("/c24") + s.name});
            EXPECT_EQ(r.code, 0) << r.out.constData();
            EXPECT_EQ(r.out.toStdString(), "Success.\r\n");
            EXPECT_EQ(r.err.toStdString(), "");
            converted += r.code == 0;
            QFile::remove(path(QStringLiteral("o.mbm")));
        }
        for (qint64 len : s.cuts) {
            const QString name = QStringLiteral("cut%1-").arg(len) + s.name;
            ASSERT_TRUE(cvtest::writeFile(path(name), s.bytes.left(len)));
            const ToolRun r = bmconv({QStringLiteral("o.mbm"), QStringLiteral("/c24") + name});
            EXPECT_EQ(r.code, 1) << len;
            EXPECT_TRUE(QString::fromLocal8Bit(r.out).startsWith(QStringLiteral("Error: ") + name)) << r.out.constData();
            EXPECT_EQ(r.out.count('\n'), 1);
            EXPECT_FALSE(QFile::exists(path(QStringLiteral("o.mbm"))));
        }
    }
    EXPECT_GE(converted, 25);
}

// BMP files with the 108- and 124-byte headers (the second with colour
// masks, alpha and rows top first), and 8- and 4-bit run-length files (the
// first ending with an end-of-line code and no end-of-bitmap code) convert
// pixel for pixel. The library refused all but the last as "not a readable
// image".
TEST(Bmconv, EveryBmpFormConverts)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        std::vector<quint32> pixels;
        bool alpha;
    };
    std::vector<quint32> alpha;
    for (int y = 0; y < imagetest::kHeight; ++y)
        for (int x = 0; x < imagetest::kWidth; ++x)
            alpha.push_back(imagetest::alphaColourAt(x, y));
    const Case cases[] = {
        {"v4.bmp", imagetest::bmpV4(), imagetest::colourPixels(), false},
        {"v5.bmp", imagetest::bmpV5(), alpha, true},
        {"rle8.bmp", imagetest::bmpRle8(), imagetest::indexedPixels(), false},
        {"rle4.bmp", imagetest::bmpRle4(), imagetest::indexedPixels(), false},
    };
    QStringList args{QStringLiteral("o.mbm")};
    for (const Case &c : cases) {
        ASSERT_TRUE(cvtest::writeFile(path(QLatin1String(c.name)), c.bytes));
        args << QStringLiteral("/c32") + QLatin1String(c.name);
    }
    const ToolRun r = bmconv(args);
    ASSERT_EQ(r.code, 0) << r.out.constData();
    const QByteArray file = cvtest::readFile(path(QStringLiteral("o.mbm")));
    const mbm::Listing l = mbm::listMbm(file);
    ASSERT_EQ(l.bitmaps.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const mbm::BitmapInfo &b = l.bitmaps[i];
        EXPECT_EQ(b.width, imagetest::kWidth);
        EXPECT_EQ(b.height, imagetest::kHeight);
        EXPECT_EQ(b.colourFlag, cases[i].alpha ? quint32(mbm::ColourAlpha) : quint32(mbm::Colour));
        EXPECT_EQ(mbm::toArgb(b, mbm::unpackRows(file, b).rows), cases[i].pixels);
    }
}

namespace {

// A store whose bitmap table lists its one bitmap `copies` times.
QByteArray repeatedStore(const Raw &bitmap, int copies)
{
    QByteArray store = makeStore({bitmap});
    store.truncate(get32(store, 16));
    put32(store, quint32(copies));
    for (int k = 0; k < copies; ++k)
        put32(store, 20);
    return store;
}

// The run-length stream of `bytes` zero bytes at a depth below 9 bits.
QByteArray zeroRuns(qint64 bytes)
{
    QByteArray rle;
    for (qint64 left = bytes; left > 0; left -= 128) {
        rle.append(char(std::min<qint64>(left, 128) - 1));
        rle.append('\0');
    }
    return rle;
}

} // namespace

// A table listing one 1-bit 4096 x 4096 bitmap (about 33 KB packed, 48 MB as
// a BMP file) eight times: /u writes all eight files while its address space
// is limited to what one decoded bitmap needs, and its peak stays that of a
// run that unpacks the first bitmap alone: less than one more BMP file's
// worth above it. Every decoded bitmap used to be kept until the end, the
// memory growing by a bitmap per entry (a 131 KB file took 1.2 GB).
//
// The floor is measured in the same build, so that the bound holds under the
// sanitizers too; their quarantine of freed blocks (up to 256 MiB) is turned
// off in both runs, or it would fill with the bitmaps already written.
TEST(Bmconv, UnpackHoldsOneBitmapAtATime)
{
    const int side = 4096, copies = 8;
    const Raw bitmap{quint32(side), quint32(side), 0, 0, 1, 0, mbm::ByteRle, zeroRuns(mbm::rowsBytes(side, side, 1))};
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("many.mbm")), repeatedStore(bitmap, copies)));
    const qint64 bmpSize = 54 + qint64(side) * 3 * side;
    const auto peakKiB = [&](int bitmaps) -> qint64 {
        QStringList args{QStringLiteral("/u"), QStringLiteral("many.mbm")};
        for (int k = 1; k <= bitmaps; ++k)
            args << QStringLiteral("m%1.bmp").arg(k);
        limitedrun::Child c;
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        c.setEnv("ASAN_OPTIONS", (asan.isEmpty() ? asan : asan + ':') + "quarantine_size_mb=0");
        EXPECT_TRUE(c.start(cvtest::binDir() + QStringLiteral("/bmconv"), args, cvtest::testDir(), qint64(420) << 20));
        EXPECT_TRUE(c.finish(120000));
        EXPECT_EQ(c.exitCode, 0) << c.out.constData();
        EXPECT_EQ(c.out, "Success.\r\n");
        for (int k = 1; k <= bitmaps; ++k) {
            EXPECT_EQ(QFileInfo(path(QStringLiteral("m%1.bmp").arg(k))).size(), bmpSize) << k;
            QFile::remove(path(QStringLiteral("m%1.bmp").arg(k)));
        }
        return c.peakKiB;
    };
    const qint64 one = peakKiB(1);
    const qint64 all = peakKiB(copies);
    EXPECT_GT(one, bmpSize / 1024) << "the floor holds at least the one bitmap's file";
    EXPECT_LT(all, one + bmpSize / 1024) << "one bitmap: " << one << " KiB";
}

// /u writes all its files or none: a second BMP file in a missing folder,
// or naming a folder, or a second bitmap whose packed data is damaged,
// leaves no first file (an older one of that name keeps its bytes) and no
// temporary file. The first file used to stay behind, the exit code 1.
TEST(Bmconv, UnpackWritesAllOrNothing)
{
    const Raw good{2, 2, 0, 0, 24, 1, mbm::NoCompression, QByteArray(24, 'x')};
    Raw damaged = good;
    damaged.compression = mbm::TwentyFourBitRle;
    damaged.data = QByteArray::fromHex("0511");
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("two.mbm")), makeStore({good, good})));
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("bad2.mbm")), makeStore({good, damaged})));
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("x1.bmp")), "old"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("adir"))));
    const struct {
        const char *what, *mbm, *second, *message;
    } cases[] = {
        {"missing folder", "two.mbm", "nofolder/x2.bmp", "Error: cannot write nofolder/x2.bmp: "},
        {"a folder", "two.mbm", "adir", "Error: cannot write adir: "},
        {"damaged bitmap 2", "bad2.mbm", "x2.bmp", "Error: bad2.mbm: bitmap 2: "},
    };
    const QStringList before = filesIn(cvtest::testDir());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = bmconv({QStringLiteral("/u"), QLatin1String(c.mbm), QStringLiteral("x1.bmp"),
                                  QLatin1String(c.second)});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.startsWith(c.message)) << r.out.constData();
        EXPECT_EQ(r.out.count('\n'), 1);
        EXPECT_EQ(cvtest::readFile(path(QStringLiteral("x1.bmp"))), "old");
        EXPECT_EQ(filesIn(cvtest::testDir()), before);
        EXPECT_TRUE(filesIn(path(QStringLiteral("adir"))).isEmpty());
    }
    // Both named well: both written, the older file replaced.
    const ToolRun r = bmconv({QStringLiteral("/u"), QStringLiteral("two.mbm"), QStringLiteral("x1.bmp"), QStringLiteral("x2.bmp")});
    EXPECT_EQ(r.code, 0) << r.out.constData();
    EXPECT_EQ(QImage(path(QStringLiteral("x1.bmp"))).size(), QSize(2, 2));
    EXPECT_EQ(QImage(path(QStringLiteral("x2.bmp"))).size(), QSize(2, 2));
}

// A Netpbm file cut short is named by its kind, whatever its name ends
// with: P1 and P4 as PBM, P2 and P5 as PGM, P3 and P6 as PPM. Every kind
// used to be called a PBM file.
TEST(Bmconv, NetpbmKindsAreNamedInMessages)
{
    const char *const kinds[] = {"PBM", "PGM", "PPM", "PBM", "PGM", "PPM"};
    for (int kind = 1; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        const QByteArray whole = imagetest::netpbm(kind);
        const QString name = QStringLiteral("cut%1.img").arg(kind);
        ASSERT_TRUE(cvtest::writeFile(path(name), whole.left(whole.size() * 2 / 3)));
        const ToolRun r = bmconv({QStringLiteral("o.mbm"), QStringLiteral("/c24") + name});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.startsWith("Error: " + name.toLatin1() + ": damaged " + kinds[kind - 1] + " file: "))
            << r.out.constData();
    }
}
