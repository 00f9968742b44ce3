#pragma once
// What every program of the set does first, before it writes anything:
//
//   int main(int argc, char **argv)
//   {
//       platform::startProgram();
//       ...
//
// A file-size limit (ulimit -f) then makes a write past it fail with EFBIG,
// which the one writer names like a full disk (the old file kept, the
// temporary removed), instead of killing the program with SIGXFSZ and the
// user's unsaved work with it.
//
// A program started as a job of another one (a tool run, the signing robot)
// ends when that one is gone, also when it was killed outright: it is given
// the read end of a pipe whose write end only its starter holds, named by
// kCallerPipeVariable, and is sent SIGTERM when the pipe ends. It then ends
// as any SIGTERM ends it: a tool at once (makesis removing its work folder
// first), a windowed program through its end path.
//
// Memory that runs out where nothing catches it (std::bad_alloc left
// uncaught on any thread, a worker's among them) ends the program with one
// line on standard error, "<program> cannot go on: not enough memory", and
// exit status 1, instead of an abort and a core dump. The stack is left as
// it was: neither unwound, which would run the destructors of windows half
// made (Qt's own among them, which crashed), nor used for a box, which
// could wait for ever on a lock the failed call held. Any other uncaught
// exception still aborts.

namespace platform {

// The environment variable naming the read end of the starter's pipe.
inline constexpr char kCallerPipeVariable[] = "CORVANE_CALLER_FD";

void startProgram();

} // namespace platform
