// Start-up of the main program.
// A "running copy" is played by a second window directory in this process
// (its own instance, reached through its socket), served by this thread's
// event loop while the start-up runs on another thread, as two programs
// would run side by side.
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/windowdir/WindowDirectory.h"
#include "platform/windowdir/WindowHelpers.h"
#include "shell/Module1.h"
#include "shell/startup/Startup.h"

#include "PlainUser.h"
#include "TestSupport.h"
#include "UnusableStore.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace windowdir;

namespace {

struct Box : WindowEndpoint
{
    WindowDirectory *dir = nullptr;
    WindowHandle handle;
    QString current;
    int sets = 0;
    std::function<void()> onSet;
    // Files handed over: queued and opened at once (and set as the box's
    // text) unless this says otherwise.
    std::function<void(const std::shared_ptr<Offer> &)> onOffer;
    void setText(const QString &text) override
    {
        current = text;
        ++sets;
        dir->setWindowText(handle, text);
        if (onSet)
            onSet();
    }
    QString text() const override { return current; }
};

// A running copy of the main program as other programs see it.
struct RunningCopy
{
    WindowDirectory dir{WindowDirectory::defaultRoot(), QStringLiteral("Corvane")};
    Box box;
    WindowHandle app, main, frame;

    explicit RunningCopy(bool withMain = true, bool withCommand = true)
    {
        box.dir = &dir;
        app = dir.publish({}, WindowRole::Application, "ThunderRT6Main", "Corvane", false, nullptr);
        if (withMain)
            addMain(withCommand);
    }
    void addMain(bool withCommand = true)
    {
        WindowDirectory::Batch batch(&dir);
        main = dir.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", true, nullptr);
        if (withCommand) {
            frame = dir.publish(main, WindowRole::Other, "ThunderRT6Frame", "Command", false, nullptr);
            box.handle = dir.publish(frame, WindowRole::Other, "ThunderRT6TextBox", "", false, &box);
            dir.setOfferHandler(box.handle, [this](const std::shared_ptr<Offer> &offer) {
                if (box.onOffer) {
                    box.onOffer(offer);
                } else if (offer->queue()) {
                    box.setText(offer->text());
                    offer->done();
                }
            });
        }
    }
    int activations() const { return dir.activationCount(main); }
};

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh process-wide directory in this test's own runtime folder,
        // opened on this thread (its socket is served here).
        WindowDirectory::setInstance(nullptr);
        ASSERT_TRUE(WindowDirectory::instance()->open());
        Module1::SplashActive = false;
        Module1::IsSessionSaved = false;
        Module1::AgentsDisabled = false;
        Module1::TempFolder.clear();
        Module1::AppDataFolder.clear();
        Module1::ToolFolder.clear();
        options.programFolder = cvtest::testDir() + "/prog";
        QDir().mkpath(options.programFolder);
        options.startHidden = [this](const QString &program, const QStringList &args) {
            started << program + " " + args.join(' ');
            return true;
        };
        options.registerFileTypes = [this] { ++fileTypeRegistrations; };
        options.handOverRetryMs = 600;
        options.handOverPollMs = 20;
        options.handOverWaiting = [this] { ++waitingSaid; };
    }
    void TearDown() override { WindowDirectory::setInstance(nullptr); }

    // Runs the start-up on another thread while this one serves messages.
    Module1::FirstWindow runMain(std::function<void()> meanwhile = {})
    {
        auto future = std::async(std::launch::async, [this] { return Module1::Main(options); });
        QElapsedTimer t;
        t.start();
        while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (meanwhile && t.elapsed() > 150) {
                meanwhile();
                meanwhile = {};
            }
        }
        // Posted messages still on their way.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.get();
    }

    QString versionFile() const { return Module1::GetTempDir() + "Corvane/avs.dat"; }

    void setSetting(const QString &key, const QString &value)
    {
        Module1::ReadSetting("Corvane", "general", key, QString());
        Module1::WriteSetting("Corvane", "general", key, value);
    }

    Module1::StartupOptions options;
    QStringList started;
    int fileTypeRegistrations = 0;
    std::atomic<int> waitingSaid{0};
};

} // namespace

