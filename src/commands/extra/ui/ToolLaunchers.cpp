/*
 * Prepares the explorer window from the counts of the package in the session, through a hook that
 * InstallToolLaunchers sets on Form1. commands::explorerLaunch decides from a copied set of
 * inputs; prepareExplorer then writes the count back to the session and sets the buttons and menu
 * items.
 */
#include "commands/extra/ui/ToolLaunchers.h"

#include "commands/extra/ToolLaunchers.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "mainwindow/ui/Form1.h"
#include "preferences/ui/Form2.h"

#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

namespace extracommands {

void prepareExplorer(QWidget *w)
{
    auto *explorer = qobject_cast<Form8 *>(w);
    if (!explorer)
        return; // the stand-in has nothing to set
    Form1 &f = Form1::instance();
    commands::ExplorerLaunchInput in;
    in.SisInstallFileCountText = MainWindowPackage().SisInstallFileCountText;
    in.PackageFileCount = f.session.PackageFileCount;
    in.ExtractableFileCount = f.session.ExtractableFileCount;
    in.TargetPlatform = f.session.TargetPlatform;
    in.explorerVisible = explorer->isVisible();
    const commands::ExplorerLaunch l = commands::explorerLaunch(in);
    f.session.ExtractableFileCount = int(l.ExtractableFileCount);
    // An optional value: when it is absent, the button and both menu items stay as they are.
    if (l.extractEnabled) {
        explorer->Command2->setEnabled(*l.extractEnabled);
        for (const char *item : {"mnEtr", "mnEtrA"})
            if (QAction *a = f.action(QLatin1String(item)))
                a->setEnabled(*l.extractEnabled);
    }
    // Comes after the step above, so on a first showing Command2 ends up disabled even when
    // extractEnabled was true.
    if (l.firstShowing) {
        Form2::SavedExtractableFlag = f.session.ExtractableFileCount;
        // The lists of the file shown before go (the tree is redrawn by
        // the next open); so does its rebuilt script.
        explorer->opened = {};
        explorer->Command1->setEnabled(true);
        explorer->Command2->setEnabled(false);
        explorer->Command6->setEnabled(false);
        explorer->Frame1->setEnabled(true);
    }
}

} // namespace extracommands

void InstallToolLaunchers()
{
    Form1::hooks.prepareExplorer = extracommands::prepareExplorer;
}
