// Corvane's program entry: the start-up steps, then the first window.
#include "app/MainCommands.h"
#include "build/ui/AutoSign.h"
#include "build/ui/BuildCommands.h"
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
#include "platform/MemoryReuse.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/ui/DesktopServicesOpener.h"
#include "platform/start/ProgramStart.h"
#include "platform/ui/DesignFonts.h"
#include "platform/ui/WidgetInteraction.h"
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

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

#include <malloc.h>
#include <climits>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// The threads of this process now (0 when that cannot be read).
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Qt's smooth image scaling and its image conversions cut a large picture
// into pieces, hand them to the global thread pool and wait for all of
// them. A pool thread that cannot be made (an address-space limit reached
// by a large package) loses its piece, and the painting waits for ever: a
// black window that no longer answers even SIGTERM. So every thread of the
// pool is made now, with a small stack, and kept for the program's life;
// later pieces go to a waiting thread or the pool's queue and never need a
// new thread. Every thread that allocates would get a heap arena of its
// own, 64 MiB of address space each: with two arenas shared by all threads
// the kept threads cost their stacks alone.
void makePaintThreadsNow()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setStackSize(512 * 1024);
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    // Each task holds its thread until all have started, so the pool makes
    // a thread for each instead of reusing the first. Shared: a task may
    // outlive the bounded waits here.
    struct Gate {
        QSemaphore started, go, done;
    };
    const auto gate = std::make_shared<Gate>();
    const int before = threadCount();
    for (int i = 0; i < count; ++i)
        pool->start([gate] {
            gate->started.release();
            gate->go.tryAcquire(1, 10000);
            gate->done.release();
        });
    // A thread that could not be made never runs its task: only the
    // threads made are waited for (the start waited 20 s for the others).
    const int made = before > 0 ? qBound(0, threadCount() - before, count) : count;
    gate->started.tryAcquire(made, 10000);
    gate->go.release(count);
    // Not waitForDone(): it would end the threads made here.
    gate->done.tryAcquire(made, 10000);
}

} // namespace

int main(int argc, char **argv)
{
    platform::startProgram();
    platform::keepLargeBuffersForReuse();
    // Before any thread starts (see makePaintThreadsNow).
    mallopt(M_ARENA_MAX, 2);
    QApplication app(argc, argv);
    // The accessibility bridge joins the session bus at the first
    // accessibility event (a widget's first title), and the bus's thread,
    // made then, is waited for for ever where it cannot be made (the
    // address space taken by a large package, or by the painting threads
    // under a tight limit): both are made first.
    QAccessible::isActive();
    makePaintThreadsNow();
    // After the threads, which need the room more.
    platform::keepMemoryReserve();
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    // Only the main window's close ends the program (a tool window opened
    // alone shows the main window when it closes). With the main window
    // hidden behind the Batch Files tool or the SIS Explorer, Qt would take
    // the close of any dialog (the replace question) for the last window's
    // and quit, asking the tool's close question on its way out.
    QApplication::setQuitOnLastWindowClosed(false);
    installWidgetInteraction();
    TellRecoveredFileSets(QStringLiteral("Corvane"));
    registerDesignFonts();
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
    switch (first) {
    case Module1::FirstWindow::None:
        // A running copy was met; the look-up of step 1 may still be
        // running on the background worker. Said in one line, so that a
        // start from a terminal does not look like it did nothing; a file
        // counts as done only when the copy said it opened it.
        std::fprintf(stderr, "%s\n",
                     qPrintable(Module1::HandOverLine(Module1::LastHandOver, !options.commandLine.isEmpty())));
        desktop::BackgroundJobs::waitForIdle(3000);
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