TEST_F(Startup, FirstStartPreparesFoldersVersionFileAndAgent)
{
    cvtest::writeFile(options.programFolder + "/Ambrik", "#!/bin/sh\n");
    options.commandLine = "/home/u/a.pkg";

    EXPECT_EQ(runMain(), Module1::FirstWindow::Splash);
    EXPECT_TRUE(Module1::SplashActive);
    EXPECT_EQ(started, QStringList{options.programFolder + "/Ambrik init"});
    EXPECT_EQ(Module1::AmbrikPath, options.programFolder + "/Ambrik");
    EXPECT_EQ(fileTypeRegistrations, 1);
    for (const QString &dir : {Module1::AppDataFolder, Module1::ToolFolder, Module1::TempFolder + "Corvane/"})
        EXPECT_TRUE(QDir(dir).exists()) << dir.toStdString();
    EXPECT_EQ(cvtest::readFile(versionFile()), Module1::ProgramVersion.toUtf8() + "\r\n");
    // Its own application window now carries the plain title.
    EXPECT_EQ(WindowDirectory::instance()->findWindow("ThunderRT6Main", "Corvane"), windowdir::ApplicationWindow());
    // The splash setting was missing: the read stored its default.
    EXPECT_EQ(Module1::ReadSetting("Corvane", "general", "splash", QString()), "True");
}

TEST_F(Startup, VersionFileHoldsExactlyTheVersionAndCrLf)
{
    const QString saved = Module1::ProgramVersion;
    Module1::TempFolder = Module1::GetTempDir();
    QDir().mkpath(Module1::TempFolder + "Corvane");
    for (const QString &version : {QString("2.1"), QString()}) {
        Module1::ProgramVersion = version;
        ASSERT_TRUE(Module1::WriteVersionFile());
        EXPECT_EQ(cvtest::readFile(versionFile()), version.toUtf8() + "\r\n");
    }
    Module1::ProgramVersion = saved;
    // Never through an empty or relative folder.
    for (const QString &bad : {QString(), QString("relative/")}) {
        Module1::TempFolder = bad;
        EXPECT_FALSE(Module1::WriteVersionFile());
    }
    EXPECT_FALSE(QFile::exists("Corvane/avs.dat"));
    EXPECT_FALSE(QFile::exists("relative/Corvane/avs.dat"));
}

TEST_F(Startup, FirstWindowFollowsTheSettings)
{
    struct Case { const char *splash; const char *loadform; Module1::FirstWindow expected; bool sessionSaved; };
    const Case cases[] = {
        {"True", "1", Module1::FirstWindow::Splash, false},
        {"False", "0", Module1::FirstWindow::Main, false},
        {"False", "1", Module1::FirstWindow::Explorer, true},
        {"False", "2", Module1::FirstWindow::BatchFiles, true},
        {"False", "7", Module1::FirstWindow::Main, false},
        {"0", "1", Module1::FirstWindow::Explorer, true},
    };
    for (const Case &c : cases) {
        setSetting("splash", c.splash);
        setSetting("loadform", c.loadform);
        Module1::IsSessionSaved = false;
        Module1::SplashActive = false;
        WindowDirectory::setInstance(nullptr); // each start is a new program
        ASSERT_TRUE(WindowDirectory::instance()->open());
        EXPECT_EQ(runMain(), c.expected) << c.splash << " " << c.loadform;
        EXPECT_EQ(Module1::IsSessionSaved, c.sessionSaved) << c.splash << " " << c.loadform;
        EXPECT_EQ(Module1::SplashActive, c.expected == Module1::FirstWindow::Splash);
    }
}

TEST_F(Startup, AmbrikPathAndItsFallback)
{
    EXPECT_EQ(Module1::AmbrikPathIn("/"), "/Ambrik");
    EXPECT_EQ(Module1::AmbrikPathIn("/opt/cv"), "/opt/cv/Ambrik");
    EXPECT_EQ(Module1::AmbrikPathIn("/opt/cv/"), "/opt/cv/Ambrik");

    // Missing beside the program and in the install folder: no agent runs.
    runMain();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(Module1::AmbrikPath, Module1::InstallFolder + "/Ambrik");
}

TEST_F(Startup, SecondStartHandsThePathOverAndEnds)
{
    RunningCopy copy;
    options.commandLine = "\"/home/u/My Sessions/über.cpf\"";

    EXPECT_EQ(runMain(), Module1::FirstWindow::None);
    EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::Taken);
    EXPECT_TRUE(Module1::HandOverDone(Module1::LastHandOver));
    EXPECT_EQ(Module1::HandOverLine(Module1::LastHandOver, true), "Corvane is already running: it opened the file.");
    EXPECT_EQ(waitingSaid, 1) << "the start said at once that it waits for the open";
    EXPECT_EQ(copy.box.current, "/home/u/My Sessions/über.cpf") << "the file the command line names";
    EXPECT_EQ(copy.box.sets, 1);
    EXPECT_EQ(copy.activations(), 1);
    EXPECT_EQ(fileTypeRegistrations, 0);
    EXPECT_FALSE(QFile::exists(versionFile()));
    EXPECT_FALSE(Module1::SplashActive);
}

