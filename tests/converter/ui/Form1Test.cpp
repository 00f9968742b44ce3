// Pictomill's windows offscreen, with the real bmconv from the resources.
// Screenshots of the main states go to build/screens.

#include "../ImageSamples.h"
#include "../PictomillTestSupport.h"
#include "../mbm/MbmSamples.h"

#include "Patience.h"
#include "ScreenShot.h"
#include "TestSupport.h"
#include "converter/WorkFolder.h"
#include "converter/mbm/MbmCodec.h"
#include "converter/ui/Form1.h"
#include "converter/ui/Form2.h"
#include "help/HelpLookup.h"
#include "help/HelpTopics.h"
#include "help/ui/HelpViewer.h"
#include "platform/EndSignals.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/files/FileWriterFault.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QTextBrowser>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <functional>
#include <memory>

using namespace pictomill;

namespace {

WorkPlace work()
{
    return pictomilltest::workPlace();
}

void waitIdle(const Form1 &f)
{
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    } while ((f.busy() || t.elapsed() < 20) && t.elapsed() < 60000);
    QApplication::processEvents();
}

using mbmtest::storeFiles;

QString image(const char *name, const char *format, int w, int h, bool alpha)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 80,
                                     alpha ? (x * 7) % 256 : 255));
    const QString p = cvtest::testDir() + QLatin1Char('/') + QLatin1String(name);
    EXPECT_TRUE(img.save(p, format)) << name;
    return p;
}

FileDialogAnswer accepted(const QString &path)
{
    FileDialogAnswer a;
    a.accepted = true;
    a.paths = {path};
    return a;
}

} // namespace

// F1 opens Pictomill's page of the help file shipped beside the programs,
// a page that names the window.
TEST(PictomillWindow, F1OpensThePageThatNamesIt)
{
    ScriptedInteraction ui;
    RecordingHelpViewer viewer;
    Form1::HelpFolder = cvtest::binDir();
    Form1 f(work());
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f, 3000));
    QTest::keyClick(&f, Qt::Key_F1);
    Form1::HelpFolder.clear();
    EXPECT_TRUE(ui.messages.isEmpty());
    ASSERT_EQ(viewer.requests.size(), 1);
    EXPECT_EQ(viewer.requests[0].helpFile, cvtest::binDir() + QStringLiteral("/Corvane-help.rcc"));
    const QString rcc = viewer.requests[0].helpFile;
    ASSERT_TRUE(QResource::registerResource(rcc, help::kResourceRoot));
    QFile page(help::PagePath(viewer.requests[0].contextId));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("<h2>") + f.windowTitle() + QStringLiteral("</h2>")));
    page.close();
    QResource::unregisterResource(rcc, help::kResourceRoot);
}

// Exit ends the program, its help window with it: in the running program,
// F1 and then Ctrl+Q end the main loop and leave no window on screen.
TEST(PictomillWindow, ExitEndsTheProgramAndItsHelp)
{
    ScriptedInteraction ui;
    Form1::HelpFolder = cvtest::binDir();
    Form1 f(work());
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f, 3000));
    f.Form_Load({});
    QTimer::singleShot(0, &f, [&f] {
        QTest::keyClick(&f, Qt::Key_F1);
        EXPECT_TRUE(HelpBrowser() && HelpBrowser()->isVisible()) << "F1 shows the help";
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f, 3000));
        QTest::keyClick(&f, Qt::Key_Q, Qt::ControlModifier);
    });
    // A loop that Exit leaves running ends here, after the patience.
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    patience.start(cvtest::kPatienceMs);
    EXPECT_EQ(platform::runMainLoop(), 0) << "the program still ran after Exit";
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(HelpBrowser() && HelpBrowser()->isVisible()) << "the help window stayed";
    Form1::HelpFolder.clear();
}

TEST(PictomillWindow, EmptyWindow)
{
    ScriptedInteraction ui;
    Form1 f(work());
    f.show();
    f.Form_Load({});
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Pictomill"));
    EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
    EXPECT_EQ(f.ListView1->count(), 0);
    EXPECT_FALSE(f.Labels[0]->isVisible());
    EXPECT_FALSE(f.Check1->isEnabled());
    EXPECT_FALSE(f.Frame1->isVisible());
    f.mnFile_Click();
    EXPECT_FALSE(f.mnSave->isEnabled());
    EXPECT_FALSE(f.mnExport->isEnabled());
    EXPECT_TRUE(f.mnOpen->isEnabled());
    EXPECT_EQ(f.Combo1->count(), 3);
    EXPECT_TRUE(QFileInfo(work().binFolder + QStringLiteral("bmconv")).isExecutable());
    EXPECT_EQ(AppSettings::GetSetting(QStringLiteral("Pictomill"), QStringLiteral("locate"), QStringLiteral("exe")),
              QCoreApplication::applicationDirPath() + QStringLiteral("/Pictomill"));
    // A click on the empty list does nothing.
    f.ListView1_ItemClick(1);
    EXPECT_TRUE(f.Text[1]->text().isEmpty());
    cvtest::shot(&f, "converter-empty");
    f.mnAbout_Click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QLatin1String("Pictomill version1.0")));
}

// The window goes with bitmaps listed: its list empties its model as the
// members are destroyed, and nothing of the half-destroyed window may run
// then (the sanitizer build stops at such a call).
TEST(PictomillWindow, DestroyedWithBitmapsListed)
{
    ScriptedInteraction ui;
    auto f = std::make_unique<Form1>(work());
    f->show();
    f->Form_Load({});
    f->OpenFile(storeFiles().first());
    waitIdle(*f);
    ASSERT_GT(f->ListView1->count(), 0);
    QPointer<QListWidget> list = f->ListView1;
    f.reset();
    EXPECT_TRUE(list.isNull());
}

TEST(PictomillWindow, EveryStoreOpensAndTheRomImageIsRefused)
{
    ScriptedInteraction ui;
    Form1 f(work());
    f.show();
    f.Form_Load({});
    for (const QString &file : storeFiles()) {
        SCOPED_TRACE(file.toStdString());
        const mbm::Listing l = mbm::listMbm(cvtest::readFile(file));
        f.OpenFile(file);
        waitIdle(f);
        ASSERT_EQ(f.ListView1->count(), int(l.bitmaps.size()));
        const mbm::BitmapInfo &last = l.bitmaps.back();
        const int n = int(l.bitmaps.size());
        EXPECT_EQ(f.ListView1->item(n - 1)->text(), openedItemText(n, last.width, last.height));
        EXPECT_EQ(f.ListView1->currentRow(), n - 1);
        EXPECT_EQ(f.Text[1]->text(), QString::number(last.width));
        EXPECT_EQ(f.Text12->text(), QString::number(last.width));
        EXPECT_EQ(f.Text11->text(), QString::number(last.height));
        EXPECT_EQ(f.Text[5]->text(), QString::number(last.bpp));
        EXPECT_FALSE(f.ListView1->item(0)->icon().isNull());
        EXPECT_NE(f.Image2->pixmap().isNull(), true);
        EXPECT_TRUE(f.Check1->isEnabled());
        EXPECT_TRUE(f.mnOpen->isEnabled());
        EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
        if (file.contains(QLatin1String("ybrowser")))
            cvtest::shot(&f, "converter-fixture-open");
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    // A broken file: the message names the file the user opened.
    {
        const QString broken = cvtest::testDir() + QStringLiteral("/holiday pictures.mbm");
        cvtest::writeFile(broken, "not a bitmap store at all");
        f.OpenFile(broken);
        waitIdle(f);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text.toStdString(),
                  (QStringLiteral("Error: ") + broken + QStringLiteral(": Not a multi-bitmap file")).toStdString());
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
        EXPECT_TRUE(f.mnOpen->isEnabled());
        ui.messages.clear();
    }
    // A refused file leaves the set on show as it was.
    const int shown = f.ListView1->count();
    if (!cvtest::fixturesDir().isEmpty()) {
        f.OpenFile(cvtest::fixture(QStringLiteral("mbm/rom-image-TimeW-uid10000041.mbm")));
        waitIdle(f);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].text.contains(QLatin1String("ROM"))) << ui.messages[0].text.toStdString();
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_EQ(ui.messages[0].title, QStringLiteral("Pictomill"));
        EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
        EXPECT_TRUE(f.mnOpen->isEnabled());
        EXPECT_EQ(f.ListView1->count(), shown);
    }
}

