// Palettes, grey levels and the colours of each depth.

#include "converter/mbm/MbmCodec.h"
#include "converter/mbm/MbmColour.h"
#include "converter/mbm/MbmText.h"

#include <gtest/gtest.h>

#include <QList>

#include <set>

TEST(MbmPalette, PaletteFileBytes)
{
    const QByteArray text = mbm::paletteText();
    ASSERT_EQ(text.size(), 3072);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 257); // the last line ends with CR LF too
    EXPECT_TRUE(lines.last().isEmpty());
    const auto line = [&](int k) { return lines[k].chopped(1); };
    EXPECT_EQ(line(0), "0x00000000");
    EXPECT_EQ(line(1), "0x00CCFFFF");
    EXPECT_EQ(line(6), "0x00FFCCFF");
    EXPECT_EQ(line(36), "0x00FFFFCC");
    EXPECT_EQ(line(215), "0x00000000");
    EXPECT_EQ(line(216), "0x00EEEEEE");
    EXPECT_EQ(line(225), "0x00111111");
    for (int k = 226; k <= 254; ++k)
        EXPECT_EQ(line(k), "0x00000000") << k;
    EXPECT_EQ(line(255), "0x00FFFFFF");
    for (int k = 0; k < 256; ++k)
        EXPECT_TRUE(lines[k].endsWith('\r')) << k;
    // P1 is blue, P3 red: line 1 is a yellow whose blue is CC.
    EXPECT_EQ(mbm::resourcePalette()[1], 0xFFFFCCu);
    EXPECT_EQ(mbm::resourcePalette()[36], 0xCCFFFFu);
}

TEST(MbmPalette, ReadingPaletteFiles)
{
    mbm::Palette256 p{};
    ASSERT_TRUE(mbm::parsePaletteText(mbm::paletteText(), &p));
    EXPECT_EQ(p, mbm::resourcePalette());
    // Blank lines and blanks around a line are allowed, LF alone too.
    QByteArray loose = mbm::paletteText().replace("\r\n", "  \n\n");
    ASSERT_TRUE(mbm::parsePaletteText(loose, &p));
    EXPECT_EQ(p, mbm::resourcePalette());
    const QByteArray bad[] = {
        QByteArray(),
        mbm::paletteText().left(3060),                         // 255 lines
        mbm::paletteText() + "0x00000000\r\n",                 // 257 lines
        mbm::paletteText().replace("0x00CCFFFF", "0x00CCFFFG"),
        mbm::paletteText().replace("0x00CCFFFF", "0x01CCFFFF"),
        mbm::paletteText().replace("0x00CCFFFF", "CCFFFF"),
    };
    for (const QByteArray &b : bad)
        EXPECT_FALSE(mbm::parsePaletteText(b, &p));
}

// The device palette as real 8-bit colour bitmaps index it: a cube with red
// fastest, split by 40 reds, greens, blues and greys.
TEST(MbmPalette, DevicePalettePinned)
{
    const mbm::Palette256 &d = mbm::devicePalette();
    const std::pair<int, quint32> known[] = {
        {0, 0x000000},   {1, 0x330000},   {5, 0xFF0000},   {6, 0x003300},   {35, 0xFFFF00},
        {36, 0x000033},  {107, 0xFFFF66}, {108, 0x111111}, {112, 0x777777}, {113, 0x110000},
        {118, 0x001100}, {123, 0x000011}, {128, 0x000088}, {132, 0x0000EE}, {133, 0x008800},
        {138, 0x880000}, {143, 0x888888}, {147, 0xEEEEEE}, {148, 0x000099}, {149, 0x330099},
        {184, 0x0000CC}, {220, 0x0000FF}, {254, 0xCCFFFF}, {255, 0xFFFFFF},
    };
    for (const auto &[i, rgb] : known)
        EXPECT_EQ(d[size_t(i)], rgb) << "index " << i;
    // Distinct colours, so an index survives a write of its own colour; and
    // every colour the palette file offers has an index of its own.
    std::set<quint32> colours(d.begin(), d.end());
    EXPECT_EQ(colours.size(), 256u);
    for (quint32 c : mbm::resourcePalette())
        EXPECT_TRUE(colours.count(c)) << std::hex << c;
}

