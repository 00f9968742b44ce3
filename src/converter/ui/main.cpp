// Pictomill, the multi-bitmap converter.

#include "converter/ui/PictomillStart.h"
#include "platform/MemoryReuse.h"
#include "platform/start/ProgramStart.h"
#include "platform/UserInteraction.h"
#include "platform/ui/DesignFonts.h"
#include "platform/ui/WidgetInteraction.h"

#include <QApplication>

int main(int argc, char **argv)
{
    platform::startProgram();
    platform::keepLargeBuffersForReuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictomill"));
    installWidgetInteraction();
    TellRecoveredFileSets(QStringLiteral("Pictomill"));
    registerDesignFonts();
    return pictomill::startPictomill(QApplication::arguments().mid(1));
}
