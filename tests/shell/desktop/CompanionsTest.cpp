/*
 * These tests drive how Module1 finds and starts two companion programs, Ambrik and Trovik. A
 * DownloadUpdate tick starts Ambrik while Trovik is absent, and once Trovik's file exists it
 * writes ccn.bat and has sh run it. The fixture replaces launching, connectivity and messages with
 * objects the tests can inspect, while folders, the agents flag and the closing callback are
 * static state in Module1 that has to be set before each test. The last test runs the batch file
 * for real.
 */
#include "shell/desktop/Companions.h"

#include "platform/Folders.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/Connectivity.h"
#include "shell/Module1.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using desktop::LaunchRequest;
using Step = Module1::DownloadUpdateResult::Step;

namespace {

// Writes a file and makes it executable for its owner. The ASSERT leaves only this helper when it
// fails, so the calling test runs on.
void makeProgramFile(const QString &path, const QByteArray &text = "#!/bin/sh\n")
{
    ASSERT_TRUE(cvtest::writeFile(path, text));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Module1 is never handed these members, yet its launches and messages show up in them, so they
// must exist before a test calls it. GoogleTest builds a new fixture for each test, which starts
// the recordings and the counter afresh.
class Companions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Module1::SetUpWorkFolders());
        Module1::InstallFolder = cvtest::testDir() + QStringLiteral("/install");
        Module1::AgentsDisabled = false;
        // Counts the request to close instead of ending the test process, so a test can go on as
        // if the user had cancelled the close.
        Module1::EndThroughClose = [this] { ++ends; };
        ambrik = Module1::InstallFolder + QStringLiteral("/Ambrik");
        makeProgramFile(ambrik);
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it must be gone before the fixture is destroyed.
        Module1::EndThroughClose = nullptr;
        // A test with a missing Ambrik leaves this flag true, and it would silence the agents in
        // whatever runs next.
        Module1::AgentsDisabled = false;
    }

    desktop::RecordingLauncher launcher;
    desktop::FixedConnectivity network{true};
    ScriptedInteraction answers;
    QString ambrik;
    int ends = 0;
};

} // namespace

TEST_F(Companions, AmbrikIsFoundBesideTheProgramElseInTheInstallFolder)
{
    const QString own = cvtest::testDir() + QStringLiteral("/own");
    QDir().mkpath(own);
    EXPECT_EQ(Module1::LocateAmbrik(own), ambrik);
    makeProgramFile(own + QStringLiteral("/Ambrik"));
    EXPECT_EQ(Module1::LocateAmbrik(own), own + QStringLiteral("/Ambrik"));
    // A folder given with a trailing slash must not yield a doubled one in the result.
    EXPECT_EQ(Module1::LocateAmbrik(own + QLatin1Char('/')), own + QStringLiteral("/Ambrik"));
    QFile::remove(ambrik);
    // The copy in the "own" subfolder still exists, so the empty result also shows that the search
    // does not descend into subfolders.
    EXPECT_EQ(Module1::LocateAmbrik(cvtest::testDir()), QString());
}

TEST_F(Companions, RunAmbrikPassesTheVerbOfTheTargetPlatformAndReturnsTheRun)
{
    const struct
    {
        int platform;
        const char *verb;
    } cases[] = {{0, "verify1"}, {1, "verify2"}, {2, "verify2"}};
    for (const auto &c : cases) {
        // Forgets the previous round, so that exactly one launch is expected for each platform.
        launcher.clear();
        EXPECT_NE(Module1::RunAmbrik(c.platform), nullptr);
        ASSERT_EQ(launcher.detached().size(), 1);
        EXPECT_EQ(launcher.detached()[0].program, ambrik);
        EXPECT_EQ(launcher.detached()[0].arguments, QStringList{QLatin1String(c.verb)});
    }
    // A start that fails gives a null run without any message, unlike a missing file, which is
    // reported.
    launcher.startFails = [](const LaunchRequest &) { return true; };
    EXPECT_EQ(Module1::RunAmbrik(0), nullptr);
    EXPECT_TRUE(answers.messages.isEmpty());
}

