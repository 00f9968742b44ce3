// Trovik's program entry: the agent in a hidden window, which ends the
// program when the agent is done. Takes no command line.
#include "agents/updater/UpdateAgent.h"
#include "agents/updater/ui/Form1.h"
#include "platform/Folders.h"
#include "platform/start/ProgramStart.h"
#include "platform/ui/DesignFonts.h"
#include "platform/ui/WidgetInteraction.h"

#include <QApplication>

int main(int argc, char **argv)
{
    platform::startProgram();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trovik"));
    QApplication::setQuitOnLastWindowClosed(false);
    installWidgetInteraction();
    registerDesignFonts();

    updater::AgentOptions options;
    options.tempFolder = folders::tempFolder();
    updater::UpdateAgent agent(options);
    if (!agent.Load())
        return 0;
    Form1 window(agent);
    QObject::connect(&agent, &updater::UpdateAgent::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    agent.startTimers();
    return app.exec();
}
