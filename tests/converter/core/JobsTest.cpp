// The open, write and import jobs with the real bmconv from the resources,
// and the edits.

#include "../PictomillTestSupport.h"
#include "../ImageSamples.h"
#include "../mbm/MbmSamples.h"

#include "TestSupport.h"
#include "converter/PictomillJobs.h"
#include "converter/WorkFolder.h"
#include "converter/image/FreeImageLayer.h"
#include "converter/mbm/Bmp.h"
#include "converter/mbm/MbmCodec.h"
#include "converter/mbm/MbmColour.h"
#include "platform/files/FileWriterFault.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QDir>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <functional>

using namespace pictomill;

namespace {

WorkPlace workPlace()
{
    return pictomilltest::workPlace();
}

QString bin(const QString &name)
{
    return workPlace().binFolder + name;
}

template <class Job>
void drive(Job &job)
{
    QElapsedTimer t;
    t.start();
    while (job.running() && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        job.tick();
        if (job.running())
            QThread::msleep(2);
    }
}

BitmapSet openFile(const QString &path, int previous = 0)
{
    BatchToolLauncher launcher;
    OpenJob job(workPlace(), launcher);
    EXPECT_TRUE(job.start(path, previous));
    drive(job);
    return job.set();
}

// The set that importing the paths into an empty one gives.
BitmapSet imported(const QStringList &paths)
{
    ImportJob job(workPlace());
    job.start(paths, BitmapSet());
    drive(job);
    return job.set();
}

// A set of rows of these bits per pixel and colour, as the write reads it.
BitmapSet setOf(const std::vector<std::pair<QString, QString>> &depths)
{
    BitmapSet set;
    for (const auto &[bpp, colour] : depths) {
        BitmapRow r;
        r[BitmapRow::Bpp] = bpp;
        r[BitmapRow::Colour] = colour;
        set.rows.push_back(r);
    }
    return set;
}

// Writes the set's bitmaps at their rows' depths through bmconv into target.
testing::AssertionResult writeSet(const BitmapSet &set, const QString &target)
{
    BatchToolLauncher launcher;
    WriteJob w(workPlace(), launcher);
    if (!w.start(set, target))
        return testing::AssertionFailure() << "the write did not start";
    drive(w);
    if (w.state() != JobState::Done)
        return testing::AssertionFailure() << w.error().toStdString();
    return testing::AssertionSuccess();
}

bool isJpeg(const QString &path)
{
    return cvtest::readFile(path).startsWith("\xFF\xD8\xFF");
}

QString sample(const char *name, const QByteArray &bytes)
{
    const QString p = cvtest::testDir() + QLatin1Char('/') + QLatin1String(name);
    cvtest::writeFile(p, bytes);
    return p;
}

QString sample5()
{
    return mbmtest::storeFiles()[0];
}

using mbmtest::storeFiles;

} // namespace

// Every fixture and both 32-bit samples open: rows as the file holds them,
// items with sizes, one bitmap file and one JPEG thumbnail each, and none
// of the fixed work files left.
TEST(PictomillOpen, EveryStoreOpens)
{
    for (const QString &file : storeFiles()) {
        SCOPED_TRACE(file.toStdString());
        const mbm::Listing l = mbm::listMbm(cvtest::readFile(file));
        BatchToolLauncher launcher;
        OpenJob job(workPlace(), launcher);
        ASSERT_TRUE(job.start(file, 0));
        drive(job);
        ASSERT_EQ(job.state(), JobState::Done) << job.error().toStdString();
        const BitmapSet &s = job.set();
        ASSERT_EQ(size_t(s.count()), l.bitmaps.size());
        for (int i = 1; i <= s.count(); ++i) {
            const mbm::BitmapInfo &b = l.bitmaps[size_t(i - 1)];
            const BitmapRow &r = s.rows[size_t(i - 1)];
            EXPECT_EQ(r[BitmapRow::PixelWidth].toInt(), b.width);
            EXPECT_EQ(r[BitmapRow::PixelHeight].toInt(), b.height);
            EXPECT_EQ(r[BitmapRow::TwipWidth].toInt(), b.twipsWidth);
            EXPECT_EQ(r[BitmapRow::Bpp].toUInt(), b.bpp);
            EXPECT_EQ(s.itemTexts[i - 1], openedItemText(i, b.width, b.height));
            EXPECT_TRUE(QFile::exists(bin(bitmapFileName(i))));
            EXPECT_TRUE(isJpeg(bin(thumbFileName(i)))) << i;
            const QImage thumb(bin(thumbFileName(i)));
            EXPECT_FALSE(thumb.isNull());
            EXPECT_LE(thumb.width(), 50);
        }
        for (const QString &f : fixedWorkFiles())
            EXPECT_FALSE(QFile::exists(bin(f))) << f.toStdString();
        if (file.endsWith(QLatin1String("s6.mbm"))) {
            EXPECT_EQ(s.rows[0][BitmapRow::Colour], QStringLiteral("ColourAlpha"));
            EXPECT_EQ(s.rows[0][BitmapRow::Compression], QStringLiteral("32-bit alpha RLE compression"));
        }
        // The next open removes this set's numbered files first.
        deleteNumberedFiles(workPlace().binFolder, s.count());
    }
}

