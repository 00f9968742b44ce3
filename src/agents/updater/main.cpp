// Trovik's program entry: the agent in a hidden window, which ends the
// program when the agent is done. Takes no command line.
#include "agents/updater/UpdateAgent.h"
#include "agents/updater/ui/Form1.h"
#include "platform/Folders.h"
#include "platform/start/ui/WindowedStart.h"

#include <QApplication>

int main(int argc, char **argv)
{
    return platform::runWindowedProgram(argc, argv, "Trovik", [] {
        QApplication::setQuitOnLastWindowClosed(false);
        updater::AgentOptions options;
        options.tempFolder = folders::tempFolder();
        // For tests: a wait for the version file of so many ticks.
        if (const int ticks = qEnvironmentVariableIntValue("CORVANE_TEST_VERSION_WAIT_TICKS"); ticks > 0)
            options.versionWaitTicks = ticks;
        updater::UpdateAgent agent(options);
        if (!agent.Load())
            return 0;
        Form1 window(agent);
        QObject::connect(&agent, &updater::UpdateAgent::ended, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        agent.startTimers();
        return QApplication::exec();
    });
}
