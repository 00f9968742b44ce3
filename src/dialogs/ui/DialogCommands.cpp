#include "dialogs/ui/DialogCommands.h"

#include "dialogs/ui/Form5.h"
#include "mainwindow/ui/Form1.h"

void RegisterDialogCommands(Form1 &form)
{
    form.registerCommand(QStringLiteral("mnFind_Click"), [] { mnFind_Click(); });
}
