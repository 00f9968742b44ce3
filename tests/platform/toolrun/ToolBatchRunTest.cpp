// The tool runner: the batch text, the arguments as the tool receives them,
// secrets kept out of the file, the run's environment, the hidden console
// and the ways a run ends.
#include "platform/toolrun/ToolBatchRun.h"

#include "platform/EndSignals.h"

#include "HeldExec.h"
#include "Patience.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <future>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace toolrun;
using windowdir::WindowDirectory;
using windowdir::WindowHandle;
using cvtest::fromOtherThread;
using cvtest::spinUntil;

namespace {

// A private window directory for each test, installed as the process-wide one.
class ToolBatchRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = cvtest::testDir() + QStringLiteral("/windows");
        QDir().mkpath(root);
        directory = std::make_unique<WindowDirectory>(root, QStringLiteral("Corvane"));
        WindowDirectory::setInstance(directory.get());
        // A folder name that would break an unquoted or double-quoted line.
        folder = cvtest::testDir() + QStringLiteral("/it's a $(touch pwned); x`id` \"bin\"/");
        QDir().mkpath(folder);
    }
    void TearDown() override { WindowDirectory::setInstance(nullptr); }

    // A small tool that writes each argument on its own line.
    void writeEchoTool()
    {
        const QString tool = folder + QStringLiteral("echoargs");
        cvtest::writeFile(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
        QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    }

    ToolBatchSpec order(const QString &toolLine)
    {
        ToolBatchSpec s;
        s.batchPath = folder + QStringLiteral("cv.bat");
        s.workingFolder = folder;
        s.toolLine = toolLine;
        return s;
    }

    std::unique_ptr<WindowDirectory> directory;
    QString folder;
};

bool processAlive(qint64 pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))
        && !cvtest::readFile(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

// The processes of a process group that still run (an ended one whose
// parent was killed stays a zombie until the harness reaps it).
QStringList liveInGroup(qint64 group)
{
    QStringList live;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat = cvtest::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group)
            live << pid;
    }
    return live;
}

} // namespace

