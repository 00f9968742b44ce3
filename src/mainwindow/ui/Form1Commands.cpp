// Form1 (the main window): the availability of its commands, applied from
// the core's state tables, and "Expand All".
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "mainwindow/ui/TreeColumn.h"

#include <QAction>
#include <QSet>
#include <QPlainTextEdit>
#include <QTreeWidget>

bool Form1::leavesSessionAlone(const QString &name)
{
    // Every other command is taken to change the session: a new one is
    // gated until it is named here.
    static const QSet<QString> alone = {
        // About, help and the web pages.
        QStringLiteral("mnAbout_Click"), QStringLiteral("mnAbout2_Click"), QStringLiteral("mnHelpCont_Click"),
        QStringLiteral("mnHelpContent_Click"), QStringLiteral("mnHelp_Click"), QStringLiteral("mnHowto_Click"),
        QStringLiteral("mnHowto2_Click"), QStringLiteral("mnversion_Click"), QStringLiteral("mnhome_Click"),
        QStringLiteral("mnUpdate_Click"), QStringLiteral("mnCheckUpdate_Click"), QStringLiteral("mnBL_Click"),
        // The text view's own editing works on the typed text itself; the
        // view switch asks its own question.
        QStringLiteral("mnUndo3_Click"), QStringLiteral("mnCut3_Click"), QStringLiteral("mnCopy3_Click"),
        QStringLiteral("mnPaste3_Click"), QStringLiteral("mnDel3_Click"), QStringLiteral("mnDA3_Click"),
        QStringLiteral("mnFind_Click"), QStringLiteral("UnloadFindDialog"), QStringLiteral("FocusFindDialog"),
        QStringLiteral("Switch"), QStringLiteral("mnSwitch_Click"),
        // A compile's cancel, the tree's view, windows that only show.
        QStringLiteral("mnCancelCompile_Click"), QStringLiteral("mnExpand_Click"), QStringLiteral("mnExplor_Click"),
        QStringLiteral("mnETS_Click"), // the Extras menu dropping down
        QStringLiteral("mnBatchExtraction_Click"), QStringLiteral("mnOpenMBM_Click"), QStringLiteral("mnMK_Click"),
        QStringLiteral("mnFontSetting_Click"), QStringLiteral("ShowPlatformDialog"),
        QStringLiteral("mnSelPlatform_Click"), QStringLiteral("mnCLS_Click"), // the search window; its Paste is gated
        // Run by the resets themselves, after the session gave way.
        QStringLiteral("HideEditors"), QStringLiteral("DropHeaderPages"),
    };
    return alone.contains(name);
}

mainwindow::CommandInputs Form1::commandInputs() const
{
    mainwindow::CommandInputs in;
    in.IsEditMode = session.IsEditMode;
    in.IsBuildActive = state.IsBuildActive;
    in.ExtractableFileCount = session.ExtractableFileCount;
    in.IsExtracting = state.IsExtracting;
    in.sessionTabCurrent = XTab1->currentTab() == 0;
    in.IsWritingPackageFiles = state.IsWritingPackageFiles;
    return in;
}

void Form1::applyCommandState(const mainwindow::CommandState &commands)
{
    using mainwindow::Setting;
    const auto set = [](QAction *a, const mainwindow::ItemSetting &s) {
        if (!a)
            return;
        if (s.enabled != Setting::Untouched)
            a->setEnabled(s.enabled == Setting::On);
        if (s.visible != Setting::Untouched)
            a->setVisible(s.visible == Setting::On);
    };
    for (const auto &[name, s] : commands.items())
        set(action(name), s);
    for (const auto &[key, s] : commands.buttons())
        set(toolbarButton(key), s);
    // Whatever a menu's own rule turned on, the commands that wait for the
    // package files stay off until they are written, and while a build runs
    // those that would change or save a package too.
    if (state.IsWritingPackageFiles || isBuildRunning()) {
        const mainwindow::CommandState wait =
            isBuildRunning() ? mainwindow::buildWaitState() : mainwindow::packageFilesWaitState();
        for (const auto &[name, s] : wait.items())
            set(action(name), s);
        for (const auto &[key, s] : wait.buttons())
            set(toolbarButton(key), s);
    }
}

mainwindow::CommandLooks Form1::commandLooks() const
{
    mainwindow::CommandLooks looks;
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        looks.items[it.key()] = {it.value()->isEnabled(), it.value()->isVisible()};
    for (QAction *a : m_toolbarButtons)
        if (!a->isSeparator())
            looks.buttons[a->data().toString()] = {a->isEnabled(), a->isVisible()};
    return looks;
}

void Form1::EnableMenu()
{
    const mainwindow::IdleState idle = mainwindow::EnableMenu(commandInputs());
    applyCommandState(idle.commands);
    // The preferences dialog's OK button; the dialog connects itself here.
    if (hooks.Form2OkEnabled)
        hooks.Form2OkEnabled(true);
    if (idle.unlockText1)
        Text1->setReadOnly(false);
    showReady();
}

void Form1::showReady()
{
    // The progress of the package files being written stays in view.
    if (state.IsWritingPackageFiles)
        return;
    // So does a build's until it has ended, its signing included (its
    // Certificate Query may wait while the user works in the window).
    setPanel(1, isBuildRunning() && !m_buildPanel.isEmpty() ? m_buildPanel : QStringLiteral("Ready"));
    setPanelPicture(1, artwork::readyIcon());
}

void Form1::DisableMenu()
{
    applyCommandState(mainwindow::DisableMenu(commandInputs()));
}

void Form1::mnExpand_Click()
{
    if (TreeView1->topLevelItemCount() == 0)
        return;
    TreeView1->expandAll();
    treecolumn::fitToEntries(TreeView1);
    // Without a selection there is nothing to scroll to: stop quietly.
    const QList<QTreeWidgetItem *> selected = TreeView1->selectedItems();
    if (!selected.isEmpty())
        TreeView1->scrollToItem(selected.first());
}
