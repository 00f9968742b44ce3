#include "platform/toolrun/ToolBatchRun.h"

#include "platform/EndSignals.h"
#include "platform/Folders.h"
#include "platform/files/FileWriter.h"
#include "platform/start/ProgramStart.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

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
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        signalGroup(SIGTERM);
        if (!m_process->waitForFinished(kKillAfterMs)) {
            signalGroup(SIGKILL);
            m_process->waitForFinished(kKillAfterMs);
        }
    }
    withdrawConsole();
    closeCallerPipe();
    delete m_endpoint;
}

qint64 ToolBatchRun::processId() const
{
    return m_state == State::Running && m_process ? m_process->processId() : 0;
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
    delete m_process;
    m_process = new QProcess(this);
    if (m_spec.program.isEmpty()) {
        // The batch is read by a shell that, told to end, ends only once
        // the tool it waits for has (the trap waits for the foreground
        // command): a tool given TERM has its time to end before the run
        // counts as ended, and is not killed with the shell at once.
        m_process->setProgram(QStringLiteral("/bin/sh"));
        m_process->setArguments({QStringLiteral("-c"), QStringLiteral("trap 'trap - TERM; kill -TERM $$' TERM; . \"$0\""),
                                 m_spec.batchPath});
    } else {
        m_process->setProgram(m_spec.program);
        m_process->setArguments(m_spec.arguments);
    }
    m_process->setWorkingDirectory(m_spec.workingFolder);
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
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) == 0) {
        env.insert(QString::fromLatin1(platform::kCallerPipeVariable), QString::number(pipe[0]));
        m_callerPipe = pipe[1];
    }
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that closing the run reaches the tool too.
    m_process->setChildProcessModifier([toolEnd = pipe[0]] {
        ::setpgid(0, 0);
        if (toolEnd >= 0)
            ::fcntl(toolEnd, F_SETFD, 0);
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray bytes = m_process->readAllStandardOutput();
        m_diagnostics += bytes;
        emit output(bytes);
        if (m_diagnostics.size() > kDiagnosticsLimit)
            m_diagnostics = m_diagnostics.right(kDiagnosticsLimit);
    });
    connect(m_process, &QProcess::finished, this, &ToolBatchRun::onProcessFinished);
    m_process->start(QIODevice::ReadWrite);
    if (pipe[0] >= 0)
        ::close(pipe[0]);
    if (!m_process->waitForStarted()) {
        m_error = m_process->errorString();
        m_state = State::Idle;
        closeCallerPipe();
        return false;
    }
    m_pgid = m_process->processId();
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

void ToolBatchRun::onProcessFinished()
{
    const QByteArray rest = m_process->readAllStandardOutput();
    m_diagnostics += rest;
    if (!rest.isEmpty())
        emit output(rest);
    const bool normal = m_process->exitStatus() == QProcess::NormalExit;
    // Whatever the tool left running in its group goes with it.
    signalGroup(SIGKILL);
    finish(normal ? m_process->exitCode() : kNoExitCode);
}

void ToolBatchRun::signalGroup(int signal)
{
    if (m_pgid > 0)
        ::kill(pid_t(-m_pgid), signal);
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
    m_pgid = 0;
    m_exitCode = code;
    m_state = State::Done;
    emit finished(code);
}

void ToolBatchRun::writeInput(const QByteArray &bytes)
{
    if (m_state == State::Running && m_process)
        m_process->write(bytes);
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
