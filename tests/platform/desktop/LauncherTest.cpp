/*
 * Checks how other programs are started: run waits for the end within a time limit and collects
 * output and exit code, while startDetached returns a handle, or null when the start fails. The
 * real launcher is tested with small shell commands, several of which leave marks in files.
 * RecordingLauncher and FixedConnectivity each take a process-wide place while they live and give
 * it back when destroyed. Opening a URL goes through whichever launcher is in place, so the
 * recording one shows what would be started.
 */
#include "platform/desktop/Connectivity.h"
#include "platform/desktop/ProgramLauncher.h"
#include "platform/desktop/UrlOpener.h"

#include "platform/EndSignals.h"

#include "HeldExec.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <unistd.h>

using namespace desktop;

TEST(Launcher, RunPassesEachArgumentWholeAndReadsTheOutput)
{
    SystemLauncher launcher;
    // printf repeats its format for the remaining arguments, so the four of them print on lines of
    // their own. With a shell in between, $HOME and * could be expanded and the empty argument
    // lost.
    const QStringList args = {QStringLiteral("%s|\\n"), QStringLiteral("two words"), QStringLiteral("it's \"$HOME\""),
                              QStringLiteral("*"), QString()};
    const RunResult r = launcher.run({QStringLiteral("printf"), args, {}}, 10000);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(r.output), QStringLiteral("two words|\nit's \"$HOME\"|\n*|\n|\n"));
}

TEST(Launcher, RunInTheGivenFolderAndWithTheExitCode)
{
    SystemLauncher launcher;
    // The third member is the folder to start in; pwd prints it, and exit 3 shows that a non-zero
    // code comes through.
    const RunResult r = launcher.run({QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("pwd; exit 3")},
                                      cvtest::testDir()},
                                     10000);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(QString::fromUtf8(r.output).trimmed(), cvtest::testDir());
}

TEST(Launcher, RunPastItsTimeLimitIsKilled)
{
    SystemLauncher launcher;
    QElapsedTimer clock;
    clock.start();
    // sleep would last 30 seconds, so returning in under 10 shows that the limit of 300 ms ended
    // the wait. The program did start, hence started is true while finished is false.
    const RunResult r = launcher.run({QStringLiteral("sleep"), {QStringLiteral("30")}, {}}, 300);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.finished);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(Launcher, AProgramThatDoesNotExistDoesNotStart)
{
    SystemLauncher launcher;
    const QString missing = cvtest::testDir() + QStringLiteral("/no such program");
    EXPECT_FALSE(launcher.run({missing, {}, {}}, 1000).started);
    // A failed start gives a null handle, so callers must check it before use.
    EXPECT_EQ(launcher.startDetached({missing, {}, {}}), nullptr);
    EXPECT_EQ(launcher.startDetached({QString(), {}, {}}), nullptr);
}

TEST(Launcher, ADetachedRunCanBeWaitedForBounded)
{
    SystemLauncher launcher;
    const QString mark = cvtest::testDir() + QStringLiteral("/mark");
    // sh -c takes the argument after its script as $0, so the path needs no quoting inside the
    // script.
    auto run = launcher.startDetached(
        {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; echo done > \"$0\""), mark}, {}});
    ASSERT_NE(run, nullptr);
    EXPECT_GT(run->processId(), 0);
    // A limit of 0 only asks whether the program has ended; once it has, asking again still gives
    // true.
    EXPECT_FALSE(run->waitForEnd(0));
    EXPECT_TRUE(run->waitForEnd(20000));
    EXPECT_TRUE(run->waitForEnd(0));
    EXPECT_EQ(cvtest::readFile(mark), QByteArray("done\n"));
}

