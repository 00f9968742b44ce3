// The update agent's core against a loopback HTTP server the test starts:
// the version check and its question, the download with its checks, Save,
// and the ways the agent ends.
#include "agents/updater/UpdateAgent.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowHelpers.h"

#include "LoopbackHttp.h"
#include "Patience.h"
#include "UpdaterSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace updater;
using cvtest::HttpAnswer;
using windowdir::WindowDirectory;

namespace {

// The expected request paths are built from this prefix: the version file directly under it and an
// archive as "Corvane4.2.zip".
const QString kPath = QStringLiteral("/VelmoraTech/Downloads/Software/Windows/Corvane/");
const QString kVersionPath = kPath + QStringLiteral("corvane_version.txt");

// The status stays 200 and the whole body goes out under its true Content-Length. Cases that need
// a broken answer start from this one and change a single field.
HttpAnswer ok(const QByteArray &body)
{
    HttpAnswer a;
    a.body = body;
    return a;
}

// The body can be given as well, so an error status can carry content that would be accepted under
// 200. That way only the status can be what rejects it.
HttpAnswer status(int code, const QByteArray &body = "error page")
{
    HttpAnswer a;
    a.status = code;
    a.body = body;
    return a;
}

// Scripted answers, with a look at the agent whenever a box is shown.
struct WatchedInteraction : ScriptedInteraction
{
    // Runs before the scripted answer is given, so it sees the agent as it stands while the box is
    // up. It may be left unset.
    std::function<void()> onMessage;
    MsgAnswer message(const MessageRequest &request) override
    {
        if (onMessage)
            onMessage();
        return ScriptedInteraction::message(request);
    }
};

// Each test gets its own loopback server, folders and window directory, and drives the agent by
// calling its timer methods directly. What the agent does outwards is recorded in sent, ends and
// shows; tests that loop over cases reset these themselves.
class Trovik : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Load() refuses to go on when it finds another agent's window, so no test may start with
        // the directory an earlier one used.
        WindowDirectory::setInstance(nullptr);
        temp = cvtest::testDir() + QStringLiteral("/tmp/");
        QDir().mkpath(temp + QStringLiteral("Corvane"));
        options.tempFolder = temp;
        options.server = QUrl(server.base());
        // Timers tick only when a test ticks them.
        options.timer1Ms = options.timer2Ms = options.timer3Ms = 3600 * 1000;
        // A silent server fails a transfer after half a second. Scripted pauses that should not
        // trip this have to stay below it, such as the 300 ms delay and the 100 ms trickle used
        // further down.
        options.transferTimeoutMs = 500;
        // Reads the member at each call, so a test can go offline by setting online alone.
        options.isConnected = [this] { return online; };
        options.sendMsg = [this](const QString &word) { sent << word; };
    }
    void TearDown() override
    {
        // The agent is destroyed while the directory it shows its window in is still set; only
        // then is the directory dropped.
        agent.reset();
        WindowDirectory::setInstance(nullptr);
    }

    // Options must be set before this call. The new agent is built first, then the assignment
    // destroys the old one, and only then does Load() look for other agents, so the old one's
    // window is not in the way. References from an earlier load() dangle afterwards.
    UpdateAgent &load()
    {
        agent = std::make_unique<UpdateAgent>(options);
        // Connected before Load(), because Load() itself can emit ended.
        QObject::connect(agent.get(), &UpdateAgent::ended, [this] { ++ends; });
        QObject::connect(agent.get(), &UpdateAgent::showWindow, [this] { ++shows; });
        EXPECT_TRUE(agent->Load());
        return *agent;
    }
    // One tick of Timer1, and the fetch it starts run to its end.
    void tick1()
    {
        // Returns at once if the tick starts no fetch. On a time-out the ASSERT leaves only this
        // helper, and the calling test goes on to its own checks.
        agent->Timer1_Timer();
        ASSERT_TRUE(cvtest::spinUntil([this] { return !agent->isFetching(); }));
    }
    // The published version: the agent writes the fetched body here on one tick and acts on it on
    // a later one. Tests write it themselves to skip the fetch.
    QString navs() const { return temp + QStringLiteral("Corvane/navs.dat"); }
    // The version of the Corvane that is running, which the agent compares with the published one.
    QString avs() const { return temp + QStringLiteral("Corvane/avs.dat"); }
    QString archive(const QString &v) const { return temp + QStringLiteral("Corvane Update/Corvane") + v + ".zip"; }
    // Hidden files are listed too, so a partial download under a dot name would also show up.
    QStringList updateFolderFiles() const
    {
        return QDir(temp + QStringLiteral("Corvane Update")).entryList(QDir::Files | QDir::Hidden);
    }

    // Declared before agent, so it is destroyed after it.
    cvtest::LoopbackHttp server;
    QString temp;
    bool online = true;
    AgentOptions options;
    std::unique_ptr<UpdateAgent> agent;
    QStringList sent;
    int ends = 0;
    int shows = 0;
};

} // namespace