// 8-bit colour rows hold device indexes: of the nearest device colour, or,
// with a palette file, of the nearest palette file colour (its nearest
// device colour where the device lacks it).
TEST(MbmColours, EightBitColourStoresDeviceIndexes)
{
    const auto stored = [](quint32 rgb, const mbm::Palette256 *palette) {
        return int(uchar(mbm::fromArgb({0xFF000000u | rgb}, 1, 1, 8, mbm::Colour, palette)[0]));
    };
    const mbm::Palette256 &pal = mbm::resourcePalette();
    mbm::Palette256 own{};
    own[9] = 0x123456; // no device colour
    struct Case {
        quint32 rgb;
        const mbm::Palette256 *palette;
        int index;
    };
    const Case cases[] = {
        {0xFF0000, nullptr, 5},   {0xFF0000, &pal, 5},      {0x000099, &pal, 148},   {0xFFFFFF, &pal, 255},
        {0x110000, nullptr, 113}, {0x110000, &pal, 0},      {0x0000AA, nullptr, 129}, {0x0000AA, &pal, 148},
        {0xEEEEEE, &pal, 147},    {0xFE0101, nullptr, 5},   {0x123457, &own, 78},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stored(c.rgb, c.palette), c.index) << std::hex << c.rgb << (c.palette ? " with a palette" : "");
    EXPECT_EQ(mbm::devicePalette()[78], 0x003366u); // the device colour nearest to 123456
    // Every palette file colour comes back as itself.
    std::vector<quint32> px;
    for (quint32 c : pal)
        px.push_back(0xFF000000u | c);
    mbm::BitmapInfo info;
    info.width = 256;
    info.height = 1;
    info.bpp = 8;
    info.colourFlag = mbm::Colour;
    EXPECT_EQ(mbm::toArgb(info, mbm::fromArgb(px, 256, 1, 8, mbm::Colour, &pal)), px);
}

TEST(MbmPalette, SixteenColourTablePinned)
{
    const std::array<quint32, 16> expected = {0x000000, 0x555555, 0x800000, 0x808000, 0x008000, 0xFF0000,
                                              0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0x800080,
                                              0x000080, 0x008080, 0xAAAAAA, 0xFFFFFF};
    EXPECT_EQ(mbm::colour16Table(), expected);
}

TEST(MbmColours, GreyLevelsAreEvenlySpread)
{
    EXPECT_EQ(mbm::greyValue(1, 1), 255u);
    EXPECT_EQ(mbm::greyValue(1, 2), 85u);
    EXPECT_EQ(mbm::greyValue(2, 2), 170u);
    EXPECT_EQ(mbm::greyValue(7, 4), 119u);
    EXPECT_EQ(mbm::greyValue(128, 8), 128u);
    EXPECT_EQ(mbm::luminance(0x808080), 128u);
    EXPECT_EQ(mbm::luminance(0xFF0000), 76u);
}

// For every depth, the colours the depth holds come back unchanged from
// rows written by fromArgb and read by toArgb; nearest entries otherwise.
TEST(MbmColours, EachDepthKeepsItsOwnColours)
{
    struct Depth {
        quint32 bpp, flag;
    };
    const Depth depths[] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {4, 1}, {8, 1}, {12, 1}, {16, 1}, {24, 1}, {32, 1}, {32, 2}};
    for (const Depth &d : depths) {
        SCOPED_TRACE(testing::Message() << d.bpp << " bpp, flag " << d.flag);
        std::vector<quint32> px;
        if (d.flag == 0) {
            for (quint32 v = 0; v < (1u << d.bpp); ++v)
                px.push_back(0xFF000000u | mbm::greyValue(v, d.bpp) * 0x010101u);
        } else if (d.bpp == 4) {
            for (quint32 c : mbm::colour16Table())
                px.push_back(0xFF000000u | c);
        } else if (d.bpp == 8) {
            for (quint32 c : mbm::devicePalette())
                px.push_back(0xFF000000u | c);
        } else {
            for (quint32 i = 0; i < 300; ++i) {
                quint32 r = (i * 37) & 0xFF, g = (i * 91 + 7) & 0xFF, b = (i * 53 + 100) & 0xFF;
                if (d.bpp == 12) {
                    r = (r >> 4) * 17; g = (g >> 4) * 17; b = (b >> 4) * 17;
                } else if (d.bpp == 16) {
                    r = (r & 0xF8) | (r >> 5); g = (g & 0xFC) | (g >> 6); b = (b & 0xF8) | (b >> 5);
                }
                const quint32 a = d.flag == 2 ? (i * 13) & 0xFF : 0xFF;
                px.push_back(a << 24 | r << 16 | g << 8 | b);
            }
        }
        const qint32 w = qint32(px.size()), h = 1;
        mbm::BitmapInfo info;
        info.width = w;
        info.height = h;
        info.bpp = d.bpp;
        info.colourFlag = d.flag;
        const QByteArray rows = mbm::fromArgb(px, w, h, d.bpp, d.flag);
        ASSERT_EQ(rows.size(), mbm::strideFor(w, d.bpp));
        EXPECT_EQ(mbm::toArgb(info, rows), px);
    }
    // Near colours go to the nearest entry; greys by luminance.
    EXPECT_EQ(mbm::nearestIndex(mbm::colour16Table().data(), 16, 0xF01010), 5);
    EXPECT_EQ(mbm::nearestIndex(mbm::devicePalette().data(), 256, 0x000001), 0);
    EXPECT_EQ(uchar(mbm::fromArgb({0xFFFF0000}, 1, 1, 2, 0)[0]), 1); // luminance 76: level 1 of 4
}