// 8-bit colour bitmaps show the device's colours: the preview of each
// thumbnail clicked holds exactly the colours of the indexes stored.
TEST(PictomillWindow, EightBitColourPreviewShowsTheDeviceColours)
{
    using mbmtest::Raw;
    const QString file = cvtest::testDir() + QStringLiteral("/dev.mbm");
    cvtest::writeFile(file, mbmtest::makeStore({
        Raw{7, 1, 0, 0, 8, 1, mbm::NoCompression, QByteArray::fromHex("00056c939400ff00")},
        Raw{7, 1, 0, 0, 8, 1, mbm::ByteRle, QByteArray::fromHex("fa00056c939400" "00ff" "0000")},
    }));
    const QRgb expected[] = {0xFF000000, 0xFFFF0000, 0xFF111111, 0xFFEEEEEE, 0xFF000099, 0xFF000000, 0xFFFFFFFF};
    ScriptedInteraction ui;
    Form1 f(work());
    f.show();
    f.Form_Load({});
    f.OpenFile(file);
    waitIdle(f);
    ASSERT_EQ(f.ListView1->count(), 2);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row + 1);
        QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {},
                          f.ListView1->visualItemRect(f.ListView1->item(row)).center());
        QApplication::processEvents();
        EXPECT_EQ(f.ListView1->currentRow(), row);
        const QImage shown = f.Image2->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(7, 1));
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(shown.pixel(x, 0), expected[x]) << "pixel " << x;
    }
    EXPECT_TRUE(ui.messages.isEmpty());
}

// Open, edit in both modes and depths, write, reopen, export, close.
TEST(PictomillWindow, EditWriteExportAndClose)
{
    ScriptedInteraction ui;
    Form1 f(work());
    f.show();
    f.Form_Load({});
    f.ImportFile({image("a.png", "PNG", 200, 100, false), image("b.png", "PNG", 123, 80, true)});
    waitIdle(f);
    ASSERT_EQ(f.ListView1->count(), 2);
    EXPECT_EQ(f.ListView1->item(1)->text(), QStringLiteral("2."));
    // Pixel mode on bitmap 1.
    f.ListView1->setCurrentRow(0);
    f.ListView1_ItemClick(1);
    f.Check1->setChecked(true);
    f.Check1_Click(true);
    EXPECT_TRUE(f.Frame1->isVisible());
    EXPECT_TRUE(f.Text12->isEnabled());
    EXPECT_FALSE(f.Text13->isEnabled());
    cvtest::shot(&f, "converter-edit-frame");
    f.Text12->setText(QStringLiteral("50"));
    f.Text11->setText(QStringLiteral("80"));
    f.Command1_Click();
    waitIdle(f);
    EXPECT_FALSE(f.Frame1->isVisible());
    EXPECT_EQ(f.bitmapSet().rows[0][BitmapRow::PixelWidth], QStringLiteral("50"));
    EXPECT_EQ(f.ListView1->item(0)->text(), QStringLiteral("1."));
    EXPECT_EQ(QImage(work().binFolder + QStringLiteral("file1.bmp")).size(), QSize(50, 80));
    // Percent mode with 8 bits on bitmap 2: the frame closes too.
    f.ListView1->setCurrentRow(1);
    f.ListView1_ItemClick(2);
    f.Check1->setChecked(true);
    f.Check1_Click(true);
    f.Option1->setChecked(true);
    f.Text13->setText(QStringLiteral("50"));
    f.Combo1->setCurrentIndex(2);
    f.Command1_Click();
    waitIdle(f);
    EXPECT_FALSE(f.Frame1->isVisible());
    EXPECT_EQ(f.bitmapSet().rows[1][BitmapRow::Bpp], QStringLiteral("8"));
    EXPECT_EQ(f.bitmapSet().rows[1][BitmapRow::Colour], QStringLiteral("Colour"));
    EXPECT_EQ(f.Text[2]->text(), QStringLiteral("40"));
    EXPECT_EQ(QImage(work().binFolder + QStringLiteral("file2.bmp")).size(), QSize(62, 40));
    // A refused size changes nothing.
    f.Check1->setChecked(true);
    f.Check1_Click(true);
    f.Option2->setChecked(true);
    f.Text12->setText(QStringLiteral("0"));
    const BitmapSet before = f.bitmapSet();
    f.Command1_Click();
    waitIdle(f);
    EXPECT_EQ(f.bitmapSet().rows, before.rows);
    f.Command2_Click();
    EXPECT_FALSE(f.Frame1->isVisible());

    // Write, with the replace question answered No once, then Yes.
    const QString target = cvtest::testDir() + QStringLiteral("/set");
    cvtest::writeFile(target + QStringLiteral(".mbm"), "old");
    f.mnFile_Click();
    EXPECT_TRUE(f.mnSave->isEnabled());
    ui.fileAnswers.push_back(accepted(target));
    ui.messageAnswers.push_back(MsgAnswer::No);
    f.mnSave_Click();
    ASSERT_EQ(ui.messages.size(), 1);
    // The dialog gave the name its type's extension.
    EXPECT_EQ(ui.messages[0].text, target + QStringLiteral(".mbm already exists.\r\nDo you want to replace it?"));
    EXPECT_EQ(cvtest::readFile(target + QStringLiteral(".mbm")), "old");
    ui.fileAnswers.push_back(accepted(target));
    ui.messageAnswers.push_back(MsgAnswer::Yes);
    f.mnSave_Click();
    waitIdle(f);
    ASSERT_EQ(ui.messages.size(), 3);
    EXPECT_EQ(ui.messages[2].text, target + QStringLiteral(".mbm created."));
    EXPECT_EQ(ui.messages[2].icon, MsgIcon::Information);
    const mbm::Listing l = mbm::listMbm(cvtest::readFile(target + QStringLiteral(".mbm")));
    ASSERT_EQ(l.bitmaps.size(), 2u);
    EXPECT_EQ(l.bitmaps[0].width, 50);
    // Edited to 8 bits: written where its colours are kept (pal.txt's
    // would change them).
    EXPECT_GE(l.bitmaps[1].bpp, 8u);
    EXPECT_EQ(l.bitmaps[0].bpp, 24u);

    // Export both kinds.
    const QString folder = cvtest::testDir() + QStringLiteral("/export");
    QDir().mkpath(folder);
    ui.fileAnswers.push_back(accepted(folder));
    f.ExportBitmap(true);
    EXPECT_EQ(ui.messages.last().text, QStringLiteral("Bitmap Files are exported to ") + folder + QStringLiteral("/bin"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/bin/file2.bmp")));
    ui.fileAnswers.push_back(accepted(folder));
    f.ExportBitmap(false);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/bin/thumb2.bmp")));
    // A failed copy names the files instead.
    QFile::remove(work().binFolder + QStringLiteral("thumb1.bmp"));
    ui.fileAnswers.push_back(accepted(folder));
    f.ExportBitmap(false);
    EXPECT_EQ(ui.messages.last().icon, MsgIcon::Critical);
    EXPECT_TRUE(ui.messages.last().text.contains(QLatin1String("thumb1.bmp")));

    // Reopen the written file.
    f.OpenFile(target + QStringLiteral(".mbm"));
    waitIdle(f);
    ASSERT_EQ(f.ListView1->count(), 2);
    EXPECT_EQ(f.ListView1->item(0)->text(), QStringLiteral("1. (50 x 80)"));

    // Close, also in the middle of an open: the open stops, Open is usable.
    f.OpenFile(target + QStringLiteral(".mbm"));
    EXPECT_TRUE(f.busy());
    EXPECT_FALSE(f.mnOpen->isEnabled());
    f.mnClose_Click();
    EXPECT_FALSE(f.busy());
    EXPECT_TRUE(f.mnOpen->isEnabled());
    EXPECT_EQ(f.ListView1->count(), 0);
    EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
    EXPECT_FALSE(QFile::exists(work().binFolder + QStringLiteral("file1.bmp")));
    EXPECT_FALSE(f.Check1->isEnabled());
    EXPECT_FALSE(f.Labels[0]->isVisible());
}

// The 640 x 480 JPEG row, the command line and drops.
TEST(PictomillWindow, ImportsCommandLinesAndDrops)
{
    ScriptedInteraction ui;
    {
        Form1 f(work());
        f.show();
        const QString jpeg = image("photo.JPG", "JPEG", 640, 480, false);
        f.Form_Load({jpeg});
        waitIdle(f);
        ASSERT_EQ(f.ListView1->count(), 1);
        EXPECT_EQ(f.ListView1->item(0)->text(), QStringLiteral("1."));
        EXPECT_EQ(f.Text12->text(), QStringLiteral("640"));
        EXPECT_EQ(f.Text11->text(), QStringLiteral("480"));
        EXPECT_EQ(f.Text[5]->text(), QStringLiteral("24"));
        EXPECT_EQ(f.Text[6]->text(), QStringLiteral("Colour"));
        EXPECT_EQ(f.Text[7]->text(), QStringLiteral("No Compression"));
        EXPECT_EQ(f.Text[8]->text(), QStringLiteral("0%"));
        EXPECT_EQ(f.Text[3]->text(), QStringLiteral("0"));
        // A drop of three files whose last is an MBM file opens that file.
        const QString mbmFile = storeFiles().last();
        f.dropUriList(QUrl::fromLocalFile(jpeg).toEncoded() + "\r\n" + QUrl::fromLocalFile(jpeg).toEncoded() + "\r\n"
                      + QUrl::fromLocalFile(mbmFile).toEncoded() + "\r\n");
        waitIdle(f);
        EXPECT_EQ(f.ListView1->count(), int(mbm::listMbm(cvtest::readFile(mbmFile)).bitmaps.size()));
        // A drop without files does nothing.
        const int count = f.ListView1->count();
        f.dropUriList("http://example.org/x.png\r\n");
        waitIdle(f);
        EXPECT_EQ(f.ListView1->count(), count);
        // Import after an open: items read "1.", "2.", ...
        f.ImportFile({image("x.bmp", "BMP", 10, 10, false)});
        waitIdle(f);
        EXPECT_EQ(f.ListView1->item(0)->text(), QStringLiteral("1."));
        EXPECT_EQ(f.ListView1->count(), count + 1);
    }
    // A command line whose last path is an MBM in capitals opens it only.
    {
        Form1 f(work());
        const QString upper = cvtest::testDir() + QStringLiteral("/SET.MBM");
        QFile::copy(storeFiles().first(), upper);
        f.Form_Load({image("y.png", "PNG", 5, 5, false), upper});
        waitIdle(f);
        EXPECT_EQ(f.ListView1->count(), 1);
        EXPECT_EQ(f.ListView1->item(0)->text(), QStringLiteral("1. (2 x 2)"));
    }
}

TEST(PictomillWindow, SetupDialog)
{
    Form2 d;
    d.loadSettings();
    EXPECT_EQ(d.Text1->text(), QStringLiteral("50"));
    d.show();
    cvtest::shot(&d, "converter-setup");
    d.Text1->setText(QStringLiteral("9.99"));
    EXPECT_FALSE(d.Command1_Click());
    d.Text1->setText(QStringLiteral("12.5"));
    d.Text2->setText(QStringLiteral("13.5"));
    EXPECT_TRUE(d.Command1_Click());
    EXPECT_EQ(AppSettings::GetSetting(QStringLiteral("Pictomill"), QStringLiteral("thumb"), QStringLiteral("width")),
              QStringLiteral("12"));
    EXPECT_EQ(AppSettings::GetSetting(QStringLiteral("Pictomill"), QStringLiteral("thumb"), QStringLiteral("height")),
              QStringLiteral("14"));
    // An invalid box keeps the focus.
    Form2 e;
    e.show();
    QApplication::setActiveWindow(&e);
    e.Text1->setFocus();
    e.Text1->setText(QStringLiteral("abc"));
    e.Text2->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(e.focusWidget(), e.Text1);
    e.Text1->setText(QStringLiteral("100"));
    e.Text2->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(e.focusWidget(), e.Text2);
}

// The thumbnail size as stored: the Setup dialog's values are used, a value
// it never writes (a damaged or hand-edited store) gives the default box
// instead of thumbnails of any size.
TEST(PictomillWindow, StoredThumbnailSize)
{
    const struct {
        const char *width, *height;
        int w, h;
    } cases[] = {{"120", "80", 120, 80}, {"100000", "2147483647", 50, 50}, {"abc", "-4", 50, 50},
                 {"10", "500", 10, 500},  {"501", "9", 50, 50}};
    for (const auto &c : cases) {
        AppSettings::SaveSetting(QStringLiteral("Pictomill"), QStringLiteral("thumb"), QStringLiteral("width"),
                                 QLatin1String(c.width));
        AppSettings::SaveSetting(QStringLiteral("Pictomill"), QStringLiteral("thumb"), QStringLiteral("height"),
                                 QLatin1String(c.height));
        ScriptedInteraction ui;
        Form1 f(work());
        f.Form_Load({});
        EXPECT_EQ(f.workPlace().thumbWidth, c.w) << c.width;
        EXPECT_EQ(f.workPlace().thumbHeight, c.h) << c.height;
    }
}

// Exit removes the work folder, but not a foreign file in it.
TEST(PictomillWindow, ExitRemovesTheWorkFolder)
{
    ScriptedInteraction ui;
    {
        Form1 f(work());
        f.show();
        f.Form_Load({storeFiles().first()});
        waitIdle(f);
        cvtest::writeFile(work().binFolder + QStringLiteral("pi.tmp"), "x\n");
        f.close();
    }
    EXPECT_FALSE(QFileInfo::exists(work().binFolder));
    EXPECT_TRUE(QFileInfo::exists(work().installFolder));
    {
        Form1 f(work());
        f.Form_Load({});
        cvtest::writeFile(work().binFolder + QStringLiteral("mine.txt"), "keep");
        f.close();
    }
    EXPECT_EQ(QDir(work().binFolder).entryList(QDir::Files), QStringList{QStringLiteral("mine.txt")});
}

namespace {

// A control's rectangle in the coordinates of the window's central widget.
QRect inCentral(const Form1 &f, const QWidget *w)
{
    return QRect(w->mapTo(f.centralWidget(), QPoint(0, 0)), w->size());
}

// The window with one picture imported and shown, "Edit Bitmap" ticked.
void editOnePicture(Form1 &f, const char *name)
{
    f.show();
    f.Form_Load({});
    f.ImportFile({image(name, "PNG", 120, 90, false)});
    waitIdle(f);
    EXPECT_EQ(f.ListView1->count(), 1);
    f.Check1->setChecked(true);
    f.Check1_Click(true);
}

// Whether a picture holds text drawn in the boxes' pink (red and blue well
// above green), as opposed to a grey of the disabled state.
bool hasPink(const QImage &picture)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qRed(c) - qGreen(c) > 30 && qBlue(c) - qGreen(c) > 30)
                return true;
        }
    return false;
}

} // namespace

