#include "platform/toolrun/ToolBatchRun.h"

#include "platform/EndSignals.h"
#include "platform/ExecWords.h"
#include "platform/Folders.h"
#include "platform/files/FileWriter.h"
#include "platform/start/ProgramStart.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <utility>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

namespace toolrun {

namespace {

constexpr int kWaitPollMs = 50;
constexpr qsizetype kDiagnosticsLimit = 64 * 1024;

} // namespace

QString shellQuote(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString batchText(const QString &workingFolder, const QString &toolLine)
{
    return QStringLiteral("cd ") + shellQuote(workingFolder) + QLatin1Char('\n') + toolLine + QLatin1Char('\n');
}

QString consoleClassName()
{
    return QStringLiteral("ConsoleWindowClass");
}

QString consoleCaption()
{
    return folders::joinPath(folders::systemFolder(), QStringLiteral("cmd"));
}

// The run's console window: a WM_CLOSE ends the run, a new text becomes its
// caption (the signing robot retitles consoles it answers).
class ToolBatchRun::Console : public windowdir::WindowEndpoint
{
public:
    explicit Console(ToolBatchRun *run) : m_run(run) {}
    void setText(const QString &text) override
    {
        m_text = text;
        if (!m_run->m_console.isNull())
            windowdir::WindowDirectory::instance()->setWindowText(m_run->m_console, text);
        emit m_run->retitled(text);
    }
    QString text() const override { return m_text; }
    void close() override { m_run->close(); }
    // Typing into the console: the keys reach the tool's standard input.
    void keystrokes(const QString &keys) override { m_run->writeInput(keys.toUtf8()); }

    QString m_text = consoleCaption();

private:
    ToolBatchRun *m_run;
};

ToolBatchRun::ToolBatchRun(QObject *parent) : QObject(parent)
{
    // The program's end closes every run and waits for it to end.
    m_endJob = platform::addJob([this] { close(); }, [this] { return !isRunning(); });
}

ToolBatchRun::~ToolBatchRun()
{
    platform::forgetJob(m_endJob);
    platform::forgetChildGroup(m_group);
    if (m_pid > 0) {
        signalGroup(SIGTERM);
        if (!waitForChild(kKillAfterMs)) {
            signalGroup(SIGKILL);
            waitForChild(kKillAfterMs);
        }
        // Reaped now; a child KILLed is gone at once.
        if (!m_reaped)
            while (::waitpid(pid_t(m_pid), nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    closeChild();
    withdrawConsole();
    closeCallerPipe();
    delete m_endpoint;
}

qint64 ToolBatchRun::processId() const
{
    return m_state == State::Running ? m_pid : 0;
}

bool ToolBatchRun::start(const ToolBatchSpec &order)
{
    if (isRunning()) {
        m_error = QStringLiteral("a run is already going");
        return false;
    }
    if (platform::endRequested()) {
        m_error = QStringLiteral("the program is ending");
        return false;
    }
    m_spec = order;
    m_error.clear();
    m_exitCode = kNoExitCode;
    m_diagnostics.clear();
    if (m_spec.program.isEmpty() && !writeBatch())
        return false;
    if (m_spec.precedingRunEnded && !m_spec.precedingRunEnded()) {
        m_state = State::Waiting;
        m_waitStarted = QDateTime::currentMSecsSinceEpoch();
        if (!m_waitTimer) {
            m_waitTimer = new QTimer(this);
            m_waitTimer->setInterval(kWaitPollMs);
            connect(m_waitTimer, &QTimer::timeout, this, &ToolBatchRun::onWaitTick);
        }
        m_waitTimer->start();
        return true;
    }
    return launch();
}

bool ToolBatchRun::writeBatch()
{
    // Run through sh, never executed itself: owner-only, like every script
    // the programs write.
    const fileid::WriteResult written = fileid::replaceFile(
        m_spec.batchPath, batchText(m_spec.workingFolder, m_spec.toolLine).toUtf8(), fileid::WriteOptions{0600, true});
    if (!written)
        m_error = written.message();
    return written.ok;
}

void ToolBatchRun::onWaitTick()
{
    const bool ended = !m_spec.precedingRunEnded || m_spec.precedingRunEnded();
    const bool overdue = QDateTime::currentMSecsSinceEpoch() - m_waitStarted >= m_spec.waitBoundMs;
    if (!ended && !overdue)
        return;
    m_waitTimer->stop();
    if (!launch())
        finish(kNoExitCode);
}

bool ToolBatchRun::launch()
{
    closeChild();
    QString program = m_spec.program;
    QStringList arguments = m_spec.arguments;
    if (program.isEmpty()) {
        // The batch is read by a shell that, told to end, ends only once
        // the tool it waits for has (the trap waits for the foreground
        // command): a tool given TERM has its time to end before the run
        // counts as ended, and is not killed with the shell at once.
        program = QStringLiteral("/bin/sh");
        arguments = {QStringLiteral("-c"), QStringLiteral("trap 'trap - TERM; kill -TERM $$' TERM; . \"$0\""),
                     m_spec.batchPath};
    }
    if (const QFileInfo file(program); !file.isFile() || !file.isExecutable()) {
        m_error = program + (file.exists() ? QStringLiteral(": not a program") : QStringLiteral(": no such file"));
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!m_spec.tempFolder.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), m_spec.tempFolder);
    for (auto it = m_spec.environment.cbegin(); it != m_spec.environment.cend(); ++it)
        env.insert(it.key(), it.value());
    // The tool ends with this program, also when this program is killed
    // outright: it is handed the read end of a pipe whose write end only we
    // hold (platform::startProgram). Both ends stay closed to every other
    // program we start; the tool's own end is opened to it in its child.
    closeCallerPipe();
    int caller[2] = {-1, -1};
    if (::pipe2(caller, O_CLOEXEC) == 0) {
        env.insert(QString::fromLatin1(platform::kCallerPipeVariable), QString::number(caller[0]));
        m_callerPipe = caller[1];
    }

    // Everything the child needs is made before the fork: a forked copy of
    // a program with threads may make async-signal-safe calls only.
    const platform::ExecWords argv(program, arguments);
    QByteArrayList variables;
    for (const QString &v : env.toStringList())
        variables << v.toLocal8Bit();
    const platform::ExecWords envp(variables);
    const QByteArray folder = QFile::encodeName(m_spec.workingFolder);

    // in: the tool's standard input; out: its output and errors together;
    // report: the exec's failure (errno), or its end at the exec.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, report[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int *fds : {in, out, report})
            for (int k = 0; k < 2; ++k)
                if (fds[k] >= 0)
                    ::close(fds[k]);
        if (caller[0] >= 0)
            ::close(caller[0]);
    };
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("no pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        closeAll();
        closeCallerPipe();
        return false;
    }
    // A plain fork, never one that waits for the exec: an exec may take
    // any time (a slow disk, a loaded machine), and the window, the run's
    // time limit and the program's end must not wait for it.
    const pid_t pid = platform::forkWithDefaultSignals();
    if (pid == 0) {
        // Its own process group, so that closing the run reaches the tool too.
        ::setpgid(0, 0);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (caller[0] >= 0)
            ::fcntl(caller[0], F_SETFD, 0);
        platform::execOrReport(argv, envp, folder, report[1]);
    }
    if (pid < 0) {
        m_error = QStringLiteral("no process: ") + QString::fromLocal8Bit(std::strerror(errno));
        closeAll();
        closeCallerPipe();
        return false;
    }
    // The group exists before any signal to it, whichever side runs first.
    ::setpgid(pid, pid);
    for (int fd : {in[0], out[1], report[1], caller[0]})
        if (fd >= 0)
            ::close(fd);
    m_pid = m_pgid = pid;
    m_reaped = false;
    m_execFailed = false;
    m_input = in[1];
    m_output = out[0];
    m_execReport = report[0];
    for (int fd : {m_input, m_output, m_execReport})
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
#ifdef SYS_pidfd_open
    m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    m_outputNotifier = new QSocketNotifier(m_output, QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &ToolBatchRun::readOutput);
    m_reportNotifier = new QSocketNotifier(m_execReport, QSocketNotifier::Read, this);
    connect(m_reportNotifier, &QSocketNotifier::activated, this, &ToolBatchRun::readExecReport);
    if (m_pidfd >= 0) {
        m_endNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_endNotifier, &QSocketNotifier::activated, this, &ToolBatchRun::onChildEnded);
    } else {
        // Without pidfds: look for its end now and then.
        m_reapTimer = new QTimer(this);
        connect(m_reapTimer, &QTimer::timeout, this, &ToolBatchRun::onChildEnded);
        m_reapTimer->start(kWaitPollMs);
    }
    m_group = platform::addChildGroup(m_pgid);
    m_state = State::Running;
    if (m_spec.console) {
        auto *dir = windowdir::WindowDirectory::instance();
        if (!m_endpoint)
            m_endpoint = new Console(this);
        const QString caption = m_spec.caption.isEmpty() ? consoleCaption() : m_spec.caption;
        m_endpoint->m_text = caption;
        m_console = dir->publish({}, windowdir::WindowRole::Other, consoleClassName(), caption,
                                 m_spec.consoleVisible, m_endpoint);
    }
    if (m_spec.timeLimitMs > 0) {
        if (!m_limitTimer) {
            m_limitTimer = new QTimer(this);
            m_limitTimer->setSingleShot(true);
            connect(m_limitTimer, &QTimer::timeout, this, &ToolBatchRun::close);
        }
        m_limitTimer->start(m_spec.timeLimitMs);
    }
    emit started();
    return true;
}

void ToolBatchRun::readOutput()
{
    if (m_output < 0)
        return;
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && m_outputNotifier) {
            // Every writer has gone: nothing more comes.
            m_outputNotifier->setEnabled(false);
        }
        break;
    }
    if (bytes.isEmpty())
        return;
    m_diagnostics += bytes;
    emit output(bytes);
    if (m_diagnostics.size() > kDiagnosticsLimit)
        m_diagnostics = m_diagnostics.right(kDiagnosticsLimit);
}

