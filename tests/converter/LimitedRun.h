#pragma once
// A child process whose address space is limited, so that a program that
// would take the memory a lying header asks for fails inside its limit
// instead of filling the machine; its peak resident memory is read when it
// is reaped. Under the address sanitizer, which reserves far more address
// space than any limit here, the sanitizer's allocator is told to refuse
// (return null for) any one allocation above the limit instead: a program
// then meets a failed allocation where the limited one would, and ends the
// same way instead of working through gigabytes under the sanitizer.

#include "Patience.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace limitedrun {

class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            reap(0);
        }
        for (int fd : {m_out, m_err})
            if (fd >= 0)
                ::close(fd);
    }

    // Sets `name` to `value` in the environment of the next start.
    void setEnv(const QByteArray &name, const QByteArray &value) { m_env.push_back(name + '=' + value); }

    // Starts the program in `dir` with the address space limited to
    // `limitBytes`; the environment is this process's, with setEnv's
    // values over it.
    bool start(const QString &program, const QStringList &args, const QString &dir, qint64 limitBytes)
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return false;
        const QByteArray prog = program.toLocal8Bit(), where = dir.toLocal8Bit();
        std::vector<QByteArray> words{prog};
        for (const QString &a : args)
            words.push_back(a.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> overrides = m_env;
        if (cvtest::kAddressSanitizer) {
            const QByteArray bound = "allocator_may_return_null=1:max_allocation_size_mb="
                                     + QByteArray::number(qMax<qint64>(1, limitBytes >> 20));
            auto set = std::find_if(overrides.begin(), overrides.end(),
                                    [](const QByteArray &e) { return e.startsWith("ASAN_OPTIONS="); });
            if (set == overrides.end()) {
                const QByteArray given = qgetenv("ASAN_OPTIONS");
                overrides.push_back("ASAN_OPTIONS=" + (given.isEmpty() ? given : given + ':') + bound);
            } else {
                *set += (set->endsWith('=') ? "" : ":") + bound;
            }
        }
        // Made before the fork: the child only calls what is safe there.
        std::vector<QByteArray> env;
        for (char **e = environ; *e; ++e) {
            const QByteArray entry(*e);
            bool replaced = false;
            for (const QByteArray &over : overrides)
                replaced |= entry.startsWith(over.left(over.indexOf('=') + 1));
            if (!replaced)
                env.push_back(entry);
        }
        env.insert(env.end(), overrides.begin(), overrides.end());
        std::vector<char *> envp;
        for (QByteArray &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (!cvtest::kAddressSanitizer) {
                const rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            if (::chdir(where.constData()) == 0)
                ::execve(prog.constData(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        return true;
    }

    // Reads what the child wrote, waiting up to `ms` for it to write more.
    void read(int ms)
    {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (::poll(fds, 2, ms) <= 0)
            return;
        QByteArray *into[2] = {&out, &err};
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0)
                into[k]->append(buf, n);
        }
    }

    // Reads until `done` holds or `ms` pass; true when it holds.
    template <class Pred>
    bool readUntil(Pred done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms && !exited())
            read(50);
        if (m_reaped)
            drain();
        return done();
    }

    // Waits for the child's end, reading its output; false when it did not
    // end within `ms` (it is killed then).
    bool finish(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!exited() && t.elapsed() < ms)
            read(50);
        if (!m_reaped) {
            ::kill(m_pid, SIGKILL);
            reap(0);
            return false;
        }
        drain();
        return true;
    }

    qint64 pid() const { return m_pid; }

    QByteArray out, err;
    int exitCode = -1;      // -1 when killed by a signal
    qint64 peakKiB = 0;     // the child's peak resident memory

private:
    // What is left in the pipes once the child has ended.
    void drain()
    {
        QByteArray *into[2] = {&out, &err};
        const int fds[2] = {m_out, m_err};
        for (int k = 0; k < 2; ++k) {
            char buf[4096];
            pollfd p{fds[k], POLLIN, 0};
            while (::poll(&p, 1, 100) > 0) {
                const ssize_t n = ::read(fds[k], buf, sizeof buf);
                if (n <= 0)
                    break;
                into[k]->append(buf, n);
            }
        }
    }

    bool exited() { return m_reaped || reap(WNOHANG); }

    bool reap(int flags)
    {
        int status = 0;
        rusage use{};
        if (::wait4(pid_t(m_pid), &status, flags, &use) != m_pid)
            return false;
        m_reaped = true;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        peakKiB = use.ru_maxrss;
        return true;
    }

    qint64 m_pid = -1;
    int m_out = -1, m_err = -1;
    bool m_reaped = false;
    std::vector<QByteArray> m_env;
};

} // namespace limitedrun
