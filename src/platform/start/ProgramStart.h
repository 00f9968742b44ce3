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

namespace platform {

void startProgram();

} // namespace platform
