// Save, Save As, Undo and Redo on the real main window, offscreen: the
// worked history through the commands with real snapshot files and the
// real compiler, the ends of the history, the text view's toggle, and what
// a save shows.

#include "commands/extra/ui/ExtraCommands.h"
#include "commands/ui/SessionCommands.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/UndoSnapshots.h"
#include "shell/Module1.h"

#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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
    auto slot = [](int k) { return QFile::exists(session::undoSlotPath(Module1::ToolFolder, k)); };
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
    EXPECT_FALSE(QFile::exists(session::undoSlotPath(Module1::ToolFolder, 0)));
    // Redo from 0 stores slot 0 and loads slot 1.
    f.runCommand("mnRedo1_Click");
    EXPECT_EQ(f.session.UndoIndex, 1);
    EXPECT_EQ(comment(), ";S0");
    EXPECT_TRUE(QFile::exists(session::undoSlotPath(Module1::ToolFolder, 0)));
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
