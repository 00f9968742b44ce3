// Pictomill's rules, each as a table of cases.

#include "converter/PictomillRules.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QDir>

using namespace pictomill;

namespace {

// Rows of the given bits per pixel and colour texts.
std::vector<BitmapRow> rowsOf(std::initializer_list<std::pair<const char *, const char *>> depths)
{
    std::vector<BitmapRow> rows;
    for (const auto &[bpp, colour] : depths) {
        // Rows made here carry just the two cells that writeCommandText needs for its depth
        // option. A test that reads a size or a compression must fill those cells itself.
        BitmapRow r;
        r[BitmapRow::Bpp] = QLatin1String(bpp);
        r[BitmapRow::Colour] = QLatin1String(colour);
        rows.push_back(r);
    }
    return rows;
}

} // namespace

// An empty setting falls back to Pictomill/ below the second argument, and that is the one case
// here that asks for the setting to be written back. The bin folder is the install text with
// "bin/" put straight behind it, so the closing slash of a setting decides where it lands.
TEST(PictomillRules, InstallFolder)
{
    struct Case {
        const char *setting, *install, *bin;
        bool writeBack;
    };
    const Case cases[] = {
        {"", "/w/Pictomill/", "/w/Pictomill/bin/", true},
        {"/opt/pm/", "/opt/pm/", "/opt/pm/bin/", false},
        {"/opt/pm", "/opt/pm", "/opt/pmbin/", false}, // used as is
    };
    for (const Case &c : cases) {
        const InstallChoice r = chooseInstallFolder(QLatin1String(c.setting), QStringLiteral("/w"));
        EXPECT_EQ(r.installFolder, QLatin1String(c.install)) << c.setting;
        EXPECT_EQ(r.binFolder, QLatin1String(c.bin)) << c.setting;
        EXPECT_EQ(r.writeBack, c.writeBack) << c.setting;
    }
    // The joining slash is added where the folder does not already end in one: "/" gives
    // "/Pictomill", not "//Pictomill".
    EXPECT_EQ(programPathSetting(QStringLiteral("/usr/lib/cv")), QStringLiteral("/usr/lib/cv/Pictomill"));
    EXPECT_EQ(programPathSetting(QStringLiteral("/")), QStringLiteral("/Pictomill"));
}

TEST(PictomillRules, InstanceFileText)
{
    // Blanks and line ends are cut from both ends and the rest is handed on unjudged. Whether the
    // text names a live window is settled later, in claimInstance. A file of blanks alone reads
    // the same as an empty one.
    EXPECT_EQ(instanceFileHandle(" \t1234 \r\n"), QStringLiteral("1234"));
    EXPECT_EQ(instanceFileHandle(""), QString());
    EXPECT_EQ(instanceFileHandle("\r\n \t"), QString());
    EXPECT_EQ(instanceFileHandle("abc:3\n"), QStringLiteral("abc:3"));
}

TEST(PictomillRules, CommandLinesAndDrops)
{
    struct Case {
        QStringList paths;
        LoadAction::Kind kind;
    };
    // The last path decides alone. An .mbm there, in either case, opens that file, any other name
    // imports, and an empty last path stops the load even when a good path stands before it.
    const Case cases[] = {
        {{}, LoadAction::Nothing},
        {{"/a/pic.png", "/a/SET.MBM"}, LoadAction::OpenMbm},
        {{"/a/SET.MBM", "/a/pic.png"}, LoadAction::Import},
        {{"/a/x.png", ""}, LoadAction::Nothing},
        {{"/a/one.mbm"}, LoadAction::OpenMbm},
        {{"/a/name with \"quote\".png"}, LoadAction::Import},
    };
    for (const Case &c : cases) {
        const LoadAction a = decideLoad(c.paths);
        EXPECT_EQ(a.kind, c.kind) << c.paths.join(QLatin1Char('|')).toStdString();
        // Paths ahead of an opened .mbm are dropped, so of pic.png and SET.MBM just the second is
        // kept.
        if (a.kind == LoadAction::OpenMbm) {
            EXPECT_EQ(a.mbmPath, c.paths.last());
        }
        // An import keeps the whole list in its order, including an .MBM that stands before the
        // last place, as in the third case.
        if (a.kind == LoadAction::Import) {
            EXPECT_EQ(a.paths, c.paths);
        }
    }
    // Lines are split at CRLF. The comment line and the http address are dropped without an error,
    // and %20 is decoded to a blank, so the result holds plain local paths.
    EXPECT_EQ(localFilesFromUriList("# comment\r\nfile:///tmp/a%20b.png\r\nhttp://x/y.png\r\nfile:///tmp/c.MBM\r\n"),
              (QStringList{"/tmp/a b.png", "/tmp/c.MBM"}));
    EXPECT_TRUE(localFilesFromUriList("").isEmpty());
}