// A failed bmconv run ends the job with its error line instead of polling
// forever: a ROM image, a file that is no MBM, a damaged one.
TEST(PictomillOpen, FailedRunsEndWithTheirErrorLine)
{
    QStringList bad;
    if (!cvtest::fixturesDir().isEmpty())
        bad << cvtest::fixture(QStringLiteral("mbm/rom-image-TimeW-uid10000041.mbm"));
    bad << sample("text.mbm", "just some text") << sample("cut.mbm", cvtest::readFile(sample5()).left(30));
    for (const QString &file : bad) {
        SCOPED_TRACE(file.toStdString());
        BatchToolLauncher launcher;
        OpenJob job(workPlace(), launcher);
        EXPECT_FALSE(job.start(file, 0)); // refused before bmconv runs
        EXPECT_FALSE(job.previousDropped());
        EXPECT_EQ(job.state(), JobState::Failed);
        EXPECT_TRUE(job.error().startsWith(QLatin1String("Error: ") + file + QLatin1Char(':')))
            << job.error().toStdString();
        EXPECT_FALSE(job.error().contains(QLatin1String("in.mbm"))) << job.error().toStdString();
        EXPECT_EQ(job.status(), QStringLiteral("Ready"));
        EXPECT_EQ(job.set().count(), 0);
    }
    // A store of no bitmaps gives an empty set, silently.
    BatchToolLauncher launcher;
    OpenJob job(workPlace(), launcher);
    ASSERT_TRUE(job.start(sample("empty.mbm", mbm::encodeMbm({})), 0));
    drive(job);
    EXPECT_EQ(job.state(), JobState::Done);
    EXPECT_EQ(job.set().count(), 0);
    EXPECT_TRUE(job.error().isEmpty());
    // A file that cannot be read fails at once, naming it.
    const QString missing = cvtest::testDir() + QStringLiteral("/missing.mbm");
    EXPECT_FALSE(job.start(missing, 0));
    EXPECT_TRUE(job.error().startsWith(QLatin1String("Error: cannot open multi-bitmap file ") + missing))
        << job.error().toStdString();
}

// Opening again removes the previous set's files, but only once the new
// file has passed its check: a refused one (a header or pixels bmconv would
// refuse) leaves them as they were.
TEST(PictomillOpen, OpeningAgainRemovesThePreviousSet)
{
    const BitmapSet first = openFile(storeFiles()[1]);
    ASSERT_EQ(first.count(), 1);
    const QByteArray bitmap = cvtest::readFile(bin(QStringLiteral("file1.bmp")));
    const QByteArray thumb = cvtest::readFile(bin(QStringLiteral("thumb1.bmp")));
    using mbmtest::Raw;
    for (const QByteArray &bytes :
         {mbmtest::zeroSideStores().front().bytes,
          mbmtest::makeStore({Raw{4, 2, 0, 0, 24, 1, mbm::NoCompression, QByteArray(24, 'x')},
                              Raw{4, 2, 0, 0, 24, 1, mbm::TwentyFourBitRle, QByteArray::fromHex("00112233")}})}) {
        BatchToolLauncher launcher;
        OpenJob job(workPlace(), launcher);
        EXPECT_FALSE(job.start(sample("refused.mbm", bytes), 1));
        EXPECT_FALSE(job.error().isEmpty());
        EXPECT_FALSE(job.previousDropped());
        EXPECT_EQ(cvtest::readFile(bin(QStringLiteral("file1.bmp"))), bitmap);
        EXPECT_EQ(cvtest::readFile(bin(QStringLiteral("thumb1.bmp"))), thumb);
        EXPECT_FALSE(QFile::exists(bin(QStringLiteral("in.mbm"))));
    }
    cvtest::writeFile(bin(QStringLiteral("file2.bmp")), "stale");
    cvtest::writeFile(bin(QStringLiteral("thumb2.bmp")), "stale");
    const BitmapSet second = openFile(sample5(), 2);
    EXPECT_EQ(second.count(), 1);
    EXPECT_FALSE(QFile::exists(bin(QStringLiteral("file2.bmp"))));
    EXPECT_FALSE(QFile::exists(bin(QStringLiteral("thumb2.bmp"))));
}

// Every store written as a set and opened again keeps sizes, depths and
// pixels; the copy to the target goes through a rename.
TEST(PictomillWrite, WrittenSetsReopenWithTheirPixels)
{
    for (const QString &file : storeFiles()) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray original = cvtest::readFile(file);
        const mbm::Listing l = mbm::listMbm(original);
        const BitmapSet set = openFile(file);
        ASSERT_EQ(size_t(set.count()), l.bitmaps.size());
        const QString target = cvtest::testDir() + QStringLiteral("/written.mbm");
        ASSERT_TRUE(writeSet(set, target));
        for (const QString &f : fixedWorkFiles())
            EXPECT_FALSE(QFile::exists(bin(f))) << f.toStdString();
        const QByteArray written = cvtest::readFile(target);
        const mbm::Listing l2 = mbm::listMbm(written);
        ASSERT_EQ(l2.bitmaps.size(), l.bitmaps.size());
        for (size_t i = 0; i < l.bitmaps.size(); ++i) {
            const mbm::BitmapInfo &a = l.bitmaps[i], &b = l2.bitmaps[i];
            EXPECT_EQ(b.width, a.width);
            EXPECT_EQ(b.height, a.height);
            EXPECT_EQ(b.bpp, a.bpp);
            EXPECT_EQ(b.colourFlag, a.colourFlag);
            EXPECT_EQ(mbm::toArgb(b, mbm::unpackRows(written, b).rows),
                      mbm::toArgb(a, mbm::unpackRows(original, a).rows))
                << "bitmap " << i + 1;
        }
        deleteNumberedFiles(workPlace().binFolder, set.count());
    }
}

// 8-bit colour bitmaps open in the device's colours: known indexes, stored
// and packed, give exactly those colours in the bitmap files.
TEST(PictomillOpen, EightBitColourShowsTheDeviceColours)
{
    using mbmtest::Raw;
    const std::vector<quint32> expected = {0xFF000000, 0xFFFF0000, 0xFF111111, 0xFFEEEEEE,
                                           0xFF000099, 0xFF000000, 0xFFFFFFFF};
    const QString file = sample("dev.mbm", mbmtest::makeStore({
        Raw{7, 1, 0, 0, 8, 1, mbm::NoCompression, QByteArray::fromHex("00056c939400ff00")},
        Raw{7, 1, 0, 0, 8, 1, mbm::ByteRle, QByteArray::fromHex("fa00056c939400" "00ff" "0000")},
    }));
    const BitmapSet set = openFile(file);
    ASSERT_EQ(set.count(), 2);
    for (int i = 1; i <= 2; ++i)
        EXPECT_EQ(image::loadPixels(bin(bitmapFileName(i))).argb, expected) << i;
}