// The version file is put in place by hand, so a single Timer1 tick goes straight to the
// comparison, with no HTTP involved.
TEST_F(Trovik, VersionCasesDecideBetweenFinishTheQuestionAndSilence)
{
    const QString avail = QStringLiteral("Click OK to download new version of Corvane");
    // Versions are compared and shown with one decimal: 4.06 and 4.07 both become 4.1, so no
    // question is asked, while 4.25 becomes 4.3. The published 4.10 is 4.1 and so below 4.5. A
    // running version of 4.061 or "4,1" counts as unknown and drops out of the question. 97 zeros
    // and "4.2" make 100 characters, the longest text still accepted.
    const struct {
        const char *running; // nullptr: no avs.dat
        QString published;
        QString question; // "" when none is asked
        bool finish;      // "Finish" sent (else the agent ends silently)
    } cases[] = {
        {"4.06\r\n", "4.1\r\n", "", true},
        {"4.06\r\n", "4.07", "", true},
        {"4.5\r\n", "4.10", "", true},
        {"4.06\r\n", "4.2\r\n",
         "Corvane version 4.2 is now available, your current version is 4.1\r\n\r\n" + avail, true},
        {"4.061\r\n", "4.2", "Corvane version 4.2 is now available\r\n\r\n" + avail, true},
        {nullptr, "4.2", "Corvane version 4.2 is now available\r\n\r\n" + avail, true},
        {"4,1\r\n", " 4.25 ", "Corvane version 4.3 is now available\r\n\r\n" + avail, true},
        {"4.06\r\n", QString(97, '0') + "4.2", "Corvane version 4.2 is now available, your current version is 4.1\r\n\r\n" + avail, true},
        {"4.06\r\n", QString(98, '0') + "4.2", "", false}, // 101 characters
        {"4.06\r\n", "abc", "", false},
        {"4.06\r\n", "0.04", "", false},
        {"4.06\r\n", "4.1.2", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.published.toStdString());
        sent.clear();
        ends = 0;
        // Otherwise the case without a running version would find the file of the case before it.
        QFile::remove(avs());
        if (c.running) {
            ASSERT_TRUE(cvtest::writeFile(avs(), c.running));
        }
        UpdateAgent &a = load();
        // Written after load(), since Load() deletes a leftover version file.
        ASSERT_TRUE(cvtest::writeFile(navs(), c.published.toUtf8()));
        ScriptedInteraction boxes;
        boxes.messageAnswers = {MsgAnswer::Cancel};
        // With the file already there nothing is asynchronous: question, "Finish" and end all
        // happen inside this call, so the checks need no waiting.
        a.Timer1_Timer();

        EXPECT_FALSE(a.isTimer1Enabled());
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(sent, c.finish ? QStringList{"Finish"} : QStringList{});
        if (c.question.isEmpty()) {
            EXPECT_TRUE(boxes.messages.isEmpty());
        } else {
            ASSERT_EQ(boxes.messages.size(), 1);
            EXPECT_EQ(boxes.messages[0].text, c.question);
            EXPECT_EQ(boxes.messages[0].buttons, MsgButtons::OkCancel);
            EXPECT_EQ(boxes.messages[0].icon, MsgIcon::Information);
            EXPECT_EQ(boxes.messages[0].title, "Corvane Download Agent");
        }
        EXPECT_TRUE(server.requests.isEmpty()) << "no archive is fetched after Cancel";
    }
}

