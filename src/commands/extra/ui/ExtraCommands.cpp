#include "commands/extra/ui/ExtraCommands.h"

#include "commands/extra/FileEntries.h"
#include "commands/extra/SaveCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "mainwindow/PackageTabs.h"
#include "mainwindow/ui/Artwork.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "session/UndoSnapshots.h"
#include "shell/Module1.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace extracommands {

namespace {

// Save Session As on another package's tab: that package goes to a file of
// its own. The session keeps its path, caption and saved flag, so no later
// Save on any tab writes to the file chosen here.
bool saveShownPackageAs(Form1 &f, const commands::SaveSteps &steps)
{
    session::SessionState shown = f.session;
    shown.SessionFilePath = f.state.PackageNames.value(f.state.ActiveTabIndex);
    if (!commands::saveSession(shown, commands::SaveCommand::SaveAs, Module1::ProgramVersion, steps).written)
        return false;
    // The tab's edits are in a file the user chose.
    mainwindow::noteTabKept(f.state, f.state.ActiveTabIndex);
    mainwindow::noteTabFile(f.state, f.state.ActiveTabIndex, shown.SessionFilePath);
    f.state.settings.IsDragEnabled = false;
    f.Timer1->start();
    return true;
}

// mainPackage: the session's own file whichever package tab is shown (Save,
// the save questions, the close guard's Save As).
bool runSave(Form1 &f, commands::SaveCommand command, bool mainPackage)
{
    if (!f.placePendingInput(session::PendingInput::Use::Write))
        return false;
    commands::SaveSteps steps;
    steps.editMode = [&f] { f.runCommand(QStringLiteral("mnEditMode_Click")); };
    const bool shownPackage = !mainPackage && f.state.ActiveTabIndex != 0;
    // One package per file: no package is written over the file of another.
    steps.refused = [&f, tab = shownPackage ? f.state.ActiveTabIndex : 0](const QString &path) {
        QString failure;
        if (!mainwindow::isFileOfAnotherPackage(f.state, f.session.SessionFilePath, tab, path, &failure))
            return false;
        MsgBox((failure.isEmpty() ? path + QStringLiteral(" holds another package of this session.") : failure)
                   + QStringLiteral("\r\nPlease choose another file name."),
               MsgButtons::Ok, MsgIcon::Exclamation, QStringLiteral("Corvane"));
        return true;
    };
    if (shownPackage)
        return saveShownPackageAs(f, steps);
    commands::SaveOutcome out;
    {
        // The session's file is made of the main package, also while
        // another package's tab is shown.
        const mainwindow::MainPackageInPlace main(f.session, f.state.MainPackage);
        out = commands::saveSession(f.session, command, Module1::ProgramVersion, steps);
    }
    if (!out.written)
        return false;
    f.XTab1->setCaption(0, f.session.SessionTabCaption);
    // The session is saved: its tab no longer shows a change.
    f.showSessionMark();
    if (command == commands::SaveCommand::Save) {
        f.setPanel(1, QStringLiteral("Session saved"));
        f.setPanelPicture(1, artwork::readyIcon());
    }
    // Drag and drop comes back with the preference when Timer1 refreshes.
    f.state.settings.IsDragEnabled = false;
    f.Timer1->start();
    f.setPanel(2, QStringLiteral("Session Saved Ready"));
    return true;
}

session::UndoContext undoContext(const Form1 &f)
{
    session::UndoContext ctx;
    ctx.toolFolder = Module1::ToolFolder;
    ctx.undoLimit = f.state.settings.UndoLimit;
    ctx.programVersion = Module1::ProgramVersion;
    ctx.colours = f.state.settings.entryColours();
    return ctx;
}

// One step of the snapshot walk, then the views show the loaded session.
void walk(Form1 &f, void (*step)(session::SessionState &, const session::UndoContext &))
{
    // A compile in progress owns the session until it ends. The snapshots
    // are the main package's: another package's tab has no history.
    if (f.isCompiling() || f.state.ActiveTabIndex != 0)
        return;
    // What the windows hold is the latest edit: in the history first.
    if (!f.placePendingInput(session::PendingInput::Use::Write))
        return;
    const int before = f.session.UndoIndex;
    const QString script = f.session.SessionScript;
    const int platform = f.session.TargetPlatform;
    step(f.session, undoContext(f));
    // A snapshot from before a platform switch brings its platform back:
    // the window follows it before the script compiles under it.
    if (f.session.TargetPlatform != platform && Form1::hooks.UpdateInfo)
        Form1::hooks.UpdateInfo();
    if (f.session.UndoIndex != before || f.session.SessionScript != script) {
        f.Render(f.session.SessionScript);
        // A step back or forth leaves the session unsaved, as Close
        // Session's question says: the tab shows it whatever the length.
        f.showSessionMark();
    }
}

// The text view's undo toggles like a single-level edit control: Undo
// takes back the last edit, a second Undo with no typing between puts it
// back. Typing clears the toggle.
class TextUndoToggle : public QObject
{
public:
    explicit TextUndoToggle(QPlainTextEdit *text) : QObject(text), m_text(text)
    {
        connect(text, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_acting)
                m_undone = false;
        });
    }
    void toggle()
    {
        m_acting = true;
        if (m_undone)
            m_text->redo();
        else
            m_text->undo();
        m_acting = false;
        m_undone = !m_undone;
    }
    static TextUndoToggle *of(QPlainTextEdit *text)
    {
        for (QObject *child : text->children())
            if (auto *t = dynamic_cast<TextUndoToggle *>(child))
                return t;
        return new TextUndoToggle(text);
    }

