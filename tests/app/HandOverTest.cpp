// Real Corvane processes: files handed to a running copy by second starts.
// A file the copy has queued is opened in turn however long the question
// before it stays open, and its start ends with what became of the open;
// the copy says what went wrong naming the file; the command box opens no
// file; a name that is no UTF-8 text is refused as such. A copy that ends
// while starts wait hands every file to exactly one successor, and removes
// nothing another copy uses.
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include "HomeProcesses.h"
#include "Patience.h"
#include "StoredSettings.h"
#include "TestSupport.h"
#include "XScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <map>
#include <memory>

using namespace windowdir;

namespace {

using cvtest::kPatienceMs;
using cvtest::setSetting;
using cvtest::waitUntil;

const QByteArray kWaiting = "Corvane is already running: waiting for it to open the file.\n";
const QByteArray kOpened = "Corvane is already running: it opened the file.\n";
const QByteArray kTakenBack = "Corvane ended before it opened the file: this start opens it.\n";

// A script with its platform marker: its open asks nothing.
QByteArray script(const char *name)
{
    return QByteArray(";Symbian OS 9.x\r\n&EN\r\n#{\"") + name + "\"},(0x10000001),1,0,0\r\n";
}

// The same without the marker: its open asks for the platform.
QByteArray unmarkedScript(const char *name)
{
    return QByteArray("&EN\r\n#{\"") + name + "\"},(0x10000001),1,0,0\r\n";
}

class HandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(cvtest::binDir() + "/Corvane"))
            GTEST_SKIP() << "Corvane is not built";
        reader = std::make_unique<WindowDirectory>(WindowDirectory::defaultRoot(), "reader");
        setSetting("splash", "False");
        setSetting("loadform", "0");
    }
    void TearDown() override
    {
        for (auto &p : running) {
            p->kill();
            p->waitForFinished(kPatienceMs);
        }
    }
    // A start of the program; what it says on its error output goes to a
    // file of its own (read with said()).
    QProcess *start(const QStringList &args, const QString &folder = {})
    {
        return launch(cvtest::binDir() + "/Corvane", args, folder);
    }
    // A start on a display of its own (offscreen, its own window folder):
    // a copy beside the others, sharing the user's work folders.
    QProcess *startOnDisplay(const QString &display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return launch(cvtest::binDir() + "/Corvane", {}, {}, env);
    }
    // A start whose one argument is these bytes as they are, no UTF-8 text
    // needed (a shell's printf makes them; the shell becomes the program).
    QProcess *startWithRawName(const QByteArray &name, const QString &folder)
    {
        QString octal;
        for (const char c : name)
            octal += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        return launch("/bin/sh", {"-c", "exec \"$0\" \"$(printf '" + octal + "')\"", cvtest::binDir() + "/Corvane"},
                      folder);
    }
    // What a start said of the hand-over. Where the machine is slow a start
    // may also wait its turn behind another program of the set writing in a
    // shared folder, and say so: that line is not the hand-over's.
    QByteArray said(QProcess *p) const { return cvtest::withoutLockWaits(cvtest::readFile(logs.at(p)), "Corvane"); }
    bool ended(QProcess *p) const { return p->state() == QProcess::NotRunning || p->waitForFinished(0); }

    // The copy's main window and command box, once published.
    WindowHandle commandBoxOf(qint64 pid) const
    {
        for (const WindowInfo &w : reader->topLevelWindows())
            if (w.pid == pid && w.role == WindowRole::Main)
                for (const WindowInfo &frame : w.children)
                    if (frame.text == "Command" && !frame.children.isEmpty())
                        return frame.children.first().handle;
        return {};
    }
    QProcess *startCopy(const QString &folder = {})
    {
        QProcess *copy = start({}, folder);
        EXPECT_TRUE(waitUntil([&] { return !commandBoxOf(copy->processId()).isNull() || ended(copy); }));
        return copy;
    }
    // The files of the recent list, in the order they were opened.
    static QStringList recentFiles()
    {
        QStringList out;
        for (int i = 1; i <= 5; ++i)
            out << Module1::ReadSetting("Corvane", "MRU Lists", QStringLiteral("File%1").arg(i), QString());
        return out;
    }

    // The main windows of running copies, of this display.
    int copiesShown() const
    {
        int n = 0;
        for (const WindowInfo &w : reader->topLevelWindows())
            n += w.role == WindowRole::Main && w.program == "Corvane" ? 1 : 0;
        return n;
    }
    // The window folder of another display.
    static QString rootOfDisplay(const char *display)
    {
        const QByteArray before = qgetenv("DISPLAY");
        const bool was = qEnvironmentVariableIsSet("DISPLAY");
        qputenv("DISPLAY", display);
        const QString root = WindowDirectory::defaultRoot();
        was ? qputenv("DISPLAY", before) : qunsetenv("DISPLAY");
        return root;
    }
    // The body of the tests of a copy ended by a signal with starts waiting.
    void endACopyWithStartsWaiting(int signal);
    // The body of the tests of Exit's save question with starts waiting,
    // answered by this key.
    void exitWithStartsWaiting(const char *answer);

    // An X server of the test's own, whose display the programs (and the
    // reader) use.
    void useScreen()
    {
        screen = std::make_unique<cvtest::XScreen>();
        ASSERT_TRUE(screen->start()) << "no X server came up";
        displayBefore = qgetenv("DISPLAY");
        displayWasSet = qEnvironmentVariableIsSet("DISPLAY");
        restoreDisplay = true;
        qputenv("DISPLAY", screen->display().toLocal8Bit());
        reader = std::make_unique<WindowDirectory>(WindowDirectory::defaultRoot(), "reader");
    }
    ~HandOver() override
    {
        if (restoreDisplay)
            displayWasSet ? qputenv("DISPLAY", displayBefore) : qunsetenv("DISPLAY");
    }

    std::unique_ptr<cvtest::XScreen> screen; // set before start() to show the programs there
    QByteArray displayBefore;
    bool displayWasSet = false;
    bool restoreDisplay = false;
    std::unique_ptr<WindowDirectory> reader;
    std::vector<std::unique_ptr<QProcess>> running;
    std::map<const QProcess *, QString> logs;