// A bitmap of pal.txt's colours is written at 8 bits and keeps every one;
// it is stored in device indexes, so it opens again with the very colours.
TEST(PictomillWrite, EightBitsKeepThePaletteColours)
{
    // Twice the palette file's colours: what 8 bits keep exactly.
    std::vector<quint32> px;
    for (int pass = 0; pass < 2; ++pass)
        for (quint32 c : mbm::resourcePalette())
            px.push_back(0xFF000000u | c);
    const int w = 32, h = 16;
    ASSERT_TRUE(QDir().mkpath(workPlace().binFolder));
    ASSERT_TRUE(cvtest::writeFile(bin(bitmapFileName(1)), mbm::encodeBmp(px, w, h, false, 0, 0)));
    const QString target = cvtest::testDir() + QStringLiteral("/eight.mbm");
    BatchToolLauncher launcher;
    WriteJob job(workPlace(), launcher);
    ASSERT_TRUE(job.start(setOf({{QStringLiteral("8"), QStringLiteral("Colour")}}), target));
    drive(job);
    ASSERT_EQ(job.state(), JobState::Done) << job.error().toStdString();
    const std::vector<quint32> expected = px;
    const QByteArray written = cvtest::readFile(target);
    const mbm::Listing l = mbm::listMbm(written);
    ASSERT_EQ(l.bitmaps.size(), 1u);
    ASSERT_EQ(l.bitmaps[0].bpp, 8u);
    const QByteArray rows = mbm::unpackRows(written, l.bitmaps[0]).rows;
    // pal.txt line 1 (FFFFCC) is device index 219, line 216 (EEEEEE) 147.
    EXPECT_EQ(uchar(rows[1]), 219);
    EXPECT_EQ(uchar(rows[216]), 147);
    EXPECT_EQ(mbm::toArgb(l.bitmaps[0], rows), expected);
    const BitmapSet back = openFile(target, 1);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(image::loadPixels(bin(bitmapFileName(1))).argb, expected);
}