TEST(PictomillRules, CommandTexts)
{
    // The number is the count of bitmaps, and the work files are numbered from 1. The blanks are
    // part of the expected text: two before each file name and one before the line end.
    EXPECT_EQ(unpackCommandText(2), "/u in.mbm  file1.bmp  file2.bmp \r\n");
    EXPECT_EQ(unpackCommandText(1), "/u in.mbm  file1.bmp \r\n");
    // The palette comes first, then the target, then one line for each row. The option and the
    // file name are joined without a blank, and the file number is the row's place counted from 1,
    // so the order of rows must match the numbering of the work files.
    EXPECT_EQ(writeCommandText(rowsOf({{"8", "Colour"}})), "/p\"pal.txt\"\r\nout.mbm\r\n/c8file1.bmp\r\n");
    EXPECT_EQ(writeCommandText(rowsOf({{"24", "Colour"}, {"8", "Palettized"}, {"1", "Greyscale"}})),
              "/p\"pal.txt\"\r\nout.mbm\r\n/c24file1.bmp\r\n/c8file2.bmp\r\n/1file3.bmp\r\n");
    // Grey bitmaps keep their grey depths, as listed or imported; colour
    // with alpha stays at 32 bits.
    EXPECT_EQ(writeCommandText(rowsOf({{"4", "Greyscale"}, {"8", "Greyscale"}, {"8", "Inverted greyscale"},
                                       {"2", "Greyscale"}, {"32", "ColourAlpha"}, {"32", "Colour with alpha"}})),
              "/p\"pal.txt\"\r\nout.mbm\r\n/4file1.bmp\r\n/8file2.bmp\r\n/8file3.bmp\r\n/2file4.bmp\r\n"
              "/c32file5.bmp\r\n/c32file6.bmp\r\n");
    // A depth between two steps falls to the lower one: 31 gives /c24, 23 gives /c16, 11 gives
    // /c8. Below 4 bits the option loses its c, so 3 gives /2. Depths outside 1 to 32 and
    // unreadable text take /c16, which is why 48 does not become /c32.
    const struct {
        const char *bpp, *option;
    } depths[] = {{"32", "/c32"}, {"31", "/c24"}, {"24", "/c24"}, {"23", "/c16"}, {"16", "/c16"}, {"15", "/c12"},
                  {"12", "/c12"}, {"11", "/c8"},  {"8", "/c8"},   {"7", "/c4"},   {"4", "/c4"},   {"3", "/2"},
                  {"2", "/2"},    {"1", "/1"},    {"0", "/c16"},  {"48", "/c16"}, {"-3", "/c16"}, {"", "/c16"}};
    for (const auto &d : depths) {
        EXPECT_EQ(depthOption(QLatin1String(d.bpp)), QLatin1String(d.option)) << d.bpp;
        // Naming "Colour" must choose the same option as leaving the colour out, so both calls
        // share one table.
        EXPECT_EQ(depthOption(QLatin1String(d.bpp), QStringLiteral("Colour")), QLatin1String(d.option)) << d.bpp;
    }
    // Grey depths step down in the same way, but with plain options up to 11 bits: 7 gives /4 and
    // 11 gives /8. From 12 bits on the colour options take over, and 0 still ends at /c16. The
    // colour text is compared without regard to case.
    const struct {
        const char *bpp, *option;
    } greys[] = {{"1", "/1"},   {"2", "/2"}, {"3", "/2"},    {"4", "/4"},     {"7", "/4"},
                 {"8", "/8"},   {"11", "/8"}, {"12", "/c12"}, {"24", "/c24"}, {"0", "/c16"}};
    for (const auto &g : greys)
        for (const char *colour : {"Greyscale", "Inverted greyscale", "GREYSCALE"})
            EXPECT_EQ(depthOption(QLatin1String(g.bpp), QLatin1String(colour)), QLatin1String(g.option))
                << g.bpp << " " << colour;
    // A colour palette below 4 bits is never written at a grey depth.
    for (const char *bpp : {"1", "2", "3"})
        EXPECT_EQ(depthOption(QLatin1String(bpp), QStringLiteral("Palettized")), QStringLiteral("/c24")) << bpp;
    // The lift to /c24 ends at 4 bits: a palettized 3 gives /c24, while a palettized 4 keeps /c4.
    EXPECT_EQ(depthOption(QStringLiteral("4"), QStringLiteral("Palettized")), QStringLiteral("/c4"));
    // The ending is added unless the path already ends in .mbm in any case. A longer ending that
    // merely starts that way does not count, so x.mbmx gets a second one.
    EXPECT_EQ(targetMbmPath("/d/Unnamed"), QStringLiteral("/d/Unnamed.mbm"));
    EXPECT_EQ(targetMbmPath("/d/X.MBM"), QStringLiteral("/d/X.MBM"));
    EXPECT_EQ(targetMbmPath("/d/x.mbmx"), QStringLiteral("/d/x.mbmx.mbm"));
    EXPECT_EQ(replaceQuestion("/d/old"), QStringLiteral("/d/old already exists.\r\nDo you want to replace it?"));
    // The numbered bitmaps and thumbnails are not in this list. isNumberedWorkFile recognises them
    // by pattern, since their count changes with the set.
    EXPECT_EQ(fixedWorkFiles().size(), 10);
    EXPECT_EQ(fixedWorkFiles()[1], QStringLiteral("bmconv"));
    for (const char *n : {"file1.bmp", "thumb12.bmp"})
        EXPECT_TRUE(isNumberedWorkFile(QLatin1String(n))) << n;
    // The whole name must match, with a number from 1 up and no leading zero. A looser pattern
    // would take a user's my-file1.bmp for a work file.
    for (const char *n : {"file0.bmp", "file.bmp", "thumb1.bmpx", "my-file1.bmp", "pi.tmp", "file01.bmp"})
        EXPECT_FALSE(isNumberedWorkFile(QLatin1String(n))) << n;
}