// The open edit frame covers the left half of the information panel only:
// every caption and box of the right half stays whole beside it.
TEST(PictomillWindow, EditFrameLeavesTheRightHalfUncovered)
{
    ScriptedInteraction ui;
    Form1 f(work());
    editOnePicture(f, "e.png");
    ASSERT_TRUE(f.Frame1->isVisible());
    cvtest::shot(&f, "converter-edit-frame-open");
    const QRect frame = f.Frame1->geometry();
    for (int k = 2; k < 8; ++k) {
        SCOPED_TRACE(f.Labels[k]->text().toStdString());
        EXPECT_TRUE(f.Labels[k]->isVisible());
        EXPECT_FALSE(frame.intersects(inCentral(f, f.Labels[k])));
        EXPECT_FALSE(frame.intersects(inCentral(f, f.Text[k + 1])));
    }
    // Everything of the frame lies inside it.
    for (QWidget *w : f.Frame1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(f.Frame1->rect().contains(w->geometry())) << w->metaObject()->className();
    // Resizing keeps the frame where it was put over the panel.
    f.resize(f.width() + 200, f.height() + 100);
    QApplication::processEvents();
    EXPECT_FALSE(f.Frame1->geometry().intersects(inCentral(f, f.Labels[2])));
}

// A disabled size box looks disabled: its text loses the boxes' pink, so
// the box that takes the size in the chosen mode stands out.
TEST(PictomillWindow, DisabledSizeBoxesLookDisabled)
{
    ScriptedInteraction ui;
    Form1 f(work());
    editOnePicture(f, "d.png");
    ASSERT_TRUE(f.Text12->isEnabled());
    ASSERT_FALSE(f.Text13->isEnabled());
    EXPECT_TRUE(hasPink(f.Text12->grab().toImage()));
    EXPECT_TRUE(hasPink(f.Text[1]->grab().toImage())); // read-only, not disabled
    EXPECT_FALSE(hasPink(f.Text13->grab().toImage()));
    f.Option1->click();
    ASSERT_TRUE(f.Text13->isEnabled());
    EXPECT_TRUE(hasPink(f.Text13->grab().toImage()));
    EXPECT_FALSE(hasPink(f.Text12->grab().toImage()));
    EXPECT_FALSE(hasPink(f.Text11->grab().toImage()));
}

// The File menu's shortcuts follow the set as the menu's items do: Ctrl+S
// and Ctrl+E work right after an import, without the menu opened first,
// and do nothing once the set is closed.
TEST(PictomillWindow, ShortcutsFollowTheSet)
{
    ScriptedInteraction ui;
    Form1 f(work());
    f.show();
    QApplication::setActiveWindow(&f);
    f.Form_Load({});
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(&f, key, Qt::ControlModifier);
        QApplication::processEvents();
    };
    press(Qt::Key_S);
    EXPECT_TRUE(ui.fileDialogs.isEmpty());
    f.ImportFile({image("s.png", "PNG", 30, 20, false)});
    waitIdle(f);
    ASSERT_EQ(f.ListView1->count(), 1);
    press(Qt::Key_S);
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs[0].title, QStringLiteral("Save Bitmap File As"));
    press(Qt::Key_E);
    ASSERT_EQ(ui.fileDialogs.size(), 2);
    EXPECT_EQ(ui.fileDialogs[1].title, QStringLiteral("Export to folder"));
    // The menu opened on the set, then the set closed: the shortcuts stop.
    f.mnFile_Click();
    f.mnClose_Click();
    press(Qt::Key_S);
    press(Qt::Key_L);
    EXPECT_EQ(ui.fileDialogs.size(), 2);
    EXPECT_FALSE(f.mnSave->isEnabled());
}

