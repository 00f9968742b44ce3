// Corvane and Pictomill started where memory runs out: every start ends
// with a window (which SIGTERM then ends), the box that says memory ran out,
// or the one line "<program> cannot go on: not enough memory" and exit
// status 1; never an uncaught exception (an abort with a core dump) or a
// crash. On an X server of the test's own.
#include "Patience.h"
#include "StoredSettings.h"
#include "TestSupport.h"
#include "XScreen.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <csignal>
#include <memory>

namespace {

using cvtest::waitUntil;

class MemoryStart : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(program()))
            GTEST_SKIP() << "not built";
        if (!cvtest::XScreen::available())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_TRUE(screen.start()) << "no X server came up";
        // Corvane's main window at once, without the splash.
        cvtest::setSetting("splash", "False");
        cvtest::setSetting("loadform", "0");
    }
    void TearDown() override
    {
        if (child) {
            child->kill();
            child->waitForFinished(cvtest::kPatienceMs);
        }
    }

    QString name() const { return QString::fromLatin1(GetParam()); }
    QString program() const { return cvtest::binDir() + "/" + name(); }

    // Started with the environment given (on top of the screen's), under an
    // address-space limit of so many KiB when one is given.
    void start(const QProcessEnvironment &extra, rlim_t limitKiB = 0, const QStringList &arguments = {})
    {
        if (child) {
            child->kill();
            child->waitForFinished(cvtest::kPatienceMs);
        }
        child = std::make_unique<QProcess>();
        QProcessEnvironment env = screen.environment();
        env.insert(extra);
        child->setProcessEnvironment(env);
        if (limitKiB)
            child->setChildProcessModifier([limitKiB] {
                const struct rlimit limit{limitKiB * 1024, limitKiB * 1024};
                ::setrlimit(RLIMIT_AS, &limit);
            });
        child->start(program(), arguments);
        ASSERT_TRUE(child->waitForStarted(cvtest::kPatienceMs));
    }

    bool running() const { return child->state() == QProcess::Running && !child->waitForFinished(0); }

    // How the start ended: it showed a window that SIGTERM ended, or ended
    // by itself saying memory ran out; "" when it did either cleanly.
    std::string fault()
    {
        waitUntil([&] { return !screen.windows(name()).isEmpty() || !running(); });
        if (running()) {
            if (::kill(pid_t(child->processId()), SIGTERM) != 0)
                return "the signal could not be sent";
            if (!child->waitForFinished(cvtest::kPatienceMs))
                return "still running after SIGTERM";
        }
        const QString said = QString::fromLocal8Bit(child->readAllStandardError());
        if (child->exitStatus() != QProcess::NormalExit)
            return "aborted or crashed: " + said.toStdString();
        if (child->exitCode() == 0)
            return {};
        if (child->exitCode() == 1 && said.contains(name() + " cannot go on: not enough memory"))
            return {};
        return "exit code " + std::to_string(child->exitCode()) + ": " + said.toStdString();
    }

    cvtest::XScreen screen;
    std::unique_ptr<QProcess> child;
};

// Memory runs out at one allocation of the program's own start, early
// (building the application), in the middle (its windows) and late (the
// first events): the start ended with an abort wherever nothing caught it.
TEST_P(MemoryStart, AnAllocationThatFailsAnywhereEndsTheStartCleanly)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer brings its own operator new";
    const QString failingNew = QStringLiteral(CV_FAILING_NEW);
    ASSERT_TRUE(QFile::exists(failingNew));
    int saidSo = 0;
    for (const int at : {1, 10, 100, 1000, 3000, 10000, 20000, 30000, 60000}) {
        SCOPED_TRACE("allocation " + std::to_string(at));
        QProcessEnvironment env;
        env.insert("LD_PRELOAD", failingNew);
        env.insert("CVTEST_FAIL_NEW_AT", QString::number(at));
        start(env);
        const std::string f = fault();
        EXPECT_EQ(f, "");
        if (f.empty() && child->exitCode() == 1)
            ++saidSo;
    }
    EXPECT_GT(saidSo, 0) << "no allocation of the start failed";
}