// The running copy has a working folder of its own: a start hands it the
// file from its own working folder.
TEST_F(Startup, ARelativePathIsHandedOverFromTheStartsOwnFolder)
{
    const QString here = cvtest::testDir() + "/f1";
    ASSERT_TRUE(QDir().mkpath(here));
    ASSERT_TRUE(cvtest::writeFile(here + "/\"q\".pkg", "&EN\r\n"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here));
    const struct {
        QString commandLine;
        QString handed;
    } cases[] = {
        {"s.pkg", here + "/s.pkg"},
        {"\"my s.pkg\"", here + "/my s.pkg"},
        {"../f1/./s.pkg", here + "/s.pkg"},
        {"\"q\".pkg", here + "/\"q\".pkg"}, // a name holding quotes, as it exists
        {"/abs/s.pkg", "/abs/s.pkg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commandLine.toStdString());
        WindowDirectory::setInstance(nullptr);
        ASSERT_TRUE(WindowDirectory::instance()->open());
        RunningCopy copy;
        options.commandLine = c.commandLine;
        EXPECT_EQ(runMain(), Module1::FirstWindow::None);
        EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::Taken);
        EXPECT_EQ(copy.box.current, c.handed);
    }
    QDir::setCurrent(before);
}

// A file the copy cannot open is not handed over: the start names the file
// and the copy's reason, and fails.
TEST_F(Startup, AFileTheCopyCannotOpenIsNotHandedOver)
{
    RunningCopy copy;
    copy.box.onOffer = [](const std::shared_ptr<Offer> &offer) { offer->refuse("No such file or directory"); };
    options.commandLine = "/home/u/none.pkg";
    EXPECT_EQ(runMain(), Module1::FirstWindow::None);
    EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::Refused);
    EXPECT_FALSE(Module1::HandOverDone(Module1::LastHandOver));
    EXPECT_EQ(Module1::HandOverLine(Module1::LastHandOver, true),
              "Corvane is already running but cannot open /home/u/none.pkg: No such file or directory.");
    EXPECT_EQ(copy.box.sets, 0);
    EXPECT_EQ(fileTypeRegistrations, 0);
}

// The copy queues the file at once and answers once it has dealt with it,
// however long it waits behind a box or other files: opened, not opened
// for the copy's own reason, or cancelled at its question. A copy that
// begins to end meanwhile gives the file back; when it goes on after all
// the file is offered again.
TEST_F(Startup, AQueuedFilesStartWaitsForItsOpen)
{
    struct Case {
        const char *name;
        std::function<void(RunningCopy &, const std::shared_ptr<Offer> &)> end;
        Module1::HandOver outcome;
        QString line;
    };
    const Case cases[] = {
        {"opened",
         [](RunningCopy &copy, const std::shared_ptr<Offer> &held) {
             copy.box.setText(held->text());
             held->done();
         },
         Module1::HandOver::Taken, "Corvane is already running: it opened the file."},
        {"not a valid file",
         [](RunningCopy &, const std::shared_ptr<Offer> &held) { held->refuse("This is not the valid SIS file!"); },
         Module1::HandOver::Refused,
         "Corvane is already running but cannot open /home/u/a.sis: This is not the valid SIS file!"},
        {"too large",
         [](RunningCopy &, const std::shared_ptr<Offer> &held) { held->refuse("File size is too large."); },
         Module1::HandOver::Refused, "Corvane is already running but cannot open /home/u/a.sis: File size is too large."},
        {"cancelled",
         [](RunningCopy &, const std::shared_ptr<Offer> &held) { held->cancel(); },
         Module1::HandOver::Cancelled,
         "Corvane is already running but did not open /home/u/a.sis: the open was cancelled in Corvane."},
        {"the copy begins to end and goes on",
         [](RunningCopy &copy, const std::shared_ptr<Offer> &held) {
             copy.dir.setEnding(true);
             EXPECT_TRUE(held->handedBack());
             copy.box.onOffer = {};
             copy.dir.setEnding(false);
         },
         Module1::HandOver::Taken, "Corvane is already running: it opened the file."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowDirectory::setInstance(nullptr);
        ASSERT_TRUE(WindowDirectory::instance()->open());
        RunningCopy copy;
        std::vector<std::shared_ptr<Offer>> held;
        copy.box.onOffer = [&held](const std::shared_ptr<Offer> &offer) {
            if (offer->queue())
                held.push_back(offer);
        };
        options.commandLine = "/home/u/a.sis";
        options.handOverPatienceMs = 60000;
        waitingSaid = 0;
        const auto first = runMain([&] {
            // The start waits meanwhile, having said so.
            ASSERT_TRUE(cvtest::spinUntil([&] { return held.size() == 1 && waitingSaid == 1; }));
            // The copy's window directory takes the activation as an event.
            EXPECT_TRUE(cvtest::spinUntil([&] { return copy.activations() == 1; }))
                << "brought to the front as soon as the file waits";
            c.end(copy, held[0]);
        });
        EXPECT_EQ(first, Module1::FirstWindow::None);
        EXPECT_EQ(Module1::LastHandOver, c.outcome);
        EXPECT_EQ(Module1::HandOverDone(c.outcome), c.outcome == Module1::HandOver::Taken);
        EXPECT_EQ(Module1::HandOverLine(Module1::LastHandOver, true), c.line);
        EXPECT_EQ(copy.box.sets, c.outcome == Module1::HandOver::Taken ? 1 : 0);
        EXPECT_EQ(copy.activations(), 1);
        EXPECT_EQ(fileTypeRegistrations, 0);
    }
}

// A copy that queued the file and then says nothing for the start's whole
// patience: the start says so, and that the file still waits there.
TEST_F(Startup, ACopySilentAfterQueueingIsReportedSo)
{
    RunningCopy copy;
    copy.box.onOffer = [](const std::shared_ptr<Offer> &offer) { offer->queue(); };
    options.commandLine = "/home/u/a.pkg";
    options.handOverPatienceMs = 300;
    auto start = std::async(std::launch::async, [this] { return Module1::Main(options); });
    ASSERT_TRUE(cvtest::spinUntil([&] { return waitingSaid == 1; }));
    // This thread, the copy's, serves nothing from now on.
    EXPECT_EQ(start.get(), Module1::FirstWindow::None);
    EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::Unanswered);
    EXPECT_FALSE(Module1::HandOverDone(Module1::LastHandOver));
    EXPECT_EQ(Module1::HandOverLine(Module1::LastHandOver, true),
              "Corvane is already running but stopped answering: the file waits there to be opened.");
}

