// Quillon, the signing robot: its command words, one instance, and the
// answer it types into a console that our tool runner started; the real
// program in real processes, and its timers' decisions in process.
#include "agents/robot/Robot.h"

#include "platform/toolrun/ToolBatchRun.h"
#include "platform/windowdir/CommandMailbox.h"
#include "platform/windowdir/WindowDirectory.h"
#include "Patience.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using windowdir::WindowDirectory;
using windowdir::WindowHandle;

namespace {

using cvtest::spinUntil;

// Sends from another thread while this one keeps serving its own windows.
bool send(const QString &text)
{
    return cvtest::fromOtherThread(
        [text] { return CommandMailbox::Send(QStringLiteral("Quillon"), text, Qt::CaseSensitive); });
}

class RobotProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowDirectory::setInstance(nullptr);
        ASSERT_TRUE(WindowDirectory::instance()->open());
        folder = cvtest::testDir() + QLatin1Char('/');
    }
    void TearDown() override
    {
        if (robot.state() != QProcess::NotRunning) {
            robot.kill();
            robot.waitForFinished(cvtest::kPatienceMs);
        }
        WindowDirectory::setInstance(nullptr);
    }

    void startRobot()
    {
        robot.start(cvtest::binDir() + QStringLiteral("/Quillon"), {});
        ASSERT_TRUE(robot.waitForStarted(cvtest::kPatienceMs));
        ASSERT_TRUE(spinUntil([] { return !CommandMailbox::FindTextBox("Quillon", Qt::CaseSensitive).isNull(); },
                              cvtest::kPatienceMs));
    }

    // A runner-started tool that waits for one line and records it.
    void startConsoleTool(toolrun::ToolBatchRun &run, const QString &result)
    {
        toolrun::ToolBatchSpec order;
        order.batchPath = folder + QStringLiteral("t.bat");
        order.workingFolder = folder;
        order.toolLine = QStringLiteral("read answer; printf '[%s]' \"$answer\" > ") + toolrun::shellQuote(folder + result);
        ASSERT_TRUE(run.start(order));
    }

    QProcess robot;
    QString folder;
};

} // namespace

TEST_F(RobotProgram, AnswersOnlyAfterTheExactWordRun)
{
    startRobot();
    toolrun::ToolBatchRun run;
    startConsoleTool(run, QStringLiteral("answer.txt"));

    for (const char *wrong : {"Run", "run ", "RUN", ""}) {
        ASSERT_TRUE(send(QLatin1String(wrong))) << wrong;
        EXPECT_FALSE(spinUntil([&] { return !run.isRunning(); }, 800)) << "answered after \"" << wrong << "\"";
    }
    ASSERT_TRUE(send(QStringLiteral("run")));
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, cvtest::kPatienceMs));
    EXPECT_EQ(cvtest::readFile(folder + QStringLiteral("answer.txt")), "[n]");

    // While "run" stands, a later console is answered as well.
    toolrun::ToolBatchRun second;
    startConsoleTool(second, QStringLiteral("second.txt"));
    ASSERT_TRUE(spinUntil([&] { return !second.isRunning(); }, cvtest::kPatienceMs));
    EXPECT_EQ(cvtest::readFile(folder + QStringLiteral("second.txt")), "[n]");

    // "close" ends the robot; the mailbox still finds its box although the
    // consoles it answered carried its caption.
    ASSERT_TRUE(send(QStringLiteral("close")));
    EXPECT_TRUE(robot.waitForFinished(cvtest::kPatienceMs));
    EXPECT_EQ(robot.exitStatus(), QProcess::NormalExit);
}

TEST_F(RobotProgram, RetitlesTheConsoleItAnswers)
{
    startRobot();
    // A console whose tool never reads: the robot keeps typing, and titles it.
    toolrun::ToolBatchSpec order;
    order.batchPath = folder + QStringLiteral("s.bat");
    order.workingFolder = folder;
    order.toolLine = QStringLiteral("sleep 30");
    toolrun::ToolBatchRun run;
    ASSERT_TRUE(run.start(order));
    ASSERT_TRUE(send(QStringLiteral("run")));
    EXPECT_TRUE(spinUntil([&] { return WindowDirectory::instance()->info(run.consoleWindow())->text == "Quillon"; },
                          cvtest::kPatienceMs));
    run.close();
    ASSERT_TRUE(spinUntil([&] { return !run.isRunning(); }, cvtest::kPatienceMs));
}