// A picture of 16 bits per channel imports as an ordinary 24-bit bitmap:
// its preview shows, and the set converts (a 48-bit work file left the
// preview blank and bmconv refused it).
TEST(PictomillWindow, SixteenBitPicturesImportAsTwentyFourBits)
{
    ScriptedInteraction ui;
    Form1 f(work());
    f.show();
    f.Form_Load({});
    QImage deep(60, 40, QImage::Format_RGBX64);
    for (int y = 0; y < deep.height(); ++y)
        for (int x = 0; x < deep.width(); ++x)
            deep.setPixelColor(x, y, QColor::fromRgba64(x * 1000, y * 1500, 30000));
    const QString png = cvtest::testDir() + QStringLiteral("/deep.png");
    ASSERT_TRUE(deep.save(png, "PNG"));
    f.ImportFile({png});
    waitIdle(f);
    ASSERT_EQ(f.ListView1->count(), 1);
    EXPECT_FALSE(f.Image2->pixmap().isNull());
    EXPECT_EQ(f.Text[5]->text().toStdString(), "24");
    EXPECT_EQ(f.Text[6]->text().toStdString(), "Colour");
    const QImage work1(work().binFolder + QStringLiteral("file1.bmp"));
    EXPECT_EQ(work1.size(), QSize(60, 40));
    const QString target = cvtest::testDir() + QStringLiteral("/deep");
    ui.fileAnswers.push_back(accepted(target));
    f.mnSave_Click();
    waitIdle(f);
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_EQ(ui.messages.last().text.toStdString(), (target + QStringLiteral(".mbm created.")).toStdString());
}

// An item's text after an open, "i. (w x h)", stands whole in its cell of
// the thumbnail list: a long one wraps onto a second line instead of being
// cut short ("1. (1000 x 10...").
TEST(PictomillWindow, ThumbnailTextsStandWhole)
{
    ScriptedInteraction ui;
    Form1 f(work());
    f.show();
    f.Form_Load({});
    f.ImportFile({image("w1.png", "PNG", 1000, 1000, false), image("w2.png", "PNG", 1001, 1002, false)});
    waitIdle(f);
    const QString target = cvtest::testDir() + QStringLiteral("/wide");
    ui.fileAnswers.push_back(accepted(target));
    f.mnSave_Click();
    waitIdle(f);
    f.OpenFile(target + QStringLiteral(".mbm"));
    waitIdle(f);
    ASSERT_EQ(f.ListView1->count(), 2);
    EXPECT_EQ(f.ListView1->item(1)->text(), QStringLiteral("2. (1001 x 1002)"));
    cvtest::shot(&f, "converter-long-item-texts");
    const QSize cell = f.ListView1->gridSize();
    for (int r = 0; r < f.ListView1->count(); ++r) {
        const QSize needed = f.ListView1->sizeHintForIndex(f.ListView1->model()->index(r, 0));
        EXPECT_LE(needed.width(), cell.width()) << r;
        EXPECT_LE(needed.height(), cell.height()) << r;
    }
}

namespace {

FileDialogAnswer acceptedMany(const QStringList &paths)
{
    FileDialogAnswer a;
    a.accepted = true;
    a.paths = paths;
    return a;
}

// The window shown, active and loaded without arguments.
void loadActive(Form1 &f)
{
    f.show();
    QApplication::setActiveWindow(&f);
    f.Form_Load({});
}

// Ctrl and a key pressed on the window, and the work it starts run to its end.
void pressCtrl(Form1 &f, Qt::Key key)
{
    QTest::keyClick(&f, key, Qt::ControlModifier);
    QApplication::processEvents();
    waitIdle(f);
}

// Ctrl and a key (N, O or S) pressed with the file dialog answered by the
// paths, and the work run to its end; the messages recorded are then those
// of this command.
void pressCtrlFor(Form1 &f, ScriptedInteraction &ui, Qt::Key key, const QStringList &paths)
{
    ui.messages.clear();
    ui.fileAnswers.push_back(acceptedMany(paths));
    pressCtrl(f, key);
}

// A timer ticking every 20 ms from its making, which keeps the longest
// pause between ticks that began and ended while the window was busy.
struct PauseWatch {
    explicit PauseWatch(const Form1 &f)
    {
        QObject::connect(&tick, &QTimer::timeout, [this, &f] {
            const qint64 now = clock.elapsed();
            if (wasBusy && f.busy())
                longest = std::max(longest, now - last);
            last = now;
            wasBusy = f.busy();
        });
        clock.start();
        tick.start(20);
    }
    // The time since the making.
    qint64 stop()
    {
        tick.stop();
        return clock.elapsed();
    }

    QElapsedTimer clock;
    QTimer tick;
    qint64 last = 0, longest = 0;
    bool wasBusy = false;
};

qsizetype colourfulPixels(const QImage &picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    qsizetype n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            n += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
        }
    return n;
}

} // namespace

// Import Image (Ctrl+N) of a damaged BMP file shows a message naming the file
// and what is wrong and adds nothing to the set; Open (Ctrl+O) of a
// multi-bitmap file whose bitmap 1 has a side of 0 shows bmconv's refusal
// and leaves the set as it was. The window goes on working after each
// message.
TEST(PictomillWindow, DamagedFilesAreRefusedWithAMessage)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    const QString sound = image("sound.png", "PNG", 30, 20, false);
    pressCtrlFor(f, ui, Qt::Key_N, {sound});
    ASSERT_EQ(f.ListView1->count(), 1);
    for (const mbmtest::DamagedFile &d : mbmtest::damagedBmps()) {
        SCOPED_TRACE(d.name.toStdString());
        const QString path = cvtest::testDir() + QLatin1Char('/') + d.name;
        ASSERT_TRUE(cvtest::writeFile(path, d.bytes));
        pressCtrlFor(f, ui, Qt::Key_N, {path});
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, QStringLiteral("Error: ") + path
                                           + QStringLiteral(": damaged BMP file: ") + d.reason);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_EQ(ui.messages[0].title, QStringLiteral("Pictomill"));
        EXPECT_EQ(f.ListView1->count(), 1);
        EXPECT_EQ(f.bitmapSet().count(), 1);
        EXPECT_FALSE(QFile::exists(work().binFolder + QStringLiteral("file2.bmp")));
        EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
    }
    for (const mbmtest::DamagedFile &d : mbmtest::zeroSideStores()) {
        SCOPED_TRACE(d.name.toStdString());
        const QString path = cvtest::testDir() + QLatin1Char('/') + d.name;
        ASSERT_TRUE(cvtest::writeFile(path, d.bytes));
        pressCtrlFor(f, ui, Qt::Key_O, {path});
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, QStringLiteral("Error: ") + path + QStringLiteral(": ") + d.reason);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_EQ(f.ListView1->count(), 1);
        EXPECT_TRUE(QFile::exists(work().binFolder + QStringLiteral("file1.bmp")));
        EXPECT_TRUE(f.mnOpen->isEnabled());
    }
    pressCtrlFor(f, ui, Qt::Key_N, {sound});
    EXPECT_EQ(f.ListView1->count(), 2);
    EXPECT_TRUE(ui.messages.isEmpty());
}

