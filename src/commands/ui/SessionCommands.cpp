/*
 * Connects the main window's command names, drops and drop-down menus to handlers that act on the
 * live session. A handler collects what it needs from Form1, the session and Module1, lets
 * functions in the commands namespace decide, then writes the answer back or carries it out
 * through the entry editor's host. The copied entry is shared state, spread over EditedStatement,
 * EditedStatementKind and List2, and Edit Session depends on Copy having filled it first.
 * RegisterSessionCommands has to run before any of these names is usable, and it also installs the
 * drop filter and the watch on the session's file.
 */
#include "commands/ui/SessionCommands.h"

#include "commands/MenuRules.h"
#include "commands/extra/SaveCommands.h"
#include "commands/OpenCommands.h"
#include "commands/ui/SessionFileWatch.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "session/FileOnDisk.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"
#include "shell/ui/Form4.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>

using commands::TreeCommand;

namespace {

// What a Cut during an entry drag left, for the Paste After that follows.
std::optional<commands::EntryRows> g_dragRemainder;

// Form3's own host wins once it is set. The fallback is a function static, so its address stays
// good until the program ends; runInsert relies on that when it stores the address in Form3::host.
entryeditor::EntryEditorHost &editorHost()
{
    static MainWindowHost host;
    return Form3::host ? *Form3::host : host;
}

// Two separate flags tell of a compile, the window's and the compiler's; either one being set
// counts.
bool compiling(const Form1 &f)
{
    return f.isCompiling() || f.compiler.isCompiling();
}

// Left = screen width / 2 - width / 2, top likewise.
void centreOnScreen(QWidget &w)
{
    QScreen *screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    // Without any screen the window keeps its position.
    if (!screen)
        return;
    const QRect g = screen->geometry();
    // The screen's own origin is added because a second monitor does not start at 0,0. An 800 x
    // 600 window on a 1920 x 1080 screen that begins at x = 1920 goes to x = 1920 + 960 - 400 =
    // 2480 and y = 0 + 540 - 300 = 240.
    w.move(g.x() + g.width() / 2 - w.width() / 2, g.y() + g.height() / 2 - w.height() / 2);
}

// ---- the text view's Edit commands ----

void enableTextUndo(Form1 &f)
{
    if (QAction *a = f.action(QStringLiteral("mnUndo3")))
        a->setEnabled(true);
}

QString selectedText(const QPlainTextEdit *text)
{
    // Goes through the fragment because QTextCursor::selectedText() separates paragraphs with
    // U+2029, while toPlainText() gives ordinary line breaks that other programs understand.
    return text->textCursor().selection().toPlainText();
}

void textCut(Form1 &f)
{
    f.Text1->setFocus();
    QApplication::clipboard()->setText(selectedText(f.Text1));
    // textCursor() returns a copy of the cursor, yet an edit made through it changes the document
    // itself, so no setTextCursor() is needed. The clipboard has to be filled first, since the
    // selection is gone afterwards.
    f.Text1->textCursor().removeSelectedText();
    enableTextUndo(f);
}

void textCopy(Form1 &f)
{
    f.Text1->setFocus();
    QApplication::clipboard()->setText(selectedText(f.Text1));
    enableTextUndo(f);
}

void textPaste(Form1 &f)
{
    f.Text1->setFocus();
    // insertText() replaces a selection if there is one, and text() takes just the plain text from
    // the clipboard, so formatting is not carried over.
    f.Text1->textCursor().insertText(QApplication::clipboard()->text());
    enableTextUndo(f);
}

// Removes the selection like textCut but leaves the clipboard as it is.
void textDelete(Form1 &f)
{
    f.Text1->setFocus();
    enableTextUndo(f);
    f.Text1->textCursor().removeSelectedText();
}

// ---- drops ----

// The three drop targets of the window and the text box, which takes none.
class DropTargets : public QObject
{
public:
    // The window is the QObject parent and so owns the filter. The scrolling controls are watched
    // at their viewports, because that is where Qt delivers their drag events.
    explicit DropTargets(Form1 &f) : QObject(&f), m_f(f)
    {
        f.setAcceptDrops(true);
        f.Frame1->setAcceptDrops(true);
        f.TreeView1->viewport()->setAcceptDrops(true);
        // The text box accepts drops just so that the enter event arrives at its viewport, where
        // eventFilter can swallow it.
        f.Text1->setAcceptDrops(true);
        f.Text1->viewport()->setAcceptDrops(true);
        for (QObject *o : {static_cast<QObject *>(&f), static_cast<QObject *>(f.Frame1),
                           static_cast<QObject *>(f.TreeView1->viewport()), static_cast<QObject *>(f.Text1->viewport())})
            o->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        // Other events leave before m_f is touched. That matters because a filter also sees events
        // sent while the window is being torn down.
        if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop)
            return false;
        // One cast serves the three types, since QDragEnterEvent and QDragMoveEvent both derive
        // from QDropEvent. A drag-leave event does not, so it must not be let through to here.
        auto *drop = static_cast<QDropEvent *>(e);
        if (watched == m_f.Text1->viewport()) {
            // Neither inserted as text nor handed on to the frame: the
            // enter is taken here (Qt passes an ignored one to the parent),
            // with no drop allowed.
            drop->setDropAction(Qt::IgnoreAction);
            if (t == QEvent::DragEnter)
                drop->accept();
            else
                drop->ignore();
            return true;
        }
        // The starting value stands when the window itself is watched; the chain below changes it
        // for the frame and the tree, and passes on events of any other object.
        session::OpenEntry entry = session::OpenEntry::DropOnWindow;
        if (watched == m_f.Frame1)
            entry = session::OpenEntry::DropOnFrame;
        else if (watched == m_f.TreeView1->viewport())
            entry = session::OpenEntry::DropOnTree;
        else if (watched != &m_f)
            return false;

