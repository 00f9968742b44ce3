// A real Corvane on an X server of the test's own, ended by SIGTERM or
// SIGHUP while it shows one of its boxes (at start-up, during Extract All):
// it ends, without a crash, soon; the files it was given or had written are
// as they were; and the next start comes up (no copy left behind that takes
// it over).
#include "platform/RegistryStore.h"
#include "platform/desktop/Connectivity.h"
#include "shell/Module1.h"
#include "sis/sisx/writer/SisxWriter.h"

#include "HomeProcesses.h"
#include "Patience.h"
#include "StoredSettings.h"
#include "TestSupport.h"
#include "XScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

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
    void start(const QStringList &args, rlim_t limitKiB = 0, const QString &program = cvtest::binDir() + "/Corvane")
    {
        if (corvane) {
            corvane->kill();
            corvane->waitForFinished(cvtest::kPatienceMs);
        }
        corvane = std::make_unique<QProcess>();
        corvane->setProcessEnvironment(screen.environment());
        corvane->setProcessChannelMode(QProcess::ForwardedChannels);
        if (limitKiB || threadStackKiB)
            corvane->setChildProcessModifier([limitKiB, stackKiB = threadStackKiB] {
                const struct rlimit limit{limitKiB * 1024, limitKiB * 1024};
                if (limitKiB)
                    ::setrlimit(RLIMIT_AS, &limit);
                // The size of a new thread's stack.
                const struct rlimit stack{stackKiB * 1024, stackKiB * 1024};
                if (stackKiB)
                    ::setrlimit(RLIMIT_STACK, &stack);
            });
        corvane->start(program, args);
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

    // Looks at the process itself: its end is noticed without an event loop.
    bool running() const
    {
        return corvane && corvane->state() == QProcess::Running && !corvane->waitForFinished(0);
    }

    // A "Vm..." line of the program's status, in KiB; 0 when not found.
    rlim_t statusKiB(const char *name) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(corvane->processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(QByteArray(name) + ':'))
                return rlim_t(line.mid(qstrlen(name) + 1).trimmed().split(' ').value(0).toULongLong());
        return 0;
    }

    // The program's main window and the boxes share the caption "Corvane".
    int shown(const QString &caption) const { return int(screen.windows(caption).size()); }

    // False (nothing pressed) when the window did not get the focus.
    bool pressInMainWindow(const QString &key)
    {
        const QString main = screen.windows("Corvane").value(0);
        if (!screen.focusDirectly(main))
            return false;
        screen.xdotool({"key", "--window", main, key});
        return true;
    }

    // Starts the program on this file and waits until its open is over (the
    // recent list names the file), its main window shown.
    ::testing::AssertionResult startOpened(const QString &file)
    {
        for (int n = 1; n <= 10; ++n)
            setSetting("MRU Lists", "File" + QString::number(n), QString());
        start({file});
        if (!waitUntil([&] { return (recentFiles().contains(file) && shown("Corvane") > 0) || !running(); }))
            return ::testing::AssertionFailure() << "the open did not end";
        if (!running())
            return ::testing::AssertionFailure() << "the program ended";
        return ::testing::AssertionSuccess();
    }

    // The recent files, oldest first.
    static QStringList recentFiles()
    {
        QStringList files;
        for (int n = 1; n <= 10; ++n)
            files << Module1::ReadSetting("Corvane", "MRU Lists", "File" + QString::number(n), QString());
        return files;
    }

    cvtest::XScreen screen;
    std::unique_ptr<QProcess> corvane;
    rlim_t threadStackKiB = 0; // set for the program started next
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