// A painting thread that cannot be made at the start, whichever it is: the
// global pool counts one it failed to make as busy for ever, and the end,
// which waits for the pool, hung after SIGTERM.
TEST_P(MemoryStart, AThreadThatCannotBeMadeAnywhereEndsTheStartCleanly)
{
    // The shim also brings its own operator new, and the sanitizer's
    // runtime must come first among the libraries a program loads.
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer's runtime must be the first library loaded";
    const QString failingNew = QStringLiteral(CV_FAILING_NEW);
    ASSERT_TRUE(QFile::exists(failingNew));
    for (int at = 1; at <= 12; ++at) {
        SCOPED_TRACE("thread " + std::to_string(at));
        QProcessEnvironment env;
        env.insert("LD_PRELOAD", failingNew);
        env.insert("CVTEST_FAIL_THREAD_AT", QString::number(at));
        start(env);
        EXPECT_EQ(fault(), "");
    }
}

// Five starts under an address-space limit below what a start may take:
// Pictomill once showed a black window that only its alarm ended, and
// ended with an uncaught std::bad_alloc.
TEST_P(MemoryStart, UnderATightMemoryLimitEachStartEndsCleanly)
{
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        start({}, 200000);
        EXPECT_EQ(fault(), "");
    }
}

// A package too large for the memory left, opened from the command line:
// the main window once came up with no session and nothing said, neither a
// box nor a line on standard error. Whichever step runs out (the read, the
// compile, the session tree, the start itself), the start shows a "not
// enough memory" box (said on standard error where nobody can answer it)
// or ends with the memory line and status 1; where the limit leaves enough,
// it opens. Either comes in seconds: at 250,000 KiB the compile's thread
// once got a page mapped for each allocation and worked on for minutes
// (80 s of processor time) before it said anything, so an outcome that has
// not come within a minute is a fault here.
TEST_P(MemoryStart, AnOpenThatRunsOutOfMemorySaysSo)
{
    if (name() != QLatin1String("Corvane"))
        GTEST_SKIP() << "Corvane opens packages";
    if (cvtest::kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
    // 20,000 statements, 920 KB; the platform marker spares the question.
    QByteArray text = ";Symbian OS 9.x\r\n&EN\r\n#{\"Big\"},(0x10001234),1,0,0\r\n%{\"Vendor\"}\r\n:\"Vendor\"\r\n";
    for (int i = 1; i <= 20000; ++i)
        text += QStringLiteral("\"f%1.txt\"-\"!:\\data\\big\\folder\\f%1.txt\"\r\n").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
    const QString pkg = cvtest::testDir() + QStringLiteral("/big.pkg");
    ASSERT_TRUE(cvtest::writeFile(pkg, text));
    // The processor time the child has spent, in clock ticks (-1: unknown).
    const auto ticks = [&]() -> long long {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child->processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
        return fields.size() > 13 ? fields.at(12).toLongLong() + fields.at(13).toLongLong() : -1;
    };
    for (const rlim_t limitKiB : {150000, 200000, 250000, 300000}) {
        SCOPED_TRACE("limit " + std::to_string(limitKiB) + " KiB");
        QProcessEnvironment env;
        env.insert("CORVANE_NONINTERACTIVE", "1");
        start(env, limitKiB, {pkg});
        QString said;
        // Opened: its window up and the program idle for a second.
        bool opened = false;
        long long before = -1;
        QDeadlineTimer idleSince;
        const bool outcome = waitUntil(
            [&] {
                child->waitForReadyRead(20);
                said += QString::fromLocal8Bit(child->readAllStandardError());
                if (said.contains("not enough memory") || !running())
                    return true;
                const long long now = ticks();
                if (now < 0 || now != before || screen.windows(name()).isEmpty()) {
                    before = now;
                    idleSince = QDeadlineTimer(1000);
                }
                opened = idleSince.hasExpired();
                return opened;
            },
            cvtest::patience(60000));
        EXPECT_TRUE(outcome) << "still working after a minute, having said: " << qPrintable(said);
        if (running()) {
            ASSERT_EQ(::kill(pid_t(child->processId()), SIGTERM), 0);
            ASSERT_TRUE(child->waitForFinished(cvtest::kPatienceMs)) << "still running after SIGTERM";
        }
        said += QString::fromLocal8Bit(child->readAllStandardError());
        ASSERT_EQ(child->exitStatus(), QProcess::NormalExit) << "aborted or crashed: " << qPrintable(said);
        if (opened) {
            EXPECT_EQ(child->exitCode(), 0) << qPrintable(said);
            continue;
        }
        const bool memoryLine = child->exitCode() == 1 && said.contains(name() + " cannot go on: not enough memory");
        EXPECT_TRUE(memoryLine || said.contains(": not enough memory [OK]")) << qPrintable(said);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, MemoryStart, ::testing::Values("Corvane", "Pictomill"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
