// The main window's tool launchers and the exports of an embedded package
// of a previewed Symbian 9 file, routed to the command core.
#include "packaging/ui/BuildCommands.h"
#include "explorer/MainCommands.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "mainwindow/SidePanels.h"
#include "mainwindow/ui/Form1.h"
#include "session/MbmOpener.h"

#include <QAction>
#include <QTreeWidget>

namespace {

// The package number of the package list's selected row.
int selectedPackage(Form1 &f)
{
    const int row = Form1::treeNodePosition(f.TreeView7, f.TreeView7->currentItem());
    return mainwindow::packageTabOfRow(row, int(Form1::treeNodes(f.TreeView7).size()));
}

// Packs the window's export steps for the command core, with kind fixed once for both the refusal
// check and the export itself, so the two can't disagree about the target. The callbacks hold f by
// reference, so the window must outlive an export whose done comes later.
explorer::ExportCalls exportCalls(Form1 &f, TabExport kind)
{
    explorer::ExportCalls c;
    c.ExportSIS = [&f, kind](int n, const QString &path, std::function<void(bool)> done) {
        buildui::takeLastExportFailure();   // none of an earlier export's
        exportPackageTab(f, n, path, kind, QStringLiteral("Build sis file..."), std::move(done));
    };
    c.refusedTarget = [kind](int n, const QString &path) {
        return buildui::exportTargetRefused(n, path, kind == TabExport::Embedded);
    };
    c.failureReason = [] { return buildui::takeLastExportFailure(); };
    c.failureTold = [] { return buildui::lastExportFailureTold(); };
    return c;
}

// The windows are looked up when a callback runs, not when the set is built, so one loaded by
// LoadExplorerForm or LoadBatchForm in between is found. Without a window, the pointer and tab
// strip calls do nothing.
explorer::LaunchCalls launchCalls(Form1 &f)
{
    explorer::LaunchCalls c;
    c.enableItem = [&f](const QString &item, bool on) {
        if (QAction *a = f.action(item))
            a->setEnabled(on);
    };
    c.DisableMenu = [&f] { f.DisableMenu(); };
    c.explorerDefaultPointer = [] {
        if (QWidget *w = Form1::ExplorerWindow())
            w->unsetCursor();
    };
    c.LoadExplorerForm = [] { Form1::LoadExplorerForm(); };
    c.LoadBatchForm = [] { Form1::LoadBatchForm(); };
    // findChild goes by object name: if the strip is renamed, it silently stays visible.
    c.hideBatchTabStrip = [] {
        if (QWidget *w = Form1::BatchFilesWindow())
            if (auto *strip = w->findChild<QWidget *>(QStringLiteral("XTab1")))
                strip->hide();
    };
    return c;
}

} // namespace

void RegisterToolCommands(Form1 &form)
{
    // The handlers keep this pointer, so the form must outlive its registered commands.
    Form1 *f = &form;
    form.registerCommand(QStringLiteral("mnExplor_Click"),
                         [f] { explorer::mnExplor_Click(f->session.SessionFilePath, launchCalls(*f)); });
    form.registerCommand(QStringLiteral("mnBatchExtraction_Click"),
                         [f] { explorer::mnBatchExtraction_Click(launchCalls(*f)); });
    // The hook is read at the click, so one installed after registration still counts.
    form.registerCommand(QStringLiteral("mnOpenMBM_Click"), [] { session::OpenMBM(std::nullopt, Form1::hooks.startProgram); });
    // An export builds a tab's script: what the windows hold goes in first.
    form.registerCommand(QStringLiteral("mnExportAs_Click"), [f] {
        // False from placePendingInput ends the command before the selection is read or anything
        // is exported.
        if (f->placePendingInput(session::PendingInput::Use::Write))
            explorer::mnExportAs_Click(selectedPackage(*f), f->state.PackageNames,
                                       exportCalls(*f, TabExport::Elsewhere));
    });
    form.registerCommand(QStringLiteral("mnExportSIS_Click"), [f] {
        if (!f->placePendingInput(session::PendingInput::Use::Write))
            return;
        // Names and folder come from the last package read, not from state.PackageNames as in the
        // command above.
        const sisx::SisxReadResult &read = MainWindowPackage().sisx;
        explorer::mnExportSIS_Click(selectedPackage(*f), read.packageFileNames, read.embeddedComponentsFolder,
                                    exportCalls(*f, TabExport::Embedded));
    });
}
