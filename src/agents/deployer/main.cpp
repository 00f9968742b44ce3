// Ambrik's program entry: the whole argument text (arguments joined by one
// blank) is the verb. A window toolkit is only started when a person can
// answer its message boxes.
#include "agents/deployer/Deployer.h"
#include "agents/deployer/Payloads.h"
#include "platform/ui/WidgetInteraction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include <memory>

int main(int argc, char **argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    std::unique_ptr<QCoreApplication> app;
    if (UserInteraction::noPersonCanAnswer()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
        installWidgetInteraction();
    }
    return ambrik::Run(words.join(QLatin1Char(' ')), payloads::load);
}