TEST(PictomillRules, ListingParser)
{
    // The double blank and the blank at the line end are deliberate: sizes must come out as "24"
    // and "18" without them. The second block has no percentage, which tests the default ratio.
    const QByteArray block1 = "Bitmap 1 information:\r\nPixel size  24 x 18 \r\nTwips size 360 x 270\r\n"
                              "12 Bpp Colour\r\nByte RLE compression 45.10%\r\n";
    const QByteArray block2 = "Bitmap 2 information:\r\nPixel size 5 x 6\r\nTwips size 0 x 0\r\n"
                              "1 Bpp Greyscale\r\nNO compression\r\n";
    {
        const ListingParse p = parseListing("File store containing 2 bitmaps\r\n" + block1 + block2);
        ASSERT_TRUE(p.complete);
        // This must stop the test on failure, because the lines below index rows 0 and 1 directly.
        ASSERT_EQ(p.rows.size(), 2u);
        const BitmapRow &r = p.rows[0];
        EXPECT_EQ(r[BitmapRow::PixelWidth], QStringLiteral("24"));
        EXPECT_EQ(r[BitmapRow::PixelHeight], QStringLiteral("18"));
        EXPECT_EQ(r[BitmapRow::TwipWidth], QStringLiteral("360"));
        EXPECT_EQ(r[BitmapRow::TwipHeight], QStringLiteral("270"));
        EXPECT_EQ(r[BitmapRow::Bpp], QStringLiteral("12"));
        EXPECT_EQ(r[BitmapRow::Colour], QStringLiteral("Colour"));
        // One line of the listing fills two cells: the trailing percentage becomes the ratio and
        // the words before it the compression.
        EXPECT_EQ(r[BitmapRow::Compression], QStringLiteral("Byte RLE compression"));
        EXPECT_EQ(r[BitmapRow::Ratio], QStringLiteral("45.10%"));
        // The pixel sizes are also given as numbers, in row order, beside the texts in the rows.
        EXPECT_EQ(p.widths, (std::vector<int>{24, 5}));
        EXPECT_EQ(p.heights, (std::vector<int>{18, 6}));
        // The tool's "NO compression" is respelled for display, and the ratio that the line lacks
        // becomes "0%".
        EXPECT_EQ(p.rows[1][BitmapRow::Compression], QStringLiteral("No compression"));
        EXPECT_EQ(p.rows[1][BitmapRow::Ratio], QStringLiteral("0%"));
    }
    // The count read but the last block not yet there; a singular word; the
    // words twice; none; a count of 0.
    const ListingParse partial = parseListing("File store containing 3 bitmaps\r\n" + block1 + block2);
    EXPECT_TRUE(partial.found);
    EXPECT_EQ(partial.count, 3);
    EXPECT_FALSE(partial.complete);
    // Two of the three blocks are readable here, yet no rows are given. A caller gets the full set
    // or none, and can use found and count to see that more is expected.
    EXPECT_TRUE(partial.rows.empty());
    const ListingParse single = parseListing("File store containing 1 bitmap\r\n" + block1);
    EXPECT_TRUE(single.complete);
    EXPECT_EQ(single.rows.size(), 1u);
    const ListingParse twice = parseListing("File store containing 9 bitmaps\r\nFile store containing 1 bitmap\r\n" + block1);
    // The last count line wins. Taking the first would leave the parser waiting for nine blocks
    // when one is there.
    EXPECT_EQ(twice.count, 1);
    EXPECT_TRUE(twice.complete);
    EXPECT_FALSE(parseListing("Error: in.mbm: Not a multi-bitmap file\r\n").found);
    const ListingParse zero = parseListing("File store containing 0 bitmaps\r\n");
    EXPECT_TRUE(zero.found);
    EXPECT_EQ(zero.count, 0);
    // A count of 0 is found but never complete, so a caller that waits for complete alone would
    // not see the end of such a listing.
    EXPECT_FALSE(zero.complete);
    // The line starting with "Error:" is picked from among the others and returned without its
    // line end.
    EXPECT_EQ(toolErrorLine("File store\r\nError: x.mbm: Bad UID checksum\r\n\r\n"),
              QStringLiteral("Error: x.mbm: Bad UID checksum"));
    // Empty output still yields some text, so a message built from it is not blank.
    EXPECT_FALSE(toolErrorLine("").isEmpty());
}