private:
    QProcess *launch(const QString &program, const QStringList &args, const QString &folder,
                     const QProcessEnvironment &env = {})
    {
        running.push_back(std::make_unique<QProcess>());
        QProcess *p = running.back().get();
        if (!env.isEmpty())
            p->setProcessEnvironment(env);
        else if (screen)
            p->setProcessEnvironment(screen->environment());
        const QString log = cvtest::testDir() + QStringLiteral("/said-%1.txt").arg(running.size());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(log);
        logs[p] = log;
        if (!folder.isEmpty())
            p->setWorkingDirectory(folder);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(kPatienceMs));
        return p;
    }
};

} // namespace

// With the copy idle, a start hands over a file whose open asks for the
// platform; while the question is shown, more starts hand theirs over. Each
// says at once that it waits, and waits past its patience as long as the
// question stays; answered, the files are opened one after the other in
// the order they came, each start ending 0. The last one's own question is
// cancelled: its start ends 1 saying so.
TEST_F(HandOver, FilesHandedOverWhileTheCopyAsksWaitTheirTurnPastThePatience)
{
    if (!cvtest::XScreen::available())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    screen = std::make_unique<cvtest::XScreen>();
    ASSERT_TRUE(screen->start()) << "no X server came up";
    // The programs there publish their windows under that display.
    struct Display {
        QByteArray before = qgetenv("DISPLAY");
        bool was = qEnvironmentVariableIsSet("DISPLAY");
        ~Display() { was ? qputenv("DISPLAY", before) : qunsetenv("DISPLAY"); }
    } display;
    qputenv("DISPLAY", screen->display().toLocal8Bit());
    reader = std::make_unique<WindowDirectory>(WindowDirectory::defaultRoot(), "reader");
    const QString dir = cvtest::testDir() + "/files/";
    QDir().mkpath(dir);
    ASSERT_TRUE(cvtest::writeFile(dir + "a.pkg", unmarkedScript("A")));
    ASSERT_TRUE(cvtest::writeFile(dir + "b.pkg", script("B")));
    ASSERT_TRUE(cvtest::writeFile(dir + "c.pkg", script("C")));
    ASSERT_TRUE(cvtest::writeFile(dir + "d.pkg", unmarkedScript("D")));
    QProcess *copy = startCopy();
    ASSERT_FALSE(ended(copy)) << said(copy).toStdString();

    const auto question = [&] { return screen->windows("Select Device Platform"); };
    QProcess *a = start({dir + "a.pkg"});
    ASSERT_TRUE(waitUntil([&] { return !question().isEmpty() || ended(a); })) << "the platform question shows";
    QList<QProcess *> starts{a};
    for (const char *name : {"b.pkg", "c.pkg", "d.pkg"}) {
        starts << start({dir + name});
        // One after the other, so that the order they came in is known.
        ASSERT_TRUE(waitUntil([&] { return said(starts.last()).contains(kWaiting) || ended(starts.last()); }))
            << name << ": " << said(starts.last()).toStdString();
    }
    for (QProcess *s : starts)
        EXPECT_EQ(said(s), kWaiting) << "said at once that it waits";

    // A start's patience (30 s) passes while the question is up: none of
    // them counts the busy copy as not answering.
    QDeadlineTimer pastPatience(35000);
    while (!pastPatience.hasExpired())
        QThread::msleep(200);
    ASSERT_EQ(question().size(), 1);
    for (QProcess *s : starts)
        EXPECT_FALSE(ended(s)) << said(s).toStdString();

    // OK: a, then b and c open, in order; d asks its own question.
    ASSERT_TRUE(screen->key(question().value(0), {30, 30}, "Return"));
    for (QProcess *s : {starts[0], starts[1], starts[2]}) {
        ASSERT_TRUE(s->waitForFinished(kPatienceMs)) << said(s).toStdString();
        EXPECT_EQ(s->exitCode(), 0);
        EXPECT_EQ(said(s), kWaiting + kOpened);
    }
    ASSERT_TRUE(waitUntil([&] { return !question().isEmpty(); })) << "d's own question";
    EXPECT_EQ(recentFiles().mid(0, 4).join(", ").toStdString(),
              QStringList({dir + "a.pkg", dir + "b.pkg", dir + "c.pkg", dir + "d.pkg"}).join(", ").toStdString())
        << "opened in the order they came";
    EXPECT_FALSE(ended(starts[3]));
    ASSERT_TRUE(screen->key(question().value(0), {30, 30}, "Escape"));
    ASSERT_TRUE(starts[3]->waitForFinished(kPatienceMs));
    EXPECT_EQ(starts[3]->exitCode(), 1);
    EXPECT_EQ(said(starts[3]), kWaiting + "Corvane is already running but did not open " + (dir + "d.pkg").toUtf8()
                                   + ": the open was cancelled in Corvane.\n");
    EXPECT_FALSE(ended(copy));
}

