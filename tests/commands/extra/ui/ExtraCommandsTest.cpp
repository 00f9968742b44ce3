// Save, Save As, Undo and Redo on the real main window, offscreen: the
// worked history through the commands with real snapshot files and the
// real compiler, the ends of the history, the text view's toggle, and what
// a save shows.

#include "commands/extra/ui/ExtraCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/files/FileWriterFault.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/PackageFile.h"
#include "session/SessionFile.h"
#include "session/UndoSnapshots.h"
#include "shell/Module1.h"

#include "MainWindowTest.h"
#include "Patience.h"
#include "TestSupport.h"
#include "UserEvents.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

class ExtraCommands : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        Module1::ToolFolder = cvtest::testDir() + "/tool/";
        QDir().mkpath(Module1::ToolFolder);
        Form1 &f = Form1::instance();
        RegisterSessionCommands(f);
        RegisterExtraCommands(f);
        f.registerCommand("mnEditMode_Click", [this] { ++editModes; });
        f.show();
        settle();
    }
    Form1 &form() { return Form1::instance(); }
    void load(const QString &script)
    {
        Form1 &f = form();
        ASSERT_EQ(f.Render(script), Form1::RenderStatus::Done);
        f.session.SessionFilePath = cvtest::testDir() + "/live.pkg";
        f.session.IsSessionSaved = true;
        f.session.UndoIndex = 0;
        f.session.UndoTop = 0;
        f.session.LastUndoOperation.clear();
    }
    // An edit as every editing command makes it: the snapshot, then the change.
    void edit(const QString &script)
    {
        Form1 &f = form();
        f.SaveUndo();
        ASSERT_EQ(f.Render(script), Form1::RenderStatus::Done);
    }
    QString comment() const { return form().session.SessionScript.trimmed(); }
    Form1 &form() const { return Form1::instance(); }
    int editModes = 0;
};

} // namespace

TEST_F(ExtraCommands, WorkedHistoryThroughTheCommands)
{
    load(";S0");
    // What the Edit menu and the popup's Edit submenu offer as they drop
    // down: both the same rules, Undo from position 2, Redo below the top
    // after an Undo or Redo (the popup's Undo still reaches slot 1 when run).
    struct Step {
        const char *action; // "open", "edit:<script>", "undo", "redo", "undo2", "redo2"
        int index, top;
        const char *script;
        const char *last;
        bool undo, redo;
    } steps[] = {
        {"open", 0, 0, ";S0", "", false, false},      {"edit:;S1", 2, 2, ";S1", "", true, false},
        {"edit:;S2", 3, 3, ";S2", "", true, false},   {"undo", 2, 3, ";S1", "undo", true, true},
        {"undo2", 1, 3, ";S0", "undo", false, true},  {"redo", 2, 3, ";S1", "redo", true, true},
        {"redo2", 3, 3, ";S2", "redo", true, false},  {"edit:;S3", 4, 4, ";S3", "redo", true, false},
    };
    Form1 &f = form();
    QMenu *edit1 = f.menu("mnEd"), *edit2 = f.menu("mnED2");
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(n++);
        const QString a = QString::fromLatin1(s.action);
        if (a.startsWith("edit:")) {
            edit(a.mid(5));
        } else if (a != "open") {
            ASSERT_TRUE(f.runCommand(a == "undo"    ? "mnUndo1_Click"
                                     : a == "undo2" ? "mnUndo2_Click"
                                     : a == "redo"  ? "mnRedo1_Click"
                                                    : "mnRedo2_Click"));
        }
        EXPECT_EQ(f.session.UndoIndex, s.index);
        EXPECT_EQ(f.session.UndoTop, s.top);
        EXPECT_EQ(comment(), QString::fromLatin1(s.script));
        EXPECT_EQ(f.session.LastUndoOperation, QString::fromLatin1(s.last));
        // The views show the loaded session.
        EXPECT_EQ(f.textValue().trimmed(), QString::fromLatin1(s.script));
        // Both menus, each set afresh as it drops down (the other one's
        // items stay as they were).
        for (const char *i : {"mnUndo1", "mnRedo1", "mnUndo2", "mnRedo2"})
            f.action(i)->setEnabled(!f.action(i)->isEnabled());
        emit edit1->aboutToShow();
        EXPECT_EQ(f.action("mnUndo1")->isEnabled(), s.undo);
        EXPECT_EQ(f.action("mnRedo1")->isEnabled(), s.redo);
        emit edit2->aboutToShow();
        EXPECT_EQ(f.action("mnUndo2")->isEnabled(), s.undo);
        EXPECT_EQ(f.action("mnRedo2")->isEnabled(), s.redo);
    }
    // The snapshots the table names.
    auto slot = [&f](int k) { return QFile::exists(session::undoSlotPath(Module1::ToolFolder, f.session.UndoFiles.name, k)); };
    EXPECT_TRUE(slot(1) && slot(2) && slot(3));
}

