#pragma once
// The ends of a program that come from outside instead of through its own
// window: SIGTERM (a kill, a system shutdown) and SIGHUP (the terminal or
// the session closing). The signal handler only writes a byte into a pipe;
// the callback runs later in the event loop, where the program can carry out
// its normal storing steps before it ends.
//
//   platform::onEndSignal([] { mainWindow.EndSession(); });

#include <functional>

namespace platform {

// Catches SIGTERM and SIGHUP from now on and calls `onEnd` from the event
// loop of the thread that called this, once per signal received. A later
// call replaces the callback. False when the pipe or the handlers could not
// be set up (the signals then end the program as before).
bool onEndSignal(std::function<void()> onEnd);

} // namespace platform