// bmconv's lines name the work copy; the user's file takes its place only
// where it stands as a whole name, and the user's path is taken literally.
TEST(PictomillRules, ToolLinesNameTheUsersFile)
{
    // The path holds \1, $1, & and brackets, which have a meaning in patterns or in replacement
    // texts. If it were passed as the replacement of a regular expression, \1 would be read as a
    // captured group and the shown path would be wrong.
    const QString user = QStringLiteral("/home/ann/My Pics (2)/a\\1$1&.mbm");
    struct Case {
        const char *line, *expected; // "@" marks the user's path
    } cases[] = {
        {"Error: in.mbm: Not a multi-bitmap file", "Error: @: Not a multi-bitmap file"},
        {"Error: IN.MBM: bitmap 2: data ends early", "Error: @: bitmap 2: data ends early"},
        {"Error: cannot open multi-bitmap file in.mbm: No such file", "Error: cannot open multi-bitmap file @: No such file"},
        {"Error: in.mbm holds 2 bitmaps, 3 BMP files were named", "Error: @ holds 2 bitmaps, 3 BMP files were named"},
        {"in.mbm", "@"},
        {"Error: xin.mbm: bad", "Error: xin.mbm: bad"},
        {"Error: in.mbm.bak: bad", "Error: in.mbm.bak: bad"},
        {"Error: /tmp/in.mbm: bad", "Error: /tmp/in.mbm: bad"},
        {"Error: in_mbm: bad", "Error: in_mbm: bad"},
        {"Error: file1.bmp is not a readable image", "Error: file1.bmp is not a readable image"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namingUserFile(QString::fromLatin1(c.line), QStringLiteral("in.mbm"), user),
                  QString::fromLatin1(c.expected).replace(QLatin1Char('@'), user))
            << c.line;
    // The work name is an argument, so the same rule serves the file being written as well as the
    // one being read.
    EXPECT_EQ(namingUserFile(QStringLiteral("Error: cannot write out.mbm: Permission denied"), QStringLiteral("out.mbm"),
                             QStringLiteral("/t/x.mbm")),
              QStringLiteral("Error: cannot write /t/x.mbm: Permission denied"));
    // A bitmap's work file becomes the bitmap: its number and the name of
    // the file it came from.
    const QStringList sources{QStringLiteral("/p/photo.png"), QStringLiteral("/m/icons.mbm"),
                              QStringLiteral("/m/icons.mbm")};
    // The number in the work file's name, counted from 1, picks the source: FILE3.BMP takes the
    // third entry and shows its last path part. With three sources, file12.bmp has no entry and
    // becomes "bitmap 12" without a name. Names with a folder, a prefix, a further ending or the
    // number 0 stay as they are.
    const struct {
        const char *line, *expected;
    } bitmaps[] = {
        {"Error: file1.bmp is too large", "Error: bitmap 1 (photo.png) is too large"},
        {"Error: FILE3.BMP: no pixels", "Error: bitmap 3 (icons.mbm): no pixels"},
        {"Error: file2.bmp and file12.bmp", "Error: bitmap 2 (icons.mbm) and bitmap 12"},
        {"Error: cannot open /t/file1.bmp", "Error: cannot open /t/file1.bmp"},
        {"Error: myfile1.bmp or file1.bmp.bak or file0.bmp", "Error: myfile1.bmp or file1.bmp.bak or file0.bmp"},
    };
    for (const auto &b : bitmaps)
        EXPECT_EQ(namingBitmaps(QLatin1String(b.line), sources), QLatin1String(b.expected)) << b.line;
}

TEST(PictomillRules, BoxAndPreviewFits)
{
    // w and h are the picture, bw and bh the box, fw and fh the exact fit, and rw and rh that fit
    // rounded to whole pixels.
    struct Case {
        qint64 w, h, bw, bh;
        float fw, fh;
        qint64 rw, rh;
    };
    // The smaller of the two side ratios scales both sides, and a picture that already fits is not
    // enlarged: 30 x 40 stays. 60 x 45 in a box of 50 scales by 50/60 to 50 x 37.5, and 200 x 50
    // by 50/200 to 50 x 12.5.
    const Case cases[] = {
        {100, 50, 50, 50, 50, 25, 50, 25},     {200, 200, 50, 50, 50, 50, 50, 50},
        {30, 40, 50, 50, 30, 40, 30, 40},      {50, 20, 50, 50, 50, 20, 50, 20},
        {60, 45, 50, 50, 50, 37.5f, 50, 38},   {200, 50, 50, 50, 50, 12.5f, 50, 12},
        {200, 100, 100, 50, 100, 25, 100, 25}, {80, 40, 100, 50, 80, 40, 80, 40},
    };
    for (const Case &c : cases) {
        const Fit f = boxFit(c.w, c.h, c.bw, c.bh);
        EXPECT_FLOAT_EQ(f.width, c.fw) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(f.height, c.fh) << c.w << "x" << c.h;
        // The fit is kept unrounded until here. Ties go to the even neighbour, so 37.5 gives 38
        // but 12.5 gives 12.
        EXPECT_EQ(roundHalfEven(f.width), c.rw);
        EXPECT_EQ(roundHalfEven(f.height), c.rh);
    }
    // The preview is limited to 2000 on its longer side: 3000 x 1500 becomes 2000 x 1000 and 1000
    // x 4000 becomes 500 x 2000. Exactly 2000 is left alone.
    const struct {
        qint64 w, h;
        float fw, fh;
    } previews[] = {{1500, 900, 1500, 900}, {3000, 1500, 2000, 1000}, {1000, 4000, 500, 2000},
                    {2000, 1000, 2000, 1000}, {2500, 2500, 2000, 2000}};
    for (const auto &p : previews) {
        const Fit f = previewFit(p.w, p.h);
        EXPECT_FLOAT_EQ(f.width, p.fw) << p.w << "x" << p.h;
        EXPECT_FLOAT_EQ(f.height, p.fh) << p.w << "x" << p.h;
    }
}

TEST(PictomillRules, SetupAndEditNumbers)
{
    const QLocale c = QLocale::c(), de(QLocale::German);
    // Both ends of the range 10 to 500 are allowed, as are blanks around the number. The refused
    // values 9.99 and 500.01 lie just outside.
    for (const char *ok : {"10", "500", "12.5", " 50 "})
        EXPECT_TRUE(setupValueValid(QLatin1String(ok), c)) << ok;
    for (const char *bad : {"9.99", "500.01", "", "abc", "1e9"})
        EXPECT_FALSE(setupValueValid(QLatin1String(bad), c)) << bad;
    // The decimal sign follows the locale passed in, so German text is read with a comma.
    // percentText below writes it the same way.
    EXPECT_TRUE(setupValueValid(QStringLiteral("12,5"), de));
    EXPECT_EQ(roundHalfEven(12.5), 12);
    EXPECT_EQ(roundHalfEven(13.5), 14);
    for (const char *ok : {"0", "5000", "33"})
        EXPECT_TRUE(percentValid(QLatin1String(ok), c)) << ok;
    for (const char *bad : {"5001", "-1", "", "ab"})
        EXPECT_FALSE(percentValid(QLatin1String(bad), c)) << bad;
    // The result is side times percent over 100, without padding zeros: 123 at 50 gives 61.5, 200
    // at 50 gives 100, and 123 at 33 gives 40.59.
    EXPECT_EQ(percentText(123, 50, c), QStringLiteral("61.5"));
    EXPECT_EQ(percentText(200, 50, c), QStringLiteral("100"));
    EXPECT_EQ(percentText(123, 33, c), QStringLiteral("40.59"));
    EXPECT_EQ(percentText(123, 50, de), QStringLiteral("61,5"));
    EXPECT_TRUE(sideAllowed(1));
    // 32767 is the largest value a signed 16-bit number can hold; one more is refused.
    EXPECT_TRUE(sideAllowed(32767));
    EXPECT_FALSE(sideAllowed(0));
    EXPECT_FALSE(sideAllowed(32768));
}

TEST(PictomillRules, ImportEndingsAndColourNames)
{
    // Case is ignored, endings of one kind can share a number, and -1 means the path cannot be
    // imported. Similar endings are not interchangeable: .tiff and .targa are known, while .tif
    // and .tga are not.
    const struct {
        const char *path;
        int format;
    } cases[] = {{"/p/PHOTO.JPG", 2}, {"/p/a.jpeg", 2}, {"/p/a.jpe", 2},   {"/p/x.pbmraw", 8}, {"/p/x.pbm", 7},
                 {"/p/x.tif", -1},    {"/p/x.tga", -1}, {"/p/x.mbm", -1},  {"/p/x.iff", 5},    {"/p/x.lbm", 5},
                 {"/p/x.kola", 4},    {"/p/x.gif", 25}, {"/p/x.png", 13},  {"/p/x.bmp", 0},    {"/p/x.HDR", 26},
                 {"/p/x.targa", 17},  {"/p/x.tiff", 18}, {"/p/noending", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(importFormat(QLatin1String(c.path)), c.format) << c.path;
    EXPECT_EQ(importEndings().size(), 30);
    // No ending is a tail of another.
    for (const QString &a : importEndings())
        for (const QString &b : importEndings())
            if (a != b) {
                // If one ending were a tail of another, a path could match both and the order of
                // the list would decide the format. Equal texts are skipped, so this loop does not
                // notice a duplicate entry.
                EXPECT_FALSE(a.endsWith(b)) << a.toStdString() << " " << b.toStdString();
            }
    // Each letter is listed in both cases, so PHOTO.JPG is also offered where file patterns are
    // matched with case.
    EXPECT_TRUE(importDialogFilter().contains(QLatin1String("*.[jJ][pP][gG]")));
    // The place in this list is the type number. depthOption compares some of these texts, so a
    // renamed one could change the depth a bitmap is written at: 3 bits give /c24 as "Palettized"
    // but /2 as "Colour".
    const char *names[] = {"Inverted greyscale", "Greyscale", "Colour", "Palettized", "Colour with alpha", "CMYK"};
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(colourTypeName(t), QLatin1String(names[t]));
    // A number past the last type gives an empty name instead of reading beyond the list.
    EXPECT_EQ(colourTypeName(6), QString());
    EXPECT_EQ(openedItemText(12, 120, 80), QStringLiteral("12. (120 x 80)"));
    EXPECT_EQ(importedItemText(3), QStringLiteral("3."));
}

TEST(PictomillRules, ImportCandidates)
{
    const QString d = cvtest::testDir();
    // The content is no image, yet the file counts as a candidate below: the check goes by the
    // entry, not by its bytes.
    cvtest::writeFile(d + "/a.png", "x");
    cvtest::writeFile(d + "/.hidden.png", "x");
    // A folder with an image ending must be refused, so the name alone is not enough.
    QDir().mkpath(d + "/folder.png");
    EXPECT_TRUE(isImportCandidate(d + "/a.png"));
    EXPECT_FALSE(isImportCandidate(d + "/.hidden.png"));
    EXPECT_FALSE(isImportCandidate(d + "/folder.png"));
    EXPECT_FALSE(isImportCandidate(d + "/missing.png"));
}
