// Real Corvane processes: a running copy and second starts handing their
// command line over; the first window chosen by the settings. Everything is
// observed through the window directory, as another program would.
#include "platform/RegistryStore.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include "HomeProcesses.h"
#include "Patience.h"
#include "StoredSettings.h"
#include "TestSupport.h"
#include "UnusableStore.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>

using namespace windowdir;

namespace {

QString corvane() { return cvtest::binDir() + "/Corvane"; }

using cvtest::setSetting;

using cvtest::kPatienceMs;

using cvtest::waitUntil;

class TwoProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(corvane()))
            GTEST_SKIP() << "Corvane is not built";
        reader = std::make_unique<WindowDirectory>(WindowDirectory::defaultRoot(), "reader");
    }
    void TearDown() override
    {
        for (auto &p : running) {
            p->kill();
            p->waitForFinished(kPatienceMs);
        }
    }
    QProcess *start(const QStringList &args = {}, QProcess::ProcessChannelMode mode = QProcess::ForwardedChannels,
                    const QString &folder = {}, const std::function<void()> &modifier = {})
    {
        running.push_back(std::make_unique<QProcess>());
        QProcess *p = running.back().get();
        p->setProcessChannelMode(mode);
        if (modifier)
            p->setChildProcessModifier(modifier);
        if (!folder.isEmpty())
            p->setWorkingDirectory(folder);
        p->start(corvane(), args);
        EXPECT_TRUE(p->waitForStarted(kPatienceMs));
        return p;
    }
    // What a start said on its error output up to its main window, where
    // SIGTERM ended it (each box nobody can answer is said there, ending
    // in its answer).
    QString saidByAStartToItsWindow(const std::function<void()> &modifier = {})
    {
        QProcess *p = start({}, QProcess::SeparateChannels, {}, modifier);
        const bool shown = waitUntil([&] { return visibleCaptions(p->processId()).contains("Corvane"); });
        EXPECT_TRUE(shown) << "no main window";
        EXPECT_EQ(::kill(pid_t(p->processId()), SIGTERM), 0);
        EXPECT_TRUE(p->waitForFinished(kPatienceMs));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        return QString::fromLocal8Bit(p->readAllStandardError());
    }
    static int boxesIn(const QString &said)
    {
        static const QRegularExpression box(R"(\[(OK|Cancel|Abort|Retry|Ignore|Yes|No)\]\s*$)",
                                            QRegularExpression::MultilineOption);
        return int(said.count(box));
    }
    // Top-level windows of the process with this pid.
    QList<WindowInfo> windowsOf(qint64 pid) const
    {
        QList<WindowInfo> out;
        for (const WindowInfo &w : reader->topLevelWindows())
            if (w.pid == pid)
                out << w;
        return out;
    }
    QStringList visibleCaptions(qint64 pid) const
    {
        QStringList out;
        for (const WindowInfo &w : windowsOf(pid))
            if (w.visible)
                out << w.text;
        return out;
    }
    WindowHandle mainWindowOf(qint64 pid) const
    {
        for (const WindowInfo &w : windowsOf(pid))
            if (w.role == WindowRole::Main)
                return w.handle;
        return {};
    }
    WindowHandle commandBoxOf(qint64 pid) const
    {
        for (const WindowInfo &w : windowsOf(pid))
            if (w.role == WindowRole::Main)
                for (const WindowInfo &frame : w.children)
                    if (frame.text == "Command" && !frame.children.isEmpty())
                        return frame.children.first().handle;
        return {};
    }
    QString versionFile() const { return Module1::GetTempDir() + "Corvane/avs.dat"; }
    // The files of the recent list, in the order they were opened.
    static QStringList recentFiles()
    {
        QStringList out;
        for (int i = 1; i <= 4; ++i)
            out << Module1::ReadSetting("Corvane", "MRU Lists", QStringLiteral("File%1").arg(i), QString());
        return out;
    }
    std::unique_ptr<WindowDirectory> reader;
    std::vector<std::unique_ptr<QProcess>> running;
};

} // namespace