TEST_F(ExtraCommands, UndoAtSlotOneAndRedoFromZeroAndAtTheTop)
{
    load(";S0");
    edit(";S1");
    Form1 &f = form();
    f.runCommand("mnUndo2_Click");
    ASSERT_EQ(f.session.UndoIndex, 1);
    EXPECT_EQ(comment(), ";S0");
    // Slot 1: stored again, position 0, nothing loaded, "undo" recorded.
    f.runCommand("mnUndo2_Click");
    EXPECT_EQ(f.session.UndoIndex, 0);
    EXPECT_EQ(comment(), ";S0");
    EXPECT_EQ(f.session.LastUndoOperation, "undo");
    EXPECT_FALSE(QFile::exists(session::undoSlotPath(Module1::ToolFolder, f.session.UndoFiles.name, 0)));
    // Redo from 0 stores slot 0 and loads slot 1.
    f.runCommand("mnRedo1_Click");
    EXPECT_EQ(f.session.UndoIndex, 1);
    EXPECT_EQ(comment(), ";S0");
    EXPECT_TRUE(QFile::exists(session::undoSlotPath(Module1::ToolFolder, f.session.UndoFiles.name, 0)));
    f.runCommand("mnRedo1_Click");
    EXPECT_EQ(f.session.UndoIndex, 2);
    EXPECT_EQ(comment(), ";S1");
    // At the top nothing changes.
    f.runCommand("mnRedo2_Click");
    EXPECT_EQ(f.session.UndoIndex, 2);
    EXPECT_EQ(comment(), ";S1");
    EXPECT_EQ(f.session.LastUndoOperation, "redo");
}

TEST_F(ExtraCommands, TextViewUndoIsASingleLevelToggle)
{
    Form1 &f = form();
    QPlainTextEdit *t = f.Text1;
    t->setPlainText("abc");
    t->moveCursor(QTextCursor::End);
    QTest::keyClicks(t, "d");
    QTest::keyClick(t, Qt::Key_Return);
    QTest::keyClicks(t, "xyz");
    const QString typed = t->toPlainText();
    // The last edit goes, a second Undo puts it back, a third takes it again.
    f.runCommand("mnUndo3_Click");
    const QString undone = t->toPlainText();
    EXPECT_NE(undone, typed);
    f.runCommand("mnUndo3_Click");
    EXPECT_EQ(t->toPlainText(), typed);
    f.runCommand("mnUndo3_Click");
    EXPECT_EQ(t->toPlainText(), undone);
    // Typing between: the next Undo takes back the new typing, not more.
    QTest::keyClicks(t, "q");
    const QString retyped = t->toPlainText();
    f.runCommand("mnUndo3_Click");
    EXPECT_NE(t->toPlainText(), retyped);
    f.runCommand("mnUndo3_Click");
    EXPECT_EQ(t->toPlainText(), retyped);
}

TEST_F(ExtraCommands, SaveShowsItsStatusAndSaveAsOnlyThePanelTwo)
{
    load("\"a.txt\"-\"!:\\a.txt\"");
    Form1 &f = form();
    f.session.IsSessionSaved = false;
    f.session.SessionFilePath = "Unnamed";
    f.state.settings.IsDragEnabled = true;
    ScriptedInteraction ui;
    const QString path = cvtest::testDir() + "/saved.cpf";
    FileDialogAnswer a;
    a.accepted = true;
    a.paths = {path};
    ui.fileAnswers.push_back(a);
    f.runCommand("mnSave_Click");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(editModes, 1);
    EXPECT_TRUE(f.session.IsSessionSaved);
    EXPECT_EQ(f.session.SessionFilePath, path);
    EXPECT_EQ(f.XTab1->caption(0), "saved.cpf");
    EXPECT_EQ(f.panelText(1), "Session saved");
    EXPECT_EQ(f.panelText(2), "Session Saved Ready");
    EXPECT_FALSE(f.state.settings.IsDragEnabled);
    EXPECT_TRUE(f.Timer1->isActive());

    // Save As onto a name that cannot be written: the lock message, nothing changes.
    f.Timer1->stop();
    f.setPanel(1, "x");
    f.setPanel(2, "y");
    const QString plain = cvtest::testDir() + "/plain";
    ASSERT_TRUE(cvtest::writeFile(plain, "x"));
    a.paths = {plain + "/s.pkg"};
    a.filterIndex = 2; // "PKG File (.pkg)"
    ui.fileAnswers.push_back(a);
    f.runCommand("mnSaveAs_Click");
    EXPECT_EQ(f.session.SessionFilePath, path);
    EXPECT_EQ(f.XTab1->caption(0), "saved.cpf");
    EXPECT_EQ(f.panelText(2), "y");
    EXPECT_FALSE(f.Timer1->isActive());

    // Save As: the new path and caption, panel 2 only.
    a.paths = {cvtest::testDir() + "/as.pkg"};
    ui.fileAnswers.push_back(a);
    f.runCommand("mnSaveAs_Click");
    EXPECT_EQ(f.session.SessionFilePath, cvtest::testDir() + "/as.pkg");
    EXPECT_EQ(f.XTab1->caption(0), "as.pkg");
    EXPECT_EQ(f.panelText(1), "x");
    EXPECT_EQ(f.panelText(2), "Session Saved Ready");
    // The open-by-type routine's save is the Save command.
    EXPECT_TRUE(Form1::hooks.saveSession());
}

namespace {

const QString kEntries = QStringLiteral("&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n;one\r\n;two\r\n;three\r\n");

// The menu dropped down and closed again, as the user looks into it.
void openAndClose(Form1 &f, QMenu *menu)
{
    menu->popup(f.mapToGlobal(QPoint(20, 20)));
    settle();
    menu->hide();
    settle();
}

void clickEntry(Form1 &f, int node)
{
    QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {},
                      f.TreeView1->visualItemRect(f.treeItem(node)).center());
}

