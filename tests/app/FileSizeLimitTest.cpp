// Every program under a file-size limit set as `ulimit -f` sets it (SIGXFSZ
// at its default action, which ends a process on its first write past the
// limit): a write past it fails like any other, named with the file and the
// system's reason, the old file kept and no temporary left, and the program
// goes on. The outside tools are checked the same way with their outputs
// (tests/tools/outputs).
#include "platform/Folders.h"

#include "FileSizeLimit.h"
#include "Patience.h"
#include "StoredSettings.h"
#include "TestSupport.h"
#include "XScreen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>

namespace {

using cvtest::waitUntil;

// Whether a program this test started (its HOME) other than the one given
// still runs as Ambrik, or is still on its way to being Ambrik (a start's
// forked child before its exec bears the starter's name).
bool agentRuns(qint64 starter)
{
    const QByteArray home = "HOME=" + qgetenv("HOME");
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid.toLongLong() == starter)
            continue;
        const QByteArray comm = cvtest::readFile("/proc/" + pid + "/comm").trimmed();
        if ((comm == "Ambrik" || comm == "Corvane")
            && cvtest::readFile("/proc/" + pid + "/environ").split('\0').contains(home))
            return true;
    }
    return false;
}

// The write temporaries (".cv<pid>.XXXXXX") below a folder.
QStringList temporariesBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, {QStringLiteral(".cv*")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// A program started under the limit, its output collected.
class LimitedProgram
{
public:
    explicit LimitedProgram(rlim_t limit, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
        : m_limit(limit)
    {
        m_process.setProcessEnvironment(env);
    }
    ~LimitedProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(cvtest::kPatienceMs);
        }
    }
    bool start(const QString &program, const QStringList &args)
    {
        const rlim_t limit = m_limit;
        m_process.setChildProcessModifier([limit] { cvtest::limitFileSize(limit); });
        m_process.start(cvtest::binDir() + QLatin1Char('/') + program, args);
        return m_process.waitForStarted(cvtest::kPatienceMs);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // True once its standard error holds the text (false when it ended first).
    bool says(const QByteArray &text)
    {
        return waitUntil([&] {
            m_process.waitForReadyRead(20);
            m_said += m_process.readAllStandardError();
            return m_said.contains(text) || !running();
        }) && m_said.contains(text);
    }
    // What it said on standard error so far.
    QString said()
    {
        m_said += m_process.readAllStandardError();
        return QString::fromUtf8(m_said);
    }
    QProcess &process() { return m_process; }

private:
    rlim_t m_limit;
    QProcess m_process;
    QByteArray m_said;
};

// Whether the running process ignores SIGXFSZ, as its start sets it.
bool ignoresSizeSignal(qint64 pid)
{
    const QStringList lines = QString::fromLatin1(cvtest::readFile(QStringLiteral("/proc/%1/status").arg(pid)))
                                  .split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("SigIgn:")))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1)) & 1;
    return false;
}

} // namespace