TEST_F(TwoProcesses, SecondStartHandsItsPathToTheRunningCopy)
{
    setSetting("splash", "False");
    setSetting("loadform", "0");
    QProcess *first = start();
    ASSERT_TRUE(waitUntil([&] { return visibleCaptions(first->processId()).contains("Corvane"); }))
        << "the first copy shows its main window";
    const WindowHandle box = commandBoxOf(first->processId());
    const WindowHandle main = mainWindowOf(first->processId());
    ASSERT_FALSE(box.isNull());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(versionFile()); }));
    ASSERT_TRUE(QFile::remove(versionFile()));
    const int activationsBefore = reader->queryActivations(main).value_or(-1);

    // A path with blanks arrives exactly as given and becomes the
    // running copy's session: recorded as its newest recent file; the box
    // is not touched. (A platform marker first: nobody here answers the
    // platform question, and the start waits for the open.)
    CV_REQUIRE_FIXTURES();
    const QString folder = cvtest::testDir() + "/My Sessions";
    QDir().mkpath(folder);
    const QString path = folder + "/my \u00fc.pkg";
    ASSERT_TRUE(cvtest::writeFile(path, ";Symbian OS 9.x\r\n" + cvtest::readFile(cvtest::fixture("pkg/v9-testall.pkg"))));
    QProcess *second = start({path}, QProcess::SeparateChannels);
    ASSERT_TRUE(second->waitForFinished(kPatienceMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // A line at once, and one when the copy has opened the file.
    EXPECT_EQ(second->readAllStandardError(), "Corvane is already running: waiting for it to open the file.\n"
                                              "Corvane is already running: it opened the file.\n");
    EXPECT_TRUE(waitUntil([&] {
        return Module1::ReadSetting("Corvane", "MRU Lists", "File1", QString()) == path;
    })) << "the handed-over file was opened";
    EXPECT_TRUE(waitUntil([&] { return reader->queryText(box) == std::optional<QString>(QString()); }))
        << "the box is left empty";
    EXPECT_EQ(reader->queryActivations(main), std::optional<int>(activationsBefore + 1));
    EXPECT_FALSE(QFile::exists(versionFile())) << "only the first copy writes the version file";
    EXPECT_EQ(first->state(), QProcess::Running);

    // With an empty command line nothing is sent; the copy still comes to the front.
    QProcess *third = start();
    ASSERT_TRUE(third->waitForFinished(kPatienceMs));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(reader->queryText(box), std::optional<QString>(QString()));
    EXPECT_EQ(reader->queryActivations(main), std::optional<int>(activationsBefore + 2));
    EXPECT_FALSE(QFile::exists(versionFile()));

    // Second starts delete no work folder; the running copy's close does
    // (the deployment agent writes them again at the next start).
    const QString appData = Module1::GetWinDir() + "/Corvane";
    const QStringList folders{appData, appData + "/bin", Module1::GetTempDir() + "Corvane"};
    for (const QString &f : folders)
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
    // An agent of a start still writing there keeps them; on a slow machine
    // one may outlive its start.
    ASSERT_TRUE(waitUntil([] { return cvtest::processesOfThisHome({"Ambrik"}).isEmpty(); }))
        << cvtest::processesOfThisHome({"Ambrik"}).join(", ").toStdString();
    EXPECT_TRUE(reader->postClose(main));
    ASSERT_TRUE(first->waitForFinished(kPatienceMs)) << "a close message ends the copy";
    EXPECT_EQ(first->exitCode(), 0);
    for (const QString &f : folders)
        EXPECT_FALSE(QFileInfo(f).exists()) << f.toStdString();
    EXPECT_TRUE(reader->findWindow({}, "Corvane").isNull()) << "its entry is gone";
}

TEST_F(TwoProcesses, AHungCopyDoesNotHangASecondStart)
{
    setSetting("splash", "False");
    setSetting("loadform", "0");
    const QString late = cvtest::testDir() + "/late.pkg";
    const QString next = cvtest::testDir() + "/next.pkg";
    for (const QString &path : {late, next})
        ASSERT_TRUE(cvtest::writeFile(path, ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n"));
    QProcess *first = start();
    ASSERT_TRUE(waitUntil([&] { return !commandBoxOf(first->processId()).isNull(); }));
    ::kill(pid_t(first->processId()), SIGSTOP); // busy for as long as it takes
    // Ending at all while the first copy is stopped is the give-up: a send
    // without a limit would wait for as long as the first copy is stopped.
    QProcess *second = start({late}, QProcess::SeparateChannels);
    const bool finished = second->waitForFinished(kPatienceMs);
    ::kill(pid_t(first->processId()), SIGCONT);
    ASSERT_TRUE(finished) << "the send gives up after its time limit";
    // Not answered is not handed over.
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->readAllStandardError().contains(
        "Corvane is already running but did not answer: the file was not opened.\n"));

    // Back at work, the copy meets the request after the sender gave up and
    // does not take it: a file handed over next is the only one it opens.
    QProcess *third = start({next});
    ASSERT_TRUE(third->waitForFinished(kPatienceMs));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return Module1::ReadSetting("Corvane", "MRU Lists", "File1", QString()) == next; }));
    EXPECT_NE(Module1::ReadSetting("Corvane", "MRU Lists", "File2", QString()), late);
}