        const QMimeData *data = drop->mimeData();
        if (commands::isEntryDrag(data)) {
            // An entry leaving the tree over the bare window stops its scroll.
            if (entry == session::OpenEntry::DropOnWindow && m_f.state.settings.IsDragEnabled)
                m_f.Timer5->stop();
            // Returning false hands the event to TreeDrag's filter on the same viewport. That
            // filter in turn passes file drags on to this one, so the two work whichever was
            // installed first.
            if (entry == session::OpenEntry::DropOnTree)
                return false; // the tree's own entry drag
            // Over the bare window and Frame1 an entry has nowhere to land, so the action is
            // cleared and the event ends here.
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
        if (t == QEvent::Drop) {
            // The source gets its answer before openPath starts on the path. Unlike the enter and
            // move events below, a drop is not tested for a file list here; droppedPath's result
            // goes to openPath as it is.
            drop->acceptProposedAction();
            m_f.openPath(entry, commands::droppedPath(data));
            return true;
        }
        // Copy exactly when a file list is offered (and the source allows it).
        if (commands::droppedFiles(data) && (drop->possibleActions() & Qt::CopyAction)) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
        }
        return true;
    }

private:
    Form1 &m_f;
};

// The entry editor's page preparations and loaders, through the main
// window's forwarders of the same names.
void callPage(Form1 &f, const QString &name)
{
    // Built on the first call and kept. The names come from the rules in commands
    // (pageInitialisers and the edit target's loader), so a page added there needs a row here too.
    static const QHash<QString, void (Form1::*)()> calls = {
        {QStringLiteral("InitCopyFilePage"), &Form1::InitCopyFilePage},
        {QStringLiteral("InitEmbeddedSISPage"), &Form1::InitEmbeddedSISPage},
        {QStringLiteral("InitShowTextPage"), &Form1::InitShowTextPage},
        {QStringLiteral("InitOptionListPage"), &Form1::InitOptionListPage},
        {QStringLiteral("SetupCopyFilePage"), &Form1::SetupCopyFilePage},
        {QStringLiteral("SetupEmbeddedSISPage"), &Form1::SetupEmbeddedSISPage},
        {QStringLiteral("SetupShowTextPage"), &Form1::SetupShowTextPage},
        {QStringLiteral("SetupRemoveFilePage"), &Form1::SetupRemoveFilePage},
        {QStringLiteral("SetupOptionListPage"), &Form1::SetupOptionListPage},
        {QStringLiteral("SetupConditionBlockPage"), &Form1::SetupConditionBlockPage},
        {QStringLiteral("SetupCommentPage"), &Form1::SetupCommentPage},
        {QStringLiteral("SetupCapabilitiesPage"), &Form1::SetupCapabilitiesPage},
    };
    // value() gives a null member pointer for a name that is not in the table, so an unknown name
    // does nothing.
    if (const auto call = calls.value(name))
        (f.*call)();
}

void hideAbout()
{
    // loaded() is used rather than an instance call, and a null answer means there is nothing to
    // hide.
    if (Form4 *about = Form4::loaded())
        about->hide();
}

} // namespace

