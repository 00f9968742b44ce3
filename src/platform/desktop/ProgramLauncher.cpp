#include "platform/desktop/ProgramLauncher.h"

#include "platform/EndSignals.h"
#include "platform/ExecWords.h"
#include "platform/desktop/Override.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

namespace desktop {

namespace {

Override<ProgramLauncher> g_instance;

SystemLauncher &systemLauncher()
{
    static SystemLauncher launcher;
    return launcher;
}

// A detached program is not our child, so it cannot be reaped here; a pidfd
// still tells when it ends, and holds on to that very process even when its
// number is reused later.
class DetachedRun : public StartedRun
{
public:
    // pidfd: the process's, or -1 (one is opened here then); execReport:
    // the pipe that ends at the program's exec (-1: its start is known).
    DetachedRun(qint64 pid, int callerPipe, int pidfd, int execReport)
        : m_pid(pid), m_callerPipe(callerPipe), m_fd(pidfd), m_execReport(execReport)
    {
#ifdef SYS_pidfd_open
        if (m_fd < 0)
            m_fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#endif
        // It ends with us also where its own watch of the pipe could not
        // start: an end from the signal itself signals its group.
        if (callerPipe >= 0)
            m_group = platform::addChildGroup(pid);
    }
    ~DetachedRun() override
    {
        platform::forgetChildGroup(m_group);
        for (int fd : {m_fd, m_callerPipe, m_execReport})
            if (fd >= 0)
                ::close(fd);
    }

    qint64 processId() const override { return m_pid; }

    bool failedToStart() override
    {
        if (m_execReport < 0)
            return m_execFailed;
        const std::optional<int> error = platform::readExecReport(m_execReport);
        if (!error)
            return false; // still before its exec
        // The program's exec closed the pipe, or the child said why it failed.
        m_execFailed = *error != 0;
        ::close(m_execReport);
        m_execReport = -1;
        return m_execFailed;
    }

    bool waitForEnd(int timeoutMs) override
    {
        if (m_ended)
            return true;
        if (m_fd >= 0) {
            pollfd p{m_fd, POLLIN, 0};
            QDeadlineTimer deadline(qMax(0, timeoutMs));
            for (;;) {
                const int r = ::poll(&p, 1, int(deadline.remainingTime()));
                if (r > 0)
                    return m_ended = true;
                if (r == 0 || errno != EINTR)
                    return false;
            }
        }
        // Without pidfds: look for the process now and then.
        QDeadlineTimer deadline(qMax(0, timeoutMs));
        for (;;) {
            if (::kill(pid_t(m_pid), 0) != 0 && errno == ESRCH)
                return m_ended = true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
    }

    void terminate() override
    {
        if (waitForEnd(0))
            return;
#ifdef SYS_pidfd_send_signal
        if (m_fd >= 0) {
            ::syscall(SYS_pidfd_send_signal, m_fd, SIGTERM, nullptr, 0);
            return;
        }
#endif
        ::kill(pid_t(m_pid), SIGTERM);
    }

private:
    qint64 m_pid;
    int m_callerPipe; // the write end a program ending with us watches
    int m_fd = -1;
    int m_execReport = -1;
    int m_group = 0;
    bool m_ended = false;
    bool m_execFailed = false;
};

void closeBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0)
            ::close(fds[i]);
    fds[0] = fds[1] = -1;
}

void writeWhole(int fd, const void *data, size_t size)
{
    while (::write(fd, data, size) < 0 && errno == EINTR) {
    }
}

class EndedRun : public StartedRun
{
public:
    qint64 processId() const override { return 0; }
    bool waitForEnd(int) override { return true; }
};

} // namespace

ProgramLauncher &ProgramLauncher::instance()
{
    return g_instance.get(systemLauncher());
}

ProgramLauncher *ProgramLauncher::setInstance(ProgramLauncher *launcher)
{
    return g_instance.exchange(launcher);
}

