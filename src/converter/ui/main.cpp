// Pictomill, the multi-bitmap converter.

#include "converter/ui/PictomillStart.h"
#include "platform/UserInteraction.h"
#include "platform/start/ui/WindowedStart.h"

#include <QApplication>

int main(int argc, char **argv)
{
    return platform::runWindowedProgram(argc, argv, "Pictomill", [] {
        TellRecoveredFileSets(QStringLiteral("Pictomill"));
        // Element 0 is the program's own name, so mid(1) leaves just the arguments, an empty list
        // when there are none.
        return pictomill::startPictomill(QApplication::arguments().mid(1));
    });
}