TEST_F(RobotProgram, ASecondStartEndsAndACloseMessageEndsTheFirst)
{
    startRobot();
    QProcess second;
    second.start(cvtest::binDir() + QStringLiteral("/Quillon"), {});
    ASSERT_TRUE(second.waitForFinished(cvtest::kPatienceMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(robot.state(), QProcess::Running);
    int robots = 0;
    for (const windowdir::WindowInfo &w : WindowDirectory::instance()->topLevelWindows())
        robots += w.className == QLatin1String("ThunderRT6FormDC") && w.text == QLatin1String("Quillon");
    EXPECT_EQ(robots, 1);

    const WindowHandle main = WindowDirectory::instance()->findWindow("ThunderRT6FormDC", "Quillon", Qt::CaseSensitive);
    ASSERT_FALSE(main.isNull());
    EXPECT_FALSE(WindowDirectory::instance()->info(main)->visible) << "the robot's window stays hidden";
    EXPECT_TRUE(WindowDirectory::instance()->postClose(main));
    EXPECT_TRUE(robot.waitForFinished(cvtest::kPatienceMs));
}

// Started by Corvane, the robot holds the read end of a pipe whose write
// end only Corvane holds: a Corvane killed during a signing job (kill -9,
// no "close" sent) closes it, and the robot ends instead of staying in
// "run".
TEST_F(RobotProgram, EndsWhenTheProgramThatStartedItIsGone)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ASSERT_EQ(::fcntl(pipe[1], F_SETFD, FD_CLOEXEC), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_CALLER_FD"), QString::number(pipe[0]));
    robot.setProcessEnvironment(env);
    startRobot();
    ::close(pipe[0]);
    ASSERT_TRUE(send(QStringLiteral("run")));
    EXPECT_FALSE(robot.waitForFinished(500)) << "it serves while its starter lives";
    ::close(pipe[1]); // what the kernel does when the starter is killed
    ASSERT_TRUE(robot.waitForFinished(cvtest::kPatienceMs)) << "the robot outlived its starter";
    EXPECT_EQ(robot.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(robot.exitCode(), 0);
}

// Without a runtime folder, a folder another local user made first under
// the temp folder's well-known name does not cut the robot off: it and we
// meet in a folder of the user's own, and "close" ends it.
TEST(RobotFolder, AFolderPlantedByAnotherUserDoesNotStopTheRobot)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a folder of another user needs root to make";
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray planted = QFile::encodeName(QDir::tempPath() + "/velmoratech-" + QString::number(::getuid()));
    QDir(QFile::decodeName(planted)).removeRecursively();
    ASSERT_EQ(::mkdir(planted.constData(), 0700), 0);
    ASSERT_EQ(::chown(planted.constData(), 65534, 65534), 0);

    WindowDirectory::setInstance(nullptr);
    ASSERT_TRUE(WindowDirectory::instance()->open());
    EXPECT_FALSE(WindowDirectory::instance()->root().startsWith(QFile::decodeName(planted)));
    QProcess robot;
    robot.start(cvtest::binDir() + QStringLiteral("/Quillon"), {});
    ASSERT_TRUE(robot.waitForStarted(cvtest::kPatienceMs));
    const bool found = spinUntil(
        [] { return !CommandMailbox::FindTextBox("Quillon", Qt::CaseSensitive).isNull(); }, cvtest::kPatienceMs);
    EXPECT_TRUE(found);
    if (found)
        EXPECT_TRUE(send(QStringLiteral("close")));
    EXPECT_TRUE(spinUntil([&] { return robot.state() == QProcess::NotRunning; }, cvtest::kPatienceMs));
    if (robot.state() != QProcess::NotRunning) {
        robot.kill();
        robot.waitForFinished(cvtest::kPatienceMs);
    }
    WindowDirectory::setInstance(nullptr);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    ::rmdir(planted.constData());
}

TEST(RobotTimers, WordsSwitchTheAnsweringAndNoConsoleStopsIt)
{
    WindowDirectory::setInstance(nullptr);
    ASSERT_TRUE(WindowDirectory::instance()->open());
    QString box;
    robot::Robot r([&box] { return box; });
    int closes = 0;
    QObject::connect(&r, &robot::Robot::closeRequested, [&] { ++closes; });

    box = QStringLiteral("run");
    r.Timer2_Timer();
    EXPECT_TRUE(r.isAnswering());
    r.Timer1_Timer(); // no console: answering stops
    EXPECT_FALSE(r.isAnswering());
    r.Timer2_Timer(); // the word still stands: on again
    EXPECT_TRUE(r.isAnswering());

    box = QStringLiteral("proc_ok");
    r.Timer1_Timer();
    r.Timer2_Timer();
    EXPECT_FALSE(r.isAnswering());
    EXPECT_EQ(closes, 0);
    box = QStringLiteral("Close");
    r.Timer2_Timer();
    EXPECT_EQ(closes, 0);
    box = QStringLiteral("close");
    r.Timer2_Timer();
    EXPECT_EQ(closes, 1);
    WindowDirectory::setInstance(nullptr);
}