void press(Form1 &f, const QKeySequence &keys)
{
    f.TreeView1->setFocus();
    QTest::keySequence(f.TreeView1, keys);
    settle();
}

QStringList statements(const Form1 &f)
{
    QStringList s;
    for (int i = 1; i <= f.session.tree.count(); ++i)
        s << f.session.tree.entry(i).statement.trimmed();
    return s;
}

} // namespace

// The issue as met: the Edit menu opened while Undo was greyed, an entry
// deleted with the Delete key, then Ctrl+Z and Ctrl+Y without the menu
// opened again.
TEST_F(ExtraCommands, CtrlZAndCtrlYWorkWithoutTheEditMenuOpenedAgain)
{
    load(kEntries);
    Form1 &f = form();
    f.TreeView1->show();
    settle();
    const QStringList all = statements(f);
    openAndClose(f, f.menu("mnEd"));
    ASSERT_FALSE(f.action("mnUndo1")->isEnabled());
    ASSERT_FALSE(f.action("mnRedo1")->isEnabled());
    clickEntry(f, 4);
    f.TreeView1->setFocus();
    QTest::keyClick(f.TreeView1, Qt::Key_Delete);
    ASSERT_EQ(statements(f), (QStringList{"&EN", all[1], ";one", ";three"}));
    press(f, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(statements(f), all);
    press(f, QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(statements(f), (QStringList{"&EN", all[1], ";one", ";three"}));
}

// The reported loss: session A's snapshots stay in the tool folder; B.pkg
// is opened and its own snapshots cannot be written (a full disk, by the
// writer's seam). Ctrl+Z refuses with a message instead of bringing A's
// entries into B, and Ctrl+S writes B's own script over B.pkg.
TEST_F(ExtraCommands, UndoNeverBringsAnotherSessionsEntriesIntoItsFile)
{
    Form1 &f = form();
    f.TreeView1->show();
    ScriptedInteraction ui;
    const QString a = cvtest::testDir() + "/A.pkg", b = cvtest::testDir() + "/B.pkg";
    const QByteArray head = "&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n";
    ASSERT_TRUE(cvtest::writeFile(a, head + ";a1\r\n;a2\r\n;a3\r\n;a4\r\n"));
    ASSERT_TRUE(cvtest::writeFile(b, head + ";b1\r\n;b2\r\n"));
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, a), session::OpenOutcome::Opened);
    settle();
    for (int i = 0; i < 2; ++i) {
        clickEntry(f, 3);
        press(f, QKeySequence(Qt::Key_Delete));
    }
    ASSERT_EQ(statements(f).mid(2), (QStringList{";a3", ";a4"}));
    ui.messageAnswers = {MsgAnswer::No}; // A's changes are dropped
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, b), session::OpenOutcome::Opened);
    settle();
    ASSERT_EQ(statements(f).mid(2), (QStringList{";b1", ";b2"}));

    struct FullDisk {
        FullDisk()
        {
            fileid::testing::setWriteFault([](const QString &to) { return to.contains("/undo") ? ENOSPC : 0; });
        }
        ~FullDisk() { fileid::testing::setWriteFault({}); }
    };
    {
        const FullDisk full;
        ui.messages.clear();
        clickEntry(f, 3);
        press(f, QKeySequence(Qt::Key_Delete));
        ASSERT_EQ(statements(f).mid(2), QStringList{";b2"});
        ASSERT_EQ(ui.messages.size(), 1) << "one message for the step";
        EXPECT_TRUE(ui.messages[0].text.startsWith("Cannot write " + Module1::ToolFolder + "undo1-"));
        EXPECT_TRUE(ui.messages[0].text.endsWith(".tmp: No space left on device"));
        press(f, QKeySequence(Qt::CTRL | Qt::Key_Z));
        EXPECT_EQ(statements(f).mid(2), QStringList{";b2"});
        EXPECT_EQ(f.XTab1->caption(0), "B.pkg");
        ASSERT_EQ(ui.messages.size(), 2);
        EXPECT_TRUE(ui.messages[1].text.startsWith("Undo is not possible here: the snapshot of this step was not written."));
    }
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    const QByteArray saved = cvtest::readFile(b);
    EXPECT_TRUE(saved.contains(";b2")) << saved.toStdString();
    EXPECT_FALSE(saved.contains(";b1"));
    EXPECT_FALSE(saved.contains(";a"));
}