TEST_F(Trovik, UpToDateOverHttpSendsFinishWithoutAQuestion)
{
    server.answer(kVersionPath, ok("0.1\r\n"));
    ASSERT_TRUE(cvtest::writeFile(avs(), "0.1\r\n"));
    ScriptedInteraction boxes;
    UpdateAgent &a = load();
    // The first tick only fetches and stores the body; the agent stays Loaded. The second tick
    // reads the file and decides.
    tick1();
    EXPECT_EQ(cvtest::readFile(navs()), "0.1\r\n") << "the body unchanged";
    EXPECT_EQ(a.state(), UpdateAgent::State::Loaded);
    tick1();
    EXPECT_EQ(a.state(), UpdateAgent::State::Ended);
    EXPECT_EQ(sent, QStringList{"Finish"});
    EXPECT_TRUE(boxes.messages.isEmpty());
    // One request in two ticks: with a version file present, Timer1 does not fetch again.
    EXPECT_EQ(server.requests, QStringList{kVersionPath});
    EXPECT_EQ(ends, 1);
}

TEST_F(Trovik, NewerVersionIsAskedForDownloadedShownAndSaved)
{
    const QByteArray zip = cvtest::makeZip("CorvaneSetup", QByteArray(200000, 'z'));
    server.answer(kVersionPath, ok("4.2"));
    HttpAnswer slow = ok(zip);
    // Leaves room for about seven Timer3 ticks of 40 ms before the answer starts, yet stays under
    // the 500 ms transfer time-out.
    slow.delayMs = 300;
    server.answer(kPath + "Corvane4.2.zip", slow);
    ASSERT_TRUE(cvtest::writeFile(avs(), "4.06\r\n"));
    // An archive of the same name is already there, and a good download has to replace it.
    ASSERT_TRUE(cvtest::writeFile(archive("4.2"), "an older download"));
    options.timer3Ms = 40; // so "Download" repeats while the answer is delayed
    ScriptedInteraction boxes;
    boxes.messageAnswers = {MsgAnswer::Ok};
    UpdateAgent &a = load();
    // Starts the real timers for Timer3's sake; Timer1 and Timer2 keep their one-hour interval and
    // are still ticked by hand.
    a.startTimers();
    tick1();
    // Called directly, not through tick1(), so that the Downloading state can be checked before
    // the archive has arrived.
    a.Timer1_Timer();
    EXPECT_EQ(a.state(), UpdateAgent::State::Downloading);
    EXPECT_TRUE(a.isTimer3Enabled());
    ASSERT_TRUE(cvtest::spinUntil([&] { return a.state() != UpdateAgent::State::Downloading; }));

    EXPECT_EQ(a.state(), UpdateAgent::State::Presenting);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(a.isTimer3Enabled());
    EXPECT_EQ(cvtest::readFile(archive("4.2")), zip);
    EXPECT_EQ(a.setupFilePath(), archive("4.2"));
    EXPECT_EQ(updateFolderFiles(), QStringList{"Corvane4.2.zip"});
    EXPECT_EQ(a.label2Text(), QStringLiteral("File size: %1 bytes").arg(zip.size()));
    EXPECT_EQ(a.label3Text(), "File version:4.2");
    // Two "Download" words at the least, and the closing "Finish".
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent.first(), "Download");
    EXPECT_GE(sent.count("Download"), 2) << "repeated by Timer3 while the archive comes in";
    EXPECT_EQ(sent.last(), "Finish");
    EXPECT_EQ(server.requests, (QStringList{kVersionPath, kPath + "Corvane4.2.zip"}));
    ASSERT_EQ(boxes.messages.size(), 1);

    // Save: into a folder, over a file of that name, with or without a
    // trailing separator; a folder that cannot take it gives the system's error.
    const QString folder = cvtest::testDir() + "/saved";
    QDir().mkpath(folder);
    ASSERT_TRUE(cvtest::writeFile(folder + "/Corvane4.2.zip", "someone else's file"));
    FileDialogAnswer chosen;
    chosen.accepted = true;
    chosen.paths = {folder + "/"};
    // The list holds its own copy of chosen, so changing the paths below does not alter the first
    // answer. The default answer in second place is a cancelled dialog.
    boxes.fileAnswers = {chosen, FileDialogAnswer{}};
    chosen.paths = {folder + "/missing"};
    boxes.fileAnswers.push_back(chosen);
    a.Command1_Click();
    a.Command1_Click(); // cancelled
    a.Command1_Click();
    ASSERT_EQ(boxes.fileDialogs.size(), 3);
    EXPECT_EQ(boxes.fileDialogs[0].title, "Select folder to save file");
    EXPECT_EQ(boxes.fileDialogs[0].mode, FileDialogRequest::Mode::Folder);
    EXPECT_EQ(cvtest::readFile(folder + "/Corvane4.2.zip"), zip);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Corvane4.2.zip"});
    // The version question, the saved notice and the error. The cancelled dialog adds no box.
    ASSERT_EQ(boxes.messages.size(), 3);
    EXPECT_EQ(boxes.messages[1].text, "Downloaded file saved to " + folder + "/Corvane4.2.zip");
    EXPECT_EQ(boxes.messages[1].icon, MsgIcon::Information);
    // The wording comes from the system, so the test only requires that it is not the success text
    // and not empty.
    EXPECT_FALSE(boxes.messages[2].text.startsWith("Downloaded")) << boxes.messages[2].text.toStdString();
    EXPECT_FALSE(boxes.messages[2].text.isEmpty());
    EXPECT_EQ(boxes.messages[2].icon, MsgIcon::Critical);

    // "Finish" was already sent once when the download ended; clearing the list shows that
    // Unload() sends it again.
    sent.clear();
    a.Unload();
    EXPECT_EQ(sent, QStringList{"Finish"});
    EXPECT_EQ(ends, 1);
}

