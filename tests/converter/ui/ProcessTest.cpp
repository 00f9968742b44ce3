// Real Pictomill processes: one instance at a time, a stale instance file,
// and Corvane starting the converter from locate\exe.

#include "../ImageSamples.h"
#include "../LimitedRun.h"

#include "FileSizeLimit.h"
#include "Patience.h"
#include "TestSupport.h"
#include "UnusableStore.h"
#include "WindowTestSupport.h"
#include "converter/PictomillRules.h"
#include "converter/mbm/MbmCodec.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/MbmOpener.h"

#include <QDir>
#include <QFile>
#include <QProcess>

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

using cvtest::kPatienceMs;
using cvtest::spinUntil;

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
    ASSERT_TRUE(p.waitForStarted(kPatienceMs));
    ASSERT_TRUE(spinUntil([&] { return !mainWindow(p.processId()).isNull(); })) << p.readAllStandardError().constData();
}

void endProcess(QProcess &p)
{
    const windowdir::WindowHandle w = mainWindow(p.processId());
    if (!w.isNull())
        directory()->postClose(w);
    if (!p.waitForFinished(kPatienceMs)) {
        p.kill();
        p.waitForFinished(kPatienceMs);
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
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("Pictomill is already running."));
    EXPECT_TRUE(spinUntil([&] {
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

// A Pictomill killed outright (no end path ran) left the work copies of its
// pictures and of a conversion: the next start removes them, and keeps a
// file of the user's in the folder.
TEST(PictomillProcess, TheNextStartRemovesWhatAKilledRunLeft)
{
    QDir().mkpath(binFolder());
    const QStringList left{"file1.bmp", "thumb1.bmp", "file2.bmp", "thumb2.bmp", "out.mbm", "cont2.txt", "make.bat"};
    for (const QString &name : left)
        cvtest::writeFile(binFolder() + name, "left by the killed run");
    cvtest::writeFile(binFolder() + "mine.txt", "kept");
    QProcess p;
    startFirst(p);
    for (const QString &name : left)
        EXPECT_FALSE(QFile::exists(binFolder() + name)) << qPrintable(name);
    EXPECT_EQ(cvtest::readFile(binFolder() + "mine.txt"), QByteArray("kept"));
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
    EXPECT_TRUE(spinUntil([&] {
        return QFile::exists(binFolder() + QStringLiteral("thumb2.bmp")) && !mainWindow(pid).isNull();
    }));
    const windowdir::WindowHandle w = mainWindow(pid);
    ASSERT_FALSE(w.isNull());
    directory()->postClose(w);
    EXPECT_TRUE(spinUntil([&] { return !QFile::exists(binFolder()); }));
}

// Pictomill started with image files on its command line imports them: small
// files whose headers declare pictures far beyond what a multi-bitmap file
// holds are refused with bmconv's line naming each and its declared size,
// while a sound picture among them joins the set. The program runs in
// 2 GiB of address space and its peak stays a small part of that; the
// import used to take the memory such a header asks for.
TEST(PictomillProcess, OversizedPicturesAreRefusedBeforeDecoding)
{
    QStringList paths;
    QStringList lines;
    for (const imagetest::Oversized &o : imagetest::oversizedSamples()) {
        paths << imagetest::writeSample(cvtest::testDir(), o.name, o.bytes);
        lines << QStringLiteral("Error: %1 is too large (%2 x %3 pixels)").arg(paths.last()).arg(o.width).arg(o.height);
    }
    paths << imagetest::writeSample(cvtest::testDir(), QStringLiteral("sound.png"),
                                    imagetest::libraryFile(FIF_PNG, 24));
    limitedrun::Child c;
    ASSERT_TRUE(c.start(program(), paths, cvtest::testDir(), qint64(2) << 30));
    EXPECT_TRUE(c.readUntil([&] { return c.err.contains(lines.last().toLocal8Bit()); }, kPatienceMs)) << c.err.constData();
    for (const QString &line : lines)
        EXPECT_TRUE(c.err.contains(line.toLocal8Bit())) << line.toStdString();
    EXPECT_TRUE(spinUntil([&] { return QFile::exists(binFolder() + QStringLiteral("file1.bmp")); }));
    EXPECT_FALSE(QFile::exists(binFolder() + QStringLiteral("file2.bmp")));
    const windowdir::WindowHandle w = mainWindow(c.pid());
    ASSERT_FALSE(w.isNull());
    directory()->postClose(w);
    ASSERT_TRUE(c.finish(kPatienceMs));
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_LT(c.peakKiB, 400 * 1024);
}

// What the start cannot keep or write is said once, at the start, with the
// file and the reason: a settings file that cannot be used (changes made in
// the run are not kept), and its own bmconv when the disk takes no file of
// its size (formerly said only at the first conversion, as a tool that
// ended without a message).
TEST(PictomillProcess, WhatTheStartCannotUseOrWriteIsNamedThere)
{
    const QString store = RegistryStore::perApplication().filePath();
    // Each box nobody can answer is said on the error output.
    const auto said = [](QProcess &p, const QString &text) {
        return QString::fromLocal8Bit(p.readAllStandardError()).count(text);
    };
    for (const cvtest::UnusableStore &u : cvtest::unusableStores()) {
        SCOPED_TRACE(u.name);
        ASSERT_TRUE(u.put(store));
        QProcess p;
        startFirst(p);
        endProcess(p);
        EXPECT_EQ(said(p, "The settings file " + store + " cannot be used: " + u.why + "."), 1);
        EXPECT_TRUE(u.stillThere(store)) << "left as it was";
        cvtest::UnusableStore::takeAway(store);
    }
    // A settings folder that cannot be made: named the same way (the start
    // said nothing, the folder not being there yet), and only once.
    {
        cvtest::UnmakeableFolder unmakeable(store);
        ASSERT_TRUE(unmakeable.made());
        QProcess p;
        p.setChildProcessModifier(&cvtest::UnmakeableFolder::cannotOverride);
        startFirst(p);
        endProcess(p);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(err.count("The settings folder " + unmakeable.folder()
                            + " cannot be made: Permission denied.\r\nPictomill runs on its default settings; "
                              "settings changed now are not kept."),
                  1)
            << qPrintable(err);
        EXPECT_EQ(err.count("[OK]"), 1) << qPrintable(err);
        EXPECT_FALSE(unmakeable.folderExists());
    }
    QProcess p;
    p.setChildProcessModifier([] { cvtest::limitFileSize(64 * 1024); });
    startFirst(p);
    endProcess(p);
    EXPECT_EQ(said(p, "Cannot write " + binFolder() + "bmconv: File too large"), 1);
}
