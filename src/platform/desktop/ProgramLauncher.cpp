#include "platform/desktop/ProgramLauncher.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <atomic>

#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace desktop {

namespace {

std::atomic<ProgramLauncher *> g_instance{nullptr};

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
    explicit DetachedRun(qint64 pid)
        : m_pid(pid)
    {
#ifdef SYS_pidfd_open
        m_fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#endif
    }
    ~DetachedRun() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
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

private:
    qint64 m_pid;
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
    ProgramLauncher *l = g_instance.load();
    return l ? *l : systemLauncher();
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
    // Qt's detached start puts the program into a session of its own, so a
    // closing terminal or our own end does not take it down.
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return nullptr;
    return std::make_shared<DetachedRun>(pid);
}

RunResult SystemLauncher::run(const LaunchRequest &request, int timeoutMs)
{
    RunResult result;
    if (request.program.isEmpty())
        return result;
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingFolder.isEmpty())
        process.setWorkingDirectory(request.workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(qMax(1, timeoutMs)))
        return result;
    result.started = true;
    if (!process.waitForFinished(qMax(1, timeoutMs))) {
        process.kill();
        process.waitForFinished(1000);
        result.output = process.readAllStandardOutput();
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = result.finished ? process.exitCode() : -1;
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