// A file the copy takes but cannot open: its start ends 1 with the copy's
// own reason, and the copy says it too, naming the file.
TEST_F(HandOver, AnOpenThatFailsIsToldToItsStartAndNamesTheFileInTheCopy)
{
    const QString dir = cvtest::testDir() + "/files/";
    QDir().mkpath(dir);
    QByteArray junk(3000, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) % 251);
    ASSERT_TRUE(cvtest::writeFile(dir + "junk.sis", junk));
    {
        // 2 GB of nothing, without the disk space.
        QFile large(dir + "large.pkg");
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(2LL * 1024 * 1024 * 1024));
    }
    QProcess *copy = startCopy();
    ASSERT_FALSE(ended(copy)) << said(copy).toStdString();
    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {dir + "junk.sis", "This is not the valid SIS file!"},
        {dir + "large.pkg", "File size is too large."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QProcess *s = start({c.file});
        ASSERT_TRUE(s->waitForFinished(kPatienceMs));
        EXPECT_EQ(s->exitCode(), 1);
        EXPECT_EQ(said(s), kWaiting + ("Corvane is already running but cannot open " + c.file + ": " + c.reason + "\n").toUtf8());
        // The copy's box, answered where nobody can answer, is on its error output.
        EXPECT_TRUE(said(copy).contains(("Corvane: Error opening file: " + c.file + "\r\n" + c.reason + " [OK]").toUtf8()))
            << said(copy).toStdString();
    }
    EXPECT_FALSE(ended(copy));
}