// A name whose bytes are no UTF-8 text is no path the program can hold: a
// start with a copy running hands nothing over and says why, naming the
// file as its bytes are.
TEST_F(Startup, ANameThatIsNotUtf8IsRefusedByTheStart)
{
    const struct {
        QList<QByteArray> args;
        QByteArray folder;
        QString problem;
        QString shown;
    } cases[] = {
        {{"a.pkg"}, "/home/u", "", ""},
        {{"/home/u/\xc3\xbc.pkg"}, "/x\xff", "", ""},
        {{"my", "s.pkg"}, "/home/u", "", ""},
        {{}, "/x\xff", "", ""},
        {{"bad\xff\xfename.pkg"}, "/home/u", "its name is not valid UTF-8", "/home/u/bad\\xFF\\xFEname.pkg"},
        {{"\"/t/\xc3\xbc\xc3.pkg\""}, "/home/u", "its name is not valid UTF-8", "/t/\u00fc\\xC3.pkg"},
        {{"s.pkg"}, "/home/\xe9t\xe9", "its name is not valid UTF-8", "/home/\\xE9t\\xE9/s.pkg"},
        {{"s.pkg"}, "/", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Module1::CommandLineName name = Module1::CheckCommandLineName(c.args, c.folder);
        EXPECT_EQ(name.problem, c.problem);
        EXPECT_EQ(name.shown, c.shown);
    }

    RunningCopy copy;
    options.commandLine = QString::fromUtf8("bad\xff\xfename.pkg");
    options.commandLineName = Module1::CheckCommandLineName({"bad\xff\xfename.pkg"}, "/home/u");
    EXPECT_EQ(runMain(), Module1::FirstWindow::None);
    EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::Refused);
    EXPECT_EQ(Module1::HandOverLine(Module1::LastHandOver, true),
              "Corvane is already running but cannot open /home/u/bad\\xFF\\xFEname.pkg: its name is not valid UTF-8.");
    EXPECT_EQ(copy.box.sets, 0);
    EXPECT_EQ(waitingSaid, 0);
    EXPECT_EQ(copy.activations(), 1);
    EXPECT_EQ(fileTypeRegistrations, 0);
}