namespace sessioncommands {

// Takes a snapshot and changes nothing on the window. It is read afresh each time a menu drops
// down, so the rules judge the state of that moment. A path that names a folder does not pass
// isFile().
commands::MenuInputs menuInputs(const Form1 &f)
{
    commands::MenuInputs in;
    in.SessionFilePath = f.session.SessionFilePath;
    // A file this session read or wrote and another program removed is
    // written again by Save.
    in.sessionFileExists = (!in.SessionFilePath.isEmpty() && QFileInfo(in.SessionFilePath).isFile())
                           || session::diskStateOf(f.session) == session::DiskState::Gone;
    // Ctrl+S on a new session reaches Save Session, which asks for a name.
    in.sessionNamesNoFile = f.session.IsEditMode && !in.SessionFilePath.isEmpty()
                            && !commands::isDrivePath(in.SessionFilePath);
    in.IsBuilding = Module1::IsBuilding;
    in.IsCompiling = compiling(f);
    in.SelectedNodeIndex = f.session.SelectedNodeIndex;
    in.nodeCount = f.session.tree.count();
    in.EditedStatement = f.state.EditedStatement;
    in.UndoIndex = f.session.UndoIndex;
    in.UndoTop = f.session.UndoTop;
    in.UndoLimit = f.state.settings.UndoLimit;
    in.LastUndoOperation = f.session.LastUndoOperation;
    in.firstTabCurrent = f.XTab1->currentTab() == 0;
    in.recentCount = int(f.recent.items().size());
    return in;
}

// Runs one Edit command: gather the rows and the clipboard, let runTreeEdit decide, store the
// clipboard, then carry the result out.
void treeEdit(Form1 &f, TreeCommand command)
{
    commands::TreeEditInput in;
    // The three conditions must hold together: a Paste After, during an entry drag, with rows left
    // by an earlier Cut. The paste then builds on those rows instead of reading the session's
    // tree.
    const bool fromRemainder = command == TreeCommand::PasteAfter && f.state.IsDraggingEntry && g_dragRemainder;
    in.rows = fromRemainder ? *g_dragRemainder : commands::entryRowsOf(f.session.tree);
    in.SelectedNodeIndex = f.session.SelectedNodeIndex;
    in.LanguageNodeIndex = f.session.state.LanguageNodeIndex;
    in.IsDraggingEntry = f.state.IsDraggingEntry;
    in.IsCompiling = compiling(f);
    in.SessionScript = f.session.SessionScript;
    in.clipboard = {f.state.EditedStatement, Module1::EditedStatementKind, f.List2};
    const commands::TreeEditResult r = commands::runTreeEdit(command, in);
    // The remainder is used up when the paste yields a script; without one it stays for another
    // attempt. Resetting comes before storing r.remaining, so rows left by the present command are
    // not thrown away.
    if (fromRemainder && r.script)
        g_dragRemainder.reset();
    if (r.remaining)
        g_dragRemainder = r.remaining;
    // The clipboard goes back before carryOut, so whatever that sets off already finds the new
    // contents.
    f.state.EditedStatement = r.clipboard.EditedStatement;
    Module1::EditedStatementKind = r.clipboard.EditedStatementKind;
    f.List2 = r.clipboard.List2;
    commands::carryOut(r, editorHost());
}

void runInsert(Form1 &f, const commands::InsertCommand &c)
{
    if (c.clearEditedStatement)
        f.state.EditedStatement.clear();
    if (c.clearList2)
        f.List2.clear();
    // The pages are prepared before the preset target is written, so nothing an initialiser leaves
    // in EditedTargetPath can replace it.
    for (const QString &init : commands::pageInitialisers())
        callPage(f, init);
    // With no preset for this command and platform, EditedTargetPath stays as the initialisers
    // left it.
    if (const auto preset = commands::presetTargetOf(c, f.session.TargetPlatform))
        Module1::EditedTargetPath = *preset;
    // Set before Form3::instance() is called, so the editor has a host from its first use. A host
    // that is already there is kept.
    if (!Form3::host)
        Form3::host = &editorHost();
    Form3 &editor = Form3::instance();
    // An editor already open shows the new entry's target now, not at the
    // next click into it.
    editor.showEditedTarget();
    editor.ChangeTab(c.tab);
    // After the initialisers: the copy page's may have moved the editor.
    centreOnScreen(editor);
    if (c.ownHighlight)
        editor.highlightKind(c.tab, commands::KindListText, commands::HighlightText, commands::HighlightBack);
    editor.show();
}

// Opens the selected entry for editing by copying it and then loading the copy into the page for
// its kind.
void editSession(Form1 &f)
{
    if (compiling(f))
        return;
    // Has to come first: through treeEdit, Copy stores EditedStatementKind, which editTargetOf
    // reads below to choose the page.
    f.runCommand(QStringLiteral("mnCopy_Click"));
    Form2::instance().XTab1->setEnabled(true);
    const std::optional<commands::EditTarget> target = commands::editTargetOf(Module1::EditedStatementKind);
    if (!target)
        return;
    // Some kinds are edited through another command rather than an entry page; that command takes
    // over and no page is prepared.
    if (!target->headerOpener.isEmpty()) {
        f.runCommand(target->headerOpener);
        return;
    }
    for (const QString &init : commands::pageInitialisers())
        callPage(f, init);
    // The loader runs after the initialisers, which would otherwise wipe what it has put on the
    // page.
    callPage(f, target->loader);
}

} // namespace sessioncommands

