// Quillon's program entry: one instance per session; the window stays
// hidden and the robot runs until told "close" or sent a close message.
#include "agents/robot/Robot.h"
#include "agents/robot/ui/QuillonForm.h"

#include "platform/EndSignals.h"
#include "platform/start/ui/WindowedStart.h"
#include "platform/windowdir/WindowDirectory.h"
#include "platform/windowdir/WindowHelpers.h"

#include <QApplication>
#include <QLineEdit>

int main(int argc, char **argv)
{
    return platform::runWindowedProgram(argc, argv, "Quillon", [] {
        QApplication::setQuitOnLastWindowClosed(false);
        // Nobody could tell a robot without a window directory to close: it
        // would run for ever.
        if (!windowdir::WindowDirectory::instance()->open())
            return 1;

        // The agents compare window titles exactly.
        windowdir::SetAppTitle(QStringLiteral("Quillon New Instance"));
        if (!windowdir::FindApplicationWindow(robot::Robot::kCaption, Qt::CaseSensitive).isNull()) {
            windowdir::ActivatePrevInstance(robot::Robot::kCaption);
            return 0;
        }
        windowdir::SetAppTitle(robot::Robot::kCaption);

        robot::QuillonForm form;
        robot::Robot quillon([&form] { return form.Text3->text(); });
        QObject::connect(&quillon, &robot::Robot::closeRequested, qApp, &QCoreApplication::quit);
        QObject::connect(&form, &robot::QuillonForm::closed, qApp, &QCoreApplication::quit);
        // SIGTERM and SIGHUP end it as "close" does. Started by Corvane for its
        // signing jobs, it is sent SIGTERM when Corvane is gone, also when
        // Corvane was killed and could not say "close" (platform::startProgram).
        platform::onEndSignal([] { QCoreApplication::quit(); });
        quillon.start();
        return QApplication::exec();
    });
}