// Starts at once, while the running copy cannot look (stopped, as a busy
// copy is): each says its file was opened, and each file is opened.
TEST_F(TwoProcesses, StartsAtOnceEachHaveTheirFileOpened)
{
    setSetting("splash", "False");
    setSetting("loadform", "0");
    QStringList files;
    for (const char *name : {"a", "b", "c"}) {
        files << cvtest::testDir() + "/" + name + ".pkg";
        ASSERT_TRUE(cvtest::writeFile(files.last(), QByteArray(";Symbian OS 9.x\r\n&EN\r\n#{\"") + name
                                                        + "\"},(0x10000001),1,0,0\r\n"));
    }
    QProcess *first = start();
    ASSERT_TRUE(waitUntil([&] { return !commandBoxOf(first->processId()).isNull(); }));
    ASSERT_EQ(cvtest::connectionsTo(first->processId()), 0);
    ::kill(pid_t(first->processId()), SIGSTOP);
    QList<QProcess *> seconds;
    for (const QString &file : files)
        seconds << start({file}, QProcess::SeparateChannels);
    // All three wait on the copy before it looks again.
    const bool sent = waitUntil([&] { return cvtest::connectionsTo(first->processId()) == int(files.size()); });
    ::kill(pid_t(first->processId()), SIGCONT);
    ASSERT_TRUE(sent);
    for (QProcess *second : seconds) {
        ASSERT_TRUE(second->waitForFinished(kPatienceMs));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(second->readAllStandardError().contains("Corvane is already running: it opened the file.\n"));
    }
    // Opened one after the other: the recent list holds each of them.
    EXPECT_TRUE(waitUntil([&] {
        QStringList newest = recentFiles().mid(0, 3);
        newest.sort();
        return newest == files;
    })) << recentFiles().join(", ").toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

// The copy runs in another folder, which holds a file of the same name: a
// start hands over the file of its own folder, and a name that is not
// there is not handed over at all; the start says which file and why.
TEST_F(TwoProcesses, ARelativePathIsTheStartsOwnFile)
{
    setSetting("splash", "False");
    setSetting("loadform", "0");
    const QString copyFolder = cvtest::testDir() + "/P";
    const QString here = cvtest::testDir() + "/f1";
    for (const QString &folder : {copyFolder, here}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(cvtest::writeFile(folder + "/s.pkg", ";Symbian OS 9.x\r\n&EN\r\n#{\"S\"},(0x10000001),1,0,0\r\n"));
    }
    ASSERT_TRUE(cvtest::writeFile(copyFolder + "/only-here.pkg", ";Symbian OS 9.x\r\n&EN\r\n"));
    QProcess *first = start({}, QProcess::ForwardedChannels, copyFolder);
    ASSERT_TRUE(waitUntil([&] { return !commandBoxOf(first->processId()).isNull(); }));

    QProcess *second = start({"s.pkg"}, QProcess::SeparateChannels, here);
    ASSERT_TRUE(second->waitForFinished(kPatienceMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return recentFiles().first() == here + "/s.pkg"; }))
        << recentFiles().join(", ").toStdString();

    QProcess *third = start({"only-here.pkg"}, QProcess::SeparateChannels, here);
    ASSERT_TRUE(third->waitForFinished(kPatienceMs));
    EXPECT_EQ(third->exitCode(), 1);
    const QString said = QString::fromLocal8Bit(third->readAllStandardError());
    EXPECT_TRUE(said.contains("Corvane is already running but cannot open " + here
                              + "/only-here.pkg: No such file or directory.\n"))
        << said.toStdString();
    EXPECT_EQ(recentFiles(), (QStringList{here + "/s.pkg", "", "", ""})) << "nothing else was opened";
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(TwoProcesses, AWindowWithoutCommandBoxReceivesNothing)
{
    // A "Corvane" that has no "Command" child: the second start looks for a
    // while, sends nothing, asks it to the front and ends saying the file
    // was not opened.
    WindowDirectory fake(WindowDirectory::defaultRoot(), "Corvane");
    struct Box : WindowEndpoint
    {
        int sets = 0;
        void setText(const QString &) override { ++sets; }
        QString text() const override { return {}; }
    } endpoint;
    const WindowHandle main = fake.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Corvane", true, &endpoint);
    fake.publish(main, WindowRole::Other, "ThunderRT6Frame", "Options", true, &endpoint);
    fake.publish({}, WindowRole::Application, "ThunderRT6Main", "Corvane", false, nullptr);

    QProcess *second = start({"/tmp/a.pkg"}, QProcess::SeparateChannels);
    QDeadlineTimer deadline(kPatienceMs);
    while (second->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second->waitForFinished(20);
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(second->state(), QProcess::NotRunning);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->readAllStandardError().contains(
        "Corvane is already running but did not answer: the file was not opened.\n"));
    EXPECT_EQ(endpoint.sets, 0);
    EXPECT_EQ(fake.activationCount(main), 1);
    EXPECT_FALSE(QFile::exists(versionFile()));
}

TEST_F(TwoProcesses, FirstWindowChosenBySettings)
{
    // Without the splash and with loadform "1": only the SIS Explorer shows;
    // the main window exists, hidden.
    setSetting("splash", "False");
    setSetting("loadform", "1");
    QProcess *explorer = start();
    ASSERT_TRUE(waitUntil([&] { return visibleCaptions(explorer->processId()) == QStringList{"SIS Explorer"}; }));
    QThread::msleep(500);
    EXPECT_EQ(visibleCaptions(explorer->processId()), QStringList{"SIS Explorer"});
    EXPECT_FALSE(mainWindowOf(explorer->processId()).isNull());
    explorer->kill();
    explorer->waitForFinished(kPatienceMs);

    // With the splash: the splash first, the main window after it.
    setSetting("splash", "True");
    setSetting("loadform", "0");
    QProcess *splash = start();
    ASSERT_TRUE(waitUntil([&] { return visibleCaptions(splash->processId()) == QStringList{""}; }))
        << "the captionless splash alone";
    ASSERT_TRUE(waitUntil([&] { return visibleCaptions(splash->processId()) == QStringList{"Corvane"}; }))
        << "then the main window alone";
}

TEST_F(TwoProcesses, AFreshInstallOpensABitmapFileInPictomill)
{
    // Nothing has ever run here: no location of the converter is stored.
    // The programs sit side by side, as the build lays them out.
    if (!QFile::exists(cvtest::binDir() + "/Pictomill"))
        GTEST_SKIP() << "Pictomill is not built";
    CV_REQUIRE_FIXTURES();
    ASSERT_EQ(AppSettings::GetSetting("Pictomill", "locate", "exe"), QString());
    setSetting("splash", "False");
    setSetting("loadform", "0");
    const QString bitmap = cvtest::testDir() + "/my icons.mbm";
    ASSERT_TRUE(QFile::copy(cvtest::fixture("mbm/s60-ybrowser-icons.mbm"), bitmap));

    QProcess *corvane = start({bitmap});
    // The converter comes up as a program of its own, and unpacks the file's
    // first bitmap into its work folder.
    ASSERT_TRUE(waitUntil(
        [&] {
            const WindowHandle w = reader->findWindow({}, "Pictomill");
            const auto info = w.isNull() ? std::nullopt : reader->info(w);
            return info && info->pid != corvane->processId();
        }))
        << "Pictomill was started";
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(Module1::GetWinDir() + "/Pictomill/bin/file1.bmp"); }))
        << "and opened the bitmap file";
    EXPECT_EQ(AppSettings::GetSetting("Pictomill", "locate", "exe"), cvtest::binDir() + "/Pictomill");
    EXPECT_EQ(corvane->state(), QProcess::Running);
}