// Ambrik missing from beside the program (and from the install folder,
// which is the program's folder here): the main window's activation says
// so in a box, and after the box the program ends, through OK as through
// a signal, without a crash. It crashed when a window manager handed the
// activation from the splash to the main window, as at a plain start.
TEST_F(EndSignal, AfterTheMissingAmbrikBoxTheProgramEnds)
{
    if (!screen.startWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    setSetting("splash", "True");
    const QString folder = cvtest::testDir() + "/alone/";
    QDir().mkpath(folder);
    const QString program = folder + "Corvane";
    // The program file alone, under its own name (another name runs
    // without the agents, and says nothing).
    if (::link(QFile::encodeName(cvtest::binDir() + "/Corvane").constData(), QFile::encodeName(program).constData())
        != 0) {
        ASSERT_TRUE(QFile::copy(cvtest::binDir() + "/Corvane", program));
    }
    ASSERT_FALSE(QFileInfo::exists(folder + "Ambrik"));

    for (const int signal : {SIGTERM, SIGHUP, 0}) {
        SCOPED_TRACE(signal ? nameOf(signal) : "OK");
        start({}, 0, program);
        // The main window and the box share the caption; the box, the
        // newest, is made the active window, as the user at it would.
        QStringList windows;
        ASSERT_TRUE(waitUntil([&] { return (windows = screen.windows("Corvane")).size() > 1 || !running(); }))
            << "the box did not show";
        ASSERT_TRUE(running());
        screen.xdotool({"windowactivate", "--sync", windows.constLast()});
        ASSERT_TRUE(waitUntil([&] { return screen.focused() == windows.constLast() || !running(); }))
            << "the box did not get the focus";
        if (signal) {
            EXPECT_TRUE(endsBy(signal));
            continue;
        }
        screen.xdotool({"key", "Return"});
        ASSERT_TRUE(corvane->waitForFinished(cvtest::kPatienceMs)) << "still running after OK";
        EXPECT_EQ(corvane->exitStatus(), QProcess::NormalExit) << "crashed after OK";
        EXPECT_EQ(corvane->exitCode(), 0);
    }
    setSetting("splash", "False");
    nextStartWorks("the missing Ambrik");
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
        ASSERT_TRUE(startOpened(package));
        ASSERT_TRUE(pressInMainWindow("F8"));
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
        // Nothing of the program writes on: no process of it is left.
        const int written = cvtest::filesBelow(out);
        EXPECT_TRUE(waitUntil([&] { return cvtest::processesOfThisHome({"Corvane"}).isEmpty(); }))
            << cvtest::processesOfThisHome({"Corvane"}).join(", ").toStdString();
        EXPECT_EQ(cvtest::filesBelow(out), written) << "files were written after the end";
        if (!kept.isEmpty()) {
            EXPECT_EQ(cvtest::readFile(kept), QByteArray("kept"));
        }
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
            ASSERT_TRUE(startOpened(project + "app.pkg"));
            ASSERT_TRUE(pressInMainWindow("F3"));
            ASSERT_TRUE(waitUntil([&] { return shown("Save SIS File As") > 0 || !running(); })) << "no save dialog";
            if (c.nameGiven) {
                const QString dialog = screen.windows("Save SIS File As").value(0);
                ASSERT_TRUE(screen.focusDirectly(dialog));
                screen.xdotool({"key", "ctrl+a"});
                screen.xdotool({"type", "--delay", "5", project + "app.sis"});
                screen.xdotool({"key", "Return"});
            }
            ASSERT_TRUE(waitUntil([&] { return shown(c.caption) > 0 || !running(); })) << "the question did not show";
            ASSERT_TRUE(running());
            EXPECT_TRUE(endsBy(signal));
            EXPECT_EQ(cvtest::readFile(project + "app.pkg"), script);
            EXPECT_EQ(cvtest::readFile(project + "a.txt"), QByteArray("hello\n"));
            EXPECT_FALSE(QFileInfo::exists(project + "app.sis")) << "nothing was built";
            nextStartWorks(c.name);
        }
    }
}

