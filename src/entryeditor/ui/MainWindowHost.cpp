#include "entryeditor/ui/MainWindowHost.h"

#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/StatementLoading.h"
#include "dialogs/ui/Form10.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/ui/Form1.h"
#include "preferences/ui/Form2.h"

namespace {
Form1 &mainWindow() { return Form1::instance(); }
} // namespace

const cv::compiler::EntryTree &MainWindowHost::entries() const { return mainWindow().session.tree; }
int MainWindowHost::SelectedNodeIndex() const { return mainWindow().session.SelectedNodeIndex; }
void MainWindowHost::SaveUndo() { mainWindow().SaveUndo(); }

void MainWindowHost::Render(const QString &script)
{
    Form3 *editor = Form3::loaded();
    if (editor)
        editor->showCompileBusy(true);
    mainWindow().Render(script);
    // The editor may have been closed while the compile ran.
    if ((editor = Form3::loaded()))
        editor->showCompileBusy(false);
}

bool MainWindowHost::IsSessionSaved() const { return mainWindow().session.IsSessionSaved; }
void MainWindowHost::setSessionSaved(bool saved) { mainWindow().session.IsSessionSaved = saved; }
bool MainWindowHost::IsCompiling() const { return mainWindow().isCompiling() || mainWindow().compiler.isCompiling(); }
QString MainWindowHost::EditedStatement() const { return mainWindow().state.EditedStatement; }
void MainWindowHost::setEditedStatement(const QString &statement) { mainWindow().state.EditedStatement = statement; }
void MainWindowHost::clearList2() { mainWindow().List2.clear(); }
int MainWindowHost::TargetPlatform() const { return mainWindow().session.TargetPlatform; }
int MainWindowHost::LanguageCount() const { return mainWindow().session.state.LanguageCount; }
QStringList MainWindowHost::LanguageNames() const { return mainWindow().session.state.LanguageNames; }
QString MainWindowHost::LanguageStatement() const { return mainWindow().session.state.LanguageStatement; }
QString MainWindowHost::AppUid() const { return mainWindow().session.state.AppUid; }
QString MainWindowHost::OutputSisPath() const { return mainWindow().session.OutputSisPath; }

void MainWindowHost::OpenHelp(int topic) { ::OpenHelp(topic); }

void MainWindowHost::ChangeFont()
{
    if (Form1::hooks.ChangeFont)
        Form1::hooks.ChangeFont();
}

void MainWindowHost::closeTextViewer() { Form10::Unload(); }
bool MainWindowHost::changeSession(const std::function<void()> &change) { return mainWindow().runChange(change); }

void InstallEntryEditor()
{
    static MainWindowHost host;
    Form3::host = &host;
    InstallStatementLoading();
    // The editor comes into being on its first use, not at the main
    // window's set-up (making it there cost as much as the main window's
    // own start); Form3::instance() then runs the font step for it.
    // The preferences close the editor before configuration changes.
    Form2::hooks.form3Visible = [] { return Form3::loaded() && Form3::loaded()->isVisible(); };
    Form2::hooks.closeForm3 = [] { Form3::Unload(); };
}