// Call it once for a window: a second call would add another drop filter and connect the menus
// again.
void RegisterSessionCommands(Form1 &f)
{
    using namespace sessioncommands;
    // The handlers outlive this call, so they capture a plain pointer to the window by value.
    Form1 *form = &f;
    const auto reg = [form](const char *name, std::function<void()> handler) {
        form->registerCommand(QLatin1String(name), std::move(handler));
    };

    // The tree's Edit commands; the popup's only call them.
    const struct {
        const char *main;
        const char *popup;
        TreeCommand command;
    } edits[] = {
        {"mnCut_Click", "mnCut2_Click", TreeCommand::Cut},
        {"mnCopy_Click", "mnCopy2_Click", TreeCommand::Copy},
        {"mnPaste_Click", "mnPaste2_Click", TreeCommand::PasteBefore},
        {"mnPasteA_Click", "mnPasteA2_Click", TreeCommand::PasteAfter},
        {"mnDel_Click", "mnDel2_Click", TreeCommand::Delete},
        {"mnDA_Click", "mnDA2_Click", TreeCommand::DeleteAll},
    };
    for (const auto &e : edits) {
        // edits is a local array that is gone when a handler runs, so the command and the name are
        // copied into the lambdas.
        const TreeCommand c = e.command;
        reg(e.main, [form, c] { treeEdit(*form, c); });
        const QString main = QLatin1String(e.main);
        // The popup item looks its twin up by name when clicked, so it runs whatever handler is
        // registered for the main item then.
        reg(e.popup, [form, main] { form->runCommand(main); });
    }

    // The text view's.
    reg("mnCut3_Click", [form] { textCut(*form); });
    reg("mnCopy3_Click", [form] { textCopy(*form); });
    reg("mnPaste3_Click", [form] { textPaste(*form); });
    reg("mnDel3_Click", [form] { textDelete(*form); });
    // setPlainText() also clears the document's undo history, unlike the cursor edits behind the
    // other commands.
    reg("mnDA3_Click", [form] { form->Text1->setPlainText(QString()); });

    // The insert commands, bar and popup, one row each.
    for (const commands::InsertCommand &c : commands::insertCommands())
        form->registerCommand(c.item + QStringLiteral("_Click"), [form, &c] { runInsert(*form, c); });
    reg("mnEdEt_Click", [form] { editSession(*form); });

    // Open Session and its dialog.
    Form1::hooks.chooseFile = []() -> std::optional<QString> {
        // Cancelling and an empty list both come back as no path; of several chosen files the
        // first is taken.
        const FileDialogAnswer a = FileDialog(commands::openSessionDialog());
        if (!a.accepted || a.paths.isEmpty())
            return std::nullopt;
        return a.paths.first();
    };
    reg("mnOpen_Click", [form] { form->openPath(session::OpenEntry::OpenSession, std::nullopt); });

    // Not leaked: the window is its parent and deletes it.
    new DropTargets(f);

    // The menus that set their items as they drop down.
    const auto onShow = [form](const char *menu, bool hidesAbout,
                               mainwindow::CommandState (*rule)(const commands::MenuInputs &)) {
        // The form is the context object, so the connection ends with it. The state is worked out
        // inside the slot, as the menu opens, and not when registering.
        QObject::connect(form->menu(QLatin1String(menu)), &QMenu::aboutToShow, form, [form, hidesAbout, rule] {
            if (hidesAbout)
                hideAbout();
            form->applyCommandState(rule(menuInputs(*form)));
        });
    };
    onShow("mnFile", true, commands::fileMenuState);
    onShow("mnEd", true, commands::editMenuState);
    onShow("mnED2", false, commands::popupEditMenuState);
    onShow("mnEt", false, commands::entriesMenuState);

    // The session's file changed or removed by another program.
    watchSessionFile(*form);
}