// Each shortcut of the Edit, File and Tools menus that the menu's opening
// greyed works, without the menu opened again, once a change has made its
// command available; and does nothing when the change takes it away again.
TEST_F(ExtraCommands, EveryShortcutFollowsItsCommandAtTheMomentItIsPressed)
{
    Form1 &f = form();
    const auto none = [&f] {
        f.session.SelectedNodeIndex = 0;
        f.TreeView1->setCurrentItem(nullptr);
    };
    const auto copyTwo = [&f] {
        clickEntry(f, 4);
        press(f, QKeySequence(Qt::CTRL | Qt::Key_C));
    };
    const struct Row {
        const char *item;
        QKeySequence keys;
        std::function<void()> greyed; // the state the menu was opened in
        std::function<void()> change; // what makes the command available
        QStringList after;            // the entries once the key was pressed
        const char *copied;           // what Copy left, when it matters
    } rows[] = {
        {"mnCopy", QKeySequence(Qt::CTRL | Qt::Key_C), none, [&f] { clickEntry(f, 4); },
         {"&EN", "", ";one", ";two", ";three"}, ";two"},
        {"mnCut", QKeySequence(Qt::CTRL | Qt::Key_X), none, [&f] { clickEntry(f, 4); },
         {"&EN", "", ";one", ";three"}, ";two"},
        {"mnDel", QKeySequence(Qt::CTRL | Qt::Key_D), none, [&f] { clickEntry(f, 4); },
         {"&EN", "", ";one", ";three"}, nullptr},
        {"mnDA", QKeySequence(Qt::CTRL | Qt::Key_A), none, [&f] { clickEntry(f, 4); }, {}, nullptr},
        {"mnPaste", QKeySequence(Qt::CTRL | Qt::Key_V), [&f] { clickEntry(f, 4); }, copyTwo,
         {"&EN", "", ";one", ";two", ";two", ";three"}, nullptr},
        {"mnPasteA", QKeySequence(Qt::CTRL | Qt::Key_B), none, copyTwo,
         {"&EN", "", ";one", ";two", ";two", ";three"}, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.item);
        load(kEntries);
        f.TreeView1->show();
        settle();
        f.state.EditedStatement.clear();
        r.greyed();
        openAndClose(f, f.menu("mnEd"));
        ASSERT_FALSE(f.action(r.item)->isEnabled());
        r.change();
        press(f, r.keys);
        QStringList after = r.after;
        if (!after.isEmpty())
            after[1] = statements(f).value(1);
        EXPECT_EQ(statements(f), after);
        if (r.copied)
            EXPECT_EQ(f.state.EditedStatement, QLatin1String(r.copied));
    }

    // Paste After the other way round: offered when the menu opened, then
    // nothing left to paste (a new session): the key pastes nothing.
    load(kEntries);
    copyTwo();
    openAndClose(f, f.menu("mnEd"));
    ASSERT_TRUE(f.action("mnPasteA")->isEnabled());
    f.state.EditedStatement.clear();
    press(f, QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(f.session.tree.count(), 5);

    // Ctrl+S: the session's file missing when the File menu opened, then
    // written by Save As.
    load(kEntries);
    int saves = 0;
    openAndClose(f, f.menu("mnFile"));
    ASSERT_FALSE(f.action("mnSave")->isEnabled());
    {
        ScriptedInteraction ui;
        ui.fileAnswers.push_back({true, {cvtest::testDir() + "/saved.pkg"}, 0});
        f.runCommand("mnSaveAs_Click");
    }
    f.registerCommand("mnSave_Click", [&saves] { ++saves; });
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(saves, 1);

    // Ctrl+F2: the Tools menu opened while nothing compiled; pressed while a
    // long compile runs, it cancels that compile.
    load(kEntries);
    openAndClose(f, f.menu("mnTool"));
    ASSERT_FALSE(f.action("mnCancelCompile")->isEnabled());
    QString big = kEntries;
    for (int i = 0; i < 60000; ++i)
        big += QStringLiteral(";line %1\r\n").arg(i);
    QTimer::singleShot(0, &f, [&f] { press(f, QKeySequence(Qt::CTRL | Qt::Key_F2)); });
    EXPECT_EQ(f.Render(big), Form1::RenderStatus::Cancelled);

    // Ctrl+F12: a package previewed, the Tools menu opened on an entry that
    // is no file of it, then a file's entry clicked.
    load(kEntries);
    f.TreeView1->show();
    settle();
    f.session.IsEditMode = false;
    f.session.OpenedSisPath = cvtest::testDir() + "/p.sis";
    f.session.ExtractableFileCount = 1;
    Form1::hooks.FindFileRowForNode = [](const QString &text) { return text.contains(";three") ? 1 : 0; };
    f.EnableMenu();
    int extracts = 0;
    f.registerCommand("mnExtractFile2_Click", [&extracts] { ++extracts; });
    clickEntry(f, 3);
    openAndClose(f, f.menu("mnTool"));
    ASSERT_FALSE(f.action("mnExtractFile2")->isEnabled());
    clickEntry(f, 5);
    press(f, QKeySequence(Qt::CTRL | Qt::Key_F12));
    EXPECT_EQ(extracts, 1);
    // F8, Extract All Files, of the same package.
    f.registerCommand("mnExtract_Click", [&extracts] { extracts += 10; });
    press(f, QKeySequence(Qt::Key_F8));
    EXPECT_EQ(extracts, 11);
}

// The shortcuts whose items only the idle and busy states set (or nothing
// sets): those the busy state takes away do nothing meanwhile, and each
// runs once the window is idle again.
TEST_F(ExtraCommands, TheOtherShortcutsRunOnceTheWindowIsIdleAgain)
{
    load(kEntries);
    Form1 &f = form();
    const struct Key {
        const char *command;
        QKeySequence keys;
        bool offWhileBusy;
    } keys[] = {
        {"mnNew_Click", QKeySequence(Qt::CTRL | Qt::Key_N), true},
        {"mnOpen_Click", QKeySequence(Qt::CTRL | Qt::Key_O), true},
        {"mnClose_Click", QKeySequence(Qt::CTRL | Qt::Key_T), true},
        {"mnCompile_Click", QKeySequence(Qt::Key_F2), true},
        {"mnBuild_Click", QKeySequence(Qt::Key_F3), true},
        {"mnExit_Click", QKeySequence(Qt::CTRL | Qt::Key_E), false},
        {"mnExplor_Click", QKeySequence(Qt::Key_F7), false},
        {"mnBatchExtraction_Click", QKeySequence(Qt::Key_F11), false},
        {"mnOpenMBM_Click", QKeySequence(Qt::Key_F9), false},
        {"mnMK_Click", QKeySequence(Qt::Key_F12), false},
        {"mnCLF_Click", QKeySequence(Qt::Key_F5), false},
        {"mnCLS_Click", QKeySequence(Qt::Key_F6), false},
        {"mnHelpCont_Click", QKeySequence(Qt::Key_F1), false},
    };
    QHash<QString, int> ran;
    for (const Key &k : keys) {
        const QString c = QLatin1String(k.command);
        f.registerCommand(c, [&ran, c] { ++ran[c]; });
    }
    // Busy (as while a compile runs), with every menu opened meanwhile.
    f.DisableMenu();
    for (const char *m : {"mnFile", "mnEd", "mnTool", "mnETS", "mnHelp"})
        openAndClose(f, f.menu(m));
    for (const Key &k : keys)
        if (k.offWhileBusy)
            press(f, k.keys);
    EXPECT_TRUE(ran.isEmpty()) << qPrintable(ran.keys().join(' '));
    // Idle again.
    f.EnableMenu();
    for (const Key &k : keys)
        press(f, k.keys);
    for (const Key &k : keys)
        EXPECT_EQ(ran.value(QLatin1String(k.command)), 1) << k.command;
    // Stop Build once a build runs.
    int stops = 0;
    f.registerCommand("mnSB_Click", [&stops] { ++stops; });
    press(f, QKeySequence(Qt::Key_F4));
    EXPECT_EQ(stops, 0);
    f.state.IsBuildActive = true;
    f.DisableMenu();
    press(f, QKeySequence(Qt::Key_F4));
    EXPECT_EQ(stops, 1);
    f.state.IsBuildActive = false;
}

// Save Session As from the File menu, by mouse and keys, with each type of
// the dialog and names with and without dots: the chosen type decides the
// form written, and its extension is added unless the name already ends in
// one of the dialog's types ("game v1.3" is no extension), so the file is
// the type chosen and the Open dialog's filter of that type shows it; a
// name typed with a type of its own ("game.cpf" with the PKG row) is
// written as that type under that very name.
TEST_F(ExtraCommands, SaveAsWritesTheChosenTypeUnderItsExtension)
{
    load("\"a.txt\"-\"!:\\a.txt\"");
    Form1 &f = form();
    struct Type {
        int row;
        const char *extension;
    };
    const Type types[] = {{0, "cpf"}, {1, "csd"}, {2, "pkg"}, {3, "txt"}};
    const QStringList names = {"game", "game v1.3", "MyApp 2.0", "game.cpf", "game.csd", "game.pkg", "game.TXT"};
    for (const Type &type : types) {
        for (const QString &name : names) {
            SCOPED_TRACE(QString("%1 as %2").arg(name, type.extension).toStdString());
            ScriptedInteraction ui;
            const QString dir = cvtest::testDir() + QString("/%1/").arg(type.extension);
            QDir().mkpath(dir);
            ui.fileAnswers.push_back({true, {dir + name}, type.row});
            f.activateWindow();
            QMenuBar *bar = f.menuBar();
            QAction *file = nullptr;
            for (QAction *a : bar->actions())
                if (a->isVisible() && a->text() == "File" && !file)
                    file = a;
            ASSERT_NE(file, nullptr);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
            QMenu *menu = file->menu();
            ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, cvtest::kPatienceMs));
            QAction *saveAs = f.action("mnSaveAs");
            for (int n = 0; n < 2 * menu->actions().size() && menu->activeAction() != saveAs; ++n)
                QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_EQ(menu->activeAction(), saveAs);
            QTest::keyClick(menu, Qt::Key_Return);
            settle();

            ASSERT_EQ(ui.fileDialogs.size(), 1);
            EXPECT_EQ(ui.fileDialogs.first().title, "Save Session File As");
            // A name ending in any of the dialog's types is that type.
            const QString known = QFileInfo(name).suffix().toLower();
            const bool hasOne = QStringList{"cpf", "csd", "pkg", "txt"}.contains(known);
            const QString written = dir + name + (hasOne ? QString() : QString(".") + type.extension);
            const int form = !hasOne ? type.row : known == "cpf" ? 0 : known == "csd" ? 1 : 2;
            ASSERT_TRUE(QFile::exists(written)) << written.toStdString();
            EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(written).fileName()});
            const QByteArray bytes = cvtest::readFile(written);
            switch (form) {
            case 0:
                EXPECT_TRUE(session::readPackageBytes(bytes, written, session::PackageReadMode::Package,
                                                      session::SessionState{}, {})
                                .ok);
                break;
            case 1: {
                session::SessionFileContent content;
                QString message;
                EXPECT_TRUE(session::decodeSessionFile(bytes, written, &content, &message)) << message.toStdString();
                break;
            }
            default: EXPECT_EQ(bytes, f.session.SessionScript.toLatin1() + "\r\n");
            }
            EXPECT_EQ(f.session.SessionFilePath, written);
            EXPECT_EQ(f.XTab1->caption(0), QFileInfo(written).fileName());
            QDir(dir).removeRecursively();
        }
    }
}