// Import Image (Ctrl+N) of a.png, b.tga and c.png: one message names b.tga,
// whose ending the import does not read, and both pictures join the set and
// its list, the last one shown. The import used to stop at b.tga without a
// word, a.png in the set but not in the list.
TEST(PictomillWindow, UnreadEndingsAreNamedAndTheRestImported)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    const QString tga = image("b.tga", "PNG", 8, 8, false);
    pressCtrlFor(f, ui, Qt::Key_N, {image("a.png", "PNG", 8, 8, false), tga, image("c.png", "PNG", 9, 7, false)});
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("Error: ") + tga
                                       + QStringLiteral(" is not imported: its name has no ending of a picture type the import reads"));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    ASSERT_EQ(f.ListView1->count(), 2);
    EXPECT_EQ(f.ListView1->currentRow(), 1);
    EXPECT_EQ(f.Text[1]->text(), QStringLiteral("9"));
    EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
}

// Import Image (Ctrl+N) of a sound file of every format the import takes,
// with each file also cut short at several lengths: the sound ones join
// the set, and one message names every cut one, line by line, in the order
// chosen; nothing of them reaches the set or the work folder. Cut files
// used to join the set without a word, their rows black or grey, and BMP
// files with the later headers were left out silently.
TEST(PictomillWindow, EveryFormatImportsAndEveryCutFileIsNamed)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    QStringList sound, cut;
    for (const imagetest::Sample &s : imagetest::soundSamples()) {
        sound << imagetest::writeSample(cvtest::testDir(), s.name, s.bytes);
        for (qint64 len : s.cuts)
            cut << imagetest::writeSample(cvtest::testDir(), QStringLiteral("cut%1-").arg(len) + s.name, s.bytes.left(len));
    }
    ui.fileAnswers.push_back(acceptedMany(sound + cut));
    pressCtrl(f, Qt::Key_N);
    ASSERT_EQ(ui.messages.size(), 1);
    const QStringList lines = ui.messages[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), cut.size()) << ui.messages[0].text.toStdString();
    for (int i = 0; i < cut.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("Error: ") + cut[i])) << lines[i].toStdString();
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(f.ListView1->count(), sound.size());
    EXPECT_EQ(f.bitmapSet().count(), sound.size());
    EXPECT_FALSE(QFile::exists(work().binFolder + QStringLiteral("file%1.bmp").arg(sound.size() + 1)));
    EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
}

// While Import Image reads a large picture, the window goes on serving its
// events: a timer ticking every 20 ms never waits near as long as the read
// takes. The bound grows with the import, so a loaded run is not read as a
// frozen window. Each file used to be read whole inside one timer event.
TEST(PictomillWindow, WindowIsServedWhileALargePictureIsRead)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    QImage big(4000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x)
            line[x] = qRgb(x / 16, y / 16, (x + y) / 32);
    }
    const QString large = cvtest::testDir() + QStringLiteral("/large.png");
    ASSERT_TRUE(big.save(large, "PNG", 90));
    const QString small = image("small.png", "PNG", 30, 20, false);
    ui.fileAnswers.push_back(acceptedMany({large, small}));
    PauseWatch watch(f);
    pressCtrl(f, Qt::Key_N);
    const qint64 import = watch.stop();
    ASSERT_EQ(f.ListView1->count(), 2);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_LT(watch.longest, std::max<qint64>(250, import / 5)) << "the import took " << import << " ms";
}

// A colour picture edited to "8 bits", written and opened again, then edited
// to "4 bits", written and opened again: each time the thumbnail, the
// written bitmap and the preview hold colours, listed as colour, the
// pixels as reduced. The reduction gave grey levels labelled colour.
TEST(PictomillWindow, ReducedDepthsKeepColour)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    pressCtrlFor(f, ui, Qt::Key_N, {image("colour.png", "PNG", 60, 40, false)});
    ASSERT_EQ(f.ListView1->count(), 1);
    int pass = 0;
    for (const char *depth : {"8", "4"}) {
        SCOPED_TRACE(depth);
        QTest::mouseClick(f.Check1, Qt::LeftButton, {}, QPoint(8, f.Check1->height() / 2));
        ASSERT_TRUE(f.Frame1->isVisible());
        // "Normal", "4 bits", "8 bits": down once for 4, twice for 8.
        for (int k = 0; k < (depth[0] == '8' ? 2 : 1); ++k)
            QTest::keyClick(f.Combo1, Qt::Key_Down);
        ASSERT_EQ(f.Combo1->currentText(), QLatin1String(depth) + QStringLiteral(" bits"));
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        waitIdle(f);
        EXPECT_EQ(f.Text[5]->text(), QLatin1String(depth));
        EXPECT_GT(colourfulPixels(f.ListView1->item(0)->icon().pixmap(50, 50).toImage()), 0);
        const QImage reduced =
            QImage(work().binFolder + QStringLiteral("file1.bmp")).convertToFormat(QImage::Format_RGB32);
        const QString target = cvtest::testDir() + QStringLiteral("/reduced%1").arg(++pass);
        pressCtrlFor(f, ui, Qt::Key_S, {target});
        ASSERT_EQ(ui.messages.size(), 1);
        ASSERT_EQ(ui.messages[0].text, target + QStringLiteral(".mbm created."));
        pressCtrlFor(f, ui, Qt::Key_O, {target + QStringLiteral(".mbm")});
        ASSERT_EQ(f.ListView1->count(), 1);
        // Written at a depth that keeps the reduced colours (4-bit colour's
        // fixed 16 would change them), each pixel as the edit left it.
        EXPECT_EQ(f.Text[6]->text(), QStringLiteral("Colour"));
        EXPECT_EQ(QImage(work().binFolder + QStringLiteral("file1.bmp")).convertToFormat(QImage::Format_RGB32), reduced);
        const QImage unpacked(work().binFolder + QStringLiteral("file1.bmp"));
        EXPECT_GT(colourfulPixels(unpacked), unpacked.width() * unpacked.height() / 4);
        EXPECT_GT(colourfulPixels(f.Image2->pixmap().toImage()), 0);
    }
}

namespace {

// What must come back from an unedited convert: each bitmap's size, depth,
// colour mode and pixels.
struct Bitmap {
    qint32 width = 0, height = 0;
    quint32 bpp = 0, colourFlag = 0;
    std::vector<quint32> argb;
    friend bool operator==(const Bitmap &, const Bitmap &) = default;
};

std::vector<Bitmap> bitmapsOf(const QByteArray &file)
{
    std::vector<Bitmap> out;
    const mbm::Listing l = mbm::listMbm(file);
    for (const mbm::BitmapInfo &b : l.bitmaps)
        out.push_back({b.width, b.height, b.bpp, b.colourFlag, mbm::toArgb(b, mbm::unpackRows(file, b).rows)});
    return out;
}

std::string modes(const std::vector<Bitmap> &bitmaps)
{
    std::string s;
    for (const Bitmap &b : bitmaps)
        s += std::to_string(b.bpp) + (b.colourFlag == 0 ? "g " : b.colourFlag == 1 ? "c " : "a ");
    return s;
}

} // namespace

// Every store the window can open (the fixtures, both 32-bit samples and a
// set of 4- and 8-bit greys), opened (Ctrl+O) and converted (Ctrl+S) with no
// edit, gives the same bitmaps: sizes, depths, colour modes and pixels. The
// greys came back as colour with most pixels changed. The ROM image is
// refused.
TEST(PictomillWindow, UneditedSetsConvertToTheSameBitmaps)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    const QString grey = cvtest::testDir() + QStringLiteral("/g.mbm");
    ASSERT_TRUE(cvtest::writeFile(grey, mbmtest::greyStore()));
    QStringList files = storeFiles();
    files << grey;
    int n = 0;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const std::vector<Bitmap> original = bitmapsOf(cvtest::readFile(file));
        ASSERT_FALSE(original.empty());
        pressCtrlFor(f, ui, Qt::Key_O, {file});
        ASSERT_EQ(f.ListView1->count(), int(original.size()));
        const QString target = cvtest::testDir() + QStringLiteral("/again%1").arg(++n);
        pressCtrlFor(f, ui, Qt::Key_S, {target});
        ASSERT_EQ(ui.messages.size(), 1);
        ASSERT_EQ(ui.messages[0].text, target + QStringLiteral(".mbm created."));
        const std::vector<Bitmap> again = bitmapsOf(cvtest::readFile(target + QStringLiteral(".mbm")));
        EXPECT_EQ(modes(again), modes(original));
        ASSERT_EQ(again.size(), original.size());
        for (size_t i = 0; i < original.size(); ++i)
            EXPECT_TRUE(again[i] == original[i]) << "bitmap " << i + 1;
    }
    EXPECT_EQ(modes(bitmapsOf(cvtest::readFile(grey))), "4g 8g ");
    if (!cvtest::fixturesDir().isEmpty()) {
        pressCtrlFor(f, ui, Qt::Key_O, {cvtest::fixture(QStringLiteral("mbm/rom-image-TimeW-uid10000041.mbm"))});
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].text.contains(QLatin1String("ROM"))) << ui.messages[0].text.toStdString();
    }
}