// A program that serves only its caller (the signing robot) is given a
// pipe that ends with the caller: a caller killed outright closes its end
// as dropping the run does. Another program started meanwhile does not hold
// the pipe open.
TEST(Launcher, AProgramStartedToEndWithItsCallerSeesTheCallersEnd)
{
    SystemLauncher launcher;
    const QString mark = cvtest::testDir() + QStringLiteral("/ended");
    // The last member, true, asks for the pipe. The script reads it until its end and writes the
    // mark only then. Without CORVANE_CALLER_FD it would end at once, which the waitForEnd(300)
    // below would catch.
    auto run = launcher.startDetached(
        {QStringLiteral("/bin/sh"),
         {QStringLiteral("-c"),
          QStringLiteral("[ -n \"$CORVANE_CALLER_FD\" ] && cat <&$CORVANE_CALLER_FD >/dev/null && echo ended > \"$0\""),
          mark},
         {},
         true});
    ASSERT_NE(run, nullptr);
    // Started while the pipe is open and running longer than the 20 second wait: if it had
    // inherited the caller's end, cat would not see the pipe end in time.
    auto other = launcher.startDetached({QStringLiteral("sleep"), {QStringLiteral("60")}, {}});
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(run->waitForEnd(300)) << "it waits while its caller lives";
    EXPECT_FALSE(QFile::exists(mark));
    // Dropping the handle closes the caller's end. No handle is left to wait on, so the mark file
    // is polled instead.
    run.reset();
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(mark) && waited.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(mark)) << "the caller's end reached it";
    EXPECT_EQ(cvtest::readFile(mark), QByteArray("ended\n"));
    other->terminate();
    EXPECT_TRUE(other->waitForEnd(20000));
}

TEST(Launcher, ADetachedRunHasASessionOfItsOwn)
{
    SystemLauncher launcher;
    const QString out = cvtest::testDir() + QStringLiteral("/sid");
    // The session id is the sixth field of /proc/$$/stat, so five names are read before sid, and
    // rest takes what follows.
    auto run = launcher.startDetached(
        {QStringLiteral("/bin/sh"),
         {QStringLiteral("-c"), QStringLiteral("read -r a b c d e sid rest < /proc/$$/stat; echo $sid > \"$0\""), out},
         {}});
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->waitForEnd(20000));
    const qint64 sid = cvtest::readFile(out).trimmed().toLongLong();
    EXPECT_GT(sid, 0);
    EXPECT_NE(sid, qint64(::getsid(0)));
}