TEST_F(Trovik, FailedVersionAnswersWriteNoVersionFileAndTheNextTickTriesAgain)
{
    HttpAnswer stalled = ok("4.2");
    stalled.stall = true;
    // Nothing is scripted for /gone, so the server answers the redirected request with its default
    // 404.
    HttpAnswer moved = status(302, "");
    moved.location = (server.base() + "/gone").toUtf8();
    // The three bytes that arrive read "4.2", a valid version. Only the comparison with the
    // promised length of 7 can reject them.
    HttpAnswer cut = ok("4.2.0.0");
    cut.sendOnly = 3;
    // Never still for the transfer's time-out, never done: the fetch's own
    // time limit ends it (it ran for ever, and so did the agent).
    HttpAnswer dripping = ok(QByteArray(100000, '4'));
    // 100000 bytes at 100 ms each would take 10000 s, and no pause reaches the 500 ms time-out.
    // The 3000 ms limit set below has to end it.
    dripping.trickleMs = 100;
    const struct { const char *name; HttpAnswer answer; } cases[] = {
        {"404", status(404)}, {"500", status(500, "4.2")}, {"empty", ok("")}, {"stalled", stalled},
        {"redirect to 404", moved}, {"cut short", cut}, {"a byte at a time", dripping},
    };
    options.versionFetchLimitMs = 3000;
    // One agent goes through all the cases, so each failed fetch must leave it fit to try again on
    // the next tick.
    UpdateAgent &a = load();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(kVersionPath, c.answer);
        tick1();
        EXPECT_FALSE(QFile::exists(navs()));
        EXPECT_EQ(a.state(), UpdateAgent::State::Loaded);
        EXPECT_TRUE(a.isTimer1Enabled());
    }
    // One request for each of the seven cases. The redirect's second request went to /gone and is
    // not counted under this path.
    EXPECT_EQ(server.requests.count(kVersionPath), 7);
    EXPECT_TRUE(sent.isEmpty());

    // A redirect is followed; the next good answer is taken.
    moved.location = (server.base() + "/here").toUtf8();
    server.answer(kVersionPath, moved);
    server.answer("/here", ok("4.2\r\n"));
    tick1();
    EXPECT_EQ(cvtest::readFile(navs()), "4.2\r\n");
    EXPECT_EQ(ends, 0);
}

