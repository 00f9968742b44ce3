#pragma once
// Desktop chores that nobody waits for (xdg-mime, the database refreshes,
// the Open With look-up at start) run one after another on one worker
// thread, in the order they were queued: two "xdg-mime default" runs never
// edit the same list at once.
//
//   desktop::BackgroundJobs::run({"update-mime-database", {dataHome + "/mime"}});
//   desktop::BackgroundJobs::post([] { ... });
//
// Programs go through ProgramLauncher::run with a time limit. The worker
// lives for the rest of the process; a program about to end waits for it a
// little (waitForIdle) rather than end while a chore is half done.

#include "platform/desktop/ProgramLauncher.h"

#include <functional>

namespace desktop {

namespace BackgroundJobs {

// Queues a function; runs it here when the worker cannot be made.
void post(std::function<void()> job);
// Queues a program run (at most timeoutMs; its output is not read).
void run(const LaunchRequest &request, int timeoutMs = 30000);
// Waits until every queued job has ended, at most timeoutMs; true when idle.
bool waitForIdle(int timeoutMs);

} // namespace BackgroundJobs

} // namespace desktop