namespace {

// The pictures of the set's work files and thumbnails, and the rows.
struct Shown {
    std::vector<BitmapRow> rows;
    QStringList items;
    QList<QByteArray> files;
    friend bool operator==(const Shown &, const Shown &) = default;
};

Shown shown(const Form1 &f)
{
    Shown s;
    s.rows = f.bitmapSet().rows;
    for (int r = 0; r < f.ListView1->count(); ++r)
        s.items << f.ListView1->item(r)->text();
    for (int i = 1; i <= f.bitmapSet().count(); ++i)
        s.files << cvtest::readFile(work().binFolder + bitmapFileName(i))
                << cvtest::readFile(work().binFolder + thumbFileName(i));
    return s;
}

// Types text into an edit box as a user does, over what it holds.
void typeInto(QLineEdit *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

} // namespace

// Two pictures imported and one edited, then Open Multi Bitmap of a damaged
// file (bitmap 1's width 0 in the listing, run-length data cut short in the
// pixels): the damaged-file box, and the set, its edit and its files stay
// as they were and convert. The open dropped the set before bmconv refused
// the file.
TEST(PictomillWindow, RefusedFileLeavesTheSetAsItWas)
{
    using mbmtest::Raw;
    std::vector<mbmtest::DamagedFile> damaged = {
        {QStringLiteral("cut-rle.mbm"),
         mbmtest::makeStore({Raw{4, 2, 0, 0, 24, 1, mbm::TwentyFourBitRle, QByteArray::fromHex("00112233")}}),
         QStringLiteral("bitmap 1: Compressed pixel data is damaged")},
    };
    if (!cvtest::fixturesDir().isEmpty()) {
        QByteArray face = cvtest::readFile(cvtest::fixture(QStringLiteral("mbm/eka2l1-face.mbm")));
        mbmtest::set32(face, mbmtest::get32(face, mbmtest::get32(face, 16) + 4) + 8, 0);
        damaged.insert(damaged.begin(),
                       {QStringLiteral("face copy.mbm"), face, QStringLiteral("Bitmap 1: damaged, width 0")});
    }
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    pressCtrlFor(f, ui, Qt::Key_N, {image("one.png", "PNG", 60, 40, false), image("two.png", "PNG", 30, 50, true)});
    ASSERT_EQ(f.ListView1->count(), 2);
    ASSERT_EQ(f.ListView1->currentRow(), 1);
    QTest::mouseClick(f.Check1, Qt::LeftButton, {}, QPoint(8, f.Check1->height() / 2));
    ASSERT_TRUE(f.Frame1->isVisible());
    typeInto(f.Text12, QStringLiteral("24"));
    typeInto(f.Text11, QStringLiteral("18"));
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    waitIdle(f);
    ASSERT_EQ(f.bitmapSet().rows[1][BitmapRow::PixelWidth], QStringLiteral("24"));
    const Shown before = shown(f);
    for (const mbmtest::DamagedFile &d : damaged) {
        SCOPED_TRACE(d.name.toStdString());
        const QString path = cvtest::testDir() + QLatin1Char('/') + d.name;
        ASSERT_TRUE(cvtest::writeFile(path, d.bytes));
        pressCtrlFor(f, ui, Qt::Key_O, {path});
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, QStringLiteral("Error: ") + path + QStringLiteral(": ") + d.reason);
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(shown(f) == before);
        EXPECT_EQ(f.Text[1]->text(), QStringLiteral("24"));
        EXPECT_FALSE(f.Image2->pixmap().isNull());
        EXPECT_TRUE(f.Check1->isEnabled());
        EXPECT_TRUE(f.mnOpen->isEnabled());
        EXPECT_FALSE(f.busy());
        EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
    }
    const QString target = cvtest::testDir() + QStringLiteral("/kept");
    pressCtrlFor(f, ui, Qt::Key_S, {target});
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, target + QStringLiteral(".mbm created."));
    const std::vector<Bitmap> written = bitmapsOf(cvtest::readFile(target + QStringLiteral(".mbm")));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].width, 60);
    EXPECT_EQ(written[1].width, 24);
    EXPECT_EQ(written[1].height, 18);
}

// An edit that enlarges a picture four times over (2000 x 1500 to 4000 x
// 3000, OK clicked) runs while the window goes on serving its events: the
// click returns with the edit still running and a progress bar shown, and
// a timer ticking every 20 ms never waits near as long as the edit takes.
// The edit used to hold the window inside the click for its whole length
// (about 9 s for 4000 x 3000 to 8000 x 6000).
TEST(PictomillWindow, WindowIsServedWhileABitmapIsEdited)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    pressCtrlFor(f, ui, Qt::Key_N, {image("big.png", "PNG", 2000, 1500, false)});
    ASSERT_EQ(f.ListView1->count(), 1);
    QTest::mouseClick(f.Check1, Qt::LeftButton, {}, QPoint(8, f.Check1->height() / 2));
    ASSERT_TRUE(f.Frame1->isVisible());
    typeInto(f.Text12, QStringLiteral("4000"));
    typeInto(f.Text11, QStringLiteral("3000"));
    PauseWatch watch(f);
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    const qint64 click = watch.clock.elapsed();
    EXPECT_TRUE(f.busy());
    EXPECT_TRUE(f.Progress->isVisible());
    waitIdle(f);
    const qint64 edit = watch.stop();
    EXPECT_LT(click, std::max<qint64>(250, edit / 5)) << "the edit took " << edit << " ms";
    EXPECT_LT(watch.longest, std::max<qint64>(250, edit / 5)) << "the edit took " << edit << " ms";
    EXPECT_FALSE(f.Progress->isVisible());
    EXPECT_FALSE(f.Frame1->isVisible());
    EXPECT_EQ(f.bitmapSet().rows[0][BitmapRow::PixelWidth], QStringLiteral("4000"));
    EXPECT_EQ(f.Text[1]->text(), QStringLiteral("4000"));
    EXPECT_EQ(QImage(work().binFolder + QStringLiteral("file1.bmp")).size(), QSize(4000, 3000));
    EXPECT_TRUE(ui.messages.isEmpty());
}

// While a conversion runs ("Making Bitmap file..."), nothing drops it or
// starts another job over its set: Import, Open, Convert, Close and Exit
// are off, by their keys and in the menu, a drag shows no drop and a drop
// does nothing, the window stays open. The file is then written, "created."
// said, the set as it was, and the commands come back.
TEST(PictomillWindow, ARunningConversionIsNeitherDroppedNorJoined)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    pressCtrlFor(f, ui, Qt::Key_N,
                 {image("one.png", "PNG", 40, 30, false), image("two.png", "PNG", 30, 40, false),
                  image("three.png", "PNG", 20, 20, false)});
    ASSERT_EQ(f.ListView1->count(), 3);
    const BitmapSet set = f.bitmapSet();
    const QString late = image("late.png", "PNG", 10, 10, false);
    const QString target = cvtest::testDir() + QStringLiteral("/out3");
    ui.messages.clear();
    ui.fileAnswers.push_back(acceptedMany({target}));
    // No event is handled from here until the walk ends, so the write is
    // still running at every step of it.
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(f.busy());
    ASSERT_EQ(f.statusText(), QStringLiteral("Making Bitmap file..."));
    const qsizetype dialogs = ui.fileDialogs.size();
    f.mnFile_Click();
    for (QAction *a : {f.mnImport, f.mnOpen, f.mnSave, f.mnClose, f.mnExit})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (Qt::Key key : {Qt::Key_N, Qt::Key_O, Qt::Key_S, Qt::Key_T, Qt::Key_Q}) {
        ui.fileAnswers.push_back(acceptedMany({late}));
        QTest::keyClick(&f, key, Qt::ControlModifier);
        EXPECT_EQ(f.statusText(), QStringLiteral("Making Bitmap file...")) << key;
    }
    f.close();
    EXPECT_TRUE(f.isVisible());
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(late)});
    const QPoint at = f.ListView1->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.ListView1->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.ListView1->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(ui.fileDialogs.size(), dialogs);
    EXPECT_TRUE(f.busy());

    waitIdle(f);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, target + QStringLiteral(".mbm created."));
    EXPECT_EQ(mbm::listMbm(cvtest::readFile(target + QStringLiteral(".mbm"))).bitmaps.size(), 3u);
    EXPECT_EQ(f.bitmapSet().rows, set.rows);
    EXPECT_EQ(f.ListView1->count(), 3);
    EXPECT_EQ(f.statusText(), QStringLiteral("Ready"));
    f.mnFile_Click();
    for (QAction *a : {f.mnImport, f.mnOpen, f.mnSave, f.mnClose, f.mnExit})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    ui.fileAnswers.clear();
}

