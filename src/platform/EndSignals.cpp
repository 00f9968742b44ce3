#include "platform/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> *g_onEnd = nullptr;

extern "C" void endSignalHandler(int)
{
    // Only what is safe in a signal handler: one write, errno kept.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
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
        if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGHUP, &action, nullptr) != 0)
            return false;
    }
    *g_onEnd = std::move(onEnd);
    return true;
}

} // namespace platform