// The command box takes the update agent's words alone: a file's name set
// into it, relative (a decoy in the copy's own folder) or absolute, opens
// nothing. Only a start's hand-over opens files.
TEST_F(HandOver, TheCommandBoxOpensNoFile)
{
    const QString copyFolder = cvtest::testDir() + "/P";
    QDir().mkpath(copyFolder);
    ASSERT_TRUE(cvtest::writeFile(copyFolder + "/x.pkg", script("Decoy")));
    const QString other = cvtest::testDir() + "/y.pkg";
    ASSERT_TRUE(cvtest::writeFile(other, script("Y")));
    QProcess *copy = startCopy(copyFolder);
    const WindowHandle box = commandBoxOf(copy->processId());
    ASSERT_FALSE(box.isNull());
    for (const QString &text : {QStringLiteral("x.pkg"), other}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(reader->sendSetText(box, text, kPatienceMs));
        // Emptied at the receiver's next tick.
        EXPECT_TRUE(waitUntil([&] { return reader->queryText(box) == std::optional<QString>(QString()); }));
        EXPECT_EQ(recentFiles().first(), "") << "nothing was opened";
    }
    // The words still act and stay.
    EXPECT_TRUE(reader->sendSetText(box, "Download", kPatienceMs));
    EXPECT_EQ(reader->queryText(box), std::optional<QString>("Download"));
    EXPECT_FALSE(ended(copy));
}

// A name whose bytes are no UTF-8 text: the first start says so, naming
// the file as its bytes are, and opens nothing; a second start hands
// nothing over and ends 1 saying the same. Never "No such file".
TEST_F(HandOver, ANameThatIsNotUtf8IsRefusedAsSuch)
{
    const QString dir = cvtest::testDir() + "/files";
    QDir().mkpath(dir);
    const QByteArray name = "bad\xff\xfename.pkg";
    const QByteArray path = QFile::encodeName(dir) + '/' + name;
    // The test's folder is removed by a walk that cannot name this file.
    struct Unlink {
        QByteArray path;
        ~Unlink() { ::unlink(path.constData()); }
    } unlinkAtEnd{path};
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray bytes = script("Bad");
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    const QByteArray shown = (dir + "/bad\\xFF\\xFEname.pkg").toUtf8();

    QProcess *first = startWithRawName(name, dir);
    ASSERT_TRUE(waitUntil([&] { return !commandBoxOf(first->processId()).isNull() || ended(first); }));
    ASSERT_TRUE(waitUntil([&] { return said(first).contains("[OK]") || ended(first); }));
    EXPECT_TRUE(said(first).contains("Corvane: Error opening file: " + shown + "\r\nIts name is not valid UTF-8. [OK]"))
        << said(first).toStdString();
    EXPECT_FALSE(said(first).contains("No such file"));
    EXPECT_FALSE(ended(first));
    EXPECT_EQ(recentFiles().first(), "");

    QProcess *second = startWithRawName(name, dir);
    ASSERT_TRUE(second->waitForFinished(kPatienceMs));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_EQ(said(second), "Corvane is already running but cannot open " + shown + ": its name is not valid UTF-8.\n");
    EXPECT_EQ(recentFiles().first(), "");
    EXPECT_FALSE(ended(first));
}