// A detached program ended while its exec is held ends by the signal,
// never through this program's end handler, which its forked children
// would otherwise still have and which would end this program instead.
TEST(Launcher, ADetachedRunEndedBeforeItsExecLeavesThisProgramsEndAlone)
{
    const QString program = cvtest::testDir() + QStringLiteral("/held-program");
    cvtest::writeFile(program, "#!/bin/sh\ntouch \"$0.ran\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    int ends = 0;
    ASSERT_TRUE(platform::onEndSignal([&ends] { ++ends; }));
    {
        // Declared first in this block and so destroyed last: the run's handle is gone before the
        // hold is.
        cvtest::HeldExec hold("/held-program");
        SystemLauncher launcher;
        auto run = launcher.startDetached({program, {}, {}});
        ASSERT_NE(run, nullptr);
        run->terminate();
        EXPECT_TRUE(run->waitForEnd(20000)) << "the signal did not end it";
        // Gives an end signal that did reach this program the chance to be handled before ends is
        // checked.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    EXPECT_EQ(ends, 0) << "the ended program ended this one";
    // The script would have made this file, so its absence shows that the exec did not take place.
    EXPECT_FALSE(QFile::exists(program + ".ran"));
    // The earlier handler refers to the local ends, so it must be replaced before the test
    // returns.
    platform::onEndSignal([] {});
}

TEST(Launcher, TheRecordingLauncherIsTheProcessWideOneWhileItLives)
{
    ProgramLauncher *before = &ProgramLauncher::instance();
    {
        RecordingLauncher fake;
        fake.startFails = [](const LaunchRequest &r) { return r.program == QLatin1String("bad"); };
        fake.answer = [](const LaunchRequest &) {
            RunResult r;
            r.started = r.finished = true;
            r.output = "answer\n";
            return r;
        };
        EXPECT_EQ(&ProgramLauncher::instance(), &fake);
        EXPECT_NE(ProgramLauncher::instance().startDetached({QStringLiteral("good"), {}, {}}), nullptr);
        EXPECT_EQ(ProgramLauncher::instance().startDetached({QStringLiteral("bad"), {}, {}}), nullptr);
        EXPECT_EQ(ProgramLauncher::instance().run({QStringLiteral("q"), {QStringLiteral("a b")}, {}}, 10).output,
                  QByteArray("answer\n"));
        // The failed start is recorded too: good and bad make two.
        ASSERT_EQ(fake.detached().size(), 2);
        ASSERT_EQ(fake.runs().size(), 1);
        EXPECT_EQ(fake.runs()[0].arguments, QStringList{QStringLiteral("a b")});
    }
    EXPECT_EQ(&ProgramLauncher::instance(), before);
}

TEST(Launcher, WithoutAWidgetLayerFilesOpenThroughXdgOpen)
{
    RecordingLauncher fake;
    const QString path = QStringLiteral("/tmp/a file $x.txt");
    EXPECT_TRUE(UrlOpener::instance().open(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(UrlOpener::instance().open(QUrl(QStringLiteral("http://example.invalid/a b"))));
    ASSERT_EQ(fake.detached().size(), 2);
    EXPECT_EQ(fake.detached()[0].program, QStringLiteral("xdg-open"));
    // A local file is passed as a plain path with its blank and $ untouched, while a web address
    // is passed encoded, its blank as %20.
    EXPECT_EQ(fake.detached()[0].arguments, QStringList{path});
    EXPECT_EQ(fake.detached()[1].arguments, QStringList{QStringLiteral("http://example.invalid/a%20b")});
}

// The system's network information answers at once; a fixed answer
// replaces it in tests.
TEST(Connectivity, TheSystemAnswersAndTestsReplaceIt)
{
    QElapsedTimer clock;
    clock.start();
    const bool online = Connectivity::instance().isOnline();
    EXPECT_EQ(Connectivity::instance().isOnline(), online);
    EXPECT_LT(clock.elapsed(), 5000);
    {
        FixedConnectivity offline(false);
        EXPECT_FALSE(Connectivity::instance().isOnline());
    }
    EXPECT_EQ(Connectivity::instance().isOnline(), online);
}

// Offline only where the kernel's interfaces say so: every interface but
// loopback down (or none at all). An interface of unknown state (a virtual
// link) or whose state cannot be read, and a list that cannot be read,
// leave the fetch to decide.
TEST(Connectivity, OnlyInterfacesAllDownCountAsDisconnected)
{
    struct Case {
        const char *name;
        QStringList interfaces; // "name=state"
        bool disconnected;
    };
    // dormant and lowerlayerdown count as down, while the unknown state of lo does not keep the
    // answer from being disconnected.
    const Case cases[] = {
        {"loopback alone", {"lo=unknown"}, true},
        {"one up", {"lo=unknown", "eth0=up", "wlan0=down"}, false},
        {"all down", {"lo=unknown", "eth0=down", "wlan0=dormant", "ifb0=lowerlayerdown"}, true},
        {"a virtual link of unknown state", {"lo=unknown", "eth0=down", "tun0=unknown"}, false},
        {"a state that cannot be read", {"lo=unknown", "eth0=down", "eth1="}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test folder, so each gets a net folder of its own; interfaces left
        // by an earlier case would count otherwise.
        const QString net = cvtest::testDir() + QStringLiteral("/net-") + QString::fromLatin1(c.name).replace(' ', '-');
        for (const QString &i : c.interfaces) {
            // "eth1=" gives an empty state: its folder is made without an operstate file, which is
            // the state that cannot be read.
            const QString name = i.section('=', 0, 0), state = i.section('=', 1);
            ASSERT_TRUE(QDir().mkpath(net + "/" + name));
            if (!state.isEmpty())
                ASSERT_TRUE(cvtest::writeFile(net + "/" + name + "/operstate", state.toUtf8() + "\n"));
        }
        EXPECT_EQ(interfacesReportDisconnected(net), c.disconnected);
    }
    EXPECT_FALSE(interfacesReportDisconnected(cvtest::testDir() + QStringLiteral("/no-such-folder")));
}
