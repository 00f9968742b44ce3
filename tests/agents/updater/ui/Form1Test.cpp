// Trovik's window: hidden until the archive is in, then it shows the
// agent's labels; Close unloads the agent the way the title bar's button
// does.
#include "agents/updater/UpdateAgent.h"
#include "agents/updater/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"

#include "../LoopbackHttp.h"
#include "../UpdaterSupport.h"
#include "ScreenShot.h"
#include "TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

TEST(TrovikWindow, ShowsTheDownloadAndCloseSendsFinish)
{
    windowdir::WindowDirectory::setInstance(nullptr);
    const QByteArray zip = cvtest::makeZip("CorvaneSetup", QByteArray(1234, 'c'));
    cvtest::LoopbackHttp server;
    cvtest::HttpAnswer version, archive;
    // The archive's path below carries this text, so the two must change together.
    version.body = "4.2";
    archive.body = zip;
    const QString path = "/VelmoraTech/Downloads/Software/Windows/Corvane/";
    server.answer(path + "corvane_version.txt", version);
    server.answer(path + "Corvane4.2.zip", archive);

    updater::AgentOptions options;
    options.tempFolder = cvtest::testDir() + "/tmp/";
    QDir().mkpath(options.tempFolder + "Corvane");
    options.server = QUrl(server.base());
    // Only the first timer is meant to fire within the test; an hour keeps the other two out of
    // it.
    options.timer1Ms = 20;
    options.timer2Ms = options.timer3Ms = 3600 * 1000;
    options.isConnected = [] { return true; };
    QStringList sent;
    // Captures the list by reference, so the list is declared before the agent and outlives it.
    options.sendMsg = [&](const QString &word) { sent << word; };
    ScriptedInteraction boxes;
    boxes.messageAnswers = {MsgAnswer::Ok};

    updater::UpdateAgent agent(options);
    ASSERT_TRUE(agent.Load());
    // Window and connection are in place before the timers start, so neither can miss what the
    // agent reports.
    Form1 window(agent);
    bool ended = false;
    QObject::connect(&agent, &updater::UpdateAgent::ended, [&] { ended = true; });
    agent.startTimers();
    // Timers fire only from an event loop, and none has run since they were started.
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(cvtest::spinUntil([&] { return window.isVisible(); }));

    EXPECT_EQ(window.windowTitle(), "Corvane Download Agent");
    // The size is that of the archive, not of the 1234 bytes packed in it: 1276 for local header,
    // name and data, 58 for the directory and 22 for the end record make 1356.
    EXPECT_EQ(window.Label2->text(), QStringLiteral("File size: %1 bytes").arg(zip.size()));
    EXPECT_EQ(window.Label3->text(), "File version:4.2");
    EXPECT_EQ(window.Label5->text(), "Corvane is already downloaded .");
    EXPECT_EQ(window.Label1->text(), "File type: Zip file");
    EXPECT_EQ(sent.last(), "Finish");
    cvtest::shot(&window, "trovik-downloaded");

    // Emptied so that the "Finish" checked at the end can only come from the click, not from the
    // download.
    sent.clear();
    QPushButton *close = nullptr;
    for (QPushButton *b : window.findChildren<QPushButton *>())
        if (b->text() == "Close")
            close = b;
    ASSERT_NE(close, nullptr);
    // click() runs directly connected slots before it returns, so the checks below need no further
    // waiting.
    close->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(ended);
    // Compares the whole list: a second "Finish" or any other word fails as well.
    EXPECT_EQ(sent, QStringList{"Finish"});
    windowdir::WindowDirectory::setInstance(nullptr);
}