TEST(PictomillWrite, FailuresAreReported)
{
    const BitmapSet set = openFile(sample5());
    ASSERT_EQ(set.count(), 1);
    // A work file of its own that cannot be written (a full disk): the
    // write does not start and says which file and why.
    for (const QString &name : {QString(kBmconvFile), QStringLiteral("pal.txt"), QStringLiteral("cont2.txt")}) {
        SCOPED_TRACE(name.toStdString());
        if (name == kBmconvFile)
            QFile::remove(bin(name));
        ASSERT_FALSE(name == kBmconvFile && QFile::exists(bin(name)));
        fileid::testing::setWriteFault([&](const QString &t) { return t == bin(name) ? ENOSPC : 0; });
        BatchToolLauncher launcher;
        WriteJob w(workPlace(), launcher);
        const bool started = w.start(set, cvtest::testDir() + QStringLiteral("/full.mbm"));
        fileid::testing::setWriteFault({});
        EXPECT_FALSE(started);
        EXPECT_EQ(w.error(), "Cannot write " + bin(name) + ": No space left on device");
        // And at the start, where the program's own bmconv is written.
        if (name != QLatin1String("cont2.txt")) {
            if (name == kBmconvFile)
                QFile::remove(bin(name));
            fileid::testing::setWriteFault([&](const QString &t) { return t == bin(name) ? ENOSPC : 0; });
            QString why;
            EXPECT_FALSE(writeResourceFiles(workPlace().installFolder, workPlace().binFolder, &why));
            fileid::testing::setWriteFault({});
            EXPECT_EQ(why, "Cannot write " + bin(name) + ": No space left on device");
        }
        ASSERT_TRUE(writeResourceFiles(workPlace().installFolder, workPlace().binFolder));
    }
    // A target whose folder is missing: the copy fails, naming the target.
    {
        BatchToolLauncher launcher;
        WriteJob w(workPlace(), launcher);
        const QString target = cvtest::testDir() + QStringLiteral("/nofolder/x.mbm");
        ASSERT_TRUE(w.start(setOf({{QStringLiteral("32"), QStringLiteral("Colour")}}), target));
        drive(w);
        EXPECT_EQ(w.state(), JobState::Failed);
        EXPECT_TRUE(w.error().startsWith(target)) << w.error().toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
    // A bitmap file gone: bmconv's error line, naming the bitmap by its
    // number and the file it came from, and no "created" target.
    {
        QFile::remove(bin(bitmapFileName(1)));
        BatchToolLauncher launcher;
        WriteJob w(workPlace(), launcher);
        const QString target = cvtest::testDir() + QStringLiteral("/y.mbm");
        ASSERT_TRUE(w.start(set, target));
        drive(w);
        EXPECT_EQ(w.state(), JobState::Failed);
        EXPECT_TRUE(w.error().startsWith(QLatin1String("Error:"))) << w.error().toStdString();
        EXPECT_TRUE(w.error().contains(QLatin1String("bitmap 1 (s5.mbm)"))) << w.error().toStdString();
        EXPECT_FALSE(w.error().contains(QLatin1String("file1.bmp"))) << w.error().toStdString();
        EXPECT_FALSE(w.outOfMemory());
        EXPECT_FALSE(QFile::exists(target));
    }
    // bmconv cannot write its output: the message names the target the user
    // chose, not the work copy out.mbm.
    {
        const BitmapSet again = openFile(sample5());
        ASSERT_EQ(again.count(), 1);
        ASSERT_TRUE(QDir().mkpath(bin(QStringLiteral("out.mbm/blocked"))));
        BatchToolLauncher launcher;
        WriteJob w(workPlace(), launcher);
        const QString target = cvtest::testDir() + QStringLiteral("/z.mbm");
        ASSERT_TRUE(w.start(setOf({{QStringLiteral("32"), QStringLiteral("Colour")}}), target));
        drive(w);
        QDir(bin(QStringLiteral("out.mbm"))).removeRecursively();
        EXPECT_EQ(w.state(), JobState::Failed);
        EXPECT_TRUE(w.error().startsWith(QLatin1String("Error: cannot write ") + target + QLatin1Char(':')))
            << w.error().toStdString();
        EXPECT_FALSE(w.error().contains(QLatin1String("out.mbm"))) << w.error().toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
}

namespace {

FIBITMAP *gradient(int w, int h, bool alpha)
{
    FIBITMAP *dib = FreeImage_Allocate(w, h, alpha ? 32 : 24);
    for (int y = 0; y < h; ++y) {
        BYTE *line = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < w; ++x) {
            BYTE *p = line + x * (alpha ? 4 : 3);
            p[FI_RGBA_RED] = BYTE(x * 255 / std::max(1, w - 1));
            p[FI_RGBA_GREEN] = BYTE(y * 255 / std::max(1, h - 1));
            p[FI_RGBA_BLUE] = 90;
            if (alpha)
                p[FI_RGBA_ALPHA] = BYTE((x + y) % 256);
        }
    }
    return dib;
}

QString saveImage(const char *name, FREE_IMAGE_FORMAT fif, int w, int h, bool alpha)
{
    const QString p = cvtest::testDir() + QLatin1Char('/') + QLatin1String(name);
    FIBITMAP *dib = gradient(w, h, alpha);
    if (fif == FIF_GIF) {
        FIBITMAP *q = FreeImage_ColorQuantize(dib, FIQ_WUQUANT);
        BYTE table[256];
        std::fill(std::begin(table), std::end(table), BYTE(255));
        table[0] = 0;
        FreeImage_SetTransparencyTable(q, table, 256);
        FreeImage_Save(fif, q, QFile::encodeName(p).constData(), 0);
        FreeImage_Unload(q);
    } else {
        FreeImage_Save(fif, dib, QFile::encodeName(p).constData(), 0);
    }
    FreeImage_Unload(dib);
    return p;
}

} // namespace

namespace {

// A run that has ended with the given output in op.res.
class EndedRun : public ToolLauncher {
public:
    explicit EndedRun(QByteArray output) : m_output(std::move(output)) {}
    bool start(const QString &, const QString &workFolder, const QString &) override
    {
        return cvtest::writeFile(workFolder + QStringLiteral("op.res"), m_output);
    }
    bool running() const override { return false; }

private:
    QByteArray m_output;
};

} // namespace

// bmconv refusing a bitmap too large (as an edit can make it) names its work
// file; the message names the bitmap instead: its number in the set and the
// file it came from, an imported picture or the opened MBM file.
TEST(PictomillWrite, RefusalsNameTheBitmap)
{
    const BitmapSet opened = openFile(sample5());
    ASSERT_EQ(opened.count(), 1);
    deleteNumberedFiles(workPlace().binFolder, 1);
    const QString a = saveImage("a.png", FIF_PNG, 8, 6, false), b = saveImage("b.png", FIF_PNG, 6, 8, false);
    const BitmapSet pictures = imported({a, b});
    ASSERT_EQ(pictures.count(), 2);
    const struct {
        const BitmapSet *set;
        const char *output, *message;
    } cases[] = {
        {&pictures, "Error: file2.bmp is too large\r\n", "Error: bitmap 2 (b.png) is too large"},
        {&pictures, "Error: file1.bmp: no pixels\r\n", "Error: bitmap 1 (a.png): no pixels"},
        {&opened, "Error: file1.bmp is too large\r\n", "Error: bitmap 1 (s5.mbm) is too large"},
    };
    for (const auto &c : cases) {
        EndedRun run(c.output);
        WriteJob w(workPlace(), run);
        const QString target = cvtest::testDir() + QStringLiteral("/large.mbm");
        ASSERT_TRUE(w.start(*c.set, target));
        w.tick();
        EXPECT_EQ(w.state(), JobState::Failed);
        EXPECT_EQ(w.error(), QLatin1String(c.message));
        EXPECT_FALSE(QFile::exists(target));
    }
}

namespace {

// The real run, started only once the test lets it go: until then the job
// waits for bmconv as for a slow one.
class HeldRun : public ToolLauncher {
public:
    bool start(const QString &batchPath, const QString &workFolder, const QString &toolLine) override
    {
        m_batch = batchPath;
        m_folder = workFolder;
        m_line = toolLine;
        m_held = true;
        return true;
    }
    bool running() const override { return m_held || m_real.running(); }
    void release()
    {
        m_held = false;
        EXPECT_TRUE(m_real.start(m_batch, m_folder, m_line));
    }

private:
    BatchToolLauncher m_real;
    QString m_batch, m_folder, m_line;
    bool m_held = false;
};

} // namespace

// A bitmap's work file or the target changed by another program while the
// write runs: the job fails, naming the bitmap by its number and source or
// the target, and writes nothing over the target. Left alone, the set is
// written.
TEST(PictomillWrite, ABitmapOrTargetChangedMeanwhileFailsTheWrite)
{
    const QString a = saveImage("a.png", FIF_PNG, 8, 6, false), b = saveImage("b.png", FIF_PNG, 6, 8, false);
    const QString target = cvtest::testDir() + QStringLiteral("/set.mbm");
    const struct {
        const char *name;
        std::function<void()> change;
        const char *message; // nullptr: written
    } cases[] = {
        {"left alone", nullptr, nullptr},
        {"bitmap rewritten",
         [] { ASSERT_TRUE(cvtest::writeFile(bin(bitmapFileName(2)), mbm::encodeBmp({0xFF00FF00u}, 1, 1, false, 0, 0))); },
         "Error: bitmap 2 (b.png) was changed while the Multi Bitmap file was made"},
        {"target made", [&] { ASSERT_TRUE(cvtest::writeFile(target, "theirs")); },
         "%1 was changed by another program while the Multi Bitmap file was made; it was not replaced."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        const BitmapSet set = imported({a, b});
        ASSERT_EQ(set.count(), 2);
        HeldRun run;
        WriteJob w(workPlace(), run);
        ASSERT_TRUE(w.start(set, target));
        w.tick();
        EXPECT_TRUE(w.running());
        if (c.change)
            c.change();
        run.release();
        drive(w);
        if (!c.message) {
            EXPECT_EQ(w.state(), JobState::Done) << w.error().toStdString();
            EXPECT_EQ(mbm::listMbm(cvtest::readFile(target)).bitmaps.size(), 2u);
            continue;
        }
        EXPECT_EQ(w.state(), JobState::Failed);
        EXPECT_EQ(w.error(), QString::fromLatin1(c.message).arg(target));
        if (QFile::exists(target)) {
            EXPECT_EQ(cvtest::readFile(target), "theirs");
        }
    }
}

// PNG with alpha, JPEG, GIF with transparency and BMP files import; a
// 640 x 480 colour JPEG gives the row of the import table.
TEST(PictomillImport, ImagesOfEachKindJoinTheSet)
{
    const QStringList paths = {
        saveImage("big.jpg", FIF_JPEG, 640, 480, false), saveImage("alpha.PNG", FIF_PNG, 30, 20, true),
        saveImage("t.gif", FIF_GIF, 17, 33, false),      saveImage("b.bmp", FIF_BMP, 9, 9, false),
        cvtest::testDir() + QStringLiteral("/missing.png"),
    };
    BitmapSet start = openFile(sample5());
    ASSERT_EQ(start.count(), 1);
    ImportJob job(workPlace());
    job.start(paths, start);
    drive(job);
    ASSERT_EQ(job.state(), JobState::Done);
    const BitmapSet &s = job.set();
    ASSERT_EQ(s.count(), 5);
    const BitmapRow &jpeg = s.rows[1];
    EXPECT_EQ(jpeg[BitmapRow::PixelWidth], QStringLiteral("640"));
    EXPECT_EQ(jpeg[BitmapRow::PixelHeight], QStringLiteral("480"));
    EXPECT_EQ(jpeg[BitmapRow::TwipWidth], QStringLiteral("0"));
    EXPECT_EQ(jpeg[BitmapRow::TwipHeight], QStringLiteral("0"));
    EXPECT_EQ(jpeg[BitmapRow::Bpp], QStringLiteral("24"));
    EXPECT_EQ(jpeg[BitmapRow::Colour], QStringLiteral("Colour"));
    EXPECT_EQ(jpeg[BitmapRow::Compression], QStringLiteral("No Compression"));
    EXPECT_EQ(jpeg[BitmapRow::Ratio], QStringLiteral("0%"));
    EXPECT_EQ(s.rows[2][BitmapRow::Colour], QStringLiteral("Colour with alpha"));
    EXPECT_EQ(s.itemTexts, (QStringList{"1.", "2.", "3.", "4.", "5."}));
    EXPECT_EQ(s.widths, (std::vector<int>{2, 640, 30, 17, 9}));
    for (int i = 2; i <= 5; ++i) {
        EXPECT_TRUE(isJpeg(bin(thumbFileName(i)))) << i;
        EXPECT_EQ(image::formatByContent(bin(bitmapFileName(i))), FIF_BMP) << i;
    }
    EXPECT_FALSE(QImage(bin(thumbFileName(3))).isNull());
    EXPECT_EQ(QImage(bin(thumbFileName(2))).size(), QSize(50, 38)); // 640 x 480 in 50 x 50
    EXPECT_EQ(job.lastThumbnail(), bin(thumbFileName(5)));
    for (const QString &f : fixedWorkFiles())
        EXPECT_FALSE(QFile::exists(bin(f))) << f.toStdString();

    // The set with its imports writes and reopens.
    const QString target = cvtest::testDir() + QStringLiteral("/mixed.mbm");
    ASSERT_TRUE(writeSet(s, target));
    const mbm::Listing l = mbm::listMbm(cvtest::readFile(target));
    ASSERT_EQ(l.bitmaps.size(), 5u);
    EXPECT_EQ(l.bitmaps[1].width, 640);
    EXPECT_EQ(l.bitmaps[2].colourFlag, quint32(mbm::ColourAlpha));
}

// A file whose ending the import does not read (a.png b.tga c.png, one
// without an ending) is named, and the files after it are imported: the set
// gets both pictures and its items. The import used to stop at b.tga without
// a word, a.png's row in the set but not in its list.
TEST(PictomillImport, UnknownEndingsAreNamedAndTheRestImported)
{
    const QString tga = saveImage("b.tga", FIF_TARGA, 8, 8, false),
                  bare = saveImage("noending", FIF_PNG, 8, 8, false);
    const QStringList paths = {saveImage("a.png", FIF_PNG, 8, 8, false), tga, saveImage("c.png", FIF_PNG, 9, 7, false),
                               bare};
    ImportJob job(workPlace());
    job.start(paths, BitmapSet());
    drive(job);
    ASSERT_EQ(job.state(), JobState::Done);
    EXPECT_EQ(job.set().count(), 2);
    EXPECT_EQ(job.set().itemTexts, (QStringList{"1.", "2."}));
    EXPECT_EQ(job.set().widths, (std::vector<int>{8, 9}));
    EXPECT_EQ(job.set().sources, (QStringList{paths[0], paths[2]}));
    const QString why = QStringLiteral(" is not imported: its name has no ending of a picture type the import reads");
    EXPECT_EQ(job.refusals(), (QStringList{QStringLiteral("Error: ") + tga + why, QStringLiteral("Error: ") + bare + why}));
    EXPECT_TRUE(QFile::exists(bin(bitmapFileName(2))));
    EXPECT_FALSE(QFile::exists(bin(bitmapFileName(3))));
    // Missing paths only: an empty set, and nothing to name.
    ImportJob none(workPlace());
    none.start({cvtest::testDir() + QStringLiteral("/nothere.png")}, BitmapSet());
    drive(none);
    EXPECT_EQ(none.state(), JobState::Done);
    EXPECT_EQ(none.set().count(), 0);
    EXPECT_TRUE(none.refusals().isEmpty());
}

TEST(PictomillEdit, BothModesAndDepths)
{
    const QStringList paths = {saveImage("a.png", FIF_PNG, 200, 100, false),
                               saveImage("b.png", FIF_PNG, 123, 80, false)};
    BitmapSet set = imported(paths);
    ASSERT_EQ(set.count(), 2);
    const QLocale c = QLocale::c();
    // Pixel mode, 50 x 80, Normal.
    EditRequest px;
    px.widthText = QStringLiteral("50");
    px.heightText = QStringLiteral("80");
    ASSERT_EQ(applyEdit(set, 1, px, workPlace(), c), EditOutcome::Applied);
    image::Image one = image::load(bin(bitmapFileName(1)));
    EXPECT_EQ(image::width(one.get()), 50);
    EXPECT_EQ(image::height(one.get()), 80);
    EXPECT_EQ(set.rows[0][BitmapRow::PixelWidth], QStringLiteral("50"));
    EXPECT_EQ(set.rows[0][BitmapRow::Bpp], QStringLiteral("24"));
    // Percent 50 on 123 x 80: the row reads 61.5 and 40, the image 62 x 40.
    EditRequest pc;
    pc.percentMode = true;
    pc.percentText = QStringLiteral("50");
    ASSERT_EQ(applyEdit(set, 2, pc, workPlace(), c), EditOutcome::Applied);
    EXPECT_EQ(set.rows[1][BitmapRow::PixelWidth], QStringLiteral("61.5"));
    EXPECT_EQ(set.rows[1][BitmapRow::PixelHeight], QStringLiteral("40"));
    image::Image two = image::load(bin(bitmapFileName(2)));
    EXPECT_EQ(image::width(two.get()), 62);
    EXPECT_EQ(set.widths[1], 62);
    EXPECT_EQ(set.rows[0][BitmapRow::PixelWidth], QStringLiteral("50")); // the other row stays
    // Percent 100 with 8 bits: 8-bit BMP files, row "8" and "Colour".
    pc.percentText = QStringLiteral("100");
    pc.depthChoice = 2;
    ASSERT_EQ(applyEdit(set, 1, pc, workPlace(), c), EditOutcome::Applied);
    EXPECT_EQ(image::bitsPerPixel(image::load(bin(bitmapFileName(1))).get()), 8);
    EXPECT_EQ(image::formatByContent(bin(thumbFileName(1))), FIF_BMP);
    EXPECT_EQ(image::bitsPerPixel(image::load(bin(thumbFileName(1))).get()), 8);
    EXPECT_EQ(set.rows[0][BitmapRow::Bpp], QStringLiteral("8"));
    EXPECT_EQ(set.rows[0][BitmapRow::Colour], QStringLiteral("Colour"));
    // 4 bits in pixel mode, with a fraction: 12.5 stays as typed, 12 wide.
    px.widthText = QStringLiteral("12.5");
    px.depthChoice = 1;
    ASSERT_EQ(applyEdit(set, 2, px, workPlace(), c), EditOutcome::Applied);
    EXPECT_EQ(set.rows[1][BitmapRow::PixelWidth], QStringLiteral("12.5"));
    EXPECT_EQ(image::width(image::load(bin(bitmapFileName(2))).get()), 12);
    EXPECT_EQ(image::bitsPerPixel(image::load(bin(bitmapFileName(2))).get()), 4);
    // Sides outside 1 to 32767, a bad percentage or no bitmap change nothing.
    const BitmapSet before = set;
    const QByteArray fileBefore = cvtest::readFile(bin(bitmapFileName(1)));
    EditRequest zero;
    zero.percentMode = true;
    zero.percentText = QStringLiteral("0");
    EditRequest huge;
    huge.widthText = QStringLiteral("40000");
    huge.heightText = QStringLiteral("5");
    EditRequest letters;
    letters.widthText = QStringLiteral("abc");
    letters.heightText = QStringLiteral("5");
    for (const EditRequest &r : {zero, huge, letters})
        EXPECT_EQ(applyEdit(set, 1, r, workPlace(), c), EditOutcome::Refused);
    EXPECT_EQ(applyEdit(set, 3, px, workPlace(), c), EditOutcome::Refused);
    EXPECT_EQ(applyEdit(set, 0, px, workPlace(), c), EditOutcome::Refused);
    EXPECT_EQ(set.rows, before.rows);
    EXPECT_EQ(cvtest::readFile(bin(bitmapFileName(1))), fileBefore);
    // A bitmap file that cannot be read leaves the row unchanged.
    QFile::remove(bin(bitmapFileName(1)));
    EXPECT_EQ(applyEdit(set, 1, px, workPlace(), c), EditOutcome::Refused);
    EXPECT_EQ(set.rows, before.rows);
}

// Damaged, empty and lying files are refused, each named in a line: the set
// keeps what it had and no work file is left for them. A header claiming 40000 by 40000 pixels in a
// file of 154 bytes used to be taken, writing gigabytes of work files.
TEST(PictomillImport, DamagedAndOversizedFilesAreRefused)
{
    const QByteArray png = cvtest::readFile(saveImage("src.png", FIF_PNG, 40, 30, false));
    const QByteArray jpg = cvtest::readFile(saveImage("src.jpg", FIF_JPEG, 40, 30, false));
    QByteArray hugePng = png; // IHDR: width and height, big-endian, at 16 and 20
    for (int at : {16, 20}) {
        hugePng[at] = 0;
        hugePng[at + 1] = 0;
        hugePng[at + 2] = char(0x9C);
        hugePng[at + 3] = 0x40;
    }
    auto bmpClaiming = [](qint32 w, qint32 h) {
        QByteArray b;
        QDataStream d(&b, QIODevice::WriteOnly);
        d.setByteOrder(QDataStream::LittleEndian);
        d.writeRawData("BM", 2);
        d << quint32(54 + 100) << quint32(0) << quint32(54) << quint32(40) << w << h << quint16(1) << quint16(24)
          << quint32(0) << quint32(0) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
        d.writeRawData(QByteArray(100, 'x').constData(), 100);
        return b;
    };
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"zero.png", QByteArray()},
        {"text.png", "not a picture"},
        {"cut.png", png.left(png.size() / 2)},
        {"cut.jpg", jpg.left(jpg.size() / 2)},
        {"huge.png", hugePng},
        {"header.bmp", QByteArray("BM\0\0\0\0\0\0\0\0\0\0\0\0", 14)},
        {"huge.bmp", bmpClaiming(40000, 40000)},
        {"wide.bmp", bmpClaiming(32768, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = cvtest::testDir() + "/" + c.name;
        ASSERT_TRUE(cvtest::writeFile(path, c.bytes));
        ImportJob job(workPlace());
        job.start({saveImage("first.png", FIF_PNG, 8, 8, false), path}, BitmapSet());
        drive(job);
        EXPECT_EQ(job.state(), JobState::Done);
        ASSERT_EQ(job.set().count(), 1);
        EXPECT_EQ(job.set().rows[0][BitmapRow::PixelWidth], QStringLiteral("8"));
        EXPECT_FALSE(QFile::exists(bin(bitmapFileName(2))));
        EXPECT_FALSE(QFile::exists(bin(thumbFileName(2))));
        // Never left out silently: the refusal names the file.
        ASSERT_EQ(job.refusals().size(), 1);
        EXPECT_TRUE(job.refusals()[0].startsWith(QStringLiteral("Error: ") + path)) << job.refusals()[0].toStdString();
    }
}

// Damaged BMP files are refused by the import with a line naming the file
// and what is wrong, and nothing of them joins the set; multi-bitmap files
// whose bitmap 1 has a side of 0 end the open with bmconv's refusal and no
// bitmap files.
// An edit as a job: it runs off the caller's thread, counts its steps up to
// kEditSteps, and its row changes with its files. A request refused at once
// starts nothing; work whose token is set before its files are written
// leaves them as they were, and a job stopped at any moment leaves the row
// and the file agreeing.
TEST(PictomillEdit, EditJobsCountTheirStepsAndStopWhenCancelled)
{
    const BitmapSet set = imported({saveImage("a.png", FIF_PNG, 400, 300, false)});
    ASSERT_EQ(set.count(), 1);
    const QLocale c = QLocale::c();
    EditRequest r;
    r.widthText = QStringLiteral("800");
    r.heightText = QStringLiteral("600");
    EditJob job(workPlace());
    ASSERT_TRUE(job.start(set, 1, r, c));
    EXPECT_TRUE(job.running());
    drive(job);
    ASSERT_EQ(job.state(), JobState::Done);
    EXPECT_EQ(job.progress(), kEditSteps);
    EXPECT_EQ(job.bitmap(), 1);
    EXPECT_EQ(job.set().rows[0][BitmapRow::PixelWidth], QStringLiteral("800"));
    EXPECT_EQ(job.set().widths, std::vector<int>{800});
    EXPECT_EQ(image::width(image::load(bin(bitmapFileName(1))).get()), 800);

    EditRequest zero = r;
    zero.widthText = QStringLiteral("0");
    EditJob refused(workPlace());
    EXPECT_FALSE(refused.start(job.set(), 1, zero, c));
    EXPECT_EQ(refused.state(), JobState::Failed);

    const QByteArray before = cvtest::readFile(bin(bitmapFileName(1)));
    const std::optional<EditPlan> plan = planEdit(job.set(), 1, r, workPlace(), c);
    ASSERT_TRUE(plan.has_value());
    WorkSteps stopped;
    stopped.cancelled = true;
    EXPECT_FALSE(performEdit(*plan, workPlace(), stopped));
    EXPECT_EQ(stopped.done.load(), 0);
    EXPECT_EQ(cvtest::readFile(bin(bitmapFileName(1))), before);

    EditRequest twice = r;
    twice.widthText = QStringLiteral("1600");
    EditJob cancelled(workPlace());
    ASSERT_TRUE(cancelled.start(job.set(), 1, twice, c));
    cancelled.cancel();
    const int width = image::width(image::load(bin(bitmapFileName(1))).get());
    if (cancelled.state() == JobState::Done) {
        EXPECT_EQ(width, 1600);
        EXPECT_EQ(cancelled.set().rows[0][BitmapRow::PixelWidth], QStringLiteral("1600"));
    } else {
        EXPECT_EQ(cancelled.state(), JobState::Failed);
        EXPECT_EQ(cvtest::readFile(bin(bitmapFileName(1))), before);
    }
}

TEST(PictomillDamage, ImportAndOpenRefuseDamagedFiles)
{
    const QString first = saveImage("first.png", FIF_PNG, 8, 8, false);
    for (const mbmtest::DamagedFile &d : mbmtest::damagedBmps()) {
        SCOPED_TRACE(d.name.toStdString());
        const QString path = sample(d.name.toLatin1().constData(), d.bytes);
        ImportJob job(workPlace());
        job.start({first, path}, BitmapSet());
        drive(job);
        EXPECT_EQ(job.state(), JobState::Done);
        ASSERT_EQ(job.set().count(), 1);
        EXPECT_EQ(job.refusals(), QStringList{QStringLiteral("Error: ") + path + QStringLiteral(": damaged BMP file: ")
                                              + d.reason})
            << job.refusals().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(QFile::exists(bin(bitmapFileName(2))));
        EXPECT_FALSE(QFile::exists(bin(thumbFileName(2))));
    }
    deleteNumberedFiles(workPlace().binFolder, 1);
    for (const mbmtest::DamagedFile &d : mbmtest::zeroSideStores()) {
        SCOPED_TRACE(d.name.toStdString());
        const QString path = sample(d.name.toLatin1().constData(), d.bytes);
        BatchToolLauncher launcher;
        OpenJob job(workPlace(), launcher);
        EXPECT_FALSE(job.start(path, 0));
        EXPECT_EQ(job.state(), JobState::Failed);
        EXPECT_EQ(job.error(), QStringLiteral("Error: ") + path + QStringLiteral(": ") + d.reason);
        EXPECT_EQ(job.set().count(), 0);
        EXPECT_FALSE(QFile::exists(bin(bitmapFileName(1))));
    }
}

namespace {

bool isGrey(quint32 argb)
{
    return qRed(argb) == qGreen(argb) && qGreen(argb) == qBlue(argb);
}

qsizetype colourfulPixels(const std::vector<quint32> &px)
{
    return std::count_if(px.begin(), px.end(), [](quint32 p) { return !isGrey(p); });
}

} // namespace

// "4 bits" and "8 bits" keep a colour picture in colour: four plain colours
// come back exactly from the written file (each is a colour of both device
// palettes), a gradient of thousands of colours keeps its colours, and so
// do the thumbnails. The library's own reduction gave grey levels.
TEST(PictomillEdit, ReducedDepthsKeepColours)
{
    QImage blocks(16, 8, QImage::Format_RGB32);
    const QRgb plain[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            blocks.setPixel(x, y, plain[x / 4]);
    const QString blocksPath = cvtest::testDir() + QStringLiteral("/blocks.png");
    ASSERT_TRUE(blocks.save(blocksPath, "PNG"));
    const QStringList paths = {blocksPath, blocksPath, saveImage("g.png", FIF_PNG, 64, 48, false),
                               saveImage("h.png", FIF_PNG, 64, 48, false)};
    BitmapSet set = imported(paths);
    ASSERT_EQ(set.count(), 4);
    for (int i = 1; i <= 4; ++i) {
        EditRequest r;
        r.percentMode = true;
        r.percentText = QStringLiteral("100");
        r.depthChoice = i % 2 ? 1 : 2; // 4 bits, 8 bits, 4 bits, 8 bits
        ASSERT_EQ(applyEdit(set, i, r, workPlace(), QLocale::c()), EditOutcome::Applied) << i;
        EXPECT_EQ(set.rows[size_t(i - 1)][BitmapRow::Bpp], i % 2 ? QStringLiteral("4") : QStringLiteral("8"));
        EXPECT_GT(colourfulPixels(image::loadPixels(bin(thumbFileName(i))).argb), 0) << "thumbnail " << i;
    }
    const QString target = cvtest::testDir() + QStringLiteral("/reduced.mbm");
    ASSERT_TRUE(writeSet(set, target));
    const QByteArray written = cvtest::readFile(target);
    const mbm::Listing l = mbm::listMbm(written);
    ASSERT_EQ(l.bitmaps.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        const mbm::BitmapInfo &b = l.bitmaps[i];
        // The blocks' colours are among 4-bit colour's 16: written at the
        // depth chosen. The gradients' reduced colours are not: written at
        // a depth that keeps them, every pixel as the edit left it.
        if (i < 2)
            EXPECT_EQ(b.bpp, i % 2 ? 8u : 4u);
        else
            EXPECT_EQ(mbm::toArgb(b, mbm::unpackRows(written, b).rows), image::loadPixels(bin(bitmapFileName(int(i) + 1))).argb);
        EXPECT_EQ(b.colourFlag, quint32(mbm::Colour));
        const std::vector<quint32> px = mbm::toArgb(b, mbm::unpackRows(written, b).rows);
        ASSERT_EQ(px.size(), size_t(b.width) * size_t(b.height));
        if (i < 2) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(px[size_t(y * 16 + x)], plain[x / 4]) << x << "," << y;
        } else {
            // Of the device's 16 colours four are greys, which take the
            // middle of the gradient at 4 bits.
            EXPECT_GT(colourfulPixels(px), qsizetype(px.size() / (b.bpp == 4 ? 4 : 2)));
        }
    }
}

namespace {

// The sides a sound sample declares.
QSize declaredSize(const QString &name)
{
    if (name.endsWith(QLatin1String(".kola")))
        return {320, 200};
    if (name.endsWith(QLatin1String(".pcd")))
        return {768, 512};
    return {imagetest::kWidth, imagetest::kHeight};
}

} // namespace

// A file of every format the import takes joins the set at its size, and
// the same file cut short at several lengths is refused, each with a line
// naming it, with nothing of it in the set or the work folder. The library
// read most of these cut files without a word, rows left black.
TEST(PictomillImport, EveryFormatSoundJoinsAndCutIsRefused)
{
    for (const imagetest::Sample &s : imagetest::soundSamples()) {
        SCOPED_TRACE(s.name.toStdString());
        ASSERT_FALSE(s.bytes.isEmpty());
        const QString dir = cvtest::testDir();
        QStringList cut;
        for (qint64 len : s.cuts) {
            ASSERT_LT(len, s.bytes.size());
            cut << imagetest::writeSample(dir, QStringLiteral("cut%1-").arg(len) + s.name, s.bytes.left(len));
        }
        ImportJob job(workPlace());
        job.start(QStringList{imagetest::writeSample(dir, s.name, s.bytes)} + cut, BitmapSet());
        drive(job);
        ASSERT_EQ(job.state(), JobState::Done);
        const QString refusals = job.refusals().join(QLatin1Char('\n'));
        ASSERT_EQ(job.set().count(), 1) << refusals.toStdString();
        const QSize size = declaredSize(s.name);
        EXPECT_EQ(job.set().rows[0][BitmapRow::PixelWidth], QString::number(size.width()));
        EXPECT_EQ(job.set().rows[0][BitmapRow::PixelHeight], QString::number(size.height()));
        ASSERT_EQ(job.refusals().size(), cut.size()) << refusals.toStdString();
        for (int i = 0; i < cut.size(); ++i)
            EXPECT_TRUE(job.refusals()[i].startsWith(QStringLiteral("Error: ") + cut[i])) << job.refusals()[i].toStdString();
        EXPECT_TRUE(QFile::exists(bin(bitmapFileName(1))));
        EXPECT_FALSE(QFile::exists(bin(bitmapFileName(2))));
        EXPECT_FALSE(QFile::exists(bin(thumbFileName(2))));
        deleteNumberedFiles(workPlace().binFolder, 1);
    }
}