private:
    QPlainTextEdit *m_text;
    bool m_undone = false;
    bool m_acting = false;
};

} // namespace

bool mnSave_Click(Form1 &form)
{
    return runSave(form, commands::SaveCommand::Save, true);
}

bool mnSaveAs_Click(Form1 &form)
{
    return runSave(form, commands::SaveCommand::SaveAs, false);
}

bool saveSessionAs(Form1 &form)
{
    return runSave(form, commands::SaveCommand::SaveAs, true);
}

void mnUndo1_Click(Form1 &form)
{
    walk(form, &session::undo);
}

void mnRedo1_Click(Form1 &form)
{
    walk(form, &session::redo);
}

void mnUndo3_Click(Form1 &form)
{
    form.Text1->setFocus();
    TextUndoToggle::of(form.Text1)->toggle();
    form.Text1->setFocus();
}

} // namespace extracommands

void RegisterExtraCommands(Form1 &form)
{
    using namespace extracommands;
    Form1 *f = &form;
    // The toggle watches typing from the start.
    (void)TextUndoToggle::of(form.Text1);
    form.registerCommand(QStringLiteral("mnSave_Click"), [f] { mnSave_Click(*f); });
    form.registerCommand(QStringLiteral("mnSaveAs_Click"), [f] { mnSaveAs_Click(*f); });
    form.registerCommand(QStringLiteral("mnUndo1_Click"), [f] { mnUndo1_Click(*f); });
    form.registerCommand(QStringLiteral("mnRedo1_Click"), [f] { mnRedo1_Click(*f); });
    form.registerCommand(QStringLiteral("mnUndo2_Click"), [f] { f->runCommand(QStringLiteral("mnUndo1_Click")); });
    form.registerCommand(QStringLiteral("mnRedo2_Click"), [f] { f->runCommand(QStringLiteral("mnRedo1_Click")); });
    form.registerCommand(QStringLiteral("mnUndo3_Click"), [f] { mnUndo3_Click(*f); });
    Form1::hooks.saveSession = [f] { return mnSave_Click(*f); };
    // The close guard's Save As goes on only when the file was written.
    lifecycleui::hooks.saveSessionAs = [f] { return saveSessionAs(*f); };
    // The statement of a pasted search result or a file dropped on the palette.
    Form1::hooks.AddFileEntry = [f](const QString &path) {
        return commands::AddFileEntry(path, {f->session.TargetPlatform, f->session.OutputSisPath,
                                             f->session.state.AppUid});
    };
}