namespace {

// Another window takes the focus and the main window gets it back, as
// when the user comes back from another program.
void comeBack(Form1 &f)
{
    QWidget other;
    other.setWindowTitle("another program");
    other.show();
    other.activateWindow();
    (void)QTest::qWaitForWindowActive(&other, 2000);
    other.hide();
    f.activateWindow();
    (void)QTest::qWaitForWindowActive(&f, 2000);
    settle();
    QTest::qWait(20);
    settle();
}

} // namespace

// The session's file changed by another program after it was saved: Ctrl+S
// asks before it writes over that version, and No keeps it byte for byte.
// Removed outside: coming back to the window makes the session unsaved and
// Save on, and Ctrl+S writes it again. Changed outside again: coming back
// asks whether to reload it, once; Yes reads the other program's version.
TEST_F(ExtraCommands, TheSessionFileChangedOrRemovedOutsideIsNoticed)
{
    load(kEntries);
    Form1 &f = form();
    ScriptedInteraction ui;
    const QString path = cvtest::testDir() + "/outside.pkg";
    ASSERT_TRUE(cvtest::writeFile(path, ""));
    f.session.SessionFilePath = path;
    f.session.IsSessionSaved = false;
    openAndClose(f, f.menu("mnFile"));
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_TRUE(f.session.IsSessionSaved);
    ASSERT_TRUE(ui.messages.isEmpty());

    // Changed outside, an entry deleted, Ctrl+S: asked; No keeps the other version.
    QByteArray outside = "&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n;outside\r\n" + QByteArray(27 * 1024, ';') + "\r\n";
    ASSERT_TRUE(cvtest::writeFile(path, outside));
    clickEntry(f, 3);
    press(f, QKeySequence(Qt::Key_Delete));
    ASSERT_FALSE(f.session.IsSessionSaved);
    ui.messageAnswers = {MsgAnswer::No};
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, path + " has been changed by another program.\r\nDo you want to replace it?");
    EXPECT_EQ(cvtest::readFile(path), outside);
    EXPECT_FALSE(f.session.IsSessionSaved);
    // Asked about already: coming back asks nothing more about that version.
    comeBack(f);
    EXPECT_EQ(ui.messages.size(), 1);

    // Removed outside: unsaved, Save on, and Ctrl+S writes it again unasked.
    ui.messageAnswers = {MsgAnswer::Yes};
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_NE(cvtest::readFile(path), outside);
    ASSERT_TRUE(f.session.IsSessionSaved);
    ASSERT_TRUE(QFile::remove(path));
    ui.messages.clear();
    comeBack(f);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(f.session.IsSessionSaved);
    QMenu *file = f.menu("mnFile");
    openAndClose(f, file);
    EXPECT_TRUE(f.action("mnSave")->isEnabled());
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(f.session.IsSessionSaved);
    EXPECT_TRUE(ui.messages.isEmpty());

    // Changed outside again: coming back asks once whether to reload it.
    outside = "&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n;reloaded\r\n";
    ASSERT_TRUE(cvtest::writeFile(path, outside));
    ui.messageAnswers = {MsgAnswer::Yes};
    comeBack(f);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, path + " has been changed by another program.\r\nDo you want to reload it?");
    EXPECT_TRUE(f.session.SessionScript.contains(";reloaded")) << f.session.SessionScript.toStdString();
    EXPECT_TRUE(f.session.IsSessionSaved);
    comeBack(f);
    EXPECT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(cvtest::readFile(path), outside);

    // Rewritten in place, same size, the old time put back: coming back
    // asks about it too (No keeps the session, now unsaved), and so does
    // Ctrl+S before it writes over it.
    outside.replace(";reloaded", ";reworded");
    ASSERT_TRUE(cvtest::rewriteKeepingTime(path, outside));
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    comeBack(f);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, path + " has been changed by another program.\r\nDo you want to reload it?");
    EXPECT_FALSE(f.session.IsSessionSaved);
    ui.messageAnswers = {MsgAnswer::No};
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[1].text, path + " has been changed by another program.\r\nDo you want to replace it?");
    EXPECT_EQ(cvtest::readFile(path), outside);
}