void ToolBatchRun::readExecReport()
{
    if (m_execReport < 0)
        return;
    const std::optional<int> error = platform::readExecReport(m_execReport);
    if (!error)
        return;
    if (*error != 0) {
        m_execFailed = true;
        m_error = QStringLiteral("execve: ") + QString::fromLocal8Bit(std::strerror(*error));
    }
    // Closed at the exec, or told why it failed: either way all is known.
    delete m_reportNotifier;
    m_reportNotifier = nullptr;
    ::close(m_execReport);
    m_execReport = -1;
}

bool ToolBatchRun::reap(int flags)
{
    if (m_reaped)
        return true;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_t(m_pid), &status, flags)) < 0 && errno == EINTR) {
    }
    if (r != pid_t(m_pid))
        return r < 0; // not ours to wait for (reaped elsewhere): gone
    m_reaped = true;
    m_status = status;
    return true;
}

bool ToolBatchRun::waitForChild(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!reap(WNOHANG)) {
        if (deadline.hasExpired())
            return false;
        if (m_pidfd >= 0) {
            pollfd p{m_pidfd, POLLIN, 0};
            ::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        } else {
            QThread::msleep(5);
        }
    }
    return true;
}

void ToolBatchRun::onChildEnded()
{
    if (m_pid <= 0 || !reap(WNOHANG))
        return;
    readOutput();
    readExecReport();
    const bool normal = !m_execFailed && WIFEXITED(m_status);
    const int code = WEXITSTATUS(m_status);
    // Whatever the tool left running in its group goes with it.
    signalGroup(SIGKILL);
    closeChild();
    finish(normal ? code : kNoExitCode);
}

