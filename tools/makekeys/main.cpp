// makekeys: makes DSA keys with self-signed certificates, and certificate
// requests.
#include "FailureReport.h"
#include "KeyPassword.h"
#include "MakekeysTool.h"
#include "platform/start/ProgramStart.h"

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

termios g_shown {};
volatile sig_atomic_t g_hidden = 0;

// Interrupted while a password is typed: the terminal shows typing again.
void restoreAndEnd(int sig)
{
    if (g_hidden)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_shown);
    signal(sig, SIG_DFL);
    raise(sig);
}

// A password typed at a terminal is not shown there; only the Enter that
// ends it is.
void hideTyping(bool hide)
{
    if (hide && !g_hidden && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_shown) == 0) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            signal(sig, restoreAndEnd);
        termios quiet = g_shown;
        quiet.c_lflag &= tcflag_t(~ECHO);
        quiet.c_lflag |= ECHONL;
        g_hidden = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    } else if (!hide && g_hidden) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_shown);
        g_hidden = 0;
    }
}

} // namespace

int main(int argc, char **argv)
{
    platform::startProgram();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    makekeys::Console console;
    console.write = toolreport::writeOutput;
    console.readLine = toolreport::readInputLine;
    console.hideTyping = hideTyping;
    // The program's console window says so in CV_CONSOLE_INPUT: its input
    // line reaches the tool through a pipe.
    console.interactive = toolreport::inputIsTerminal() || qgetenv("CV_CONSOLE_INPUT") == "1";
    console.failed = [](const QString &reason) { toolreport::tellAlso("makekeys", reason); };
    return toolreport::endOutput("makekeys", makekeys::run(args, console, toolreport::keyPasswordFromEnvironment()));
}