// The copy asks for a.pkg's platform, four more files wait behind it, and
// the copy is ended by a signal: SIGTERM, which it ends by, or SIGKILL (as
// SIGINT where it is not caught), which leaves it no end of its own.
// Nobody cancelled a.pkg: every file goes back to its start, exactly one
// start goes on as the new copy (saying so), and each of the others hands
// its file to that copy; every file is opened once. A killed copy closed
// its lines before its lock was gone, and the starts that met it so said
// their files waited in it.
TEST_F(HandOver, ACopyEndedBySignalLeavesOneSuccessorWhichOpensEveryWaitingFile)
{
    endACopyWithStartsWaiting(SIGTERM);
}

TEST_F(HandOver, ACopyKilledLeavesOneSuccessorWhichOpensEveryWaitingFile)
{
    endACopyWithStartsWaiting(SIGKILL);
}

void HandOver::endACopyWithStartsWaiting(int signal)
{
    if (!cvtest::XScreen::available())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    useScreen();
    const QString dir = cvtest::testDir() + "/files/";
    QDir().mkpath(dir);
    const QStringList names{"a.pkg", "b.pkg", "c.pkg", "d.pkg", "e.pkg"};
    ASSERT_TRUE(cvtest::writeFile(dir + "a.pkg", unmarkedScript("A")));
    for (const QString &name : names.mid(1))
        ASSERT_TRUE(cvtest::writeFile(dir + name, script(name.toLatin1().constData())));
    QProcess *copy = startCopy();
    ASSERT_FALSE(ended(copy)) << said(copy).toStdString();

    const auto question = [&] { return screen->windows("Select Device Platform"); };
    QList<QProcess *> starts;
    for (const QString &name : names) {
        starts << start({dir + name});
        if (starts.size() == 1) {
            ASSERT_TRUE(waitUntil([&] { return !question().isEmpty() || ended(starts.last()); }));
        }
        ASSERT_TRUE(waitUntil([&] { return said(starts.last()).contains(kWaiting) || ended(starts.last()); }))
            << name.toStdString() << ": " << said(starts.last()).toStdString();
    }

    ASSERT_EQ(::kill(pid_t(copy->processId()), signal), 0);
    ASSERT_TRUE(copy->waitForFinished(kPatienceMs));

    // The new copy asks for a.pkg's platform in its turn (its own file or
    // one handed to it): answered each time it shows.
    const auto endedStarts = [&] {
        int n = 0;
        for (QProcess *s : starts)
            n += ended(s) ? 1 : 0;
        return n;
    };
    QDeadlineTimer deadline(kPatienceMs);
    while (endedStarts() < starts.size() - 1 && !deadline.hasExpired()) {
        if (const QStringList q = question(); !q.isEmpty())
            screen->key(q.first(), {30, 30}, "Return");
        QThread::msleep(300);
    }
    ASSERT_EQ(endedStarts(), starts.size() - 1) << "one start goes on as the copy";
    QProcess *successor = *std::find_if(starts.begin(), starts.end(), [&](QProcess *s) { return !ended(s); });
    EXPECT_TRUE(waitUntil([&] { return !commandBoxOf(successor->processId()).isNull() || ended(successor); }));
    EXPECT_EQ(endedStarts(), starts.size() - 1) << "and only one";
    EXPECT_EQ(copiesShown(), 1);
    for (QProcess *s : starts) {
        SCOPED_TRACE(said(s).toStdString());
        if (ended(s)) {
            EXPECT_EQ(s->exitCode(), 0);
            EXPECT_EQ(said(s), kWaiting + kOpened);
        } else {
            EXPECT_EQ(said(s).left(kWaiting.size() + kTakenBack.size()), kWaiting + kTakenBack);
        }
    }
    QStringList opened = recentFiles();
    opened.sort();
    QStringList all;
    for (const QString &name : names)
        all << dir + name;
    EXPECT_EQ(opened.join(", ").toStdString(), all.join(", ").toStdString()) << "each file opened once";
}

