// The end signals when the event loop does not answer: a SIGTERM or SIGHUP
// that the loop has not taken within its bound ends the program from the
// signal itself, and the process groups of its tool runs with it; one the
// loop has taken runs its end routine to its own close, however long.
// Each case runs in a child of the test, which is what receives the signal.
#include "platform/EndSignals.h"

#include "Patience.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child of ours in a process group of its own that waits for ever.
pid_t sleeperGroup()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sleep", "sleep", "600", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
}

// Waits for the process, at most the patience bound; its status, or -1.
int endOf(pid_t pid)
{
    QDeadlineTimer limit(cvtest::kPatienceMs);
    int status = 0;
    while (!limit.hasExpired()) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0)
            return -1;
        QThread::msleep(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

bool gone(pid_t pid)
{
    return ::kill(pid, 0) != 0;
}

} // namespace

TEST(EndSignals, AnEndTheEventLoopDoesNotTakeEndsTheProgramAndItsToolGroups)
{
    struct Case {
        const char *name;
        int signal;
        bool loopRuns; // the child's event loop runs (and its end takes 3 s)
    };
    const Case cases[] = {
        {"SIGTERM, the main thread stuck", SIGTERM, false},
        {"SIGHUP, the main thread stuck", SIGHUP, false},
        {"SIGTERM, taken by the event loop", SIGTERM, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            platform::setUnansweredEndSeconds(1);
            // The end routine outlasts the bound: a loop that took the
            // signal is not cut short.
            if (!platform::onEndSignal([] {
                    QThread::sleep(3);
                    ::_exit(0);
                }))
                ::_exit(99);
            const pid_t tool = sleeperGroup();
            platform::addChildGroup(tool);
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &tool, sizeof tool);
            if (c.loopRuns)
                QCoreApplication::exec();
            // Stuck in a wait that no event ends.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        pid_t tool = 0;
        ASSERT_EQ(::read(ready[0], &tool, sizeof tool), ssize_t(sizeof tool));
        ::close(ready[0]);
        ASSERT_EQ(::kill(child, c.signal), 0);
        const int status = endOf(child);
        ASSERT_NE(status, -1) << "still running after the signal";
        if (c.loopRuns) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "its end routine was cut short";
            ::kill(-tool, SIGKILL);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
            // The tool's group was told to end; reaped by the harness.
            EXPECT_TRUE(cvtest::waitUntil([&] { return gone(tool) || cvtest::readFile(
                QStringLiteral("/proc/%1/stat").arg(tool)).contains(") Z "); }));
        }
        ::kill(-tool, SIGKILL);
    }
}
