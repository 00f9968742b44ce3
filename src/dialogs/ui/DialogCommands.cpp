#include "dialogs/ui/DialogCommands.h"

#include "dialogs/ui/Form5.h"
#include "dialogs/ui/Form6.h"
#include "mainwindow/ui/Form1.h"

void RegisterDialogCommands(Form1 &form)
{
    form.registerCommand(QStringLiteral("mnFind_Click"), [] { mnFind_Click(); });
    // The switch back to the tree view closes the Find dialog, which works
    // on the text view only.
    form.registerCommand(QStringLiteral("UnloadFindDialog"), [] {
        if (Form5 *f = Form5::loaded())
            f->close();
    });
    form.registerCommand(QStringLiteral("mnCLS_Click"), [] { mnCLS_Click(); });
    form.registerCommand(QStringLiteral("mnSA4_Click"), [] { mnSA4_Click(); });
}