std::shared_ptr<StartedRun> SystemLauncher::startDetached(const LaunchRequest &request)
{
    // Never waits for the program's exec, which may take any time (a slow
    // disk, a loaded machine, a held exec): only for two forks. The exec's
    // failure comes later through failedToStart().
    if (request.program.isEmpty())
        return nullptr;
    const QString program = request.program.contains(QLatin1Char('/'))
                                ? request.program
                                : QStandardPaths::findExecutable(request.program);
    const QFileInfo file(program);
    if (program.isEmpty() || !file.isFile() || !file.isExecutable())
        return nullptr;

    // Everything the children need is made now: after a fork a program
    // with threads may make async-signal-safe calls only.
    const platform::ExecWords argv(program, request.arguments);
    const QByteArray folder = QFile::encodeName(request.workingFolder);

    // Only the read end goes to the program (it inherits it): every write
    // end closes with this process, which the program sees as the end.
    int caller[2] = {-1, -1};
    if (request.endsWithCaller && ::pipe2(caller, O_CLOEXEC) != 0)
        return nullptr;
    QByteArrayList variables;
    const QByteArray callerName = QByteArray(kCallerPipeVariable) + '=';
    for (char **e = environ; *e; ++e)
        if (!QByteArray::fromRawData(*e, int(qstrlen(*e))).startsWith(callerName))
            variables << QByteArray(*e);
    if (caller[0] >= 0)
        variables << callerName + QByteArray::number(caller[0]);
    const platform::ExecWords envp(variables);

    // report: the exec's failure (its errno), or its end at the exec;
    // pid: the program's number from the middle child; hold: the middle
    // child stays until the program's pidfd is open, so that its number
    // cannot go to another process before.
    int report[2] = {-1, -1}, pid[2] = {-1, -1}, hold[2] = {-1, -1};
    const auto fail = [&] {
        for (int *fds : {caller, report, pid, hold})
            closeBoth(fds);
        return nullptr;
    };
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(pid, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0)
        return fail();

    const pid_t middle = platform::forkWithDefaultSignals();
    if (middle < 0)
        return fail();
    if (middle == 0) {
        // The parent's ends: the hold ends when the parent closes its own.
        for (int fd : {hold[1], pid[0], report[0], caller[1]})
            if (fd >= 0)
                ::close(fd);
        // A session of its own: a closing terminal or our own end does not
        // take it down.
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (devNull >= 0)
                ::dup2(devNull, 0);
            if (caller[0] >= 0)
                ::fcntl(caller[0], F_SETFD, 0);
            platform::execOrReport(argv, envp, folder, report[1]);
        }
        writeWhole(pid[1], &child, sizeof child);
        char byte;
        while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }

    for (int *end : {&caller[0], &report[1], &pid[1], &hold[0]}) {
        ::close(*end);
        *end = -1;
    }
    pid_t child = -1;
    ssize_t n;
    while ((n = ::read(pid[0], &child, sizeof child)) < 0 && errno == EINTR) {
    }
    int pidfd = -1;
#ifdef SYS_pidfd_open
    if (n == sizeof child && child > 0)
        pidfd = int(::syscall(SYS_pidfd_open, child, 0));
#endif
    closeBoth(hold);
    closeBoth(pid);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (n != sizeof child || child <= 0) {
        if (pidfd >= 0)
            ::close(pidfd);
        return fail();
    }
    ::fcntl(report[0], F_SETFL, O_NONBLOCK);
    const int execReport = std::exchange(report[0], -1);
    return std::make_shared<DetachedRun>(child, std::exchange(caller[1], -1), pidfd, execReport);
}

RunResult SystemLauncher::run(const LaunchRequest &request, int timeoutMs)
{
    // Plain system calls rather than QProcess: timed runs also happen on the
    // background worker, which may still be inside one while the program
    // ends and Qt's own objects go away.
    RunResult result;
    if (request.program.isEmpty())
        return result;
    const platform::ExecWords argv(request.program, request.arguments);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray folder = QFile::encodeName(request.workingFolder);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv.data()[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return result;
    }
    result.started = true;

    QDeadlineTimer deadline(qMax(1, timeoutMs));
    bool open = true;
    char buffer[4096];
    while (open && !deadline.hasExpired()) {
        pollfd p{out[0], POLLIN, 0};
        const int r = ::poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 100)));
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            open = false;
    }
    ::close(out[0]);

    int status = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            return result;
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return result;
        }
        QThread::msleep(5);
    }
    if (WIFEXITED(status)) {
        result.finished = true;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

RecordingLauncher::RecordingLauncher()
    : m_previous(ProgramLauncher::setInstance(this))
{
}

RecordingLauncher::~RecordingLauncher()
{
    ProgramLauncher::setInstance(m_previous);
}

QList<LaunchRequest> RecordingLauncher::detached() const
{
    std::lock_guard lock(m_mutex);
    return m_detached;
}

QList<LaunchRequest> RecordingLauncher::runs() const
{
    std::lock_guard lock(m_mutex);
    return m_runs;
}

void RecordingLauncher::clear()
{
    std::lock_guard lock(m_mutex);
    m_detached.clear();
    m_runs.clear();
}

std::shared_ptr<StartedRun> RecordingLauncher::startDetached(const LaunchRequest &request)
{
    {
        std::lock_guard lock(m_mutex);
        m_detached.append(request);
    }
    if (startFails && startFails(request))
        return nullptr;
    return std::make_shared<EndedRun>();
}

RunResult RecordingLauncher::run(const LaunchRequest &request, int)
{
    {
        std::lock_guard lock(m_mutex);
        m_runs.append(request);
    }
    if (answer)
        return answer(request);
    RunResult r;
    r.started = r.finished = true;
    r.exitCode = 0;
    return r;
}

} // namespace desktop
