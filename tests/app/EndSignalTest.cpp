// A real Corvane on an X server of the test's own, ended by SIGTERM or
// SIGHUP while it shows one of its boxes (at start-up, during Extract All):
// it ends, without a crash, soon; the files it was given or had written are
// as they were; and the next start comes up (no copy left behind that takes
// it over).
#include "platform/RegistryStore.h"
#include "shell/Module1.h"
#include "sis/sisx/writer/SisxWriter.h"

#include "Patience.h"
#include "StoredSettings.h"
#include "TestSupport.h"
#include "XScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>

#include <csignal>
#include <memory>

namespace {

using cvtest::setSetting;

using cvtest::waitUntil;

const char *nameOf(int signal)
{
    return signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// A package of many small files: its extraction runs for a while.
QByteArray manyFilesPackage(int files)
{
    namespace w = sisx::writer;
    w::Package pkg = w::basicPackage(0x20001234, QStringLiteral("Many"));
    for (int i = 0; i < files; ++i)
        w::addFile(pkg.controller.install, pkg.unit(0),
                   QStringLiteral("!:\\data\\dir%1\\file%2.txt").arg(i / 500).arg(i), QByteArray::number(i));
    return w::encodeSisx(pkg);
}

class EndSignal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(cvtest::binDir() + "/Corvane"))
            GTEST_SKIP() << "Corvane is not built";
        if (!cvtest::XScreen::available())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_TRUE(screen.start()) << "no X server came up";
        setSetting("splash", "False");
        setSetting("loadform", "0");
    }
    void TearDown() override
    {
        if (corvane) {
            corvane->kill();
            corvane->waitForFinished(cvtest::kPatienceMs);
        }
    }

    // With a limit, the program's address space is limited to so many KiB.
    void start(const QStringList &args, rlim_t limitKiB = 0)
    {
        if (corvane) {
            corvane->kill();
            corvane->waitForFinished(cvtest::kPatienceMs);
        }
        corvane = std::make_unique<QProcess>();
        corvane->setProcessEnvironment(screen.environment());
        corvane->setProcessChannelMode(QProcess::ForwardedChannels);
        if (limitKiB)
            corvane->setChildProcessModifier([limitKiB] {
                const struct rlimit limit{limitKiB * 1024, limitKiB * 1024};
                ::setrlimit(RLIMIT_AS, &limit);
            });
        corvane->start(cvtest::binDir() + "/Corvane", args);
        ASSERT_TRUE(corvane->waitForStarted(cvtest::kPatienceMs));
    }

    // Sends the signal; true when the program ended of itself (no crash, no
    // kill) with exit code 0 within a generous limit.
    ::testing::AssertionResult endsBy(int signal)
    {
        if (::kill(pid_t(corvane->processId()), signal) != 0)
            return ::testing::AssertionFailure() << "the signal could not be sent";
        if (!corvane->waitForFinished(cvtest::kPatienceMs))
            return ::testing::AssertionFailure() << "still running after " << nameOf(signal);
        if (corvane->exitStatus() != QProcess::NormalExit)
            return ::testing::AssertionFailure() << "crashed after " << nameOf(signal);
        if (corvane->exitCode() != 0)
            return ::testing::AssertionFailure() << "exit code " << corvane->exitCode();
        return ::testing::AssertionSuccess();
    }

    // A plain start shows the main window, and a SIGTERM ends it.
    void nextStartWorks(const char *after)
    {
        start({});
        EXPECT_TRUE(waitUntil([&] { return !screen.windows("Corvane").isEmpty() || !running(); }))
            << "no window at the next start, after " << after;
        EXPECT_TRUE(running()) << "the next start ended (" << after << ")";
        EXPECT_TRUE(endsBy(SIGTERM)) << "the next start, after " << after;
    }

    bool running() const { return corvane && corvane->state() == QProcess::Running; }

    // The program's main window and the boxes share the caption "Corvane".
    int shown(const QString &caption) const { return int(screen.windows(caption).size()); }

    void pressInMainWindow(const QString &key)
    {
        const QString main = screen.windows("Corvane").value(0);
        screen.xdotool({"windowfocus", "--sync", main});
        QThread::msleep(200);
        screen.xdotool({"key", "--window", main, key});
    }

    cvtest::XScreen screen;
    std::unique_ptr<QProcess> corvane;
};

} // namespace