TEST(ToolBatchText, QuotesEveryWordForTheShell)
{
    struct Case { const char *word; const char *quoted; };
    const Case cases[] = {
        {"", "''"},
        {"/a b/cv.pkg", "'/a b/cv.pkg'"},
        {"it's", "'it'\\''s'"},
        {"$(rm -rf x); `id` \"q\"", "'$(rm -rf x); `id` \"q\"'"},
        {"''", "''\\'''\\'''"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shellQuote(QString::fromUtf8(c.word)), QString::fromUtf8(c.quoted)) << c.word;

    EXPECT_EQ(batchText("/t/bin/", "./makesis -v  '/t/bin/cv.pkg'"),
              "cd '/t/bin/'\n./makesis -v  '/t/bin/cv.pkg'\n");
    EXPECT_EQ(consoleClassName(), "ConsoleWindowClass");
    EXPECT_EQ(consoleCaption(), "/bin/cmd");
}

TEST_F(ToolBatchRunTest, EachArgumentArrivesIntactAndNothingElseRuns)
{
    writeEchoTool();
    const QStringList args = {folder + "cv.pkg", "a;b", "$(touch pwned)", "`touch pwned2`", "it's \"x\"", " lead", ""};
    QString line = QStringLiteral("./echoargs");
    for (const QString &a : args)
        line += QLatin1Char(' ') + shellQuote(a);
    line += QStringLiteral("  > ") + shellQuote(folder + "op.res");

    ToolBatchRun run;
    int finishedCode = -99;
    QObject::connect(&run, &ToolBatchRun::finished, [&](int code) { finishedCode = code; });
    ASSERT_TRUE(run.start(order(line))) << qPrintable(run.errorString());
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
    EXPECT_EQ(finishedCode, 0) << run.diagnostics().constData();

    QByteArray expected;
    for (const QString &a : args)
        expected += "[" + a.toUtf8() + "]\n";
    EXPECT_EQ(cvtest::readFile(folder + "op.res"), expected);
    EXPECT_FALSE(QFileInfo::exists(folder + "pwned"));
    EXPECT_FALSE(QFileInfo::exists(folder + "pwned2"));
    EXPECT_FALSE(QFileInfo::exists(cvtest::testDir() + "/pwned"));
    EXPECT_EQ(cvtest::readFile(folder + "cv.bat"), batchText(folder, line).toUtf8());
}

TEST_F(ToolBatchRunTest, SecretsLiveOnlyInTheRunsEnvironment)
{
    const QString secret = QStringLiteral("pa ss'\"$(touch pwned)w0rd");
    const QString tmp = cvtest::testDir() + QStringLiteral("/private tmp/");
    QDir().mkpath(tmp);
    ToolBatchSpec s = order(QStringLiteral("printf '%s|%s|%s' \"$CV_PW\" \"$TMPDIR\" \"$(pwd)/\" > ")
                           + shellQuote(folder + "op.res"));
    s.environment.insert(QStringLiteral("CV_PW"), secret);
    s.tempFolder = tmp;
    ToolBatchRun run;
    ASSERT_TRUE(run.start(s));
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(cvtest::readFile(folder + "op.res")), secret + "|" + tmp + "|" + folder);
    EXPECT_FALSE(cvtest::readFile(folder + "cv.bat").contains("w0rd"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("CV_PW")) << "the caller's environment stays clean";
    EXPECT_FALSE(QFileInfo::exists(folder + "pwned"));
}

TEST_F(ToolBatchRunTest, ExitCodeAndFailureToWriteTheBatch)
{
    ToolBatchRun run;
    ASSERT_TRUE(run.start(order(QStringLiteral("exit 7"))));
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
    EXPECT_EQ(run.exitCode(), 7);

    ToolBatchSpec bad = order(QStringLiteral("true"));
    bad.batchPath = cvtest::testDir() + QStringLiteral("/missing folder/cv.bat");
    ToolBatchRun refused;
    int emitted = 0;
    QObject::connect(&refused, &ToolBatchRun::finished, [&] { ++emitted; });
    EXPECT_FALSE(refused.start(bad));
    EXPECT_FALSE(refused.errorString().isEmpty());
    EXPECT_FALSE(refused.isRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, 0);
}

TEST_F(ToolBatchRunTest, StandardInputStaysOpenUntilTheToolIsAnswered)
{
    ToolBatchRun run;
    ASSERT_TRUE(run.start(order(QStringLiteral("read answer; printf '%s' \"$answer\" > ") + shellQuote(folder + "op.res"))));
    // A tool that reads waits instead of meeting end-of-file.
    EXPECT_FALSE(spinUntil([&] { return !run.isRunning(); }, 500));
    run.writeInput("secret\n");
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
    EXPECT_EQ(cvtest::readFile(folder + "op.res"), "secret");
}

TEST_F(ToolBatchRunTest, KeysTypedIntoTheConsoleReachTheTool)
{
    ToolBatchRun run;
    ASSERT_TRUE(run.start(order(QStringLiteral("read answer; printf '[%s]' \"$answer\" > ") + shellQuote(folder + "op.res"))));
    WindowDirectory other(directory->root(), QStringLiteral("Quillon"));
    const WindowHandle console = other.findWindow("ConsoleWindowClass", {});
    ASSERT_FALSE(console.isNull());
    EXPECT_TRUE(fromOtherThread([&] { return other.postKeystrokes(console, "n\n"); }));
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
    EXPECT_EQ(cvtest::readFile(folder + "op.res"), "[n]");
    // Keys for a console that is gone are dropped.
    other.postKeystrokes(console, "late\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(cvtest::readFile(folder + "op.res"), "[n]");
}

TEST_F(ToolBatchRunTest, HiddenConsoleIsPublishedAndItsCloseEndsTheProcessGroup)
{
    // The tool starts a child of its own; closing must reach it too.
    ToolBatchRun run;
    ASSERT_TRUE(run.start(order(QStringLiteral("sleep 60 & echo $! > child.pid; wait"))));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(folder + "child.pid").size() > 0; }, 10000));
    const qint64 child = cvtest::readFile(folder + "child.pid").trimmed().toLongLong();
    ASSERT_GT(child, 0);

    WindowDirectory other(directory->root(), QStringLiteral("Quillon"));
    const WindowHandle console = other.findWindow("ConsoleWindowClass", "/bin/cmd");
    ASSERT_FALSE(console.isNull());
    EXPECT_EQ(console, run.consoleWindow());
    EXPECT_FALSE(other.info(console)->visible);
    EXPECT_EQ(other.info(console)->pid, QCoreApplication::applicationPid());

    // Another program retitles it, as the signing robot does.
    EXPECT_TRUE(fromOtherThread([&] { return other.sendSetText(console, "Quillon"); }));
    EXPECT_EQ(other.info(console)->text, "Quillon");

    int finishedCode = -99;
    QObject::connect(&run, &ToolBatchRun::finished, [&](int code) { finishedCode = code; });
    EXPECT_TRUE(fromOtherThread([&] { return other.postClose(console); }));
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
    EXPECT_EQ(finishedCode, ToolBatchRun::kNoExitCode);
    EXPECT_TRUE(spinUntil([&] { return !processAlive(child); }, 5000)) << "the tool's child is gone too";
    EXPECT_FALSE(other.info(console).has_value()) << "withdrawn at the end";
    EXPECT_TRUE(other.findWindow("ConsoleWindowClass", {}).isNull());
}