TEST_F(Trovik, AVersionBodyAbove64KiBEndsTheAgentSilently)
{
    // One byte over the limit ends the agent during the fetch itself, without a second tick and
    // without a version file.
    server.answer(kVersionPath, ok(QByteArray(kMaxVersionBody + 1, '4')));
    UpdateAgent &a = load();
    tick1();
    EXPECT_EQ(a.state(), UpdateAgent::State::Ended);
    EXPECT_FALSE(QFile::exists(navs()));
    EXPECT_TRUE(sent.isEmpty());

    // Exactly 64 KiB is read, and then ends as a text above 100 characters.
    server.answer(kVersionPath, ok(QByteArray(kMaxVersionBody, '4')));
    // Replaces the first agent, so a must not be used from here on.
    UpdateAgent &b = load();
    tick1();
    EXPECT_EQ(QFileInfo(navs()).size(), kMaxVersionBody);
    b.Timer1_Timer();
    EXPECT_EQ(b.state(), UpdateAgent::State::Ended);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(Trovik, FailedDownloadsKeepTheOlderArchiveAndEndWithFinish)
{
    const QByteArray zip = cvtest::makeZip("CorvaneSetup", QByteArray(50000, 's'));
    // The Content-Length still gives the full size, so the early close can be noticed from the
    // length alone.
    HttpAnswer truncated = ok(zip);
    truncated.sendOnly = zip.size() / 2;
    HttpAnswer stalled = ok(zip);
    stalled.stall = true;
    // The Content-Length matches these shortened bytes, so HTTP reports success and only the check
    // of the archive itself can refuse it.
    HttpAnswer unended = ok(zip.left(zip.size() - 10)); // whole as sent, but no end record
    HttpAnswer noLengthCut = ok(zip.left(zip.size() / 2));
    // Without a length the closed connection looks like a normal end of the body, so here too the
    // content has to give the cut away.
    noLengthCut.noLength = true;
    HttpAnswer dripping = ok(zip);
    dripping.trickleMs = 100;
    options.archiveFetchLimitMs = 3000;
    const struct { const char *name; HttpAnswer answer; } cases[] = {
        {"404", status(404)},
        {"500", status(500, zip)},
        {"empty", ok("")},
        {"truncated", truncated},
        {"not a ZIP", ok("<html><body>Maintenance</body></html>")},
        {"no end record", unended},
        {"cut without a length", noLengthCut},
        {"stalled", stalled},
        {"a byte at a time", dripping},
    };
    ASSERT_TRUE(cvtest::writeFile(avs(), "4.06\r\n"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        ends = 0;
        // Written anew for each case, so that every failure is shown to leave it untouched.
        ASSERT_TRUE(cvtest::writeFile(archive("4.2"), "the older archive"));
        server.answer(kVersionPath, ok("4.2"));
        server.answer(kPath + "Corvane4.2.zip", c.answer);
        WatchedInteraction boxes;
        boxes.messageAnswers = {MsgAnswer::Ok};
        UpdateAgent &a = load();
        QList<bool> timer3AtMessage;
        // Taken while each box is up: first the question, before Timer3 has started, then the
        // failure, by which time it must have been stopped.
        boxes.onMessage = [&] { timer3AtMessage << a.isTimer3Enabled(); };
        tick1();
        a.Timer1_Timer();
        ASSERT_TRUE(cvtest::spinUntil([&] { return a.state() == UpdateAgent::State::Ended; }));
        EXPECT_EQ(timer3AtMessage, (QList<bool>{false, false})) << "no \"Download\" while the failure is shown";

        EXPECT_EQ(cvtest::readFile(archive("4.2")), "the older archive");
        EXPECT_EQ(updateFolderFiles(), QStringList{"Corvane4.2.zip"}) << "no partial file left";
        ASSERT_EQ(boxes.messages.size(), 2);
        EXPECT_TRUE(boxes.messages[1].text.startsWith("Download failed: ")) << boxes.messages[1].text.toStdString();
        EXPECT_GT(boxes.messages[1].text.size(), QString("Download failed: ").size());
        EXPECT_EQ(boxes.messages[1].title, "Corvane Download Agent");
        EXPECT_EQ(sent.first(), "Download");
        EXPECT_EQ(sent.last(), "Finish");
        EXPECT_FALSE(a.isTimer3Enabled());
        EXPECT_EQ(shows, 0);
        EXPECT_EQ(ends, 1);
        QFile::remove(navs());
    }
}

TEST_F(Trovik, OfflineTheWaitEndsOnThe301stSecondTick)
{
    online = false;
    server.answer(kVersionPath, ok("4.2"));
    UpdateAgent &a = load();
    // No real time passes: each pair of calls stands for one second of both timers. Timer2 counts
    // to 300 here, and only the next call ends the agent.
    for (int i = 0; i < 300; ++i) {
        a.Timer1_Timer();
        a.Timer2_Timer();
    }
    EXPECT_EQ(a.versionWaitTicks(), 300);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(sent.isEmpty());
    a.Timer2_Timer();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(sent, QStringList{"Finish"});
    EXPECT_TRUE(server.requests.isEmpty()) << "no fetch is tried offline";
    a.Timer2_Timer();
    a.Timer1_Timer();
    EXPECT_EQ(ends, 1) << "an ended agent stays ended";

    // The wait counts while no version file can be acted on: an empty one
    // (which Timer1 leaves as it is) counts as none; it once held the
    // agent for ever. A version text stops the count.
    sent.clear();
    UpdateAgent &b = load();
    ASSERT_TRUE(cvtest::writeFile(navs(), ""));
    // Still offline, so Timer1 cannot replace the empty file, and the count runs exactly as it
    // does with no file.
    for (int i = 0; i < 300; ++i) {
        b.Timer1_Timer();
        b.Timer2_Timer();
    }
    EXPECT_EQ(b.state(), UpdateAgent::State::Loaded);
    b.Timer2_Timer();
    EXPECT_EQ(b.state(), UpdateAgent::State::Ended);
    EXPECT_EQ(sent, QStringList{"Finish"});
    UpdateAgent &c = load();
    ASSERT_TRUE(cvtest::writeFile(navs(), "4.2"));
    // Well past the 301 ticks that would end a waiting agent. Timer1 is not ticked, so the version
    // is never acted on and the agent stays Loaded.
    for (int i = 0; i < 400; ++i)
        c.Timer2_Timer();
    EXPECT_EQ(c.versionWaitTicks(), 0);
    EXPECT_EQ(c.state(), UpdateAgent::State::Loaded);
}

TEST_F(Trovik, LoadRemovesALeftoverVersionFileAndASecondAgentEndsAtOnce)
{
    ASSERT_TRUE(cvtest::writeFile(navs(), "9.9"));
    load();
    EXPECT_FALSE(QFile::exists(navs()));
    EXPECT_TRUE(QFileInfo(temp + "Corvane Update").isDir());
    EXPECT_EQ(windowdir::AppTitle(), "Corvane Download Agent");
    EXPECT_FALSE(windowdir::FindApplicationWindow("Corvane Download Agent", Qt::CaseSensitive).isNull());

    // Another program's application window, as another Trovik shows it.
    WindowDirectory other(WindowDirectory::defaultRoot(), QStringLiteral("Trovik"));
    // Published through a separate directory object on the same root, so the agent meets it as a
    // window of another program. The title differs from the agent's own only in case.
    const auto otherApp = other.publish({}, windowdir::WindowRole::Application, "ThunderRT6Main",
                                        "corvane download agent", false, nullptr);
    // Takes the test's own agent away first, so the other window is the only candidate left.
    agent.reset();
    load(); // compared exactly: a differently spelt title is not another Trovik
    other.setWindowText(otherApp, "Corvane Download Agent");
    // Not made through load(), which expects Load() to succeed; here it has to fail and report
    // ended.
    agent = std::make_unique<UpdateAgent>(options);
    QObject::connect(agent.get(), &UpdateAgent::ended, [this] { ++ends; });
    ends = 0;
    EXPECT_FALSE(agent->Load());
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(sent.isEmpty());

    // Without a safe temp folder nothing is made anywhere.
    options.tempFolder.clear();
    // With the other window gone, the refusal below can only come from the missing temp folder.
    other.withdraw(otherApp);
    UpdateAgent none(options);
    EXPECT_FALSE(none.Load());
}

// A version file of 2 GB (sparse) is read no further than the agent uses:
// in a child whose address space is limited far below that size, the
// published one ends the agent without a word, as a fetched text above
// 64 KiB does, and the running one counts as no running version. Read
// whole, either ended the agent for want of memory.
TEST_F(Trovik, AVersionFileOfGigabytesIsReadOnlyAsFarAsItIsUsed)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limit here";
    constexpr qint64 kHuge = qint64(2) << 30;
    const auto huge = [](const QString &path) {
        QFile f(path);
        // Growing the file by resize() writes no data, so the 2 GiB take up next to no disk space.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(kHuge);
    };
    const QString avail = QStringLiteral("Click OK to download new version of Corvane");
    const struct {
        const char *what;
        bool hugeRunning;     // else the published one is the huge file
        QString question;     // "" when none is asked
        QStringList sent;
    } cases[] = {
        {"published", false, "", {}},
        {"running", true, "Corvane version 4.2 is now available\r\n\r\n" + avail, {"Finish"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The running version may be written before load(), but the published one only after it,
        // because Load() would delete it.
        ASSERT_TRUE(c.hugeRunning ? huge(avs()) : cvtest::writeFile(avs(), "4.06\r\n"));
        UpdateAgent &a = load();
        ASSERT_TRUE(c.hugeRunning ? cvtest::writeFile(navs(), "4.2\r\n") : huge(navs()));
        ASSERT_EQ(QFileInfo(c.hugeRunning ? avs() : navs()).size(), kHuge);
        // Cleared before the fork, so the child starts from empty records and can judge its own
        // outcome by them.
        sent.clear();
        ends = 0;
        // The memory limit then binds the child alone. The child works on copies of the agent,
        // sent and ends, so the parent sees none of its changes and learns the result from the
        // exit status.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // What the process maps now and 256 MiB more.
            long pages = 0;
            // The first field of statm is the mapped size in pages. If it can't be read, pages
            // stays 0 and the child exits with 10 instead of running without a proper limit.
            if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            // With 50000 pages of 4096 bytes this gives 204800000 + 268435456 bytes. A 2 GiB
            // buffer cannot fit in the 256 MiB left over.
            const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
            const struct rlimit r{limit, limit};
            if (pages == 0 || ::setrlimit(RLIMIT_AS, &r) != 0)
                ::_exit(10);
            // The child ends here whatever happens: nothing of the test
            // goes on in it.
            try {
                ScriptedInteraction boxes;
                boxes.messageAnswers = {MsgAnswer::Cancel};
                a.Timer1_Timer();
                // A case without a question must show no box at all; otherwise exactly one box
                // with the expected text.
                const bool asked = c.question.isEmpty()
                                       ? boxes.messages.isEmpty()
                                       : boxes.messages.size() == 1 && boxes.messages[0].text == c.question;
                ::_exit(ends == 1 && sent == c.sent && asked ? 0 : 11);
            } catch (...) {
                ::_exit(12);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit status, so the code below is read only after a
        // normal exit.
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set; 11: another outcome; 12: out of memory";
        }
        // The parent's copy never ticked and is still loaded. It goes before the files do, and the
        // next case starts without either huge file.
        agent.reset();
        QFile::remove(avs());
        QFile::remove(navs());
    }
}