// Exit asked with the session unsaved; two starts hand their files over
// while its save question shows, and wait. Cancel: the copy still runs,
// and opens both files, each start saying so. No: the copy ends; one start
// says it goes on as the copy and opens its file, the other hands its file
// to that copy. No start is told the copy is "still ending".
TEST_F(HandOver, StartsWaitingBehindACancelledExitAreOpenedByTheCopy)
{
    exitWithStartsWaiting("Escape");
}

TEST_F(HandOver, StartsWaitingBehindAnExitAnsweredNoGoToTheNextCopy)
{
    exitWithStartsWaiting("n");
}

void HandOver::exitWithStartsWaiting(const char *answer)
{
    if (!cvtest::XScreen::available())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    useScreen();
    if (!screen->startWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    const bool cancelled = QByteArray(answer) == "Escape";
    const QString dir = cvtest::testDir() + "/files/";
    QDir().mkpath(dir);
    for (const char *name : {"s.pkg", "b.pkg", "c.pkg"})
        ASSERT_TRUE(cvtest::writeFile(dir + name, script(name)));
    // The copy's session is s.pkg, then taken from the disk: unsaved.
    QProcess *copy = start({dir + "s.pkg"});
    ASSERT_TRUE(waitUntil([&] { return !commandBoxOf(copy->processId()).isNull() || ended(copy); }));
    ASSERT_TRUE(waitUntil([&] { return recentFiles().first() == dir + "s.pkg"; }));
    ASSERT_TRUE(QFile::remove(dir + "s.pkg"));
    ASSERT_TRUE(waitUntil([&] { return screen->windows("Corvane").size() == 1; })) << "the main window alone";
    const QStringList before = screen->windows("Corvane");
    // The window manager closes the window it holds active.
    screen->xdotool({"windowactivate", "--sync", before.first()});
    ASSERT_TRUE(waitUntil([&] { return screen->focused() == before.first(); })) << "the main window is active";
    screen->xdotool({"key", "alt+F4"});
    const auto saveQuestion = [&] {
        QStringList boxes = screen->windows("Corvane");
        boxes.removeAll(before.first());
        return boxes;
    };
    ASSERT_TRUE(waitUntil([&] { return !saveQuestion().isEmpty() || ended(copy); })) << "Exit's save question";

    QList<QProcess *> starts;
    for (const char *name : {"b.pkg", "c.pkg"}) {
        starts << start({dir + name});
        ASSERT_TRUE(waitUntil([&] { return said(starts.last()).contains(kWaiting) || ended(starts.last()); }))
            << name << ": " << said(starts.last()).toStdString();
    }
    // Past a start's patience, the question still up.
    QThread::msleep(33000);
    for (QProcess *s : starts)
        EXPECT_FALSE(ended(s)) << said(s).toStdString();

    ASSERT_EQ(saveQuestion().size(), 1) << "Exit's save question still up";
    ASSERT_TRUE(screen->key(saveQuestion().value(0), {30, 30}, answer));
    if (cancelled) {
        // b's open asks about the unsaved session in its turn: No.
        for (QProcess *s : starts) {
            QDeadlineTimer deadline(kPatienceMs);
            while (!ended(s) && !deadline.hasExpired()) {
                if (const QStringList q = saveQuestion(); !q.isEmpty())
                    screen->key(q.first(), {30, 30}, "n");
                QThread::msleep(300);
            }
            ASSERT_TRUE(ended(s)) << said(s).toStdString();
            EXPECT_EQ(s->exitCode(), 0);
            EXPECT_EQ(said(s), kWaiting + kOpened);
        }
        EXPECT_FALSE(ended(copy)) << "Cancel keeps the copy";
    } else {
        ASSERT_TRUE(copy->waitForFinished(kPatienceMs)) << "No ends the copy";
        ASSERT_TRUE(waitUntil([&] { return ended(starts[0]) || ended(starts[1]); }));
        QProcess *successor = ended(starts[0]) ? starts[1] : starts[0];
        QProcess *handed = ended(starts[0]) ? starts[0] : starts[1];
        EXPECT_TRUE(waitUntil([&] { return !commandBoxOf(successor->processId()).isNull() || ended(successor); }));
        EXPECT_FALSE(ended(successor)) << "one start goes on as the copy";
        EXPECT_EQ(said(successor).left(kWaiting.size() + kTakenBack.size()), kWaiting + kTakenBack);
        EXPECT_EQ(handed->exitCode(), 0);
        EXPECT_EQ(said(handed), kWaiting + kOpened);
    }
    // The recent list is written as each open ends.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList opened = recentFiles();
        return opened.contains(dir + "b.pkg") && opened.contains(dir + "c.pkg");
    }, 10000)) << "each file opened: " << recentFiles().join(", ").toStdString();
}

