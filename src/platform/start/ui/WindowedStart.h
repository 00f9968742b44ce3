#pragma once
// The start every program with a window goes through, its event loop
// included:
//
//   int main(int argc, char **argv)
//   {
//       return platform::runWindowedProgram(argc, argv, "Pictomill", [] {
//           Form1 form;
//           form.show();
//           return platform::runMainLoop();
//       });
//   }
//
// Before the program's own steps: what startProgram does, the application,
// the accessibility bridge's bus thread and every thread of Qt's pool, each
// made while the address space still has room for them, then the reserve
// of the memory box (MemoryReuse.h), the program's name, the boxes and the
// fonts. Only the pool threads that could be made are waited for.
//
// Memory that runs out where nothing catches it ends the program as
// startProgram says: one line on standard error and exit status 1.

#include <functional>

namespace platform {

int runWindowedProgram(int &argc, char **argv, const char *name, const std::function<int()> &program);

// Whether the display the application opened still answers (a round trip
// to the X server); true on a platform without one to ask. A start that
// waited while the X server went away learns it here, before it says it
// goes on, rather than from Qt's ending of the program.
bool displayAnswers();

} // namespace platform
