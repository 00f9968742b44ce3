// A real Pictomill on an X server of the test's own, ended by SIGTERM or
// SIGHUP while bmconv writes a conversion: the program ends through its end
// path, bmconv with it, the work copies of the pictures go, and the file
// the conversion was to replace stays as it was.

#include "../../app/XScreen.h"

#include "Patience.h"
#include "TestSupport.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

using cvtest::waitUntil;

QString binFolder()
{
    return folders::windowsFolder() + QStringLiteral("/Pictomill/bin/");
}

// A picture large enough that bmconv takes a few seconds over it.
QString picture(const QString &name, int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(img.rect(), g);
    p.end();
    const QString path = cvtest::testDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(img.save(path, "PNG")) << qPrintable(name);
    return path;
}

// The bmconv runs of this test's conversion that still run: in this test's
// work folder, work (canonical, as /proc names a process's folder; other
// tests convert beside it), not a zombie (one whose parent is gone stays
// one until the harness reaps it).
int conversionsRunning(const QString &work)
{
    int running = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray cmdline = cvtest::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray stat = cvtest::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (cmdline.startsWith("./bmconv") && cmdline.contains("cont2.txt")
            && !stat.mid(stat.lastIndexOf(')')).startsWith(") Z")
            && QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)).remove(QStringLiteral(" (deleted)")) == work)
            ++running;
    }
    return running;
}

} // namespace

TEST(PictomillEnd, EndedDuringAConversionItsRunEndsAndItsWorkCopiesGo)
{
    if (!QFile::exists(cvtest::binDir() + QStringLiteral("/Pictomill")))
        GTEST_SKIP() << "Pictomill is not built";
    if (!cvtest::XScreen::available())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    cvtest::XScreen screen;
    ASSERT_TRUE(screen.start()) << "no X server came up";
    const QStringList pictures{picture(QStringLiteral("one.png"), 3000), picture(QStringLiteral("two.png"), 3000)};
    const QString target = cvtest::testDir() + QStringLiteral("/set.mbm");
    const QByteArray old = "the set written before";

    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        ASSERT_TRUE(cvtest::writeFile(target, old));
        QProcess pictomill;
        pictomill.setProcessEnvironment(screen.environment());
        pictomill.setProcessChannelMode(QProcess::ForwardedChannels);
        pictomill.start(cvtest::binDir() + QStringLiteral("/Pictomill"), pictures);
        ASSERT_TRUE(pictomill.waitForStarted(cvtest::kPatienceMs));
        const auto running = [&] { return pictomill.state() == QProcess::Running; };
        // The import has ended once its work files are written and the
        // tool's are gone again.
        ASSERT_TRUE(waitUntil([&] {
            return !running()
                || (QFile::exists(binFolder() + QStringLiteral("file2.bmp"))
                    && !QFile::exists(binFolder() + QStringLiteral("pal.txt")) && !screen.windows("Pictomill").isEmpty());
        }));
        ASSERT_TRUE(running());
        // Named while it exists: a folder removed under a running bmconv is
        // still its folder.
        const QString work = QFileInfo(binFolder()).canonicalFilePath();
        ASSERT_FALSE(work.isEmpty());
        QThread::msleep(500);

        // Convert to Multi Bitmap over the old file: its name, then Yes.
        const QString main = screen.windows("Pictomill").value(0);
        screen.xdotool({"windowfocus", "--sync", main});
        QThread::msleep(300);
        screen.xdotool({"key", "--window", main, "ctrl+s"});
        ASSERT_TRUE(waitUntil([&] { return !screen.windows("Save Bitmap File As").isEmpty() || !running(); }))
            << "no save dialog";
        screen.xdotool({"windowfocus", "--sync", screen.windows("Save Bitmap File As").value(0)});
        QThread::msleep(300);
        screen.xdotool({"key", "ctrl+a"});
        screen.xdotool({"type", "--delay", "5", target});
        screen.xdotool({"key", "Return"});
        ASSERT_TRUE(waitUntil([&] { return screen.windows("Pictomill").size() > 1 || !running(); }))
            << "no replace question";
        QThread::msleep(300);
        screen.xdotool({"key", "y"});
        ASSERT_TRUE(waitUntil([&] { return conversionsRunning(work) > 0 || !running(); })) << "bmconv did not start";
        ASSERT_TRUE(running());

        ::kill(pid_t(pictomill.processId()), signal);
        ASSERT_TRUE(pictomill.waitForFinished(cvtest::kPatienceMs));
        EXPECT_EQ(pictomill.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(pictomill.exitCode(), 0);
        EXPECT_EQ(conversionsRunning(work), 0) << "bmconv outlived the program";
        EXPECT_FALSE(QFileInfo::exists(binFolder())) << "work files left: "
                                                     << qPrintable(QDir(binFolder()).entryList(QDir::Files).join(' '));
        QThread::msleep(1000);
        EXPECT_EQ(cvtest::readFile(target), old) << "the conversion was to replace it, not to end";
    }
}