// "Do you want to reload it?" answered Yes for a session file that cannot be
// read now: a read that failed gave no bytes and left an empty session, and
// a folder in its place opened nothing without a word. The session stays
// as it was (unsaved: the window no longer shows its file) and the reload
// says why.
TEST_F(ExtraCommands, AReloadThatCannotReadTheFileKeepsTheSessionAndSaysWhy)
{
    load(kEntries);
    Form1 &f = form();
    ScriptedInteraction ui;
    const QString path = cvtest::testDir() + "/reload.pkg";
    ASSERT_TRUE(cvtest::writeFile(path, ""));
    f.session.SessionFilePath = path;
    f.session.IsSessionSaved = false;
    openAndClose(f, f.menu("mnFile"));
    press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_TRUE(f.session.IsSessionSaved);
    const QString script = f.session.SessionScript;
    const struct {
        const char *what;
        std::function<bool()> put;
        QString why;
    } cases[] = {
        // Reading this file fails with EIO.
        {"a read error", [&] { return QFile::remove(path) && QFile::link("/proc/self/mem", path); },
         "\r\nThe file cannot be read: "},
        {"a folder", [&] { return QFile::remove(path) && QDir().mkpath(path); },
         "\r\nIt is no longer a file (a folder is there); the session is kept as it was."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.put());
        ui.messages.clear();
        ui.messageAnswers = {MsgAnswer::Yes};
        comeBack(f);
        ASSERT_EQ(ui.messages.size(), 2) << qPrintable(ui.messages.back().text);
        EXPECT_EQ(ui.messages[0].text, path + " has been changed by another program.\r\nDo you want to reload it?");
        EXPECT_TRUE(ui.messages[1].text.startsWith("Error opening file: " + path + c.why)) << qPrintable(ui.messages[1].text);
        EXPECT_EQ(ui.messages[1].icon, MsgIcon::Critical);
        EXPECT_EQ(f.session.SessionScript, script);
        EXPECT_EQ(f.session.SessionFilePath, path);
        EXPECT_FALSE(f.session.IsSessionSaved);
        // Asked about once.
        comeBack(f);
        EXPECT_EQ(ui.messages.size(), 2) << qPrintable(ui.messages.back().text);
        // Put back: Ctrl+S writes the session where its file was.
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
        ASSERT_TRUE(f.session.IsSessionSaved);
        ASSERT_TRUE(QFileInfo(path).isFile());
    }
}