// Converting over an existing file asks once: the save dialog asks about
// the name it gives, the window asks nothing more, and Yes replaces the
// file.
TEST(PictomillWindow, ConvertingOverAFileAsksOnce)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    pressCtrlFor(f, ui, Qt::Key_N, {image("once.png", "PNG", 20, 10, false)});
    ASSERT_EQ(f.ListView1->count(), 1);
    const QString target = cvtest::testDir() + QStringLiteral("/there.mbm");
    ASSERT_TRUE(cvtest::writeFile(target, "old"));
    ui.messageAnswers.push_back(MsgAnswer::Yes);
    pressCtrlFor(f, ui, Qt::Key_S, {target});
    ASSERT_EQ(ui.fileDialogs.size(), 2);
    EXPECT_EQ(ui.fileDialogs[1].title, QStringLiteral("Save Bitmap File As"));
    EXPECT_EQ(ui.messages.value(0).title, QStringLiteral("Pictomill"));
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].text, target + QStringLiteral(" already exists.\r\nDo you want to replace it?"));
    EXPECT_EQ(ui.messages[1].text, target + QStringLiteral(" created."));
    EXPECT_EQ(mbm::listMbm(cvtest::readFile(target)).bitmaps.size(), 1u);
}

// A picture of one bit per pixel keeps what it shows. A colour palette (the
// window says "Palettized" and previews it in colour) is written at the
// smallest colour depth that holds its colours, every pixel kept; it was
// written as "1 Bpp Greyscale", red black and yellow white, and called
// created. A palette of two greys keeps its greys too, at the grey depth
// that holds them (it was written black and white).
TEST(PictomillWindow, OneBitPicturesKeepTheirColours)
{
    const auto ink = [](int x, int y) { return (x / 3 + y / 2) % 2 == 0; };
    struct Case {
        const char *name;
        quint32 colour0, colour1; // 0x00RRGGBB
        quint32 bpp, colourFlag;
        quint32 pixel0, pixel1;   // as written
    };
    const Case cases[] = {
        {"redyellow", 0xFF0000, 0xFFFF00, 4, 1, 0xFFFF0000, 0xFFFFFF00},
        {"redblue", 0xFF0000, 0x0000FF, 4, 1, 0xFFFF0000, 0xFF0000FF},
        {"odd", 0x123456, 0x654321, 24, 1, 0xFF123456, 0xFF654321},
        {"greys", 0x303030, 0xA0A0A0, 8, 0, 0xFF303030, 0xFFA0A0A0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        Form1 f(work());
        loadActive(f);
        const QString bmp = cvtest::testDir() + QStringLiteral("/%1.bmp").arg(QLatin1String(c.name));
        ASSERT_TRUE(cvtest::writeFile(bmp, mbmtest::oneBitBmp(40, 20, c.colour0, c.colour1, ink)));
        pressCtrlFor(f, ui, Qt::Key_N, {bmp});
        ASSERT_EQ(f.ListView1->count(), 1);
        EXPECT_EQ(f.Text[5]->text(), QStringLiteral("1"));
        const QString target = cvtest::testDir() + QStringLiteral("/%1").arg(QLatin1String(c.name));
        pressCtrlFor(f, ui, Qt::Key_S, {target});
        ASSERT_EQ(ui.messages.size(), 1);
        ASSERT_EQ(ui.messages[0].text, target + QStringLiteral(".mbm created."));
        const std::vector<Bitmap> written = bitmapsOf(cvtest::readFile(target + QStringLiteral(".mbm")));
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].bpp, c.bpp);
        EXPECT_EQ(written[0].colourFlag, c.colourFlag);
        ASSERT_EQ(written[0].argb.size(), 800u);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(written[0].argb[size_t(y * 40 + x)], ink(x, y) ? c.pixel1 : c.pixel0) << x << "," << y;
        f.mnClose_Click();
    }
}

namespace {

// A PNG of a colour palette at `bits` per pixel (1, 2, 4 or 8): pixel
// (x, y) is palette entry index(x, y).
template <class Index>
QByteArray palettePng(int w, int h, int bits, const std::vector<quint32> &palette, Index index)
{
    using imagetest::be32;
    using imagetest::chunk;
    QByteArray ihdr;
    be32(ihdr, quint32(w));
    be32(ihdr, quint32(h));
    ihdr.append(char(bits));
    ihdr.append("\x03\0\0\0", 4);
    QByteArray plte;
    for (const quint32 c : palette)
        plte.append(char(c >> 16)).append(char(c >> 8)).append(char(c));
    QByteArray raw;
    const int stride = (w * bits + 7) / 8;
    for (int y = 0; y < h; ++y) {
        raw.append('\0');
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const int bit = x * bits;
            row[bit / 8] = char(uchar(row[bit / 8]) | uchar(index(x, y) << (8 - bits - bit % 8)));
        }
        raw += row;
    }
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("PLTE", plte)
           + chunk("IDAT", qCompress(raw).mid(4)) + chunk("IEND", QByteArray());
}

} // namespace

// Pictures of colour palettes the format's fixed palettes do not hold are
// converted (Ctrl+S) at a depth that keeps every pixel, and read back
// exactly: 16 own colours at 4 bits came back as 8, 256 own colours at 8
// bits as 35, a 2-bit PNG's 00AA00 and 123456 as 009900 and 003366, and two
// greys at 1 bit as black and white. The window says only "created.".
TEST(PictomillWindow, PalettePicturesKeepEveryPixel)
{
    const auto spread = [](int n, quint32 seed) {
        std::vector<quint32> p;
        for (int i = 0; i < n; ++i)
            p.push_back((seed * quint32(i + 1) * 2654435761u) >> 8 & 0xFFFFFF);
        std::sort(p.begin(), p.end());
        p.erase(std::unique(p.begin(), p.end()), p.end());
        return p;
    };
    struct Case {
        const char *name;
        int bits;
        std::vector<quint32> palette;
    };
    const Case cases[] = {
        {"sixteen.png", 4, spread(16, 7)},
        {"all256.png", 8, spread(256, 13)},
        {"four.png", 2, {0x00AA00, 0x123456, 0xFFFFFF, 0x000000}},
        {"greys.png", 1, {0x404040, 0xC0C0C0}},
    };
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    const int w = 32, h = 32;
    QStringList files;
    std::vector<std::vector<quint32>> expected;
    for (const Case &c : cases) {
        ASSERT_EQ(c.palette.size(), size_t(1) << c.bits) << c.name;
        const int n = int(c.palette.size());
        const auto index = [n](int x, int y) { return (x + y * 32) % n; };
        const QString path = cvtest::testDir() + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(cvtest::writeFile(path, palettePng(w, h, c.bits, c.palette, index)));
        files << path;
        std::vector<quint32> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px.push_back(0xFF000000u | c.palette[size_t(index(x, y))]);
        expected.push_back(px);
    }
    pressCtrlFor(f, ui, Qt::Key_N, files);
    ASSERT_EQ(f.ListView1->count(), 4);
    const QString target = cvtest::testDir() + QStringLiteral("/kept");
    pressCtrlFor(f, ui, Qt::Key_S, {target});
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, target + QStringLiteral(".mbm created."));
    const std::vector<Bitmap> written = bitmapsOf(cvtest::readFile(target + QStringLiteral(".mbm")));
    ASSERT_EQ(written.size(), 4u);
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(written[i].argb.size(), expected[i].size());
        int differing = 0;
        for (size_t k = 0; k < expected[i].size(); ++k)
            differing += written[i].argb[k] != expected[i][k];
        EXPECT_EQ(differing, 0) << "written at " << written[i].bpp << " bits";
    }
    f.mnClose_Click();
}