// Two copies on two displays share the user's work folders: the first to
// end leaves them (and the tools in them) to the other; the last one
// removes them, but what a set of files left for the next run (a journal,
// a kept old file), which a box told the user is left as it is, stays.
TEST_F(HandOver, TheWorkFoldersGoWithTheLastCopyAndKeepWhatASetLeft)
{
    const QString appData = Module1::GetWinDir() + "/Corvane";
    const QString tools = appData + "/bin";
    QProcess *one = startOnDisplay(":9701");
    QProcess *two = startOnDisplay(":9702");
    // Both up (each main window published on its display), the agents
    // they started done.
    const auto shown = [&](QProcess *copy, const char *display) {
        const WindowDirectory there(rootOfDisplay(display), "reader");
        for (const WindowInfo &w : there.topLevelWindows())
            if (w.pid == copy->processId() && w.role == WindowRole::Main)
                return true;
        return false;
    };
    const auto others = [&] {
        return cvtest::processesOfThisHome({"Ambrik", "Corvane"}, {one->processId(), two->processId()});
    };
    ASSERT_TRUE(waitUntil([&] {
        return (shown(one, ":9701") && shown(two, ":9702") && others().isEmpty()) || ended(one) || ended(two);
    })) << "still running: " << others().join(", ").toStdString();
    ASSERT_FALSE(ended(one)) << said(one).toStdString();
    ASSERT_FALSE(ended(two)) << said(two).toStdString();
    const QStringList toolsBefore = QDir(tools).entryList(QDir::Files);
    ASSERT_FALSE(toolsBefore.isEmpty()) << "the agent wrote the tools";

    ASSERT_EQ(::kill(pid_t(one->processId()), SIGTERM), 0);
    ASSERT_TRUE(one->waitForFinished(kPatienceMs));
    EXPECT_EQ(one->exitCode(), 0);
    EXPECT_TRUE(QFileInfo(tools).isDir()) << "removed under the other copy";
    EXPECT_EQ(QDir(tools).entryList(QDir::Files), toolsBefore);

    // A split set of files the recovery left as it is.
    const QByteArray journal = ".cvset999999.AbCdEf";
    const QByteArray kept = ".cvkeep999999.GhIjKl";
    ASSERT_TRUE(cvtest::writeFile(tools + "/" + journal, "journal"));
    ASSERT_TRUE(cvtest::writeFile(tools + "/" + kept, "old key"));
    ASSERT_EQ(::kill(pid_t(two->processId()), SIGTERM), 0);
    ASSERT_TRUE(two->waitForFinished(kPatienceMs));
    EXPECT_EQ(two->exitCode(), 0);
    EXPECT_EQ(cvtest::readFile(tools + "/" + journal), "journal");
    EXPECT_EQ(cvtest::readFile(tools + "/" + kept), "old key");
    EXPECT_EQ(QDir(tools).entryList(QDir::Files | QDir::Hidden).size(), 2) << "the rest went with the last copy";
    EXPECT_FALSE(QFileInfo::exists(Module1::GetTempDir() + "Corvane")) << "the temp work folder went";
}