TEST_F(Startup, SecondStartWithoutAUsableCommandBox)
{
    // Only an empty command line is done: a file that no box took was not
    // handed over, whatever the copy was asked.
    struct Case {
        const char *name;
        QString commandLine;
        bool withMain;
        bool withCommand;
        Module1::HandOver outcome;
    };
    const Case cases[] = {
        {"empty command line", QString(), true, true, Module1::HandOver::BroughtToFront},
        {"no Command child", "/tmp/a.pkg", true, false, Module1::HandOver::NotTaken},
        {"only the application window", "/tmp/a.pkg", false, false, Module1::HandOver::NotTaken},
    };
    for (const Case &c : cases) {
        WindowDirectory::setInstance(nullptr);
        ASSERT_TRUE(WindowDirectory::instance()->open());
        RunningCopy copy(c.withMain, c.withCommand);
        options.commandLine = c.commandLine;
        // An empty command line must not wait for a command box at all.
        options.handOverRetryMs = c.commandLine.isEmpty() ? 60000 : 600;
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(runMain(), Module1::FirstWindow::None) << c.name;
        EXPECT_EQ(Module1::LastHandOver, c.outcome) << c.name;
        EXPECT_EQ(Module1::HandOverDone(c.outcome), c.commandLine.isEmpty()) << c.name;
        EXPECT_EQ(copy.box.sets, 0) << c.name;
        EXPECT_EQ(copy.activations(), c.withMain ? 1 : 0) << c.name;
        EXPECT_EQ(fileTypeRegistrations, 0) << c.name;
        EXPECT_LT(t.elapsed(), 30000) << c.name;
    }
}

TEST_F(Startup, SecondStartWaitsBrieflyForACopyThatIsItselfStarting)
{
    RunningCopy copy(false);
    options.commandLine = "/tmp/late.pkg";
    options.handOverRetryMs = 3000;
    // The copy's main window appears while the second start is looking.
    EXPECT_EQ(runMain([&] { copy.addMain(); }), Module1::FirstWindow::None);
    EXPECT_EQ(copy.box.current, "/tmp/late.pkg");
    EXPECT_EQ(copy.activations(), 1);
}

TEST_F(Startup, ACopyThatDoesNotAnswerInTimeNeverTakesTheFileLater)
{
    RunningCopy copy;
    options.commandLine = "/tmp/a.pkg";
    options.handOverPatienceMs = 600;
    // Run on this thread, which serves the copy: it answers nothing until
    // the start has given up.
    EXPECT_EQ(Module1::Main(options), Module1::FirstWindow::None);
    EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::NotTaken);
    EXPECT_FALSE(Module1::HandOverDone(Module1::LastHandOver));
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(copy.box.sets, 0) << "a file the start counts as not handed over";
    EXPECT_EQ(copy.activations(), 1);
    EXPECT_EQ(fileTypeRegistrations, 0);
}

// A copy that has begun to end takes no file. The start waits: once the
// copy is gone it runs itself (the copy's end took the work folders and
// the tools with it, which are made again); when the copy goes on after
// all (its close cancelled) the file is handed over to it.
TEST_F(Startup, ACopyThatIsEndingIsWaitedFor)
{
    cvtest::writeFile(options.programFolder + "/Ambrik", "#!/bin/sh\n");
    options.commandLine = "/tmp/a.pkg";
    options.handOverPatienceMs = 60000;
    for (const bool goesOn : {false, true}) {
        SCOPED_TRACE(goesOn ? "the copy goes on" : "the copy ends");
        WindowDirectory::setInstance(nullptr);
        ASSERT_TRUE(WindowDirectory::instance()->open());
        started.clear();
        fileTypeRegistrations = 0;
        auto copy = std::make_unique<RunningCopy>();
        copy->dir.setEnding(true);
        int sets = 0;
        copy->box.onSet = [&sets] { ++sets; };
        const QStringList workFolders{Module1::GetWinDir() + "/Corvane", Module1::GetTempDir() + "Corvane"};
        const auto first = runMain([&] {
            if (goesOn) {
                copy->dir.setEnding(false);
                return;
            }
            for (const QString &f : workFolders)
                QDir(f).removeRecursively();
            copy.reset();
        });
        if (goesOn) {
            EXPECT_EQ(first, Module1::FirstWindow::None);
            EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::Taken);
            EXPECT_EQ(copy->box.current, "/tmp/a.pkg");
            EXPECT_EQ(sets, 1);
            EXPECT_EQ(fileTypeRegistrations, 0);
            continue;
        }
        EXPECT_EQ(first, Module1::FirstWindow::Splash);
        EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::None);
        EXPECT_EQ(sets, 0);
        EXPECT_EQ(fileTypeRegistrations, 1);
        EXPECT_EQ(started, QStringList(2, options.programFolder + "/Ambrik init")) << "once more after the end";
        for (const QString &f : workFolders)
            EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
        EXPECT_EQ(WindowDirectory::instance()->findWindow("ThunderRT6Main", "Corvane"), windowdir::ApplicationWindow());
    }
}