// A start that meets the program while it ends (held there: stopped by
// SIGSTOP once its end has removed its work folders) is not taken by it:
// it waits until that copy is gone, then runs itself and opens its file.
// Before, it said "handed over", ended, and the file was lost with the
// ending copy.
TEST_F(EndSignal, AStartMeetingTheProgramAtItsEndOpensItsFileItself)
{
    const QString package = cvtest::testDir() + "/large.sis";
    ASSERT_TRUE(cvtest::writeFile(package, manyFilesPackage(60000)));
    const QString script = cvtest::testDir() + "/app.pkg";
    ASSERT_TRUE(cvtest::writeFile(script, ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n"));
    const QString tools = Module1::GetWinDir() + "/Corvane/bin";

    // The package makes the end long enough to be caught at it.
    start({package});
    ASSERT_TRUE(waitUntil([&] { return recentFiles().contains(package) || !running(); })) << "the package did not open";
    ASSERT_TRUE(running());
    ASSERT_TRUE(QFileInfo(tools).isDir());
    // Its agent done: an end that has to cut a running agent short leaves
    // the work folders as they are.
    const auto agents = [&] { return cvtest::processesOfThisHome({"Ambrik", "Corvane"}, {corvane->processId()}); };
    ASSERT_TRUE(waitUntil([&] { return agents().isEmpty(); })) << agents().join(", ").toStdString();
    const pid_t first = pid_t(corvane->processId());
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    QDeadlineTimer limit(cvtest::kPatienceMs);
    while (QFileInfo::exists(tools) && running() && !limit.hasExpired())
        QThread::usleep(200);
    ::kill(first, SIGSTOP);
    ASSERT_FALSE(QFileInfo::exists(tools)) << "the end did not begin";
    ASSERT_TRUE(running()) << "the end was over before it could be held";

    QProcess second;
    second.setProcessEnvironment(screen.environment());
    second.start(cvtest::binDir() + "/Corvane", {script});
    ASSERT_TRUE(second.waitForStarted(cvtest::kPatienceMs));
    // It waits for the ending copy instead of handing its file over.
    const bool ended = second.waitForFinished(4000);
    ::kill(first, SIGCONT);
    ASSERT_FALSE(ended) << "ended while the copy was ending: " << second.readAllStandardError().toStdString();

    ASSERT_TRUE(corvane->waitForFinished(cvtest::kPatienceMs));
    EXPECT_EQ(corvane->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(waitUntil([&] { return recentFiles().contains(script) || second.state() != QProcess::Running; }));
    EXPECT_TRUE(recentFiles().contains(script)) << "the second start opened its file";
    // It runs as the program now: its work folders and version file are
    // there, made again after the ending copy removed them.
    EXPECT_TRUE(QFileInfo(tools).isDir());
    EXPECT_TRUE(QFileInfo::exists(Module1::GetTempDir() + "Corvane/avs.dat"));
    ASSERT_EQ(::kill(pid_t(second.processId()), SIGTERM), 0);
    ASSERT_TRUE(second.waitForFinished(cvtest::kPatienceMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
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
    // Each limit lies a fixed amount above the start's own peak, which
    // grows with the machine's cores (a painting thread each): with a start
    // peaking at 250,000 KiB they are 300,000, 360,000, 500,000, 700,000 and
    // 1,200,000 KiB. At the three lower ones the compile's std::bad_alloc ended the
    // program; at the fourth a thread of the painting could not be made and
    // the painting waited for it for ever. Beneath those: no thread for the
    // compile, the tree's rows or the PKG view's text that did not fit, a
    // crash inside Qt; and, on a loaded machine, the update check's first
    // run meeting the open at its peak, where GLib could not make its
    // thread and ended the program. At the last the package opens.
    start({});
    ASSERT_TRUE(waitUntil([&] { return shown("Corvane") > 0 || !running(); }));
    ASSERT_TRUE(running());
    const rlim_t peakKiB = statusKiB("VmPeak");
    ASSERT_GT(peakKiB, 0u);
    EXPECT_TRUE(endsBy(SIGTERM));
    for (rlim_t aboveKiB : {rlim_t(50000), rlim_t(110000), rlim_t(250000), rlim_t(450000), rlim_t(950000)}) {
        const rlim_t limitKiB = peakKiB + aboveKiB;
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

// The update check's first run, 10 s after the start, when the address
// space left holds no further thread: GLib could not make the thread that
// the check's network information made as it loaded, and ended the program
// with a trap. What the check needs is made at the start now: it runs, and
// starts Ambrik to fetch the update agent.
TEST_F(EndSignal, TheUpdateCheckNeedsNoNewThread)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
    if (!desktop::Connectivity::instance().isOnline())
        GTEST_SKIP() << "offline: the update check does nothing to wait for";
    const QString agent = Module1::GetTempDir() + "Corvane/Trovik";
    threadStackKiB = 8192;
    start({});
    ASSERT_TRUE(waitUntil([&] { return shown("Corvane") > 0 || !running(); }));
    ASSERT_TRUE(running());
    ASSERT_FALSE(QFileInfo::exists(agent));
    // The window's first painting (its backing store, the fonts' caches) may
    // still be under way when it shows on a loaded machine: the limit is set
    // once the program's size has held for a second, as a rule well before
    // the check.
    rlim_t lastKiB = 0;
    int steady = 0;
    ASSERT_TRUE(waitUntil([&] {
        const rlim_t nowKiB = statusKiB("VmSize");
        steady = nowKiB == lastKiB ? steady + 1 : 0;
        lastKiB = nowKiB;
        QThread::msleep(180);
        return steady >= 5 || !running();
    }));
    ASSERT_TRUE(running());
    if (QFileInfo::exists(agent))
        GTEST_SKIP() << "the check ran while the start still grew (a loaded machine): no limit to run it under";
    // From now on the libraries the check loads still fit, a thread's stack
    // (8 MiB) no longer does.
    const rlim_t limit = (statusKiB("VmSize") + 4096) * 1024;
    const struct rlimit tight{limit, limit};
    ASSERT_EQ(::prlimit(pid_t(corvane->processId()), RLIMIT_AS, &tight, nullptr), 0);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(agent) || !running(); }));
    ASSERT_TRUE(running()) << (corvane->exitStatus() == QProcess::NormalExit ? "ended" : "crashed");
    EXPECT_TRUE(QFileInfo::exists(agent)) << "the update check ran";
    EXPECT_TRUE(endsBy(SIGTERM));
}

// A package of 60,000 entries opened under a limit of 200,000 KiB, below
// what the start itself may take: five starts, each of which shows a window
// (the main window or the box that says memory ran out) or ends by itself,
// and each ends by SIGTERM through its event loop. The start waited for
// ever on the system bus's thread that could not be made (no window, and
// SIGTERM did nothing), or the memory box stayed unpainted.
TEST_F(EndSignal, UnderATightMemoryLimitTheStartNeverHangs)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
    const QString package = cvtest::testDir() + "/large.sis";
    const QByteArray bytes = manyFilesPackage(60000);
    ASSERT_TRUE(cvtest::writeFile(package, bytes));
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        start({package}, 200000);
        EXPECT_TRUE(waitUntil([&] { return shown("Corvane") > 0 || !running(); })) << "no window";
        if (running()) {
            // The open runs on after the window shows.
            waitUntil([&] { return !running(); }, 3000);
        }
        if (running())
            EXPECT_TRUE(endsBy(SIGTERM));
        else
            EXPECT_EQ(corvane->exitStatus(), QProcess::NormalExit) << "aborted or crashed";
        EXPECT_EQ(cvtest::readFile(package), bytes) << "the package was written";
    }
}