TEST_F(TwoProcesses, ATerminateSignalEndsThroughTheNormalClosesSteps)
{
    // A kill runs the normal close's steps: the work folders go and the
    // settings are written back (a font size the start read as "abc" is
    // stored in the program's own form, as every close stores it).
    setSetting("splash", "False");
    setSetting("loadform", "0");
    Module1::ReadSetting("Corvane", "TreeFont", "Size", "8");
    Module1::WriteSetting("Corvane", "TreeFont", "Size", "abc");
    QProcess *first = start();
    ASSERT_TRUE(waitUntil([&] { return visibleCaptions(first->processId()).contains("Corvane"); }));
    const QString appData = Module1::GetWinDir() + "/Corvane";
    ASSERT_TRUE(QFileInfo(appData).isDir());
    // Its agent, while still writing there, keeps the folders (its end is
    // waited for only so long).
    ASSERT_TRUE(waitUntil([] { return cvtest::processesOfThisHome({"Ambrik"}).isEmpty(); }))
        << cvtest::processesOfThisHome({"Ambrik"}).join(", ").toStdString();
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGTERM), 0);
    ASSERT_TRUE(first->waitForFinished(kPatienceMs));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit) << "the signal was caught";
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(QFileInfo(appData).exists());
    // Written back in the program's own form, as at a normal close.
    EXPECT_EQ(Module1::ReadSetting("Corvane", "TreeFont", "Size", ""), "0");
}

