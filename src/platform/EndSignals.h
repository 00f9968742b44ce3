#pragma once
// The ends of a program that come from outside instead of through its own
// window: SIGTERM (a kill, a system shutdown) and SIGHUP (the terminal or
// the session closing). The signal handler only writes a byte into a pipe;
// the callback runs later in the event loop (a message box's loop too),
// where the program can carry out its normal storing steps before it ends.
//
//   platform::onEndSignal([] { mainWindow.EndSession(); });
//
// The program's one end routine stops and waits for every job that runs
// beside the event loop (stopAndJoinJobs), stores what it stores, then
// ends (endProgram): the main loop quits, or, before it has started, the
// process ends at once.

#include <functional>

#include <sys/types.h>

namespace platform {

// Catches SIGTERM and SIGHUP from now on and calls `onEnd` from the event
// loop of the thread that called this, once per signal received. A later
// call replaces the callback. False when the pipe or the handlers could not
// be set up (the signals then end the program as before).
//
// A signal the event loop has not taken within kUnansweredEndSeconds (its
// thread stuck in a wait that no event ends) ends the program from the
// signal itself: every child process group registered below is sent
// SIGTERM, and the program ends by the signal it was sent, without its
// storing steps. The tools and the robot end with it (they watch their
// starter's pipe); the signal to their groups reaches them also where
// their own watch could not start.
bool onEndSignal(std::function<void()> onEnd);
inline constexpr unsigned kUnansweredEndSeconds = 10;
// For tests: the seconds an unanswered signal waits (0: the default).
void setUnansweredEndSeconds(unsigned seconds);

// In a forked child before its exec (async-signal-safe): every signal
// back at its default action, none blocked. Until its exec a child would
// otherwise act on SIGTERM as this program does, by a byte into this
// program's own pipe: a tool run closed before its exec would end us.
void defaultSignalsInChild();

// fork(), with every signal blocked from before the fork until the child
// has them back at their defaults (defaultSignalsInChild, done here): a
// signal sent to the child at once waits for that and then ends it, never
// running this program's handlers in the child. The parent's mask is as
// before; errno is fork's.
pid_t forkWithDefaultSignals();

// A process group of our own children (a tool run, the robot) that an end
// from the signal itself signals. The key is for forgetChildGroup; 0 when
// the table is full (the group then ends by its own watch alone).
int addChildGroup(long long processGroup);
void forgetChildGroup(int key);

// The program is ending: from now on no box waits for a person (each gives
// the answer of nobody answering) and a job that registers is asked to stop
// at once.
void recordEndRequest();
bool endRequested();
// Forgets a recorded end (a test's main window loaded again after its end).
void forgetEndRequest();

// Runs the program's main event loop (QCoreApplication::exec), so that an
// end knows whether it can quit that loop or must end the process itself.
int runMainLoop();
bool mainLoopRunning();
// True while a loop nested in the main one (a message box's) runs: the end
// routine then unwinds first, since a job may be waiting on that box.
bool insideNestedLoop();

// Ends the program once its end routine is done: quits the main loop when
// it runs, otherwise ends the process at once with `code`.
void endProgram(int code);

// A job that runs beside the event loop (a worker thread, a tool run): how
// it is asked to stop and whether it has ended. The key is for forgetJob.
int addJob(std::function<void()> stop, std::function<bool()> ended);
void forgetJob(int key);
// Asks every job to stop, then takes the events (the jobs' questions among
// them) until each has ended.
void stopAndJoinJobs();

} // namespace platform