TEST_F(ToolBatchRunTest, CloseKillsAToolThatIgnoresTerm)
{
    ToolBatchRun run;
    ASSERT_TRUE(run.start(order(QStringLiteral("trap '' TERM; touch ready; while :; do sleep 0.1; done"))));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(folder + "ready"); }, 10000));
    QElapsedTimer t;
    t.start();
    run.close();
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
    EXPECT_GE(t.elapsed(), ToolBatchRun::kKillAfterMs - 20) << "TERM was given its time first";
}

// A tool told to end (TERM) is given its time: the run ends once the tool
// has, not when its shell does, and nothing of the run's group is left.
TEST_F(ToolBatchRunTest, ARunClosedEndsWhenItsToolHasEnded)
{
    const QString tool = folder + QStringLiteral("slowend");
    cvtest::writeFile(tool, "#!/bin/sh\ntrap 'sleep 0.3; echo ended > ended; exit 0' TERM\ntouch ready\n"
                            "while :; do sleep 0.05; done\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        QFile::remove(folder + "ready");
        QFile::remove(folder + "ended");
        auto run = std::make_unique<ToolBatchRun>();
        ASSERT_TRUE(run->start(order(QStringLiteral("./slowend"))));
        const qint64 group = run->processId();
        ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(folder + "ready"); }, 10000));
        if (destroyed) {
            run.reset();
        } else {
            run->close();
            ASSERT_TRUE(spinUntil([&] { return !run->isRunning(); }, 10000));
        }
        EXPECT_EQ(cvtest::readFile(folder + "ended"), "ended\n") << "the tool ended in its own time";
        EXPECT_EQ(liveInGroup(group), QStringList());
    }
}

TEST_F(ToolBatchRunTest, NoConsoleOptionPublishesNothing)
{
    ToolBatchSpec s = order(QStringLiteral("sleep 0.3"));
    s.console = false;
    ToolBatchRun run;
    ASSERT_TRUE(run.start(s));
    EXPECT_TRUE(run.consoleWindow().isNull());
    EXPECT_TRUE(directory->findWindow("ConsoleWindowClass", {}).isNull());
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
}

TEST_F(ToolBatchRunTest, WaitsForThePrecedingRunWithinItsBound)
{
    bool ended = false;
    ToolBatchSpec s = order(QStringLiteral("touch ran"));
    s.precedingRunEnded = [&] { return ended; };
    ToolBatchRun run;
    ASSERT_TRUE(run.start(s));
    EXPECT_TRUE(run.isRunning());
    EXPECT_FALSE(spinUntil([&] { return QFileInfo::exists(folder + "ran"); }, 300)) << "held while the run goes on";
    ended = true;
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(folder + "ran"));

    // A preceding run that never ends holds the batch only for the bound.
    QFile::remove(folder + "ran");
    s.precedingRunEnded = [] { return false; };
    s.waitBoundMs = 300;
    ToolBatchRun bounded;
    ASSERT_TRUE(bounded.start(s));
    ASSERT_TRUE(spinUntil([&] { return !bounded.isRunning(); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(folder + "ran"));

    // Closed while waiting: it never starts.
    QFile::remove(folder + "ran");
    s.waitBoundMs = 60000;
    ToolBatchRun closed;
    int code = 0;
    QObject::connect(&closed, &ToolBatchRun::finished, [&](int c) { code = c; });
    ASSERT_TRUE(closed.start(s));
    closed.close();
    EXPECT_FALSE(closed.isRunning());
    EXPECT_EQ(code, ToolBatchRun::kNoExitCode);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(folder + "ran"));
}

TEST_F(ToolBatchRunTest, DestroyingARunEndsIt)
{
    qint64 pid = 0;
    {
        ToolBatchRun run;
        ASSERT_TRUE(run.start(order(QStringLiteral("sleep 60"))));
        pid = run.processId();
        ASSERT_GT(pid, 0);
    }
    EXPECT_FALSE(processAlive(pid));
    EXPECT_TRUE(directory->findWindow("ConsoleWindowClass", {}).isNull());
}