void ToolBatchRun::closeChild()
{
    delete m_outputNotifier;
    delete m_reportNotifier;
    delete m_endNotifier;
    delete m_inputNotifier;
    delete m_reapTimer;
    m_outputNotifier = m_reportNotifier = m_endNotifier = m_inputNotifier = nullptr;
    m_reapTimer = nullptr;
    for (int *fd : {&m_input, &m_output, &m_execReport, &m_pidfd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_pendingInput.clear();
    if (m_reaped)
        m_pid = 0;
}

void ToolBatchRun::signalGroup(int signal)
{
    if (m_pgid <= 0)
        return;
    // A run still before its exec may not have made its group yet.
    if (::kill(pid_t(-m_pgid), signal) != 0)
        ::kill(pid_t(m_pgid), signal);
}

void ToolBatchRun::closeCallerPipe()
{
    if (m_callerPipe >= 0)
        ::close(m_callerPipe);
    m_callerPipe = -1;
}

void ToolBatchRun::withdrawConsole()
{
    if (!m_console.isNull()) {
        windowdir::WindowDirectory::instance()->withdraw(m_console);
        m_console = {};
    }
}

void ToolBatchRun::finish(int code)
{
    if (m_state == State::Done || m_state == State::Idle)
        return;
    if (m_killTimer)
        m_killTimer->stop();
    if (m_limitTimer)
        m_limitTimer->stop();
    withdrawConsole();
    closeCallerPipe();
    platform::forgetChildGroup(std::exchange(m_group, 0));
    m_pgid = 0;
    m_exitCode = code;
    m_state = State::Done;
    emit finished(code);
}

void ToolBatchRun::writeInput(const QByteArray &bytes)
{
    if (m_state != State::Running || m_input < 0)
        return;
    m_pendingInput += bytes;
    flushInput();
}

void ToolBatchRun::flushInput()
{
    while (!m_pendingInput.isEmpty() && m_input >= 0) {
        const ssize_t n = ::write(m_input, m_pendingInput.constData(), size_t(m_pendingInput.size()));
        if (n > 0) {
            m_pendingInput.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The tool reads slower than it is typed to: the rest goes
            // when it has read.
            if (!m_inputNotifier) {
                m_inputNotifier = new QSocketNotifier(m_input, QSocketNotifier::Write, this);
                connect(m_inputNotifier, &QSocketNotifier::activated, this, &ToolBatchRun::flushInput);
            }
            m_inputNotifier->setEnabled(true);
            return;
        }
        m_pendingInput.clear(); // the tool closed its input
    }
    if (m_inputNotifier)
        m_inputNotifier->setEnabled(false);
}

void ToolBatchRun::close()
{
    if (m_state == State::Waiting) {
        m_waitTimer->stop();
        finish(kNoExitCode);
        return;
    }
    if (m_state != State::Running)
        return;
    signalGroup(SIGTERM);
    if (!m_killTimer) {
        m_killTimer = new QTimer(this);
        m_killTimer->setSingleShot(true);
        m_killTimer->setTimerType(Qt::PreciseTimer);
        m_killTimer->setInterval(kKillAfterMs);
        connect(m_killTimer, &QTimer::timeout, this, [this] { signalGroup(SIGKILL); });
    }
    m_killTimer->start();
}

} // namespace toolrun