TEST_F(Startup, ACopyThatDoesNotEndInTimeIsReported)
{
    for (const QString &commandLine : {QString("/tmp/a.pkg"), QString()}) {
        WindowDirectory::setInstance(nullptr);
        ASSERT_TRUE(WindowDirectory::instance()->open());
        RunningCopy copy;
        copy.dir.setEnding(true);
        options.commandLine = commandLine;
        options.handOverPatienceMs = 400;
        EXPECT_EQ(runMain(), Module1::FirstWindow::None);
        EXPECT_EQ(Module1::LastHandOver, Module1::HandOver::StillEnding);
        EXPECT_FALSE(Module1::HandOverDone(Module1::LastHandOver));
        EXPECT_EQ(copy.box.sets, 0);
        EXPECT_EQ(copy.activations(), 0) << "an ending copy is not brought to the front";
        EXPECT_EQ(fileTypeRegistrations, 0);
    }
}

TEST_F(Startup, EarlyFailureSkipsTheHandOverAndWritesNothingRelative)
{
    // The private temp folder cannot be made safe: a link stands in its place.
    const QString tmp = QString::fromUtf8(qgetenv("XDG_CACHE_HOME")) + "/VelmoraTech/tmp";
    QDir(tmp).removeRecursively();
    QDir().mkpath(cvtest::testDir() + "/elsewhere");
    QDir().mkpath(QFileInfo(tmp).path());
    ASSERT_TRUE(QFile::link(cvtest::testDir() + "/elsewhere", tmp));
    ASSERT_TRUE(Module1::GetTempDir().isEmpty());

    RunningCopy copy;
    options.commandLine = "/tmp/a.pkg";
    const QString work = cvtest::testDir() + "/cwd";
    QDir().mkpath(work);
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(work);
    const Module1::FirstWindow first = runMain();
    QDir::setCurrent(savedCwd);

    EXPECT_EQ(first, Module1::FirstWindow::Splash);
    EXPECT_EQ(copy.box.sets, 0);
    EXPECT_EQ(copy.activations(), 0);
    EXPECT_EQ(fileTypeRegistrations, 1);
    EXPECT_TRUE(Module1::TempFolder.isEmpty());
    EXPECT_TRUE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(cvtest::testDir() + "/elsewhere").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}