// At 1 bit a picture of two colours keeps its drawing: the darker colour
// stores as black and the lighter as white, even when both are dark (red
// and blue went all black) or both light. One colour, or three, go by
// luminance.
TEST(MbmColours, OneBitKeepsTwoColoursApart)
{
    struct Case {
        const char *what;
        std::vector<quint32> px; // 0x00RRGGBB
        const char *bits;        // stored levels, left to right
    };
    const Case cases[] = {
        {"red on blue", {0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000}, "1001"},
        {"blue on red", {0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF}, "0110"},
        {"yellow on white", {0xFFFF00, 0xFFFFFF, 0xFFFF00, 0xFFFF00}, "0100"},
        {"black on white", {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}, "0110"},
        {"dark grey on light grey", {0x404040, 0xC0C0C0, 0x404040, 0xC0C0C0}, "0101"},
        {"equal luminance, the smaller sum darker", {0xFF5510, 0x808080, 0xFF5510, 0x808080}, "0101"},
        {"all red", {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}, "0000"},
        {"all yellow", {0xFFFF00, 0xFFFF00, 0xFFFF00, 0xFFFF00}, "1111"},
        {"three colours", {0xFF0000, 0x0000FF, 0xFFFFFF, 0xFF0000}, "0010"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<quint32> px;
        for (quint32 p : c.px)
            px.push_back(0xFF000000u | p);
        const QByteArray rows = mbm::fromArgb(px, qint32(px.size()), 1, 1, mbm::Greyscale);
        ASSERT_EQ(rows.size(), 4);
        QByteArray bits;
        for (size_t x = 0; x < px.size(); ++x)
            bits += (uchar(rows[0]) >> x) & 1 ? '1' : '0';
        EXPECT_EQ(bits, QByteArray(c.bits));
    }
}

TEST(MbmText, ListingLines)
{
    mbm::BitmapInfo a;
    a.width = 24;
    a.height = 18;
    a.twipsWidth = 360;
    a.twipsHeight = 270;
    a.bpp = 8;
    a.colourFlag = 1;
    a.headerLength = 40;
    a.totalLength = 40 + 216; // half of 24 x 18
    a.compression = mbm::ByteRle;
    mbm::BitmapInfo b = a;
    b.bpp = 32;
    b.colourFlag = 2;
    b.compression = mbm::ThirtyTwoAlphaRle;
    mbm::BitmapInfo c = a;
    c.colourFlag = 0;
    c.compression = mbm::NoCompression;
    const QByteArray text = mbm::listingText({a, b, c});
    EXPECT_EQ(text,
              "File store containing 3 bitmaps\r\n"
              "\r\nBitmap 1 information:\r\nPixel size 24 x 18\r\nTwips size 360 x 270\r\n8 Bpp Colour\r\n"
              "Byte RLE compression 50.00%\r\n"
              "\r\nBitmap 2 information:\r\nPixel size 24 x 18\r\nTwips size 360 x 270\r\n32 Bpp ColourAlpha\r\n"
              "32-bit alpha RLE compression 12.50%\r\n"
              "\r\nBitmap 3 information:\r\nPixel size 24 x 18\r\nTwips size 360 x 270\r\n8 Bpp Greyscale\r\n"
              "No compression\r\n");
    EXPECT_EQ(mbm::listingText({a}).left(32), "File store containing 1 bitmap\r\n");
    EXPECT_EQ(mbm::compressionName(mbm::ThirtyTwoBitRle), "32-bit RLE");
    EXPECT_EQ(mbm::compressionName(mbm::TwelveBitRle), "12-bit RLE");
}