// Ended at once after its start, while its agent still writes the tools:
// the end waits for (or ends) the agent before it removes the folders, so
// the agent never meets a folder gone from under it.
TEST_F(HandOver, AnEndRightAfterTheStartLeavesNoAgentWritingIntoRemovedFolders)
{
    if (!QFile::exists(cvtest::binDir() + "/Ambrik"))
        GTEST_SKIP() << "Ambrik is not built";
    for (const int delayMs : {50, 80, 110, 140, 170, 200}) {
        for (const int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(QStringLiteral("%1 ms, signal %2").arg(delayMs).arg(signal).toStdString());
            QProcess *copy = start({});
            QThread::msleep(ulong(delayMs));
            ASSERT_EQ(::kill(pid_t(copy->processId()), signal), 0);
            ASSERT_TRUE(copy->waitForFinished(kPatienceMs));
            // An agent left running would say its failure after the end:
            // looked at once it has gone too.
            EXPECT_TRUE(waitUntil([] { return cvtest::processesOfThisHome({"Ambrik", "Corvane"}).isEmpty(); }))
                << cvtest::processesOfThisHome({"Ambrik", "Corvane"}).join(", ").toStdString();
            EXPECT_FALSE(said(copy).contains("Cannot write")) << said(copy).toStdString();
            EXPECT_FALSE(said(copy).contains("Loading failed")) << said(copy).toStdString();
        }
    }
}


// Return held down on a.pkg's platform question, under a window manager
// that gives each box the focus as it shows: it answers a.pkg's question
// alone. b.pkg, queued behind, opens only once its own question is
// answered by a press made for it.
TEST_F(HandOver, OneReturnHeldForAQuestionAnswersNoQuestionAfterIt)
{
    if (!cvtest::XScreen::available())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    useScreen();
    if (!screen->startWindowManager())
        GTEST_SKIP() << "openbox is not installed";
    const QString dir = cvtest::testDir() + "/files/";
    QDir().mkpath(dir);
    ASSERT_TRUE(cvtest::writeFile(dir + "a.pkg", unmarkedScript("A")));
    ASSERT_TRUE(cvtest::writeFile(dir + "b.pkg", unmarkedScript("B")));
    QProcess *copy = startCopy();
    ASSERT_FALSE(ended(copy)) << said(copy).toStdString();
    const auto question = [&] { return screen->windows("Select Device Platform"); };
    QProcess *a = start({dir + "a.pkg"});
    ASSERT_TRUE(waitUntil([&] { return !question().isEmpty() || ended(a); })) << "a.pkg's question shows";
    QProcess *b = start({dir + "b.pkg"});
    ASSERT_TRUE(waitUntil([&] { return said(b).contains(kWaiting) || ended(b); })) << said(b).toStdString();

    ASSERT_TRUE(screen->focus(question().value(0), {30, 30})) << "a.pkg's question has the focus";
    screen->xdotool({"keydown", "Return"});
    // Held while a.pkg opens and b.pkg's question shows (however long that
    // takes), and on while its repeats come.
    const bool aEnded = a->waitForFinished(kPatienceMs);
    const bool bAsks = aEnded && waitUntil([&] { return !question().isEmpty() || ended(b); });
    QThread::msleep(2500);
    screen->xdotool({"keyup", "Return"});
    ASSERT_TRUE(aEnded) << said(a).toStdString();
    EXPECT_EQ(said(a), kWaiting + kOpened);
    ASSERT_TRUE(bAsks) << "neither b.pkg's question nor its end";
    QThread::msleep(1000);
    EXPECT_FALSE(ended(b)) << "b.pkg opened without its question: " << said(b).toStdString();
    ASSERT_EQ(question().size(), 1) << "b.pkg's own question";
    EXPECT_EQ(recentFiles().first(), dir + "a.pkg");

    ASSERT_TRUE(screen->key(question().value(0), {30, 30}, "Return"));
    ASSERT_TRUE(b->waitForFinished(kPatienceMs));
    EXPECT_EQ(b->exitCode(), 0);
    EXPECT_EQ(said(b), kWaiting + kOpened);
    EXPECT_FALSE(ended(copy));
}