// A session opened by a path relative to the working folder of the moment
// (the command line, an old item of the recent list) names its file
// absolutely: Ctrl+S, and Yes to Close Session's question, write it back
// in place, asking for no name, also once the working folder has changed.
TEST_F(ExtraCommands, ASessionOpenedByARelativePathIsSavedWhereItCameFrom)
{
    const QString start = cvtest::testDir() + "/start";
    const QString file = start + "/f1/s.pkg";
    const QByteArray original = ";Symbian OS 9.x\r\n" + kEntries.toUtf8();
    const QString before = QDir::currentPath();
    const struct {
        const char *name;
        bool close; // saved by Yes to Close Session's question, not by Ctrl+S
        std::function<void(Form1 &)> open;
    } ways[] = {
        {"command line", false,
         [](Form1 &f) {
             Form1::hooks.commandLine = [] { return QStringLiteral("f1/s.pkg"); };
             f.OpenFromCommand();
             Form1::hooks.commandLine = [] { return QString(); };
         }},
        {"recent list", true,
         [](Form1 &f) {
             f.recent.SaveMRU("f1/s.pkg");
             f.recentFilesChanged(f.recent.items());
             f.action("mnMRU1")->trigger();
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(QDir().mkpath(start + "/f1"));
        ASSERT_TRUE(cvtest::writeFile(file, original));
        ASSERT_TRUE(QDir::setCurrent(start));
        Form1 &f = form();
        lifecycleui::RegisterLifecycleCommands(f);
        f.session.SessionFilePath.clear();
        f.session.IsSessionSaved = true;
        ScriptedInteraction ui;
        way.open(f);
        settle();
        EXPECT_EQ(f.session.SessionFilePath, file);
        ASSERT_TRUE(QDir::setCurrent(cvtest::testDir())); // the working folder moves on

        clickEntry(f, 3);
        press(f, QKeySequence(Qt::Key_Delete));
        ASSERT_FALSE(f.session.IsSessionSaved);
        if (way.close) {
            ui.messageAnswers = {MsgAnswer::Yes};
            press(f, QKeySequence(Qt::CTRL | Qt::Key_T));
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_TRUE(ui.messages[0].text.contains("has changed")) << ui.messages[0].text.toStdString();
        } else {
            press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
        }
        EXPECT_TRUE(ui.fileDialogs.isEmpty()) << "asked for a name: " << ui.fileDialogs.value(0).fileName.toStdString();
        const QByteArray written = cvtest::readFile(file);
        EXPECT_NE(written, original) << "written back in place";
        EXPECT_TRUE(written.contains(";one") && written.contains(";three")) << written.toStdString();
        for (const QString &elsewhere : {start + "/s.pkg", cvtest::testDir() + "/s.pkg", cvtest::testDir() + "/f1/s.pkg"})
            EXPECT_FALSE(QFileInfo::exists(elsewhere)) << elsewhere.toStdString();
    }
    QDir::setCurrent(before);
}

// A full disk met by Ctrl+S and by Save As: the message names the file and
// the system's reason, the old file stays byte-identical, the session stays
// unsaved and the status bar does not say it was saved. A Save As into a
// folder that is not there says so, not that the file is locked.
TEST_F(ExtraCommands, AFailedSaveSaysWhyAndKeepsTheFileAndTheSessionUnsaved)
{
    load(kEntries);
    Form1 &f = form();
    const QString path = cvtest::testDir() + "/s.cpf";
    {
        ScriptedInteraction ui;
        ui.fileAnswers.push_back({true, {path}, 0});
        f.runCommand("mnSaveAs_Click");
    }
    ASSERT_EQ(f.session.SessionFilePath, path);
    const QByteArray saved = cvtest::readFile(path);
    ASSERT_FALSE(saved.isEmpty());
    edit(kEntries + ";four\r\n");
    f.session.IsSessionSaved = false;
    f.Timer1->stop();
    f.setPanel(1, "x");
    f.setPanel(2, "y");
    openAndClose(f, f.menu("mnFile"));
    ASSERT_TRUE(f.action("mnSave")->isEnabled());

    const auto fullDisk = [](const QString &) { return ENOSPC; };
    {
        ScriptedInteraction ui;
        fileid::testing::setWriteFault(fullDisk);
        press(f, QKeySequence(Qt::CTRL | Qt::Key_S));
        fileid::testing::setWriteFault({});
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text, "Cannot write " + path + ": No space left on device");
        EXPECT_EQ(cvtest::readFile(path), saved);
        EXPECT_FALSE(f.session.IsSessionSaved);
        EXPECT_EQ(f.panelText(1), "x");
        EXPECT_EQ(f.panelText(2), "y");
    }
    for (const QString &other : {cvtest::testDir() + "/new.cpf", cvtest::testDir() + "/new.pkg"}) {
        SCOPED_TRACE(other.toStdString());
        ScriptedInteraction ui;
        ui.fileAnswers.push_back({true, {other}, other.endsWith(".pkg") ? 2 : 0});
        fileid::testing::setWriteFault(fullDisk);
        f.runCommand("mnSaveAs_Click");
        fileid::testing::setWriteFault({});
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages.last().text, "Cannot write " + other + ": No space left on device");
        EXPECT_FALSE(QFileInfo::exists(other)) << "no empty file in its place";
        EXPECT_EQ(f.session.SessionFilePath, path);
        EXPECT_FALSE(f.session.IsSessionSaved);
    }
    {
        const QString gone = cvtest::testDir() + "/gone/new.pkg";
        ScriptedInteraction ui;
        ui.fileAnswers.push_back({true, {gone}, 2});
        f.runCommand("mnSaveAs_Click");
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text,
                  "Cannot write " + gone + ": the folder " + cvtest::testDir() + "/gone does not exist");
        EXPECT_EQ(f.session.SessionFilePath, path);
    }
}