// Every box a start can show before the main window: the platform question
// of a script without a platform marker, the refused lines of its open, and
// the message naming a settings file that cannot be used.
TEST_F(EndSignal, AtEachStartUpBoxTheProgramEnds)
{
    const QString scripts = cvtest::testDir() + "/scripts/";
    QDir().mkpath(scripts);
    const QByteArray noMarker = "&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n";
    const QByteArray refused = ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n\"broken-line\r\n";
    ASSERT_TRUE(cvtest::writeFile(scripts + "nomarker.pkg", noMarker));
    ASSERT_TRUE(cvtest::writeFile(scripts + "refused.pkg", refused));
    const QString store = RegistryStore::currentUser().filePath();

    struct Case {
        const char *name;
        QString caption;
        QStringList args;
        bool storeUnreadable; // a folder in the settings file's place
    };
    const Case cases[] = {
        {"platform question", "Select Device Platform", {scripts + "nomarker.pkg"}, false},
        {"refused lines", "Corvane", {scripts + "refused.pkg"}, false},
        {"settings file cannot be used", "Corvane", {}, true},
    };
    for (const Case &c : cases) {
        for (int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(signal));
            if (c.storeUnreadable) {
                QFile::remove(store);
                ASSERT_TRUE(QDir().mkpath(store)) << "a folder in the store's place";
            }
            start(c.args);
            ASSERT_TRUE(waitUntil([&] { return shown(c.caption) > 0 || !running(); })) << "the box did not show";
            ASSERT_TRUE(running());
            QThread::msleep(300);
            EXPECT_TRUE(endsBy(signal));
            if (c.storeUnreadable) {
                EXPECT_TRUE(QFileInfo(store).isDir()) << "the unreadable store was left alone";
                ASSERT_TRUE(QDir(store).removeRecursively());
                setSetting("splash", "False");
                setSetting("loadform", "0");
            }
            EXPECT_EQ(cvtest::readFile(scripts + "nomarker.pkg"), noMarker);
            EXPECT_EQ(cvtest::readFile(scripts + "refused.pkg"), refused);
            nextStartWorks(c.name);
        }
    }
}

// Extract All of a package of many files in the main window (F8), ended
// while it writes, at its replace question and at its closing box: the
// run stops (it writes nothing after the end), the program ends without a
// crash (the static destructors ran beside the extraction thread), files
// already there are as they were, and the next start comes up.
TEST_F(EndSignal, DuringExtractAllTheRunStopsAndTheProgramEnds)
{
    const QString package = cvtest::testDir() + "/many.sis";
    ASSERT_TRUE(cvtest::writeFile(package, manyFilesPackage(20000)));
    const QString out = cvtest::testDir() + "/out/";
    QDir().mkpath(out);
    setSetting("extpath", out);

    enum class Point { Writing, ReplaceQuestion, ClosingBox };
    struct Case {
        const char *name;
        Point point;
        int signal;
    };
    const Case cases[] = {
        {"while it writes", Point::Writing, SIGHUP},
        {"while it writes", Point::Writing, SIGTERM},
        {"at the replace question", Point::ReplaceQuestion, SIGTERM},
        {"at the replace question", Point::ReplaceQuestion, SIGHUP},
        {"at its closing box", Point::ClosingBox, SIGTERM},
        {"at its closing box", Point::ClosingBox, SIGHUP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + nameOf(c.signal));
        ASSERT_TRUE(QDir(out).removeRecursively());
        QDir().mkpath(out);
        // A file of the package already there: the run asks before it
        // replaces it, and its bytes must stay.
        QString kept;
        if (c.point == Point::ReplaceQuestion) {
            kept = out + "bin/many/data/dir0/file0.txt";
            QDir().mkpath(QFileInfo(kept).absolutePath());
            ASSERT_TRUE(cvtest::writeFile(kept, "kept"));
        }
        setSetting("extpath", out);
        start({package});
        ASSERT_TRUE(waitUntil([&] { return shown("Corvane") > 0 || !running(); })) << "no main window";
        ASSERT_TRUE(running());
        QThread::msleep(500);
        pressInMainWindow("F8");
        switch (c.point) {
        case Point::Writing:
            ASSERT_TRUE(waitUntil([&] { return cvtest::filesBelow(out) > 100 || !running(); }))
                << "the run wrote nothing";
            break;
        case Point::ReplaceQuestion:
            ASSERT_TRUE(waitUntil([&] { return shown("Confirm File Replace") > 0 || !running(); }))
                << "no replace question";
            break;
        case Point::ClosingBox:
            ASSERT_TRUE(waitUntil([&] { return shown("Corvane") > 1 || !running(); })) << "no closing box";
            break;
        }
        ASSERT_TRUE(running());
        EXPECT_TRUE(endsBy(c.signal));
        const int written = cvtest::filesBelow(out);
        QThread::msleep(1000);
        EXPECT_EQ(cvtest::filesBelow(out), written) << "files were written after the end";
        if (!kept.isEmpty())
            EXPECT_EQ(cvtest::readFile(kept), QByteArray("kept"));
        nextStartWorks(c.name);
    }
}

