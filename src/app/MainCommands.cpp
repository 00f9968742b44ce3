/*
 * Wires the command groups to the main window by handing the same form to each module's register
 * function in turn. The program entry does this after the first window is chosen and before the
 * main loop runs.
 */
#include "app/MainCommands.h"

#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/extra/ui/HeaderCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "commands/ui/TreeDrag.h"
#include "dialogs/ui/DialogCommands.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "header/ui/Form11.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/ui/Form1.h"
#include "preferences/ui/Form2.h"
#include "shell/desktop/ui/DesktopHooks.h"

void RegisterMainWindowCommands(Form1 &form)
{
    RegisterDesktopCommands(form);
    buildui::RegisterBuildCommands(form);
    signui::RegisterSigningCommands(form);
    RegisterHelpCommands(form);
    RegisterDialogCommands(form);
    RegisterPreferencesCommands(form);
    RegisterPlatformCommands(form);
    // Set before the lifecycle commands are registered, so that the hook is already in place for
    // them; "done" means that no build run is alive.
    lifecycleui::hooks.isBuildDone = [] { return !buildui::buildRunAlive(); };
    lifecycleui::RegisterLifecycleCommands(form);
    RegisterExtractionCommands(form);
    RegisterToolCommands(form);
    RegisterSessionCommands(form);
    RegisterEntryDrag(form);
    RegisterExtraCommands(form);
    RegisterHeaderCommands(form);
}