// A tool run does not outlive the program that started it: that program
// killed outright (no end path runs), the tool waiting for an answer that
// will never come ends too, and the run's shell with it.
TEST_F(ToolBatchRunTest, ARunEndsWhenTheProgramThatStartedItIsKilled)
{
    // makekeys asks whether to use a password and waits: its input is a
    // pipe this test holds open.
    const QByteArray answers = QFile::encodeName(folder + QStringLiteral("answers"));
    ASSERT_EQ(::mkfifo(answers.constData(), 0600), 0);
    const int held = ::open(answers.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    QProcess caller;
    caller.start(QCoreApplication::applicationDirPath() + QStringLiteral("/cv_toolrun_caller"),
                 {folder + QStringLiteral("mk.bat"), folder,
                  shellQuote(cvtest::binDir() + QStringLiteral("/makekeys"))
                      + QStringLiteral(" -cert -dname 'CN=Jo CO=EN' new.key new.cer < answers > said.txt 2>&1")});
    ASSERT_TRUE(caller.waitForStarted(cvtest::kPatienceMs));
    ASSERT_TRUE(spinUntil([&] { return cvtest::readFile(folder + QStringLiteral("said.txt")).contains("(y/n)"); },
                          cvtest::kPatienceMs));
    ASSERT_TRUE(spinUntil([&] { return caller.canReadLine() || caller.waitForReadyRead(10); }, cvtest::kPatienceMs));
    const qint64 group = caller.readLine().trimmed().toLongLong();
    ASSERT_GT(group, 0);
    ASSERT_FALSE(liveInGroup(group).isEmpty());

    caller.kill();
    ASSERT_TRUE(caller.waitForFinished(cvtest::kPatienceMs));
    EXPECT_TRUE(spinUntil([&] { return liveInGroup(group).isEmpty(); }, cvtest::kPatienceMs))
        << "still running: " << qPrintable(liveInGroup(group).join(QLatin1Char(' ')));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("new.key")));
    ::kill(pid_t(-group), SIGKILL);
    ::close(held);
}

// A run closed while its exec is held ends its child, never this program:
// the forked child takes SIGTERM at its default action, not through this
// program's end handler, which would write into this program's own pipe
// and end it.
TEST_F(ToolBatchRunTest, ARunClosedBeforeItsExecLeavesThisProgramsEndAlone)
{
    const QString tool = folder + QStringLiteral("held-tool");
    cvtest::writeFile(tool, "#!/bin/sh\ntouch ran\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    int ends = 0;
    ASSERT_TRUE(platform::onEndSignal([&ends] { ++ends; }));
    {
        cvtest::HeldExec hold("/held-tool");
        ToolBatchSpec s = order({});
        s.program = tool;
        ToolBatchRun run;
        ASSERT_TRUE(run.start(s)) << qPrintable(run.errorString());
        ASSERT_TRUE(run.isRunning());
        run.close();
        ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, cvtest::kPatienceMs));
        // A byte the child's handler wrote is in the pipe by now: its events come.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_FALSE(hold.releasedByBound()) << "the child was not ended at the close";
    }
    EXPECT_EQ(ends, 0) << "the closed child ended this program";
    EXPECT_FALSE(QFileInfo::exists(folder + "ran"));
    platform::onEndSignal([] {});
}

// The tool's exec held (a slow disk, a loaded machine): start() returns
// at once, and the run's time limit and its close end it, still held; a
// tool that cannot be exec'd (no program in it) ends its run without an
// exit code, saying why. start() waited for the exec on the caller's
// thread, 30 s at most, and then called a held tool one that did not
// start.
TEST_F(ToolBatchRunTest, AStartHeldAtItsExecHoldsNeitherTheCallerNorTheLimit)
{
    const QString tool = folder + QStringLiteral("held-tool");
    cvtest::writeFile(tool, "#!/bin/sh\ntouch ran\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    const QString garbage = folder + QStringLiteral("not-a-program");
    cvtest::writeFile(garbage, QByteArray(64, '\x7f'));
    QFile::setPermissions(garbage, QFile::permissions(garbage) | QFileDevice::ExeOwner);

    struct Case {
        const char *name;
        QString program;
        int timeLimitMs; // 0: closed by the caller
    };
    const Case cases[] = {
        {"ended by its time limit", tool, 200},
        {"closed", tool, 0},
        {"no program", garbage, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cvtest::HeldExec hold("/held-tool");
        ToolBatchSpec s = order({});
        s.program = c.program;
        s.timeLimitMs = c.timeLimitMs;
        ToolBatchRun run;
        int finishedCode = -99;
        QObject::connect(&run, &ToolBatchRun::finished, [&](int code) { finishedCode = code; });
        ASSERT_TRUE(run.start(s)) << qPrintable(run.errorString());
        const bool held = c.program == tool;
        if (held) {
            EXPECT_TRUE(run.isRunning());
            EXPECT_GT(run.processId(), 0);
            if (!c.timeLimitMs)
                run.close();
        }
        ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, cvtest::kPatienceMs));
        EXPECT_EQ(finishedCode, ToolBatchRun::kNoExitCode);
        EXPECT_FALSE(QFileInfo::exists(folder + "ran")) << "the tool ran";
        if (!held)
            EXPECT_FALSE(run.errorString().isEmpty());
    }
}
