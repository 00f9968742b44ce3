// Corvane's program entry: the start-up steps, then the first window.
#include "app/MainCommands.h"
#include "packaging/ui/AutoSign.h"
#include "packaging/ui/BuildCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "commands/ui/TreeDrag.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/extra/ui/HeaderCommands.h"
#include "commands/extra/ui/ToolLaunchers.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "platform/EndSignals.h"
#include "platform/desktop/BackgroundJobs.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/ui/DesktopServicesOpener.h"
#include "platform/start/ui/WindowedStart.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/desktop/FileTypes.h"
#include "shell/desktop/OpenWith.h"
#include "preferences/ui/Form2.h"
#include "shell/desktop/ui/DesktopHooks.h"
#include "help/ui/HelpWindow.h"
#include "header/ui/Form11.h"
#include "dialogs/ui/DialogCommands.h"
#include "dialogs/ui/Fonts.h"
#include "shell/startup/Startup.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "mainwindow/ui/Form1.h"
#include "shell/ui/Form4.h"

#include <QApplication>
#include <QDir>

#include <climits>
#include <unistd.h>

#include <cstdio>

namespace {

int runCorvane(int argc, char **argv)
{
    // Only the main window's close ends the program (a tool window opened
    // alone shows the main window when it closes). With the main window
    // hidden behind the Batch Files tool or the SIS Explorer, Qt would take
    // the close of any dialog (the replace question) for the last window's
    // and quit, asking the tool's close question on its way out.
    QApplication::setQuitOnLastWindowClosed(false);
    TellRecoveredFileSets(QStringLiteral("Corvane"));
    desktop::installDesktopServicesOpener();
    InstallDesktopHooks();
    InstallFontHook();
    InstallEntryEditor();
    InstallPreferencesHooks();
    InstallExplorerHooks();
    Form8::hooks().listSignatures = [](const QString &path) { signui::GetSignature(path); };
    InstallToolLaunchers();
    InstallPlatformSwitch();

    Module1::StartupOptions options;
    options.commandLine = Module1::ProgramCommandLine();
    {
        // The name's own bytes (Qt has taken its own options out by now):
        // one that is no UTF-8 text has no path the program can hold.
        QList<QByteArray> args;
        for (int i = 1; i < argc; ++i)
            args << QByteArray(argv[i]);
        char folder[PATH_MAX];
        options.commandLineName =
            Module1::CheckCommandLineName(args, ::getcwd(folder, sizeof folder) ? QByteArray(folder) : QByteArray());
    }
    // Said at once: the start now waits, maybe behind the copy's questions.
    options.handOverWaiting = [] {
        std::fprintf(stderr, "%s\n", qPrintable(Module1::HandOverWaitingLine()));
        std::fflush(stderr);
    };
    options.getSisOpenWithApp = [] { Module1::GetSisOpenWithAppInBackground(); };
    options.registerFileTypes = [] { Module1::RegisterFileTypes(); };
    // Before any window shows: a SIGTERM from then on waits in the event
    // loop for the normal close's storing steps.
    Form1::InstallSessionEnd();
    const Module1::FirstWindow first = Module1::Main(options);
    // A start that said it waits, whose copy ended before the open: the
    // file is this start's to open now.
    if (first != Module1::FirstWindow::None && Module1::LastHandOverQueued) {
        // Its copy may have ended with the display (the X server gone):
        // then no start opens the file here, and this one says so.
        if (!platform::displayAnswers()) {
            std::fprintf(stderr, "%s\n", qPrintable(Module1::HandOverDisplayGoneLine(qEnvironmentVariable("DISPLAY"))));
            std::fflush(stderr);
            return 1;
        }
        std::fprintf(stderr, "%s\n", qPrintable(Module1::HandOverTakenBackLine()));
        std::fflush(stderr);
    }
    switch (first) {
    case Module1::FirstWindow::None:
        // A running copy was met; the look-up of step 1 may still be
        // running on the background worker. Said in one line, so that a
        // start from a terminal does not look like it did nothing; a file
        // counts as done only when the copy said it opened it.
        std::fprintf(stderr, "%s\n",
                     qPrintable(Module1::HandOverLine(Module1::LastHandOver, !options.commandLine.isEmpty())));
        desktop::BackgroundJobs::waitForIdle(3000);
        // Its agent writes into the folders the copy's end may remove.
        Module1::EndAgentRuns();
        return Module1::HandOverDone(Module1::LastHandOver) ? 0 : 1;
    case Module1::FirstWindow::Splash:
        Form4::Show();
        break;
    case Module1::FirstWindow::Main:
        Form1::instance().show();
        break;
    case Module1::FirstWindow::Explorer:
        Form1::LoadExplorerForm();
        break;
    case Module1::FirstWindow::BatchFiles:
        Form1::LoadBatchForm();
        break;
    }
    RegisterMainWindowCommands(Form1::instance());
    const int rc = platform::runMainLoop();
    // However the loop was left, this copy ends: a file handed over from
    // now on would be lost with it, so a second start is told to wait.
    windowdir::WindowDirectory::instance()->setEnding(true);
    // An end asked for inside a box's loop unwound every loop first; the
    // jobs are stopped and the settings stored here.
    Form1::FinishEnd();
    platform::stopAndJoinJobs();
    desktop::BackgroundJobs::waitForIdle(3000);
    Form1::unload();
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    return platform::runWindowedProgram(argc, argv, "Corvane", [&] { return runCorvane(argc, argv); });
}