// Build (F3) of a script, ended at its questions: the target's name
// ("Save SIS File As") and the signing choice ("Certificate Query").
// Nothing is built, the script and its file are as they were, and the next
// start comes up.
TEST_F(EndSignal, AtTheQuestionsOfABuildTheProgramEnds)
{
    const QString project = cvtest::testDir() + "/project/";
    QDir().mkpath(project);
    const QByteArray script = ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0xE0001234),1,0,0\r\n%{\"Vendor\"}\r\n"
                              ":\"Vendor\"\r\n\"a.txt\"-\"!:\\data\\a.txt\"\r\n";
    ASSERT_TRUE(cvtest::writeFile(project + "app.pkg", script));
    ASSERT_TRUE(cvtest::writeFile(project + "a.txt", "hello\n"));

    struct Case {
        const char *name;
        QString caption;
        bool nameGiven; // the target's name typed into the save dialog
    };
    const Case cases[] = {
        {"at the target's name", "Save SIS File As", false},
        {"at the signing choice", "Certificate Query", true},
    };
    for (const Case &c : cases) {
        for (int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(signal));
            start({project + "app.pkg"});
            ASSERT_TRUE(waitUntil([&] { return shown("Corvane") > 0 || !running(); })) << "no main window";
            ASSERT_TRUE(running());
            QThread::msleep(500);
            pressInMainWindow("F3");
            ASSERT_TRUE(waitUntil([&] { return shown("Save SIS File As") > 0 || !running(); })) << "no save dialog";
            if (c.nameGiven) {
                const QString dialog = screen.windows("Save SIS File As").value(0);
                screen.xdotool({"windowfocus", "--sync", dialog});
                QThread::msleep(300);
                screen.xdotool({"key", "ctrl+a"});
                screen.xdotool({"type", "--delay", "5", project + "app.sis"});
                screen.xdotool({"key", "Return"});
            }
            ASSERT_TRUE(waitUntil([&] { return shown(c.caption) > 0 || !running(); })) << "the question did not show";
            ASSERT_TRUE(running());
            QThread::msleep(300);
            EXPECT_TRUE(endsBy(signal));
            EXPECT_EQ(cvtest::readFile(project + "app.pkg"), script);
            EXPECT_EQ(cvtest::readFile(project + "a.txt"), QByteArray("hello\n"));
            EXPECT_FALSE(QFileInfo::exists(project + "app.sis")) << "nothing was built";
            nextStartWorks(c.name);
        }
    }
}

// A package of 60,000 entries opened under an address-space limit, from one
// at which the start-up barely fits to one at which the open does: at none
// does the program abort or stop answering (painting waited for the image
// scaling's threads that could no longer be made); asked to end, it ends,
// and the package is as it was.
TEST_F(EndSignal, UnderAMemoryLimitALargePackageOpensAndTheProgramEnds)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
    const QString package = cvtest::testDir() + "/large.sis";
    const QByteArray bytes = manyFilesPackage(60000);
    ASSERT_TRUE(cvtest::writeFile(package, bytes));
    // At the three lower limits the compile's std::bad_alloc ended the
    // program; at 700,000 KiB a thread of the painting could not be made
    // and the painting waited for it for ever. Beneath those: no thread for
    // the compile (300,000), the tree's rows (360,000) or the PKG view's
    // text (500,000) that did not fit, a crash inside Qt. At the last the
    // package opens.
    for (rlim_t limitKiB : {rlim_t(300000), rlim_t(360000), rlim_t(500000), rlim_t(700000), rlim_t(1200000)}) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limitKiB));
        start({package}, limitKiB);
        waitUntil([&] { return shown("Corvane") > 0 || !running(); });
        // The open runs on after the window shows; an end asked for too
        // early would end the program before the failure could show.
        waitUntil([&] { return !running(); }, 8000);
        if (running())
            EXPECT_TRUE(endsBy(SIGTERM));
        else
            EXPECT_EQ(corvane->exitStatus(), QProcess::NormalExit) << "aborted or crashed";
        EXPECT_EQ(cvtest::readFile(package), bytes) << "the package was written";
    }
}
