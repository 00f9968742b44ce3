/*
 * Binds the session and file-list commands to their handlers and carries out on the windows what
 * the functions in commands:: decide. New Session and Close Session leave the widgets alone unless
 * the decision comes back as Done. Collecting files differs in using two threads: a worker walks
 * the folders while a local event loop keeps the window served. The flag g_stopCollection ends
 * that walk, whether the window closes or the program ends.
 */
#include "commands/lifecycle/ui/LifecycleCommands.h"

#include "commands/lifecycle/FolderCollection.h"
#include "commands/lifecycle/ProjectCommands.h"
#include "commands/lifecycle/SessionLifecycle.h"
#include "dialogs/ui/Form6.h"
#include "dialogs/ui/Form7.h"
#include "entryeditor/ui/Form3.h"
#include "header/ui/Form11.h"
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/Form1.h"
#include "platform/EndSignals.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/ui/Form2.h"
#include "session/FileOnDisk.h"
#include "session/SessionReset.h"
#include "shell/Module1.h"

#include "platform/UserInteraction.h"
#include "platform/desktop/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QDir>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>
#include <thread>
#include <QMenu>
#include <QPlainTextEdit>

namespace lifecycleui {

namespace {

// Written on the window's thread or by the job's stop callback and read by the worker, hence
// atomic. Every collection sets it back to false before its worker starts.
std::atomic<bool> g_stopCollection{false};

// Names that have no action on the window are passed over.
void setEnabled(Form1 &m, std::initializer_list<const char *> names, bool on)
{
    for (const char *name : names)
        if (QAction *a = m.action(QLatin1String(name)))
            a->setEnabled(on);
}

// An installed hook takes precedence over the main window's own flag.
bool extracting(Form1 &m)
{
    return hooks.isExtracting ? hooks.isExtracting() : m.state.IsExtracting;
}

// Either the hook or the flags, not both: with a hook installed, the main window's flags are left
// untouched.
void abortExtraction(Form1 &m)
{
    if (hooks.abortExtraction) {
        hooks.abortExtraction();
        return;
    }
    // The main window's running extraction reads these flags and stops.
    m.state.IsExtracting = false;
    m.state.IsBatchExtracting = false;
}

// The console our build runner published; a terminal of the user is never
// in the directory.
void cancelBuildConsole()
{
    windowdir::WindowDirectory *dir = windowdir::WindowDirectory::instance();
    const windowdir::WindowHandle console = dir->findWindow(toolrun::consoleClassName(), toolrun::consoleCaption());
    // No console is published, so there is nothing to cancel.
    if (console.isNull())
        return;
    dir->postCancelMode(console);
    dir->postClose(console);
}

bool closeGuard(Form1 &m)
{
    // What the windows hold counts as a change the save question asks
    // about, and so does a file removed outside (the gate sees to both).
    if (!m.placePendingInput(session::PendingInput::Use::Replace))
        return false;
    // Copied only after the pending input is placed; an earlier copy of IsSessionSaved could miss
    // an edit that has just gone into the session.
    commands::CloseGuardInput in;
    in.IsExtracting = extracting(m);
    in.SessionFilePath = m.session.SessionFilePath;
    in.SessionFileRemoved = session::diskStateOf(m.session) == session::DiskState::Gone;
    in.IsSessionSaved = m.session.IsSessionSaved;
    in.IsBuilding = Module1::IsBuilding;
    // Without the hook a running build counts as unfinished, so its question is asked.
    in.IsBuildDone = hooks.isBuildDone ? hooks.isBuildDone() : false;
    in.OutputSisPath = m.session.OutputSisPath;
    commands::CloseGuardActions actions;
    actions.abortExtraction = [&m] { abortExtraction(m); };
    // Without the hook a Yes counts as not saved, which keeps the window open.
    actions.saveSessionAs = [] { return hooks.saveSessionAs ? hooks.saveSessionAs() : false; };
    actions.cancelBuild = cancelBuildConsole;
    return commands::closeGuard(in, actions);
}

// Each window is looked up only if it is already loaded, so hiding does not bring one into being.
void hideEditors()
{
    if (Form3 *f = Form3::loaded())
        f->hide();
    if (Form2::isLoaded())
        Form2::instance().hide();
}

} // namespace

void mnNew_Click()
{
    Form1 &m = Form1::instance();
    // Read once, so the reset and the tab's caption below use the same name.
    const QString name = m.state.settings.DefaultPackageName;
    if (commands::newSession(m.session, m, m.environment(), name) != commands::Outcome::Done)
        return;
    m.action(QStringLiteral("mnSaveAs"))->setEnabled(true);
    m.AdjustForm();
    m.XTab1->setCaption(0, name);
    // Cleared so that the former session's value does not carry over into the new one.
    m.state.KeyPassword.clear();
    m.Text2->hide();
    m.XTab2->show();
    // The compiled default script shown with the usual steps.
    m.sessionOpened(session::FileType::PackageFile, false);
    // Panel 5 tells the compile of the default script, as every compile does.
    m.showCompileReport();
    setEnabled(m,
               {"mnCompile", "mnCL", "mnMK", "mnOpenMBM", "mnBuild", "mnClose", "mnIS", "mnManualScript", "mnCap",
                "mnES", "mnRM", "mnST", "mnOL", "mnCB", "mnComment", "mnComment2"},
               true);
    if (QMenu *ed = m.menu(QStringLiteral("mnEd")))
        ed->menuAction()->setEnabled(true);
    for (const char *key : {"close", "save", "build", "compile"})
        if (QAction *b = m.toolbarButton(QLatin1String(key)))
            b->setEnabled(true);
    // While a build is active, the stop button takes the place of the build button.
    if (m.state.IsBuildActive) {
        m.toolbarButton(QStringLiteral("stop build"))->setVisible(true);
        m.toolbarButton(QStringLiteral("build"))->setVisible(false);
    } else {
        m.toolbarButton(QStringLiteral("build"))->setVisible(true);
    }
    m.state.ActiveTabIndex = 0;
    // After the compile's own clearing of panel 2.
    m.setPanel(2, QStringLiteral("New Session Started"));
}

void mnClose_Click()
{
    Form1 &m = Form1::instance();
    // Comes before the save question, as in New Session, so that the question covers what the
    // windows still held.
    if (!m.placePendingInput(session::PendingInput::Use::Replace))
        return;
    if (commands::offerToSave(m.session, commands::PromptBlanks::One, [&m] { return m.saveSession(); })
        != commands::Outcome::Done)
        return;
    m.CloseSession();
}

// k counts from 1. With three recent items, k = 3 opens the last one and k = 4 does nothing.
void mnMRU_Click(int k)
{
    Form1 &m = Form1::instance();
    // The opener decides; the list and the captions stay as they are.
    if (const std::optional<QString> path = commands::recentItem(m.recent.items(), k))
        m.openPath(session::OpenEntry::RecentFiles, *path);
}

void mnPP_Click()
{
    Form1 &m = Form1::instance();
    switch (commands::projectPropertiesChoice(m.session.SessionFilePath)) {
    case commands::PropertiesChoice::OpenDialog:
        Form7::Open();
        break;
    case commands::PropertiesChoice::PkgMessage:
        MsgBox(commands::kPkgPropertiesMessage, MsgButtons::Ok, MsgIcon::Information, QStringLiteral("Corvane"));
        break;
    case commands::PropertiesChoice::Nothing:
        break;
    }
}

void mnChangePlatform_Click()
{
    Form11::instance().showModeless();
}

namespace {

// The row that has the focus, when it is selected.
QTreeWidgetItem *focusedRow(const Form6 &f)
{
    // In Qt a row can stay current after the selection is cleared, as mnDSA_Click does, so being
    // current is not enough.
    QTreeWidgetItem *row = f.ListView1->currentItem();
    return row && row->isSelected() ? row : nullptr;
}

} // namespace

void mnOpenFolder_Click()
{
    // A Form6 that is not loaded is treated like one without a selected row.
    const Form6 *f = Form6::loaded();
    const QTreeWidgetItem *row = f ? focusedRow(*f) : nullptr;
    // No row: the file manager's default place, the home folder.
    const QString folder = row ? row->text(1) : QDir::homePath();
    // fromLocalFile keeps characters such as # or % as part of the folder's name instead of
    // reading them as URL syntax.
    desktop::UrlOpener::instance().open(QUrl::fromLocalFile(folder));
}

void mnDSA_Click()
{
    if (Form6 *f = Form6::loaded()) {
        // Only the selection goes; the rows stay, unlike in mnCLA_Click.
        f->ListView1->clearSelection();
        f->List2.clear();
        f->setWindowTitle(QStringLiteral("Search Files"));
    }
}

// Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
void mnDel4_Click()
{
    if (Form6 *f = Form6::loaded())
        if (QTreeWidgetItem *row = focusedRow(*f))
            delete row;
}

void mnCLA_Click()
{
    if (Form6 *f = Form6::loaded())
        f->ListView1->clear();
}

// Asks for a folder, has a worker turn its files into statement lines, then appends them to the
// session's script in a single Render. The tree and the text view are hidden meanwhile. When the
// folder dialog is cancelled, the script stays as it is and only the closing steps run, which
// bring the view and the menu back.
void mnCLF_Click()
{
    Form1 &m = Form1::instance();
    // Typed text the compile would drop is asked about; Cancel keeps it.
    if (!m.CompileTypedText())
        return;
    // Turns null if the window is destroyed while the event loop below runs; the reference m would
    // not show that.
    QPointer<Form1> window(&m);
    // Every way out below this line has to set the flag back to false, the early return included.
    Module1::IsCompiling = true;
    m.action(QStringLiteral("mnSB"))->setVisible(false);
    m.action(QStringLiteral("mnBuild"))->setVisible(true);
    m.TreeView1->hide();
    m.Text1->hide();

    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Folder;
    request.title = QStringLiteral("Collect files from folder(s)");
    const FileDialogAnswer chosen = UserInteraction::instance().fileDialog(request);
    if (chosen.accepted && !chosen.paths.isEmpty()) {
        m.DisableMenu();
        const QString root = commands::collectionRoot(chosen.paths.first());
        // Set before the walk, so the session counts as changed even when no file yields a line.
        m.session.IsSessionSaved = false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m.setPanel(1, QStringLiteral("Collecting"));
        m.setPanelPicture(1, artwork::busyIcon());

        // The walk runs on a worker; this thread keeps serving the window.
        g_stopCollection = false;
        commands::CollectionCalls calls;
        // Called on the worker thread, so the hooked function must not touch widgets. An empty
        // hook gives no lines.
        calls.addFileEntry = Form1::hooks.AddFileEntry;
        // Runs on the worker, while widgets belong to the window's thread, so the panel is set by
        // a queued call. The name is captured by value because the worker has moved on by the time
        // that call runs.
        calls.progress = [window](const QString &path) {
            const QString name = QFileInfo(path).fileName();
            QMetaObject::invokeMethod(window.data(), [window, name] {
                if (window)
                    window->setPanel(2, name);
            }, Qt::QueuedConnection);
        };
        // The worker reaches lines, loop and done by reference, so it must be joined before they
        // go out of scope.
        QStringList lines;
        QEventLoop loop;
        std::atomic<bool> done{false};
        // The program's end stops the collection; this wait joins it.
        const int job = platform::addJob([] { g_stopCollection = true; }, [&done] { return done.load(); });
        std::thread worker([&] {
            lines = commands::collectFiles(root, calls, g_stopCollection);
            // Set before quit is queued, so the waiting side can see a finished walk without
            // entering the loop.
            done = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // A worker that is already finished makes the loop unnecessary. If it finishes between
        // this test and exec(), the queued quit is delivered once the loop runs and ends it.
        if (!done)
            loop.exec();
        // lines is not guarded by a lock; it may be read only after this join.
        worker.join();
        // The job's callback refers to the local variable done, so the job is dropped before this
        // block ends.
        platform::forgetJob(job);
        QApplication::restoreOverrideCursor();
        // The window is tested before m is used again. After a stop, the lines gathered so far are
        // dropped and the script is not changed.
        if (!window || g_stopCollection) {
            Module1::IsCompiling = false;
            return;
        }
        // Called while the session still holds the script from before the collection.
        m.SaveUndo();
        QString script = m.session.SessionScript;
        // Keeps the first new line from running into the last old one: "A" plus the line "B" gives
        // "A", CR LF, "B", CR LF. Testing for LF alone covers both LF and CR LF endings.
        if (!script.isEmpty() && !script.endsWith(QLatin1Char('\n')))
            script += QStringLiteral("\r\n");
        for (const QString &line : std::as_const(lines))
            script += line + QStringLiteral("\r\n");
        m.Render(script);
    }
    Module1::IsCompiling = false;
    // Exactly one of the two views comes back, chosen by IsPkgEditorView.
    m.Text1->setVisible(m.state.IsPkgEditorView);
    m.TreeView1->setVisible(!m.state.IsPkgEditorView);
    m.EnableMenu();
}

// Handlers are registered by name, and the close guard is installed as a hook on Form1. A guard
// that returns false keeps the window open and leaves a running collection alone.
void RegisterLifecycleCommands(Form1 &form)
{
    form.registerCommand(QStringLiteral("mnOpenFolder_Click"), [] { mnOpenFolder_Click(); });
    form.registerCommand(QStringLiteral("mnPaste4_Click"), [] { PasteData(); });
    form.registerCommand(QStringLiteral("mnDSA_Click"), [] { mnDSA_Click(); });
    form.registerCommand(QStringLiteral("mnDel4_Click"), [] { mnDel4_Click(); });
    form.registerCommand(QStringLiteral("mnCLA_Click"), [] { mnCLA_Click(); });
    // k is captured by value, so each command keeps its own number: mnMRU3_Click opens the third
    // item.
    for (int k = 1; k <= 10; ++k)
        form.registerCommand(QStringLiteral("mnMRU%1_Click").arg(k), [k] { mnMRU_Click(k); });
    form.registerCommand(QStringLiteral("mnPP_Click"), [] { mnPP_Click(); });
    // A second name for the same handler as mnPP_Click.
    form.registerCommand(QStringLiteral("mnProp_Click"), [] { mnPP_Click(); });
    form.registerCommand(QStringLiteral("mnChangePlatform_Click"), [] { mnChangePlatform_Click(); });
    form.registerCommand(QStringLiteral("mnNew_Click"), [] { mnNew_Click(); });
    form.registerCommand(QStringLiteral("mnClose_Click"), [] { mnClose_Click(); });
    form.registerCommand(QStringLiteral("HideEditors"), [] { hideEditors(); });
    Form1::hooks.closeGuard = [] {
        if (!closeGuard(Form1::instance()))
            return false;
        // The window goes: a running collection stops before it does.
        g_stopCollection = true;
        return true;
    };
    form.registerCommand(QStringLiteral("mnCLF_Click"), [] { mnCLF_Click(); });
}

} // namespace lifecycleui
