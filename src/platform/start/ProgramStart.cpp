#include "platform/start/ProgramStart.h"

#include <csignal>

namespace platform {

void startProgram()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace platform