// Something else in the settings file's place: the start says once which
// file it cannot use and why, and shows no other box; the program runs on
// its defaults (the splash, then the main window) and its end writes
// nothing over the thing.
TEST_F(TwoProcesses, ASettingsFileThatIsNoFileIsNamedOnceAtTheStart)
{
    const QString store = RegistryStore::currentUser().filePath();
    for (const cvtest::UnusableStore &u : cvtest::unusableStores()) {
        SCOPED_TRACE(u.name);
        ASSERT_TRUE(u.put(store));
        const QString said = saidByAStartToItsWindow();
        EXPECT_EQ(boxesIn(said), 1) << qPrintable(said);
        EXPECT_TRUE(said.contains("The settings file " + store + " cannot be used: " + u.why + "."))
            << qPrintable(said);
        EXPECT_TRUE(u.stillThere(store)) << "left as it was";
        cvtest::UnusableStore::takeAway(store);
    }
}

// A settings folder that cannot be made (the folder above it is not the
// user's to write): the start named nothing (it looked only at the file,
// which was not there yet) and then showed three "Error: Creating Key!"
// and three "Error Setting String Value!" boxes naming nothing. It says
// once which folder and why, and nothing more.
TEST_F(TwoProcesses, ASettingsFolderThatCannotBeMadeIsNamedOnceAtTheStart)
{
    cvtest::UnmakeableFolder unmakeable(RegistryStore::currentUser().filePath());
    ASSERT_TRUE(unmakeable.made());
    const QString said = saidByAStartToItsWindow(&cvtest::UnmakeableFolder::cannotOverride);
    EXPECT_EQ(boxesIn(said), 1) << qPrintable(said);
    EXPECT_TRUE(said.contains("The settings folder " + unmakeable.folder()
                              + " cannot be made: Permission denied.\r\nCorvane runs on its default settings; "
                                "settings changed now are not kept."))
        << qPrintable(said);
    EXPECT_FALSE(unmakeable.folderExists());
}
