#include "platform/desktop/ProgramLauncher.h"

#include "platform/desktop/Override.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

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
    explicit DetachedRun(qint64 pid, int callerPipe = -1)
        : m_pid(pid), m_callerPipe(callerPipe)
    {
#ifdef SYS_pidfd_open
        m_fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#endif
    }
    ~DetachedRun() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_callerPipe >= 0)
            ::close(m_callerPipe);
    }

    qint64 processId() const override { return m_pid; }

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
    bool m_ended = false;
};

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
    if (request.program.isEmpty())
        return nullptr;
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingFolder.isEmpty())
        process.setWorkingDirectory(request.workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    // Only the read end goes to the program (it inherits it): every write
    // end closes with this process, which the program sees as the end.
    int pipe[2] = {-1, -1};
    if (request.endsWithCaller) {
        if (::pipe2(pipe, O_CLOEXEC) != 0 || ::fcntl(pipe[0], F_SETFD, 0) != 0) {
            for (int fd : pipe)
                if (fd >= 0)
                    ::close(fd);
            return nullptr;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCallerPipeVariable), QString::number(pipe[0]));
        process.setProcessEnvironment(env);
    }
    // Qt's detached start puts the program into a session of its own, so a
    // closing terminal or our own end does not take it down.
    qint64 pid = 0;
    const bool started = process.startDetached(&pid) && pid > 0;
    if (pipe[0] >= 0)
        ::close(pipe[0]);
    if (!started) {
        if (pipe[1] >= 0)
            ::close(pipe[1]);
        return nullptr;
    }
    return std::make_shared<DetachedRun>(pid, pipe[1]);
}

RunResult SystemLauncher::run(const LaunchRequest &request, int timeoutMs)
{
    // Plain system calls rather than QProcess: timed runs also happen on the
    // background worker, which may still be inside one while the program
    // ends and Qt's own objects go away.
    RunResult result;
    if (request.program.isEmpty())
        return result;
    QList<QByteArray> words{QFile::encodeName(request.program)};
    for (const QString &a : request.arguments)
        words << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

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
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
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
