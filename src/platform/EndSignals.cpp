#include "platform/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> *g_onEnd = nullptr;
std::atomic<bool> g_endRequested{false};
bool g_mainLoopRunning = false;

struct Job {
    std::function<void()> stop;
    std::function<bool()> ended;
};
std::map<int, Job> &jobs()
{
    static auto *all = new std::map<int, Job>; // outlives every static destructor
    return *all;
}
int g_nextJob = 1;

// The signal waiting for the event loop (0: none), and the seconds it may.
volatile sig_atomic_t g_unanswered = 0;
std::atomic<unsigned> g_unansweredSeconds{kUnansweredEndSeconds};

// Child process groups for the end from the signal itself (0: a free slot).
constexpr int kChildGroups = 64;
std::atomic<long long> g_childGroups[kChildGroups];

extern "C" void endSignalHandler(int signal)
{
    // Only what is safe in a signal handler: a write, an alarm, errno kept.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    if (!g_unanswered) {
        g_unanswered = signal;
        ::alarm(g_unansweredSeconds.load());
    }
    errno = saved;
}

// The event loop did not take the signal in time.
extern "C" void unansweredEndHandler(int)
{
    const int signal = g_unanswered;
    if (!signal)
        return;
    for (auto &group : g_childGroups)
        if (const long long g = group.load(); g > 0)
            ::kill(pid_t(-g), SIGTERM);
    ::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
    ::_exit(128 + signal);
}

} // namespace

bool onEndSignal(std::function<void()> onEnd)
{
    if (!g_onEnd) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        g_onEnd = new std::function<void()>;
        // Lives as long as the program: a signal may come at any time.
        auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            // Taken: the end runs its own course from here.
            ::alarm(0);
            g_unanswered = 0;
            char bytes[16];
            const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i)
                if (*g_onEnd)
                    (*g_onEnd)();
        });
        struct sigaction action = {};
        action.sa_handler = endSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction unanswered = {};
        unanswered.sa_handler = unansweredEndHandler;
        sigemptyset(&unanswered.sa_mask);
        if (::sigaction(SIGALRM, &unanswered, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0
            || ::sigaction(SIGHUP, &action, nullptr) != 0)
            return false;
    }
    *g_onEnd = std::move(onEnd);
    return true;
}

void defaultSignalsInChild()
{
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction old = {};
        // An ignored signal stays ignored across an exec, as it would.
        if (::sigaction(signal, nullptr, &old) == 0 && (old.sa_handler != SIG_IGN || signal == SIGPIPE))
            ::sigaction(signal, &plain, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

pid_t forkWithDefaultSignals()
{
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::fork();
    if (pid == 0) {
        defaultSignalsInChild();
        return 0;
    }
    const int err = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return pid;
}

void setUnansweredEndSeconds(unsigned seconds)
{
    g_unansweredSeconds = seconds ? seconds : kUnansweredEndSeconds;
}

int addChildGroup(long long processGroup)
{
    if (processGroup <= 0)
        return 0;
    for (int i = 0; i < kChildGroups; ++i) {
        long long free = 0;
        if (g_childGroups[i].compare_exchange_strong(free, processGroup))
            return i + 1;
    }
    return 0;
}

void forgetChildGroup(int key)
{
    if (key > 0 && key <= kChildGroups)
        g_childGroups[key - 1] = 0;
}

void recordEndRequest()
{
    g_endRequested = true;
    for (auto &[key, job] : jobs())
        if (job.stop)
            job.stop();
}

bool endRequested()
{
    return g_endRequested.load();
}

void forgetEndRequest()
{
    g_endRequested = false;
}

int runMainLoop()
{
    g_mainLoopRunning = true;
    const int rc = QCoreApplication::exec();
    g_mainLoopRunning = false;
    return rc;
}

bool mainLoopRunning()
{
    return g_mainLoopRunning;
}

bool insideNestedLoop()
{
    return QThread::currentThread()->loopLevel() > (g_mainLoopRunning ? 1 : 0);
}

void endProgram(int code)
{
    if (g_mainLoopRunning) {
        QCoreApplication::exit(code);
        return;
    }
    // Nothing later would end it: the start-up's code after a box, and the
    // main loop it reaches, would run on with the windows hidden.
    std::fflush(nullptr);
    ::_exit(code);
}

int addJob(std::function<void()> stop, std::function<bool()> ended)
{
    const int key = g_nextJob++;
    jobs()[key] = {std::move(stop), std::move(ended)};
    if (g_endRequested && jobs()[key].stop)
        jobs()[key].stop();
    return key;
}

void forgetJob(int key)
{
    jobs().erase(key);
}

void stopAndJoinJobs()
{
    for (auto &[key, job] : jobs())
        if (job.stop)
            job.stop();
    const auto allEnded = [] {
        for (const auto &[key, job] : jobs())
            if (job.ended && !job.ended())
                return false;
        return true;
    };
    while (!allEnded()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

} // namespace platform
