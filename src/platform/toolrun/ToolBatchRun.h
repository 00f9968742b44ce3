#pragma once
// The one way our programs run an outside console tool: a small batch file
// written into the tool's folder and run hidden, its output going to a
// result file that the caller polls.
//
// The batch holds POSIX sh lines: it changes to the working folder, then runs
// the tool line the caller composed (every path single-quoted with
// shellQuote()). A shell reads it in that folder, in a process group of its
// own (so closing the run ends the tool and everything it started; told to
// end, the shell ends once the tool it waits for has),
// with TMPDIR set to the given temp folder and standard input a pipe that
// stays open (a tool waiting for input waits instead of reading end-of-file).
// Secrets never enter the file: the tool line names a variable ("$CV_PW")
// whose value is given in `environment` and lives only in that run's
// environment.
//
// The tool ends when this program is gone, even killed outright (see
// platform::startProgram): the run holds the pipe the tool watches. The
// program's end closes every run and waits for it (platform::addJob); no
// run starts once the end was asked for.
//
// Unless told otherwise, each run shows itself as a hidden console window in
// the window directory (class "ConsoleWindowClass", caption: the system
// folder + "/cmd"); a WM_CLOSE posted to it, or close(), ends the process
// group (TERM, then KILL after two seconds). The window is withdrawn when the
// run ends, and finished(exit code) is emitted once.
//
//   toolrun::ToolBatchSpec order;
//   order.batchPath = tools + "cv.bat";
//   order.workingFolder = tools;
//   order.toolLine = "./makesis -v  " + toolrun::shellQuote(tools + "cv.pkg") + ...;
//   auto *run = new toolrun::ToolBatchRun(this);
//   connect(run, &toolrun::ToolBatchRun::finished, this, [](int code) { ... });
//   run->start(order);

#include "platform/windowdir/WindowDirectory.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QSocketNotifier;
class QTimer;

namespace toolrun {

// The word in single quotes for POSIX sh; a quote inside becomes '\''.
QString shellQuote(const QString &word);

// The batch text: the change to the folder, then the tool line, LF ends.
QString batchText(const QString &workingFolder, const QString &toolLine);

// Class and caption of the console window a run publishes.
QString consoleClassName();
QString consoleCaption();

struct ToolBatchSpec
{
    QString batchPath;     // written here (an older file is replaced)
    QString workingFolder; // the batch changes to it and runs in it
    QString toolLine;      // the tool's line, quoted by the caller
    QString tempFolder;    // TMPDIR of the run; "" keeps the caller's
    QMap<QString, QString> environment; // extra variables of this run only
    bool console = true;   // publish the hidden console window
    // A run that must end before the batch starts (the deployment agent
    // writing the tools); polled without blocking, given up after waitBoundMs.
    std::function<bool()> precedingRunEnded;
    int waitBoundMs = 15000;
    // Runs this program with these arguments (each one word, never split)
    // instead of a batch; batchPath is then not used.
    QString program;
    QStringList arguments;
    // The console's caption ("" = consoleCaption()) and whether it is
    // published as a visible window (a console the user sees and types in).
    QString caption;
    bool consoleVisible = false;
    // The run is closed after this long (0: no limit).
    int timeLimitMs = 0;
};

class ToolBatchRun : public QObject
{
    Q_OBJECT
public:
    // How long a closed run is given to end after TERM before KILL.
    static constexpr int kKillAfterMs = 2000;
    // Reported when the run could not start or was ended by a signal.
    static constexpr int kNoExitCode = -1;

    explicit ToolBatchRun(QObject *parent = nullptr);
    // Ends a run that is still going (TERM, then KILL; waits at most
    // kKillAfterMs for it) and withdraws its console.
    ~ToolBatchRun() override;

    // Writes the batch and starts it, or waits for the preceding run first.
    // False (and no signal) when the batch cannot be written or /bin/sh
    // cannot start; the reason is in errorString(). The program's exec is
    // not waited for: one that fails then finishes the run with
    // kNoExitCode, errorString() saying why.
    bool start(const ToolBatchSpec &order);

    // From start() until finished() was emitted.
    bool isRunning() const { return m_state != State::Idle && m_state != State::Done; }
    // The shell's process id (also the process group), 0 when not running.
    qint64 processId() const;
    windowdir::WindowHandle consoleWindow() const { return m_console; }
    QString errorString() const { return m_error; }
    int exitCode() const { return m_exitCode; }
    // What the shell and the tool wrote outside the result file (last 64 KiB).
    QByteArray diagnostics() const { return m_diagnostics; }

    // Sends text to the run's standard input.
    void writeInput(const QByteArray &bytes);
    // Ends the process group: TERM now, KILL after kKillAfterMs. A run still
    // waiting for its preceding run does not start and finishes at once.
    void close();

signals:
    void started();
    void finished(int exitCode);
    // What the tool wrote to its output, as it comes.
    void output(const QByteArray &bytes);
    // Another program gave the console a new text.
    void retitled(const QString &text);

private:
    enum class State { Idle, Waiting, Running, Done };
    class Console;

    bool writeBatch();
    bool launch();
    void onWaitTick();
    void readOutput();
    void readExecReport();
    void flushInput();
    void onChildEnded();
    // Reaps the child (waitpid with flags); true once it has been.
    bool reap(int flags);
    bool waitForChild(int timeoutMs);
    void closeChild();
    void signalGroup(int signal);
    void withdrawConsole();
    void closeCallerPipe();
    void finish(int code);

    ToolBatchSpec m_spec;
    State m_state = State::Idle;
    // The shell or program run, our own child, started by a plain fork.
    qint64 m_pid = 0;
    bool m_reaped = false;
    bool m_execFailed = false;
    int m_status = 0;
    int m_input = -1;      // its standard input, the write end
    int m_output = -1;     // its output and errors, the read end
    int m_execReport = -1; // ends at its exec, or says why the exec failed
    int m_pidfd = -1;
    QByteArray m_pendingInput;
    QSocketNotifier *m_outputNotifier = nullptr;
    QSocketNotifier *m_reportNotifier = nullptr;
    QSocketNotifier *m_endNotifier = nullptr;
    QSocketNotifier *m_inputNotifier = nullptr;
    QTimer *m_reapTimer = nullptr;
    QTimer *m_waitTimer = nullptr;
    QTimer *m_killTimer = nullptr;
    QTimer *m_limitTimer = nullptr;
    qint64 m_waitStarted = 0;
    qint64 m_pgid = 0;
    int m_callerPipe = -1; // the write end the tool watches
    int m_endJob = 0;
    int m_group = 0; // its key among the child groups (platform::addChildGroup)
    Console *m_endpoint = nullptr;
    windowdir::WindowHandle m_console;
    QString m_error;
    int m_exitCode = kNoExitCode;
    QByteArray m_diagnostics;
};

} // namespace toolrun