// Corvane with a session of 6,000 file lines, whose undo snapshot and file
// do not fit under the limit while its settings and icons do: deleting an
// entry says which snapshot cannot be written and why, Save says the same
// of the session's file, the program goes on, the file stays as it was,
// and SIGTERM ends it.
TEST(FileSizeLimit, CorvaneNamesTheSnapshotAndTheSaveItCannotWrite)
{
    if (!cvtest::XScreen::available())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    cvtest::XScreen screen;
    ASSERT_TRUE(screen.start()) << "no X server came up";
    cvtest::setSetting("splash", "False");
    cvtest::setSetting("loadform", "0");
    QByteArray script = ";Symbian OS 9.x\r\n&EN\r\n#{\"App\"},(0xE0001234),1,0,0\r\n%{\"Vendor\"}\r\n:\"Vendor\"\r\n";
    for (int i = 0; i < 6000; ++i) {
        // Names that do not compress: the snapshot stays larger than the limit.
        QByteArray name;
        for (int k = 0; k < 16; ++k)
            name += char('a' + QRandomGenerator::global()->bounded(26));
        script += "\"" + name + ".txt\"-\"!:\\data\\" + name + ".txt\"\r\n";
    }
    const QString session = cvtest::testDir() + QStringLiteral("/A.pkg");
    ASSERT_TRUE(cvtest::writeFile(session, script));

    LimitedProgram corvane(32 * 1024, screen.environment());
    corvane.process().setProcessChannelMode(QProcess::ForwardedOutputChannel);
    ASSERT_TRUE(corvane.start(QStringLiteral("Corvane"), {session}));
    const auto shown = [&](const char *caption) { return int(screen.windows(QLatin1String(caption)).size()); };
    ASSERT_TRUE(waitUntil([&] { return shown("Corvane") > 0 || !corvane.running(); })) << "no main window";
    ASSERT_TRUE(corvane.running());
    // Ambrik cannot write the tools either: its box is answered first, so
    // that it takes none of the keys meant for the main window. Waited for
    // until it shows or the run has ended, however long the run takes.
    const qint64 pid = corvane.process().processId();
    ASSERT_TRUE(waitUntil([&] { return shown("Ambrik") > 0 || !agentRuns(pid); })) << "Ambrik runs on";
    if (shown("Ambrik") > 0)
        screen.key(screen.windows(QStringLiteral("Ambrik")).value(0), QPoint(10, 10), QStringLiteral("Return"));
    const QString main = screen.windows(QStringLiteral("Corvane")).value(0);
    const QRect at = screen.geometry(main);
    // A key the window has not taken yet (6,000 entries are laid out slowly
    // on a loaded machine) is pressed again until a box answers it.
    const auto pressUntilABox = [&](const std::function<void()> &press) {
        for (QDeadlineTimer patience(cvtest::kPatienceMs); !patience.hasExpired() && corvane.running();) {
            press();
            if (waitUntil([&] { return shown("Corvane") > 1 || !corvane.running(); }, 10000))
                return shown("Corvane") > 1;
        }
        return false;
    };

    // An entry of the tree, selected and deleted.
    EXPECT_TRUE(pressUntilABox(
        [&] { screen.key(main, QPoint(at.width() / 3, at.height() * 3 / 4), QStringLiteral("Delete")); }))
        << "no message";
    ASSERT_TRUE(corvane.running()) << "ended by the limit's signal at the snapshot";
    screen.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return shown("Corvane") == 1 || !corvane.running(); }));

    EXPECT_TRUE(pressUntilABox([&] {
        screen.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
        QThread::msleep(300);
        screen.xdotool({QStringLiteral("key"), QStringLiteral("--window"), main, QStringLiteral("ctrl+s")});
    })) << "no message";
    ASSERT_TRUE(corvane.running()) << "ended by the limit's signal at the save";
    EXPECT_EQ(cvtest::readFile(session), script);

    ::kill(pid_t(corvane.process().processId()), SIGTERM);
    ASSERT_TRUE(corvane.process().waitForFinished(cvtest::kPatienceMs));
    EXPECT_EQ(corvane.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(corvane.process().exitCode(), 0);
    EXPECT_EQ(cvtest::readFile(session), script);
    EXPECT_TRUE(temporariesBelow(cvtest::testDir()).isEmpty());
    EXPECT_TRUE(temporariesBelow(folders::windowsFolder()).isEmpty());
}

// Ambrik writing the tools and sounds: the first file past the limit ends
// the verb with its message, which names the file and the reason.
TEST(FileSizeLimit, AmbrikNamesTheToolItCannotWrite)
{
    LimitedProgram ambrik(4096);
    ASSERT_TRUE(ambrik.start(QStringLiteral("Ambrik"), {QStringLiteral("init")}));
    ASSERT_TRUE(ambrik.process().waitForFinished(cvtest::kPatienceMs));
    EXPECT_EQ(ambrik.process().exitStatus(), QProcess::NormalExit) << "ended by the limit's signal";
    EXPECT_EQ(ambrik.process().exitCode(), 1);
    EXPECT_TRUE(ambrik.said().contains(QStringLiteral("Loading failed"))) << qPrintable(ambrik.said());
    EXPECT_TRUE(ambrik.said().contains(QStringLiteral(": File too large"))) << qPrintable(ambrik.said());
    EXPECT_TRUE(temporariesBelow(folders::windowsFolder()).isEmpty());
}

// Pictomill importing a picture whose work copy does not fit: the picture
// is refused with the reason, the program goes on, and ends cleanly.
TEST(FileSizeLimit, PictomillRefusesAPictureItCannotCopyAndGoesOn)
{
    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString picture = cvtest::testDir() + QStringLiteral("/big.png");
    ASSERT_TRUE(img.save(picture, "PNG"));
    LimitedProgram pictomill(64 * 1024);
    ASSERT_TRUE(pictomill.start(QStringLiteral("Pictomill"), {picture}));
    EXPECT_TRUE(pictomill.says("file1.bmp: File too large")) << qPrintable(pictomill.said());
    EXPECT_TRUE(pictomill.said().contains(picture + QStringLiteral(" is not imported: Cannot write ")));
    ASSERT_TRUE(pictomill.running()) << qPrintable(pictomill.said());
    ::kill(pid_t(pictomill.process().processId()), SIGTERM);
    ASSERT_TRUE(pictomill.process().waitForFinished(cvtest::kPatienceMs));
    EXPECT_EQ(pictomill.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pictomill.process().exitCode(), 0);
    EXPECT_TRUE(temporariesBelow(folders::windowsFolder()).isEmpty());
}

// The agents that write little: their starts ignore the signal as well.
TEST(FileSizeLimit, TheAgentsIgnoreTheSignalFromTheirStart)
{
    for (const char *program : {"Trovik", "Quillon"}) {
        SCOPED_TRACE(program);
        LimitedProgram agent(64 * 1024);
        ASSERT_TRUE(agent.start(QLatin1String(program), {}));
        const qint64 pid = agent.process().processId();
        EXPECT_TRUE(waitUntil([&] { return ignoresSizeSignal(pid) || !agent.running(); }));
        EXPECT_TRUE(ignoresSizeSignal(pid));
    }
}