// A thumbnail chosen with the keys is shown as a click shows it, and the
// edit acts on the bitmap whose values the boxes show: Right from bitmap 1
// used to highlight bitmap 2 while the boxes kept bitmap 1's 16 x 16, and
// OK then made bitmap 2 16 x 16.
TEST(PictomillWindow, KeysChooseTheBitmapTheEditActsOn)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    pressCtrlFor(f, ui, Qt::Key_N, {image("small.png", "PNG", 16, 16, false), image("wide.png", "PNG", 64, 48, false)});
    ASSERT_EQ(f.ListView1->count(), 2);
    const auto centre = [&f](int row) { return f.ListView1->visualItemRect(f.ListView1->item(row)).center(); };
    QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {}, centre(0));
    ASSERT_EQ(f.Text[1]->text(), QStringLiteral("16"));
    f.ListView1->setFocus();
    QTest::keyClick(f.ListView1, Qt::Key_Right);
    ASSERT_EQ(f.ListView1->currentRow(), 1);
    EXPECT_EQ(f.Text[1]->text(), QStringLiteral("64"));
    EXPECT_EQ(f.Text[2]->text(), QStringLiteral("48"));
    EXPECT_EQ(f.Text12->text(), QStringLiteral("64"));
    EXPECT_EQ(f.Image2->pixmap().size(), QImage(work().binFolder + QStringLiteral("file2.bmp")).size());
    // Edit Bitmap and OK with the values shown: bitmap 2 keeps its size,
    // bitmap 1 is not touched.
    QTest::mouseClick(f.Check1, Qt::LeftButton, {}, QPoint(8, f.Check1->height() / 2));
    ASSERT_TRUE(f.Frame1->isVisible());
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    waitIdle(f);
    EXPECT_EQ(QImage(work().binFolder + QStringLiteral("file2.bmp")).size(), QSize(64, 48));
    EXPECT_EQ(QImage(work().binFolder + QStringLiteral("file1.bmp")).size(), QSize(16, 16));
    // Left, a new width: the edit goes to bitmap 1, which the boxes show.
    f.ListView1->setFocus();
    QTest::keyClick(f.ListView1, Qt::Key_Left);
    ASSERT_EQ(f.Text[1]->text(), QStringLiteral("16"));
    QTest::mouseClick(f.Check1, Qt::LeftButton, {}, QPoint(8, f.Check1->height() / 2));
    f.Text12->setText(QStringLiteral("8"));
    f.Text11->setText(QStringLiteral("8"));
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    waitIdle(f);
    EXPECT_EQ(QImage(work().binFolder + QStringLiteral("file1.bmp")).size(), QSize(8, 8));
    EXPECT_EQ(QImage(work().binFolder + QStringLiteral("file2.bmp")).size(), QSize(64, 48));
    EXPECT_EQ(f.bitmapSet().rows[1][BitmapRow::PixelWidth], QStringLiteral("64"));
}

// The list and the edit agree: a click on the empty part of the list or
// Ctrl+Space leaves no thumbnail highlighted, and the panel empties with
// it; no bitmap is edited then.
TEST(PictomillWindow, NoHighlightedBitmapLeavesNothingToEdit)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    pressCtrlFor(f, ui, Qt::Key_N,
                 {image("one.png", "PNG", 16, 16, false), image("two.png", "PNG", 20, 20, false),
                  image("three.png", "PNG", 24, 24, false)});
    ASSERT_EQ(f.ListView1->count(), 3);
    const QString third = work().binFolder + QStringLiteral("file3.bmp");
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes(third);
    ASSERT_FALSE(before.isEmpty());
    const auto centre = [&f](int row) { return f.ListView1->visualItemRect(f.ListView1->item(row)).center(); };
    QWidget *viewport = f.ListView1->viewport();
    const QPoint empty(viewport->width() - 4, viewport->height() - 4);
    ASSERT_EQ(f.ListView1->indexAt(empty), QModelIndex());

    const struct
    {
        const char *how;
        std::function<void()> unhighlight;
    } ways[] = {
        {"a click on the empty part", [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, empty); }},
        {"Ctrl+Space", [&] { QTest::keyClick(f.ListView1, Qt::Key_Space, Qt::ControlModifier); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(2));
        ASSERT_EQ(f.Text[1]->text(), QStringLiteral("24"));
        QTest::mouseClick(f.Check1, Qt::LeftButton, {}, QPoint(8, f.Check1->height() / 2));
        ASSERT_TRUE(f.Frame1->isVisible());
        f.Text12->setText(QStringLiteral("8"));
        f.Text11->setText(QStringLiteral("8"));
        f.ListView1->setFocus();
        way.unhighlight();
        QApplication::processEvents();
        EXPECT_TRUE(f.ListView1->selectedItems().isEmpty());
        // The panel names no bitmap, and the edit is gone with it.
        EXPECT_TRUE(f.Text[1]->text().isEmpty());
        EXPECT_TRUE(f.Image2->pixmap().isNull());
        EXPECT_FALSE(f.Frame1->isVisible());
        EXPECT_FALSE(f.Check1->isChecked());
        // Enter in the list does not reach an OK that is gone.
        QTest::keyClick(f.ListView1, Qt::Key_Return);
        waitIdle(f);
        EXPECT_EQ(bytes(third), before);
    }
    // Highlighted again, the panel shows it and the edit acts on it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(f.Text[1]->text(), QStringLiteral("24"));
}

// Convert (Ctrl+S) onto a full disk: no "created.", the message names the
// target and the system's reason, and the file converted before stays
// byte-identical.
TEST(PictomillWindow, AConvertThatCannotBeWrittenKeepsTheOldFile)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    pressCtrlFor(f, ui, Qt::Key_N, {image("colour.png", "PNG", 30, 20, false)});
    ASSERT_EQ(f.ListView1->count(), 1);
    const QString target = cvtest::testDir() + QStringLiteral("/pm");
    const QString file = target + QStringLiteral(".mbm");
    pressCtrlFor(f, ui, Qt::Key_S, {target});
    ASSERT_EQ(ui.messages.size(), 1);
    ASSERT_EQ(ui.messages[0].text, file + QStringLiteral(" created."));
    const QByteArray before = cvtest::readFile(file);
    ASSERT_FALSE(before.isEmpty());

    ui.messageAnswers.push_back(MsgAnswer::Yes);   // replace it?
    fileid::testing::setWriteFault([&](const QString &path) { return path == file ? ENOSPC : 0; });
    pressCtrlFor(f, ui, Qt::Key_S, {target});
    fileid::testing::setWriteFault({});
    ASSERT_FALSE(ui.messages.isEmpty());
    for (const auto &m : ui.messages)
        EXPECT_FALSE(m.text.endsWith(QStringLiteral("created."))) << qPrintable(m.text);
    EXPECT_TRUE(ui.messages.last().text.contains(file)) << qPrintable(ui.messages.last().text);
    EXPECT_TRUE(ui.messages.last().text.contains(QStringLiteral("No space left on device")))
        << qPrintable(ui.messages.last().text);
    EXPECT_EQ(cvtest::readFile(file), before);
}

// A full disk under the work folder and the export folder: an import whose
// work bitmap cannot be written shows no thumbnail (it names the file and
// the reason instead), and Export Bitmaps names each file with its reason.
TEST(PictomillWindow, WorkBitmapsAndExportsThatCannotBeWrittenAreNamedWithTheReason)
{
    ScriptedInteraction ui;
    Form1 f(work());
    loadActive(f);
    const QString bitmap = work().binFolder + QStringLiteral("file1.bmp");
    fileid::testing::setWriteFault([&](const QString &path) { return path == bitmap ? ENOSPC : 0; });
    pressCtrlFor(f, ui, Qt::Key_N, {image("colour.png", "PNG", 30, 20, false)});
    fileid::testing::setWriteFault({});
    EXPECT_EQ(f.ListView1->count(), 0) << "a thumbnail of a picture whose work bitmap was not written";
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.messages.last().text.contains(bitmap)) << qPrintable(ui.messages.last().text);
    EXPECT_TRUE(ui.messages.last().text.contains(QStringLiteral("No space left on device")))
        << qPrintable(ui.messages.last().text);

    pressCtrlFor(f, ui, Qt::Key_N, {image("colour.png", "PNG", 30, 20, false)});
    ASSERT_EQ(f.ListView1->count(), 1);
    const QString folder = cvtest::testDir() + QStringLiteral("/export");
    ui.messages.clear();
    ui.fileAnswers.push_back({true, {folder}, 0});
    fileid::testing::setWriteFault([](const QString &path) { return path.endsWith("/bin/file1.bmp") ? ENOSPC : 0; });
    f.ExportBitmap(true);
    fileid::testing::setWriteFault({});
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("These files could not be exported to %1/bin: file1.bmp (No space left "
                                                  "on device)")
                                       .arg(folder));
}
