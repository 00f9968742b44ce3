#include "HeldExec.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

char g_suffix[256];
std::atomic<int> g_released{-1}; // read end: its end releases the exec
std::atomic<int> g_releaser{-1}; // write end, held by the test alone

bool heldPath(const char *path)
{
    const size_t n = std::strlen(path), m = std::strlen(g_suffix);
    return m > 0 && n >= m && std::strcmp(path + n - m, g_suffix) == 0;
}

} // namespace

// Runs in a forked child before its exec: async-signal-safe calls only.
// Left uninstrumented by the address checker: QProcess's child shares the
// parent's memory until the exec, and a frame poisoned here is never
// unpoisoned (the exec does not return), which left false reports on the
// parent's stack.
extern "C" __attribute__((no_sanitize("address"))) int execve(const char *path, char *const argv[], char *const envp[])
{
    const int released = g_released.load();
    if (released >= 0 && heldPath(path)) {
        // The child's copy of the write end would keep the pipe open.
        if (const int releaser = g_releaser.load(); releaser >= 0)
            ::close(releaser);
        pollfd p{released, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    }
    return int(::syscall(SYS_execve, path, argv, envp));
}

namespace cvtest {

// Releases the exec after kHoldBoundMs unless the test did first.
struct HeldExec::Bound
{
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    std::atomic<bool> reached{false};
    std::thread waiter;
};

HeldExec::HeldExec(const char *suffix) : m_bound(new Bound)
{
    std::strncpy(g_suffix, suffix, sizeof g_suffix - 1);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    g_releaser = fds[1];
    g_released = fds[0];
    m_bound->waiter = std::thread([this] {
        std::unique_lock lock(m_bound->mutex);
        if (!m_bound->released.wait_for(lock, std::chrono::milliseconds(kHoldBoundMs), [this] { return m_bound->done; })) {
            m_bound->reached = true;
            lock.unlock();
            release();
        }
    });
}

HeldExec::~HeldExec()
{
    release();
    if (m_bound->waiter.joinable())
        m_bound->waiter.join();
    delete m_bound;
}

bool HeldExec::releasedByBound() const
{
    return m_bound->reached;
}

void HeldExec::release()
{
    {
        std::lock_guard lock(m_bound->mutex);
        m_bound->done = true;
    }
    m_bound->released.notify_all();
    const int released = g_released.exchange(-1);
    if (const int releaser = g_releaser.exchange(-1); releaser >= 0)
        ::close(releaser);
    if (released >= 0)
        ::close(released);
    g_suffix[0] = 0;
}

} // namespace cvtest
