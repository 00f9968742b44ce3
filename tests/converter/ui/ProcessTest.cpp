// Real Pictomill processes: one instance at a time, a stale instance file,
// and Corvane starting the converter from locate\exe.

#include "TestSupport.h"
#include "converter/PictomillRules.h"
#include "converter/mbm/MbmCodec.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/MbmOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {

QString program()
{
    return cvtest::binDir() + QStringLiteral("/Pictomill");
}

QString binFolder()
{
    return folders::windowsFolder() + QStringLiteral("/Pictomill/bin/");
}

template <class Pred>
bool waitFor(Pred pred, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(20);
    }
    return pred();
}

// The directory of this test's session (each test has folders of its own).
windowdir::WindowDirectory *directory()
{
    static std::unique_ptr<windowdir::WindowDirectory> dir;
    const QString root = windowdir::WindowDirectory::defaultRoot();
    if (!dir || dir->root() != root)
        dir = std::make_unique<windowdir::WindowDirectory>(root, QStringLiteral("test_pictomill_process"));
    return dir.get();
}

// Pictomill's main window in the window directory, null when none.
windowdir::WindowHandle mainWindow(qint64 pid)
{
    for (const windowdir::WindowInfo &w : directory()->topLevelWindows())
        if (w.pid == pid && w.role == windowdir::WindowRole::Main && w.text == QLatin1String("Pictomill"))
            return w.handle;
    return {};
}

void startFirst(QProcess &p, const QStringList &args = {})
{
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program(), args);
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return !mainWindow(p.processId()).isNull(); })) << p.readAllStandardError().constData();
}

void endProcess(QProcess &p)
{
    const windowdir::WindowHandle w = mainWindow(p.processId());
    if (!w.isNull())
        directory()->postClose(w);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

TEST(PictomillProcess, SecondStartGivesTheMessageAndRaisesTheFirst)
{
    QProcess first;
    startFirst(first);
    const windowdir::WindowHandle main = mainWindow(first.processId());
    const QByteArray pi = cvtest::readFile(binFolder() + QStringLiteral("pi.tmp"));
    EXPECT_FALSE(pi.isEmpty());
    const int before = directory()->queryActivations(main).value_or(-1);

    QProcess second;
    second.start(program(), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("Pictomill is already running."));
    EXPECT_TRUE(waitFor([&] {
        return directory()->queryActivations(main).value_or(-1) > before;
    }));
    EXPECT_EQ(cvtest::readFile(binFolder() + QStringLiteral("pi.tmp")), pi);
    endProcess(first);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(binFolder()));
}

TEST(PictomillProcess, StaleInstanceFilePasses)
{
    QDir().mkpath(binFolder());
    cvtest::writeFile(binFolder() + QStringLiteral("pi.tmp"), " gone-instance:1 \r\n");
    QProcess p;
    startFirst(p);
    EXPECT_NE(cvtest::readFile(binFolder() + QStringLiteral("pi.tmp")), " gone-instance:1 \r\n");
    endProcess(p);
}

// Corvane's opener starts the real program from locate\exe, which opens the
// file: its bitmaps appear in the work folder.
TEST(PictomillProcess, CorvaneStartsItFromLocateExe)
{
    // A first run writes locate\exe.
    {
        QProcess p;
        startFirst(p);
        endProcess(p);
    }
    EXPECT_EQ(AppSettings::GetSetting(QStringLiteral("Pictomill"), QStringLiteral("locate"), QStringLiteral("exe")),
              program());
    const QString mbmPath = cvtest::testDir() + QStringLiteral("/two.mbm");
    mbm::BitmapToWrite b{3, 2, 0, 0, 24, 1, QByteArray(24, 'x'), true};
    cvtest::writeFile(mbmPath, mbm::encodeMbm({b, b}));
    qint64 pid = 0;
    session::OpenMBM(mbmPath, [&](const QString &prog, const QStringList &args) {
        EXPECT_EQ(prog, program());
        return QProcess::startDetached(prog, args, QString(), &pid);
    });
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(waitFor([&] {
        return QFile::exists(binFolder() + QStringLiteral("thumb2.bmp")) && !mainWindow(pid).isNull();
    }));
    const windowdir::WindowHandle w = mainWindow(pid);
    ASSERT_FALSE(w.isNull());
    directory()->postClose(w);
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(binFolder()); }));
}