TEST_F(Companions, AMissingAmbrikIsReportedOnceAndEndsThroughTheClose)
{
    QFile::remove(ambrik);
    EXPECT_EQ(Module1::RunAmbrik(0), nullptr);
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(answers.messages[0].text, QStringLiteral("Corvane Error: File Ambrik not found"));
    EXPECT_EQ(answers.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(answers.messages[0].title, QStringLiteral("Corvane"));
    // The flag is what keeps the later calls quiet: both RunAmbrik and DownloadUpdate then return
    // without a second message or close request.
    EXPECT_TRUE(Module1::AgentsDisabled);
    EXPECT_EQ(ends, 1);
    // The close was cancelled: the program runs on without agents and says
    // nothing more.
    EXPECT_EQ(Module1::RunAmbrik(0), nullptr);
    EXPECT_EQ(Module1::DownloadUpdate().step, Step::Nothing);
    EXPECT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(launcher.detached().isEmpty());
}

TEST_F(Companions, TheUpdateCheckMissingAmbrikEndsThroughTheCloseToo)
{
    QFile::remove(ambrik);
    const auto r = Module1::DownloadUpdate();
    EXPECT_EQ(r.step, Step::Nothing);
    // The timer is left running here; the agents flag, not the timer, is what stops further ticks
    // from acting.
    EXPECT_FALSE(r.stopTimer);
    EXPECT_EQ(answers.messages.size(), 1);
    EXPECT_EQ(ends, 1);
}

TEST_F(Companions, TheFirstTickHasAmbrikWriteTrovikTheSecondStartsIt)
{
    auto first = Module1::DownloadUpdate();
    EXPECT_EQ(first.step, Step::AmbrikStarted);
    // The timer must keep going, because only a later tick can notice that Trovik has arrived.
    EXPECT_FALSE(first.stopTimer);
    ASSERT_EQ(launcher.detached().size(), 1);
    EXPECT_EQ(launcher.detached()[0].program, ambrik);
    EXPECT_EQ(launcher.detached()[0].arguments, QStringList{QStringLiteral("Trovik")});

    // The test creates the file itself, as the recorded launch leaves none behind. TempFolder has
    // to end in a slash for this path to be right.
    makeProgramFile(Module1::TempFolder + QStringLiteral("Corvane/Trovik"));
    launcher.clear();
    auto second = Module1::DownloadUpdate();
    EXPECT_EQ(second.step, Step::TrovikStarted);
    EXPECT_TRUE(second.stopTimer);
    const QString batch = Module1::ToolFolder + QStringLiteral("ccn.bat");
    ASSERT_EQ(launcher.detached().size(), 1);
    EXPECT_EQ(launcher.detached()[0].program, QStringLiteral("/bin/sh"));
    // The batch path is a single argument, so blanks in it need no quoting at this point.
    EXPECT_EQ(launcher.detached()[0].arguments, QStringList{batch});
    EXPECT_EQ(cvtest::readFile(batch), Module1::TrovikBatchText(Module1::TempFolder));
    EXPECT_TRUE(answers.messages.isEmpty());
}

TEST_F(Companions, ABatchFileThatCannotStartStillEndsThePeriodicCheck)
{
    makeProgramFile(Module1::TempFolder + QStringLiteral("Corvane/Trovik"));
    launcher.startFails = [](const LaunchRequest &) { return true; };
    auto r = Module1::DownloadUpdate();
    EXPECT_EQ(r.step, Step::Nothing);
    // Once Trovik's file is present the check ends, whether or not the start succeeds.
    EXPECT_TRUE(r.stopTimer);

    // ccn.bat cannot be written: a folder stands in its place.
    launcher.startFails = nullptr;
    launcher.clear();
    // mkpath cannot create a folder where a file of that name exists, so a ccn.bat left by the
    // first tick has to go first.
    QFile::remove(Module1::ToolFolder + QStringLiteral("ccn.bat"));
    ASSERT_TRUE(QDir().mkpath(Module1::ToolFolder + QStringLiteral("ccn.bat")));
    r = Module1::DownloadUpdate();
    EXPECT_EQ(r.step, Step::Nothing);
    EXPECT_TRUE(r.stopTimer);
    EXPECT_TRUE(launcher.detached().isEmpty());
}

TEST_F(Companions, OfflineOrWithAgentsDisabledATickDoesNothing)
{
    network.online = false;
    // A nonzero start value makes it visible that the call clears the flags when offline.
    int flags = 7;
    EXPECT_FALSE(Module1::IsConnectedToInternet(&flags));
    EXPECT_EQ(flags, 0);
    auto r = Module1::DownloadUpdate();
    EXPECT_EQ(r.step, Step::Nothing);
    EXPECT_FALSE(r.stopTimer);

    network.online = true;
    EXPECT_TRUE(Module1::IsConnectedToInternet());
    Module1::AgentsDisabled = true;
    // With Trovik in place and the network up, a tick would normally start it and stop the timer,
    // so the disabled flag alone accounts for the idle result.
    makeProgramFile(Module1::TempFolder + QStringLiteral("Corvane/Trovik"));
    r = Module1::DownloadUpdate();
    EXPECT_EQ(r.step, Step::Nothing);
    EXPECT_FALSE(r.stopTimer);
    EXPECT_TRUE(launcher.detached().isEmpty());
    EXPECT_TRUE(answers.messages.isEmpty());
}

// ccn.bat as the real sh runs it, from a temp folder whose path holds
// blanks, a quote and "$": the stand-in Trovik starts in its own folder and
// in a session of its own, so it outlives Corvane.
TEST(CompanionsReal, TheBatchFileStartsTrovikInItsFolder)
{
    desktop::FixedConnectivity network(true);
    Module1::AgentsDisabled = false;
    Module1::TempFolder = cvtest::testDir() + QStringLiteral("/it's a $HOME \"tmp\"/");
    Module1::ToolFolder = cvtest::testDir() + QStringLiteral("/tool folder $x/");
    ASSERT_TRUE(QDir().mkpath(Module1::TempFolder + QStringLiteral("Corvane")));
    ASSERT_TRUE(QDir().mkpath(Module1::ToolFolder));
    // The sixth field of /proc/<pid>/stat is the session id on Linux. Splitting at blanks finds it
    // because the command name in the second field holds none. ran.txt is a relative path, so it
    // lands in the folder where the script was started.
    makeProgramFile(Module1::TempFolder + QStringLiteral("Corvane/Trovik"),
                    "#!/bin/sh\nread -r a b c d e sid rest < /proc/$$/stat\npwd > ran.txt\necho $sid >> ran.txt\n");

    const auto r = Module1::DownloadUpdate();
    ASSERT_EQ(r.step, Step::TrovikStarted);
    ASSERT_NE(r.run, nullptr);
    // The output may be read only after the run has ended.
    ASSERT_TRUE(r.run->waitForEnd(20000));
    const QList<QByteArray> lines = cvtest::readFile(Module1::TempFolder + QStringLiteral("Corvane/ran.txt")).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(QString::fromUtf8(lines[0]), Module1::TempFolder + QStringLiteral("Corvane"));
    // getsid(0) is the session of the test process, so a different number shows that Trovik was
    // detached from it.
    EXPECT_NE(lines[1].toLongLong(), qint64(::getsid(0)));
}
