#pragma once
// Every program the tool set starts goes through one injectable launcher:
// started detached (it outlives us, in a session of its own), or run with a
// time limit while its output is read. Never through a shell: each argument
// is one element and reaches the program as it is.
//
//   auto run = desktop::ProgramLauncher::instance().startDetached({ambrik, {"verify2"}});
//   if (run && !run->waitForEnd(5000)) { /* still writing the tools */ }
//
//   const auto answer = desktop::ProgramLauncher::instance().run(
//       {"xdg-mime", {"query", "default", "text/plain"}}, 5000);
//
// Tests install a RecordingLauncher, which records the requests and answers
// them without starting anything.

#include "platform/start/ProgramStart.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace desktop {

struct LaunchRequest
{
    QString program;        // a path, or a name looked up in PATH
    QStringList arguments;  // each one argument, never split or interpreted
    QString workingFolder;  // "" = the caller's
    // A program that serves only this one (the signing robot): it is given
    // the read end of a pipe whose write end this process holds, named by
    // the variable kCallerPipeVariable, and ends when the pipe does (this
    // process ended, even by SIGKILL, or the run was let go of).
    bool endsWithCaller = false;
};

using platform::kCallerPipeVariable;

// A program started detached. It is not our child, yet it can be waited for,
// bounded (a build waits for Ambrik before it runs the tools it writes).
class StartedRun
{
public:
    virtual ~StartedRun() = default;
    virtual qint64 processId() const = 0;
    // True once the program has ended; waits at most timeoutMs (0: just looks).
    virtual bool waitForEnd(int timeoutMs) = 0;
    // Asks the program to end (SIGTERM), when it has not ended yet; never
    // reaches another process that was given its number later.
    virtual void terminate() {}
    // True once the program is known not to have started (its exec failed):
    // a start returns before the exec, which may take any time.
    virtual bool failedToStart() { return false; }
};

struct RunResult
{
    bool started = false;
    bool finished = false; // ended within the time limit; otherwise it was killed
    int exitCode = -1;     // when finished normally
    QByteArray output;     // its standard output
};

class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program and returns at once, before its exec; nullptr
    // when it cannot start (not found, not a program, no process).
    virtual std::shared_ptr<StartedRun> startDetached(const LaunchRequest &request) = 0;
    // Runs the program to its end, at most timeoutMs, reading its standard
    // output (standard input is empty, standard error is dropped).
    virtual RunResult run(const LaunchRequest &request, int timeoutMs) = 0;

    // The process-wide instance (never null; usable from any thread).
    static ProgramLauncher &instance();
    // Installs an instance the caller keeps alive; nullptr restores the
    // system one. Returns the previous instance.
    static ProgramLauncher *setInstance(ProgramLauncher *launcher);
};

// Starts real processes.
class SystemLauncher : public ProgramLauncher
{
public:
    std::shared_ptr<StartedRun> startDetached(const LaunchRequest &request) override;
    RunResult run(const LaunchRequest &request, int timeoutMs) override;
};

// For tests: records every request and starts nothing. A detached start
// succeeds unless startFails says otherwise (its run has ended at once); a
// timed run gives what `answer` returns (by default a finished run with no
// output). Thread-safe; installs itself for its lifetime.
class RecordingLauncher : public ProgramLauncher
{
public:
    RecordingLauncher();
    ~RecordingLauncher() override;

    std::function<bool(const LaunchRequest &)> startFails;
    std::function<RunResult(const LaunchRequest &)> answer;

    QList<LaunchRequest> detached() const;
    QList<LaunchRequest> runs() const;
    void clear();

    std::shared_ptr<StartedRun> startDetached(const LaunchRequest &request) override;
    RunResult run(const LaunchRequest &request, int timeoutMs) override;

private:
    mutable std::mutex m_mutex;
    QList<LaunchRequest> m_detached;
    QList<LaunchRequest> m_runs;
    ProgramLauncher *m_previous;
};

} // namespace desktop