TEST_F(Startup, TheConverterBesideTheProgramIsRecordedAsInstalled)
{
    // The way the main program looks the converter up.
    const auto located = [] { return AppSettings::GetSetting("Pictomill", "locate", "exe"); };
    const QString beside = options.programFolder + "/Pictomill";

    // Not there: nothing recorded.
    runMain();
    EXPECT_EQ(located(), QString());

    // Beside the program: recorded by the first start, as an installer would.
    ASSERT_TRUE(cvtest::writeFile(beside, "#!/bin/sh\n"));
    QFile::setPermissions(beside, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WindowDirectory::setInstance(nullptr);
    ASSERT_TRUE(WindowDirectory::instance()->open());
    runMain();
    EXPECT_EQ(located(), beside);

    // A location already stored (the converter's own start wrote it) is kept.
    const QString elsewhere = cvtest::testDir() + "/other/Pictomill";
    AppSettings::SaveSetting("Pictomill", "locate", "exe", elsewhere);
    Module1::RecordCompanions(options.programFolder);
    EXPECT_EQ(located(), elsewhere);

    // A second start, handing over to a running copy, records nothing.
    AppSettings::SaveSetting("Pictomill", "locate", "exe", QString());
    WindowDirectory::setInstance(nullptr);
    ASSERT_TRUE(WindowDirectory::instance()->open());
    RunningCopy copy;
    EXPECT_EQ(runMain(), Module1::FirstWindow::None);
    EXPECT_EQ(located(), QString());
}

// Something else in the settings file's place: the start names the file
// and the reason in one message, registers no file types (their records
// would go into it), goes on with the defaults and leaves the thing there.
TEST_F(Startup, ASettingsFileThatCannotBeUsedIsNamedOnce)
{
    const QString store = RegistryStore::currentUser().filePath();
    for (const cvtest::UnusableStore &u : cvtest::unusableStores()) {
        SCOPED_TRACE(u.name);
        ASSERT_TRUE(u.put(store));
        WindowDirectory::setInstance(nullptr); // each start is a new program
        ASSERT_TRUE(WindowDirectory::instance()->open());
        fileTypeRegistrations = 0;
        ScriptedInteraction boxes;
        EXPECT_EQ(runMain(), Module1::FirstWindow::Splash) << "the defaults: the splash first";
        ASSERT_EQ(boxes.messages.size(), 1);
        EXPECT_EQ(boxes.messages[0].text, "The settings file " + store + " cannot be used: " + u.why
                                              + ".\r\nCorvane runs on its default settings and leaves the file "
                                                "as it is; settings changed now are not kept.");
        EXPECT_EQ(boxes.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(boxes.messages[0].title, "Corvane");
        EXPECT_EQ(fileTypeRegistrations, 0);
        EXPECT_TRUE(u.stillThere(store)) << "left as it was";
        cvtest::UnusableStore::takeAway(store);
    }
    // A store the user may read but not write: named once too, as one that
    // keeps nothing changed in the run; its settings serve.
    {
        ASSERT_TRUE(RegistryStore::currentUser().createAndSetValue(
            "Software\\VelmoraTech\\Corvane\\general\\splash", "False"));
        ASSERT_TRUE(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        const QByteArray before = cvtest::readFile(store);
        WindowDirectory::setInstance(nullptr);
        ASSERT_TRUE(WindowDirectory::instance()->open());
        fileTypeRegistrations = 0;
        ScriptedInteraction boxes;
        {
            cvtest::PlainUser plain;
            EXPECT_EQ(runMain(), Module1::FirstWindow::Main) << "the stored settings: no splash";
        }
        ASSERT_EQ(boxes.messages.size(), 1);
        EXPECT_EQ(boxes.messages[0].text, "The settings file " + store + " cannot be written: Permission denied."
                                          "\r\nCorvane runs on the settings it holds; settings changed now are not kept.");
        EXPECT_EQ(fileTypeRegistrations, 0);
        EXPECT_EQ(cvtest::readFile(store), before);
        QFile::remove(store);
    }
    // A usable store: no message, the file types registered.
    WindowDirectory::setInstance(nullptr);
    ASSERT_TRUE(WindowDirectory::instance()->open());
    fileTypeRegistrations = 0;
    ScriptedInteraction boxes;
    runMain();
    EXPECT_TRUE(boxes.messages.isEmpty());
    EXPECT_EQ(fileTypeRegistrations, 1);
}

// Sets of files cut short by a kill in the program's own folders (the
// signing jobs' key pair in the tool folder) are put whole by the next
// start, which says what it did in a box: undone where a new file had not
// yet reached its name, finished where every one had.
TEST_F(Startup, TheStartPutsWholeTheSetsAKillLeftInItsOwnFolders)
{
    struct Case
    {
        QString folder;
        int killedAt;   // 4: the key renamed, the certificate not; 6: both, synced
        bool finished;
    };
    const Case cases[] = {{Module1::GetWinDir() + "/Corvane/bin/", 4, false},
                          {Module1::GetTempDir() + "Corvane/", 6, true}};
    for (const Case &c : cases) {
        ASSERT_TRUE(QDir().mkpath(c.folder));
        ASSERT_TRUE(cvtest::writeFile(c.folder + "def.key", "old key"));
        ASSERT_TRUE(cvtest::writeFile(c.folder + "def.cer", "old certificate"));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            fileid::testing::setSetStepHook([&c](int at) {
                if (at == c.killedAt)
                    ::raise(SIGKILL);
            });
            fileid::FileSetReplacement set;
            set.add(c.folder + "def.key", {0600});
            set.add(c.folder + "def.cer");
            ::_exit(set.write(0, "new key") && set.write(1, "new certificate") && set.commit() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    ScriptedInteraction ui;
    TellRecoveredFileSets("Corvane");
    runMain();
    fileid::setRecoveryReporter({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(cvtest::readFile(c.folder + "def.key"), c.finished ? "new key" : "old key");
        EXPECT_EQ(cvtest::readFile(c.folder + "def.cer"), c.finished ? "new certificate" : "old certificate");
        EXPECT_EQ(QDir(c.folder).entryList({".cv*"}, QDir::Files | QDir::Hidden), QStringList());
        const QString note =
            QStringLiteral("The interrupted replacement of %1def.key and %1def.cer was %2")
                .arg(c.folder, c.finished ? "finished: the new files are in place"
                                          : "undone: the files are as they were before it");
        const auto told = std::find_if(ui.messages.cbegin(), ui.messages.cend(), [&](const MessageRequest &m) {
            return m.text == note && m.icon == MsgIcon::Information && m.title == "Corvane";
        });
        EXPECT_NE(told, ui.messages.cend()) << note.toStdString();
    }
}

// A journal in the program's own folders that names a file elsewhere (a
// folder restored with a leftover, a package's file saved there) is said
// in a box at the start and changes nothing.
TEST_F(Startup, AJournalTheStartCannotTrustIsToldInABoxAndChangesNothing)
{
    const QString folder = Module1::GetTempDir() + "Corvane/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = cvtest::testDir() + "/thesis.txt";
    ASSERT_TRUE(cvtest::writeFile(outside, "thesis"));
    const QString journal = folder + ".cvset999999999.AAAAAA";
    const auto encoded = [](const QString &p) { return QFile::encodeName(p).toPercentEncoding("/"); };
    ASSERT_TRUE(cvtest::writeFile(journal, "corvane file set 1\njournal " + encoded(outside) + "\nfile "
                                               + encoded(folder + "nothing") + ' ' + encoded(folder + "nothing2")
                                               + " - 0 0 0 0\nend\n"));

    ScriptedInteraction ui;
    TellRecoveredFileSets("Corvane");
    runMain();
    fileid::setRecoveryReporter({});
    EXPECT_EQ(cvtest::readFile(outside), "thesis");
    EXPECT_TRUE(QFileInfo::exists(journal));
    const auto told = std::find_if(ui.messages.cbegin(), ui.messages.cend(), [&](const MessageRequest &m) {
        return m.text.startsWith("The journal " + journal + " of an interrupted replacement is left as it is")
               && m.title == "Corvane";
    });
    EXPECT_NE(told, ui.messages.cend());
}

// A journal of 100,000 well-formed file lines (14.5 MB) in the program's
// cache work folder is none a set of ours could make: the start refuses it
// unread, and its box names the journal and how many files it names,
// never each of them. A set of more files than a box lists, put whole at
// the start, is named by its journal and its number of files.
TEST_F(Startup, ALargeJournalIsToldByItsNameAndItsNumberOfFiles)
{
    const QString folder = Module1::GetTempDir() + "Corvane/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto encoded = [](const QString &p) { return QFile::encodeName(p).toPercentEncoding("/"); };
    const QString large = folder + ".cvset999999999.AAAAAA";
    {
        // Made as our writer would make it, on the folder's own device.
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        const QByteArray device = QByteArray::number(quint64(st.st_dev));
        QByteArray text = "corvane file set 1\njournal " + encoded(large) + '\n';
        for (int i = 0; i < 100000; ++i)
            text += "file " + encoded(folder + QStringLiteral("bitmap%1.bmp").arg(i, 6, 10, QLatin1Char('0')))
                    + ' ' + encoded(folder + ".cv999999999.B" + QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')))
                    + " - " + device + ' ' + QByteArray::number(1000000 + i) + " 0 0\n";
        ASSERT_TRUE(cvtest::writeFile(large, text + "end\n"));
    }
    // Twelve bitmaps of one unpack, killed with every new file in place.
    const QString bitmaps = Module1::GetWinDir() + "/Corvane/bin/";
    ASSERT_TRUE(QDir().mkpath(bitmaps));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        fileid::testing::setSetStepHook([](int at) {
            if (at == 2 + 2 * 12)   // the journal, every file kept and renamed
                ::raise(SIGKILL);
        });
        fileid::FileSetReplacement set;
        for (int i = 1; i <= 12; ++i)
            set.add(bitmaps + QStringLiteral("file%1.bmp").arg(i));
        bool written = true;
        for (int i = 0; i < 12; ++i)
            written = written && set.write(i, "new bitmap");
        ::_exit(written && set.commit() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const QStringList journals = QDir(bitmaps).entryList({".cvset*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(journals.size(), 1);

    ScriptedInteraction ui;
    TellRecoveredFileSets("Corvane");
    runMain();
    fileid::setRecoveryReporter({});
    EXPECT_TRUE(QFileInfo::exists(large)) << "left as it is";
    const auto toldOf = [&](const QString &journal) {
        return std::find_if(ui.messages.cbegin(), ui.messages.cend(),
                            [&](const MessageRequest &m) { return m.text.contains(journal); });
    };
    const auto refused = toldOf(large);
    ASSERT_NE(refused, ui.messages.cend());
    EXPECT_EQ(refused->text,
              "The journal " + large + " of an interrupted replacement is left as it is: it names 100000 files, more "
              "than a set of files holds (10000); nothing was changed because of it. Remove " + large + " by hand: "
              "until then no set of files is written in " + folder.chopped(1) + ".");
    const auto finished = toldOf(bitmaps + journals[0]);
    ASSERT_NE(finished, ui.messages.cend());
    EXPECT_EQ(finished->text, "The interrupted replacement of 12 files (its journal " + bitmaps + journals[0]
                                  + ") was finished: the new files are in place");
    EXPECT_EQ(cvtest::readFile(bitmaps + "file12.bmp"), "new bitmap");
    EXPECT_EQ(QDir(bitmaps).entryList({".cv*"}, QDir::Files | QDir::Hidden), QStringList());
}