namespace {

// While it lives, the process runs as an ordinary user (uid and gid 65534),
// as the program would for a person: a folder made unwritable is then
// refused also to a test run as root. The saved ids keep root's, so the end
// gets them back. Nothing changes for a test run as an ordinary user.
struct AsOrdinaryUser {
    bool dropped = false;
    AsOrdinaryUser()
    {
        if (::geteuid() != 0)
            return;
        dropped = ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (dropped) {
            (void)::setresuid(0, 0, 0);
            (void)::setresgid(0, 0, 0);
        }
    }
};

// Another program holding a whole-file lock on path until it is ended.
struct LockHolder {
    pid_t pid = -1;
    explicit LockHolder(const QString &path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const QByteArray native = QFile::encodeName(path);
        pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(native.constData(), O_RDWR);
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
                (void)!::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        }
        char c = 0;
        ::close(ready[1]);
        if (pid < 0 || ::read(ready[0], &c, 1) != 1)
            pid = -1;
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

// Save Session As where the file cannot be written: the box says what the
// system says (a folder the user may not write, one that is not there, a
// plain file in a folder's place); only a file another program holds
// locked is called locked. Nothing is written and the session keeps its name.
TEST_F(ExtraCommands, SaveAsSaysWhyTheFileCannotBeWrittenAndOnlyAHeldFileIsLocked)
{
    load(kEntries);
    Form1 &f = form();
    const QString path = f.session.SessionFilePath;
    const QString readOnly = cvtest::testDir() + "/readonly";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const QString plain = cvtest::testDir() + "/plain";
    ASSERT_TRUE(cvtest::writeFile(plain, "x"));
    const QString held = cvtest::testDir() + "/held.pkg";
    ASSERT_TRUE(cvtest::writeFile(held, "held"));
    LockHolder holder(held);
    ASSERT_GT(holder.pid, 0);

    // The ordinary user may pass through the test's folder to that one.
    const QByteArray testDir = QFile::encodeName(cvtest::testDir());
    struct stat dirStat{};
    ASSERT_EQ(::stat(testDir.constData(), &dirStat), 0);
    ASSERT_EQ(::chmod(testDir.constData(), (dirStat.st_mode & 07777) | 0111), 0);
    const struct {
        const char *what;
        QString target;
        QString said;
        bool asOrdinaryUser;
    } cases[] = {
        {"a folder the user may not write", readOnly + "/X.pkg",
         "Cannot write " + readOnly + "/X.pkg: Permission denied", true},
        {"a plain file in a folder's place", plain + "/X.pkg",
         "Cannot write " + plain + "/X.pkg: " + plain + " is not a folder", false},
        {"a file another program holds locked", held,
         "File " + held + " can not access, file is already lock by other application", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInteraction ui;
        ui.fileAnswers.push_back({true, {c.target}, 2});
        ui.messageAnswers = {MsgAnswer::Yes}; // an existing file: replace it
        f.activateWindow();
        {
            std::optional<AsOrdinaryUser> user;
            if (c.asOrdinaryUser)
                user.emplace();
            // Root whose ids cannot change (no such capability) writes anywhere.
            if (c.asOrdinaryUser && ::geteuid() == 0) {
                std::fprintf(stderr, "skipped: %s (root cannot run as another user here)\n", c.what);
                continue;
            }
            cvtest::chooseFromMenuBar(&f, {"File", "Save Session As..."});
        }
        settle();
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages.last().text.toStdString(), c.said.toStdString());
        EXPECT_EQ(ui.messages.last().icon, MsgIcon::Critical);
        EXPECT_EQ(f.session.SessionFilePath, path);
    }
    EXPECT_FALSE(QFileInfo::exists(readOnly + "/X.pkg"));
    EXPECT_EQ(cvtest::readFile(held), "held");
    ::chmod(QFile::encodeName(readOnly).constData(), 0755);
    ::chmod(testDir.constData(), dirStat.st_mode & 07777);
}
