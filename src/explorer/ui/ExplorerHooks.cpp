#include "explorer/ui/ExplorerHooks.h"

#include "dialogs/ui/Form10.h"
#include "explorer/ui/BatchFilesFace.h"
#include "explorer/ui/ExtractionGuard.h"
#include "explorer/ui/Form14.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "mainwindow/ui/Form1.h"
#include "preferences/Configurations.h"
#include "sis/common/SisText.h"

#include <QAction>
#include <QTreeWidget>

void InstallExplorerHooks()
{
    Form1::hooks.makeExplorer = [] { return new Form8; };
    ExplorerHooks &h = Form8::hooks();
    h.mainWindowVisible = [] { return Form1::instance().isVisible(); };
    h.showMainWindow = [] { Form1::instance().show(); };
    h.showTextViewer = [](const QString &caption, const QString &text) { Form10::Open(text, caption); };
    h.defaultExtractionFolder = [] { return preferences::defaultExtractionFolder(); };
    h.enableBatchMenu = [] {
        if (QAction *a = Form1::instance().action(QStringLiteral("mnBatchExtraction")))
            a->setEnabled(true);
    };
    // The entry tree goes with the session it shows: a session kept for its
    // unsaved changes keeps its tree.
    h.hideMainEntryTree = [] {
        Form1 &f = Form1::instance();
        if (f.session.SessionFilePath.isEmpty() || f.session.IsSessionSaved)
            f.TreeView1->hide();
    };
    // Closing the explorer closes the main window's session only when that
    // has nothing unsaved (changes made through "Editor>>" stay); the
    // session's close hides the entry tree.
    h.closeSavedSession = [] {
        Form1 &f = Form1::instance();
        if (f.session.SessionFilePath.isEmpty() || f.session.IsSessionSaved) {
            f.CloseSession();
            MainWindowPackage() = {};
        }
    };
    // Only the name of the next new session: the main window's session is
    // another package, so its build target stays as it is.
    h.packageRenamed = [](const QString &newPath) {
        Form1::instance().state.settings.DefaultPackageName = sis::sisBaseNameOf(newPath);
    };
    InstallMainWindowExtraction();
    InstallBatchFiles();
    InstallReplaceDialog();
    InstallExtractionGuard();
}
