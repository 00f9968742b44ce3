// Trovik as a real program, brought in and started the way Corvane's update
// check does it: the check's first tick has Ambrik write the agent, the
// second starts it through ccn.bat. The agent talks to a loopback server and
// to a "Corvane" command box that this test holds.
#include "platform/Folders.h"
#include "platform/desktop/Connectivity.h"
#include "platform/windowdir/WindowHelpers.h"
#include "shell/Module1.h"
#include "shell/desktop/Companions.h"

#include "LoopbackHttp.h"
#include "WindowTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

using namespace windowdir;
using Step = Module1::DownloadUpdateResult::Step;

namespace {

bool agentWindowExists(WindowDirectory *dir)
{
    return !dir->findWindow("ThunderRT6Main", "Corvane Download Agent", Qt::CaseSensitive).isNull();
}

} // namespace

TEST(TrovikProgram, TheUpdateCheckDeploysAndStartsItAndItReportsFinish)
{
    WindowDirectory::setInstance(nullptr);
    WindowDirectory *dir = WindowDirectory::instance();
    ASSERT_TRUE(dir->open());
    desktop::FixedConnectivity network(true);
    ASSERT_TRUE(Module1::SetUpWorkFolders());
    Module1::AgentsDisabled = false;
    Module1::InstallFolder = cvtest::binDir(); // where Ambrik is found

    cvtest::LoopbackHttp server;
    cvtest::HttpAnswer version;
    version.body = "0.1\r\n";
    server.answer("/VelmoraTech/Downloads/Software/Windows/Corvane/corvane_version.txt", version);
    qputenv("CORVANE_UPDATE_URL", server.base().toUtf8());
    const QString work = Module1::TempFolder + "Corvane/";
    ASSERT_TRUE(cvtest::writeFile(work + "avs.dat", "0.1\r\n"));

    // First tick: Ambrik writes the agent it carries, byte for byte.
    const auto first = Module1::DownloadUpdate();
    ASSERT_EQ(first.step, Step::AmbrikStarted);
    ASSERT_TRUE(first.run && first.run->waitForEnd(20000));
    ASSERT_TRUE(QFileInfo(work + "Trovik").isExecutable());
    EXPECT_EQ(cvtest::readFile(work + "Trovik"), cvtest::readFile(cvtest::binDir() + "/Trovik")) << "byte-identical";

    cvtest::CommandBox box;
    box.publish(dir, "Corvane");

    // Second tick: ccn.bat starts it.
    const auto second = Module1::DownloadUpdate();
    ASSERT_EQ(second.step, Step::TrovikStarted);
    EXPECT_TRUE(second.stopTimer);
    ASSERT_TRUE(cvtest::spinUntil([&] { return agentWindowExists(dir); }));

    // A second copy finds the first and ends at once, sending nothing.
    QProcess again;
    again.setWorkingDirectory(work);
    again.start("./Trovik", QStringList{});
    ASSERT_TRUE(cvtest::spinUntil([&] { return again.state() == QProcess::NotRunning; }));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(box.received.isEmpty());
    EXPECT_TRUE(agentWindowExists(dir));

    // After Timer1's 3 s the first fetches the version, finds Corvane up to
    // date, says "Finish" and ends.
    ASSERT_TRUE(cvtest::spinUntil([&] { return !box.received.isEmpty(); }, 30000));
    EXPECT_EQ(box.received, QStringList{"Finish"});
    EXPECT_TRUE(cvtest::spinUntil([&] { return !agentWindowExists(dir); }));
    EXPECT_EQ(server.requests.count(), 1);
    EXPECT_EQ(cvtest::readFile(work + "navs.dat"), "0.1\r\n");
    qunsetenv("CORVANE_UPDATE_URL");
    WindowDirectory::setInstance(nullptr);
}

// The agent alone (its Corvane gone) whose version fetch the server takes
// and never answers: it ends by its own rule, its ticks without a version
// file (5 here instead of 300), while the fetch is still held.
TEST(TrovikProgram, WithItsFetchHeldTheAgentEndsByItsOwnRule)
{
    if (!desktop::Connectivity::instance().isOnline())
        GTEST_SKIP() << "offline: the agent fetches nothing";
    cvtest::LoopbackHttp server;
    cvtest::HttpAnswer held;
    held.delayMs = 3600 * 1000;
    server.answer("/VelmoraTech/Downloads/Software/Windows/Corvane/corvane_version.txt", held);
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_UPDATE_URL", server.base());
    env.insert("CORVANE_TEST_VERSION_WAIT_TICKS", "5");
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.start(cvtest::binDir() + "/Trovik", QStringList{});
    ASSERT_TRUE(agent.waitForStarted(cvtest::kPatienceMs));
    EXPECT_TRUE(cvtest::spinUntil([&] { return agent.state() == QProcess::NotRunning; }, cvtest::kPatienceMs))
        << "still running";
    EXPECT_EQ(server.requests.count(), 1) << "the fetch was made and held";
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);
    if (agent.state() != QProcess::NotRunning) {
        agent.kill();
        agent.waitForFinished(cvtest::kPatienceMs);
    }
}
