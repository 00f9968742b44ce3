#include "platform/start/ProgramStart.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

// Nothing is ever written into the pipe: only its end counts.
void *waitForCallerEnd(void *arg)
{
    const int fd = int(reinterpret_cast<std::intptr_t>(arg));
    char bytes[64];
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n == 0)
            ::kill(::getpid(), SIGTERM);
        return nullptr;
    }
}

void endWithCaller()
{
    const char *value = std::getenv(kCallerPipeVariable);
    if (!value || !*value)
        return;
    char *end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    // Our own children are not given it: they have starters of their own.
    ::unsetenv(kCallerPipeVariable);
    if (*end || fd < 3 || fd > 1 << 20 || ::fcntl(int(fd), F_SETFD, FD_CLOEXEC) != 0)
        return;
    // A small stack: the thread only waits, and a program may run under a
    // tight address-space limit.
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
        return;
    ::pthread_attr_setstacksize(&attr, 64 * 1024);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    ::pthread_create(&thread, &attr, waitForCallerEnd, reinterpret_cast<void *>(std::intptr_t(fd)));
    ::pthread_attr_destroy(&attr);
}

std::terminate_handler g_defaultTerminate = nullptr;

void writeAll(const char *text)
{
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= std::size_t(n);
    }
}

void sayWantOfMemory(const char *name)
{
    writeAll(name);
    writeAll(" cannot go on: not enough memory\n");
}

// Memory that ran out where nothing caught it (see the header).
[[noreturn]] void endOnUncaught()
{
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc &) {
            sayWantOfMemory(program_invocation_short_name);
            ::_exit(1);
        } catch (...) {
        }
    }
    if (g_defaultTerminate)
        g_defaultTerminate();
    std::abort();
}

} // namespace

void startProgram()
{
    ::signal(SIGXFSZ, SIG_IGN);
    if (!g_defaultTerminate)
        g_defaultTerminate = std::set_terminate(endOnUncaught);
    endWithCaller();
}

} // namespace platform
