// The entry editor over the real main window and session commands,
// offscreen, driven by mouse and keys as a user drives them: every kind
// inserted from the Quick Menu keeps what was typed and picked through a
// visit to the main window and a file dialog, and Enter places nothing;
// the copy page's targets, picker and new entries; the condition page's
// Exists path, Cancel, undo steps and covers; Escape; and a Symbian 9
// package built from rows whose files land where the phone looks.

#include "MainWindowTest.h"
#include "Patience.h"
#include "TestSupport.h"
#include "UserEvents.h"
#include "packaging/makesis/PackageBuilder.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/ui/SessionCommands.h"
#include "entryeditor/EntryKinds.h"
#include "entryeditor/TargetTemplates.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "shell/Module1.h"
#include "sis/common/PhonePath.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace entryeditor;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The window manager's part: the window comes to the front and takes the
// activation.
bool activate(QWidget *w)
{
    w->activateWindow();
    const bool active = QTest::qWaitForWindowActive(w, 3000);
    settle();
    return active;
}

void clickOn(QWidget *w, QPoint at = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? QPoint(6, w->height() / 2) : at);
    settle();
}

// Chooses a row as the user does: the list opened from the box, the row
// reached by keys and taken with Enter.
void chooseRow(QComboBox *box, int row)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_F4);
    QAbstractItemView *view = box->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, cvtest::kPatienceMs)) << box->objectName().toStdString();
    QTest::keyClick(view, Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    activate(box->window()); // the closed list gives the activation back
    QTest::qWait(120); // at a user's pace: the editor's upkeep has ticked since
    ASSERT_EQ(box->currentIndex(), row) << box->objectName().toStdString();
}

// Types over what a box holds, selected first, as the user does.
void typeOver(QWidget *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    settle();
}

// A placement button, clicked once the editor's upkeep has enabled it
// again after the last compile (it is off while one runs).
void place(QPushButton *button)
{
    EXPECT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, cvtest::kPatienceMs)) << "the button stayed off";
    clickOn(button);
}

void clickRow(QTreeWidget *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
    settle();
}

// Every file dialog is a window of its own: the owner loses the activation
// while it shows and takes it back once the dialog has closed and the
// handler that opened it has run on.
class WindowedDialogs : public ScriptedInteraction
{
public:
    FileDialogAnswer fileDialog(const FileDialogRequest &request) override
    {
        QWidget *owner = QApplication::activeWindow();
        {
            QDialog dialog;
            dialog.setWindowTitle(request.title);
            dialog.show();
            activate(&dialog);
            dialog.hide();
        }
        if (owner)
            QTimer::singleShot(0, owner, [owner] { owner->activateWindow(); });
        return ScriptedInteraction::fileDialog(request);
    }
    void answer(const QString &path)
    {
        FileDialogAnswer a;
        a.accepted = true;
        a.paths = {path};
        fileAnswers.push_back(a);
    }
};

// A file chosen through a page's "..." button; the editor has the
// activation back afterwards.
void pick(WindowedDialogs &ui, QPushButton *button, const QString &path)
{
    ui.answer(path);
    clickOn(button);
    QWidget *editor = button->window();
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->isActiveWindow(); }, cvtest::kPatienceMs));
    settle();
}

// What the "Input" dialog stores for an option label.
struct LabelAnswers {
    explicit LabelAnswers(QString label)
    {
        Form3::showInputDialog = [label](const QString &, QString &, const dialogs::RowInput &input) {
            input.list->setCell(input.list->selected, 0, label);
            input.updateListview5();
        };
    }
    ~LabelAnswers() { Form3::showInputDialog = &Form3::showInputDialogDefault; }
};

QString statements(const Form1 &f)
{
    QStringList out;
    for (int i = 1; i <= f.session.tree.count(); ++i)
        out << f.session.tree.entry(i).statement.trimmed();
    return out.join(u'\n');
}

class EditorInSession : public cvtest::MainWindowTest
{
public:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        Module1::ToolFolder = cvtest::testDir() + "/tool/";
        QDir().mkpath(Module1::ToolFolder);
        Module1::EditedStatementKind.clear();
        Module1::EditedTargetPath.clear();
        InstallEntryEditor();
        Form1 &f = Form1::instance();
        RegisterSessionCommands(f);
        RegisterExtraCommands(f);
        f.show();
        settle();
    }
    void TearDown() override
    {
        Form3::Unload();
        settle();
        cvtest::MainWindowTest::TearDown();
    }
    Form1 &form() { return Form1::instance(); }
    // A compiled session, unchanged, with its undo history empty.
    void load(int platform, const QString &body, const QString &languages = "EN")
    {
        Form3::Unload();
        settle();
        Form1 &f = form();
        f.session.TargetPlatform = platform;
        const QStringList names(languages.split(',').size(), "\"Skyrace\"");
        const QString header = "&" + languages + "\r\n#{" + names.join(',') + "},(0x2000ABCD),1,0,0"
                               + (platform ? ",TYPE=SA\r\n" : "\r\n");
        ASSERT_EQ(f.Render(header + body), Form1::RenderStatus::Done);
        f.session.SessionFilePath = cvtest::testDir() + "/live.pkg";
        f.session.OutputSisPath = platform ? "skyrace.sisx" : "skyrace.sis";
        f.session.IsSessionSaved = true;
        f.session.UndoIndex = 0;
        f.session.UndoTop = 0;
        f.session.LastUndoOperation.clear();
        f.fillPalettes();
        settle();
        ASSERT_TRUE(activate(&f));
    }
    // A click on an entry of the main window's tree; the main window takes
    // the activation as it does under a window manager.
    void clickEntry(int node)
    {
        Form1 &f = form();
        activate(&f);
        QTreeWidget *tree = f.TreeView1;
        tree->scrollToItem(f.treeItem(node));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(f.treeItem(node)).center());
        settle();
        ASSERT_EQ(f.session.SelectedNodeIndex, node);
    }
    // The editor after a visit to the main window (a click on the selected
    // entry) and a click back into one of its fields.
    void visitMainWindowAndBack(QWidget *field)
    {
        const int selected = form().session.SelectedNodeIndex;
        ASSERT_NO_FATAL_FAILURE(clickEntry(selected));
        Form3 *e = Form3::loaded();
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(activate(e));
        QTest::qWait(150); // the upkeep's tick after the activation
        clickOn(field);
    }
    // Insert Entry of the Quick Menu: a double click on the kind's row.
    Form3 *insertFromQuickMenu(int kind)
    {
        Form1 &f = form();
        activate(&f);
        QTreeWidget *palette = f.TreeView2;
        QTreeWidgetItem *row = Form1::treeNode(palette, kind + 1);
        EXPECT_TRUE(palette->isVisible());
        if (!row)
            return nullptr;
        cvtest::doubleClick(palette->viewport(), palette->visualItemRect(row).center());
        settle();
        Form3 *e = Form3::loaded();
        if (e)
            activate(e);
        return e;
    }
    // A menu of the main window's bar opened by a click on its title.
    void chooseFromMenuBar(const QStringList &path)
    {
        Form1 &f = form();
        activate(&f);
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, path));
        if (Form3 *e = Form3::loaded(); e && e->isVisible())
            activate(e);
    }
    // Extras > Entries > Copy Files with the session's entry `node` selected.
    Form3 *insertCopyFromMenuBar(int node)
    {
        clickEntry(node);
        if (!HasFatalFailure())
            chooseFromMenuBar({"Extras", "Entries", "Copy Files"});
        return HasFatalFailure() ? nullptr : Form3::loaded();
    }
    // A new copy entry on a Target Type row, in a session of one comment.
    Form3 *newCopyEntryOnRow(int platform, int row)
    {
        load(platform, ";only\r\n");
        Form3 *e = HasFatalFailure() ? nullptr : insertCopyFromMenuBar(3);
        if (e)
            chooseRow(e->Combo1, row);
        return HasFatalFailure() ? nullptr : e;
    }
    // The entry tree's popup on an entry, selected first by a left click.
    void chooseFromTreePopup(int node, const QStringList &path, bool activateEditor = true)
    {
        ASSERT_NO_FATAL_FAILURE(clickEntry(node));
        Form1 &f = form();
        QMenu *shown = nullptr;
        Form1::hooks.showPopup = [&shown](QMenu *menu, const QPoint &at) {
            shown = menu;
            menu->popup(at);
        };
        QTreeWidget *tree = f.TreeView1;
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(f.treeItem(node)).center());
        settle();
        Form1::hooks.showPopup = nullptr;
        ASSERT_NE(shown, nullptr);
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseInMenu(shown, path));
        if (Form3 *e = Form3::loaded(); activateEditor && e && e->isVisible())
            activate(e);
    }
    // The three ways to a new entry of a kind: Extras > Entries, the tree's
    // popup (Insert Entry) and the Quick Menu, with entry `node` selected.
    enum class Route { ExtrasMenu, Popup, QuickMenu };
    Form3 *insertBy(Route route, int kind, int node)
    {
        static const QHash<int, QStringList> items = {
            {CopyFileKind, {"Copy Files", "Copy Files"}},
            {EmbeddedSisKind, {"Embedded SIS File", "Embedded SIS Files"}},
            {ShowTextKind, {"Show Text", "Show Text"}},
            {RemoveFileKind, {"Remove Files", "Remove Files"}},
        };
        switch (route) {
        case Route::ExtrasMenu:
            clickEntry(node);
            if (!HasFatalFailure())
                chooseFromMenuBar({"Extras", "Entries", items.value(kind).at(0)});
            break;
        case Route::Popup:
            chooseFromTreePopup(node, {"Insert Entry", items.value(kind).at(1)});
            break;
        case Route::QuickMenu:
            // A double click on the Quick Menu only brings an open editor to
            // the front: it is closed first, as the user closes it.
            if (Form3 *open = Form3::loaded(); open && open->isVisible()) {
                activate(open);
                clickOn(open->Command13); // "Close"
            }
            clickEntry(node);
            if (!HasFatalFailure())
                insertFromQuickMenu(kind);
            break;
        }
        Form3 *e = HasFatalFailure() ? nullptr : Form3::loaded();
        EXPECT_TRUE(e && e->isVisible() && e->visiblePage() == kind - 1) << int(route) << " kind " << kind;
        return e;
    }
    // The file the user picks: a real file in the test's folder.
    QString file(const QString &name, const QByteArray &bytes = "data")
    {
        const QString path = cvtest::testDir() + "/src/" + name;
        QDir().mkpath(cvtest::testDir() + "/src");
        cvtest::writeFile(path, bytes);
        return path;
    }
};

} // namespace

namespace {

// Enter and the keypad's Enter in each field.
void pressEnterIn(std::initializer_list<QWidget *> fields)
{
    for (QWidget *w : fields) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
        settle();
    }
}

QByteArray sisBytes(int platform)
{
    // A Symbian 9 file: its first UID, then the package UID at offset 8; an
    // older file: the application's UID first.
    QByteArray b = platform ? QByteArray::fromHex("7a1a2010" "00000000" "cdab0020") : QByteArray::fromHex("cdab0020");
    b.append(QByteArray(60, '\0'));
    return b;
}

} // namespace

TEST_F(EditorInSession, EveryKindKeepsWhatWasTypedAndEnterPlacesNothing)
{
    WindowedDialogs ui;
    LabelAnswers labels("Yes");
    struct Kind {
        int kind;
        // Types and picks on the page, with a visit to the main window between;
        // returns the statement the page must place.
        std::function<QString(EditorInSession &, Form3 *, int platform)> use;
        cv::compiler::EntryKind placed[2]; // by platform
    };
    using cv::compiler::EntryKind;
    const Kind kinds[] = {
        {CopyFileKind,
         [&ui](EditorInSession &t, Form3 *e, int p) {
             chooseRow(e->Combo1, p ? 0 : 11); // "Binaries", "Shared exe file (*.exe)"
             pressEnterIn({e->Combo1});
             t.visitMainWindowAndBack(e->Text2);
             EXPECT_EQ(e->Combo1->currentIndex(), p ? 0 : 11);
             EXPECT_EQ(e->Text2->text(), p ? "!:\\sys\\bin\\" : "!:\\System\\Programs\\");
             const QString source = t.file("data.txt");
             pick(ui, e->Command4, source);
             EXPECT_EQ(e->Combo1->currentIndex(), p ? 0 : 11);
             chooseRow(e->Combo3, 5); // drive E
             pressEnterIn({e->Text1, e->Text2, e->Combo1, e->Combo3, e->Check1, e->Check3});
             t.visitMainWindowAndBack(e->Text1);
             return "\"" + source + "\"-\"" + (p ? "E:\\sys\\bin\\data.txt\"" : "E:\\System\\Programs\\data.txt\",FILE")
                    + "  ";
         },
         {EntryKind::CopyFile, EntryKind::CopyFile}},
        {EmbeddedSisKind,
         [&ui](EditorInSession &t, Form3 *e, int p) {
             const QString sis = t.file(p ? "part.sisx" : "part.sis", sisBytes(p));
             pick(ui, e->Command1, sis);
             EXPECT_EQ(e->Text7->text(), "0x2000ABCD");
             t.visitMainWindowAndBack(e->Text7);
             QTest::keyClick(e->Text7, Qt::Key_End);
             QTest::keyClick(e->Text7, Qt::Key_Backspace);
             QTest::keyClicks(e->Text7, "E");
             pressEnterIn({e->Text6, e->Text7, e->Check4});
             t.visitMainWindowAndBack(e->Text6);
             return "@\"" + sis + "\",(0x2000ABCE)  ";
         },
         {EntryKind::EmbeddedSis, EntryKind::EmbeddedSis}},
        {ShowTextKind,
         [&ui](EditorInSession &t, Form3 *e, int) {
             const QString text = t.file("read me.txt");
             pick(ui, e->Command2, text);
             clickOn(e->Check6);
             clickOn(e->Option7); // "Text Skip"
             pressEnterIn({e->Text5, e->Check6, e->Option7, e->Check5});
             t.visitMainWindowAndBack(e->Text5);
             return "\"" + text + "\"-\"\",FILETEXT,TEXTSKIP  ";
         },
         {EntryKind::ShowText, EntryKind::ShowText}},
        {RemoveFileKind,
         [](EditorInSession &t, Form3 *e, int) {
             typeOver(e->Text8, "!:\\private\\2000abcd\\old data.ini");
             pressEnterIn({e->Text8});
             t.visitMainWindowAndBack(e->Text8);
             return QString("\"\"-\"!:\\private\\2000abcd\\old data.ini\",FILENULL    ");
         },
         {EntryKind::RemovedFile, EntryKind::RemovedFile}},
        {OptionListKind,
         [](EditorInSession &t, Form3 *e, int) {
             clickOn(e->Command3); // "Add Option"
             cvtest::doubleClick(e->ListView5->viewport(),
                                 e->ListView5->visualItemRect(e->ListView5->topLevelItem(0)).center());
             settle();
             pressEnterIn({e->ListView4, e->ListView5});
             t.visitMainWindowAndBack(e->ListView4->viewport());
             return QString("!({\"Yes\"})");
         },
         {EntryKind::OptionList, EntryKind::OptionList}},
        {ConditionKind,
         [](EditorInSession &t, Form3 *e, int) {
             chooseRow(e->Combo6, 0); // "If"
             chooseRow(e->Combo2, 46); // "Exists"
             typeOver(e->Text4, "c:\\data\\black or white.txt");
             pressEnterIn({e->Combo6, e->Combo2, e->Text4});
             t.visitMainWindowAndBack(e->Text4);
             EXPECT_EQ(e->Text4->text(), "c:\\data\\black or white.txt");
             clickOn(e->Command15); // "Add"
             pressEnterIn({e->ListView7});
             t.visitMainWindowAndBack(e->ListView7->viewport());
             return QString("If  Exists(\"c:\\data\\black or white.txt\")  ");
         },
         {EntryKind::If, EntryKind::If}},
        {CommentKind,
         [](EditorInSession &t, Form3 *e, int) {
             typeOver(e->Text10, "kept as typed");
             t.visitMainWindowAndBack(e->Text10->viewport());
             return QString(";kept as typed    ");
         },
         {EntryKind::Comment, EntryKind::Comment}},
        {CapabilitiesKind,
         [](EditorInSession &t, Form3 *e, int) {
             typeOver(e->Text11, "3");
             typeOver(e->Text12, "7");
             clickOn(e->Command5); // "Add New"
             pressEnterIn({e->Text11, e->Text12, e->ListView6});
             t.visitMainWindowAndBack(e->Text11);
             return QString("+(3=7)");
         },
         {EntryKind::Capabilities, EntryKind::Properties}},
        {ManualScriptKind,
         [](EditorInSession &t, Form3 *e, int) {
             typeOver(e->Text13, "\"a b.txt\"-\"!:\\a b.txt\"");
             t.visitMainWindowAndBack(e->Text13->viewport());
             return QString("\"a b.txt\"-\"!:\\a b.txt\"  ");
         },
         {EntryKind::CopyFile, EntryKind::CopyFile}},
    };
    for (int platform : {0, 1}) {
        for (const Kind &k : kinds) {
            SCOPED_TRACE(QString("platform %1, kind %2").arg(platform).arg(k.kind).toStdString());
            ASSERT_NO_FATAL_FAILURE(load(platform, ";first\r\n;second\r\n"));
            ASSERT_NO_FATAL_FAILURE(clickEntry(3));
            Form1 &f = form();
            const QString before = statements(f);
            Form3 *e = insertFromQuickMenu(k.kind);
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(e->visiblePage(), k.kind - 1);
            const QString expected = k.use(*this, e, platform);
            // Nothing was placed by any Enter, nothing refused.
            EXPECT_EQ(statements(f), before);
            EXPECT_TRUE(f.session.IsSessionSaved);
            for (const MessageRequest &m : ui.messages)
                ADD_FAILURE() << m.text.toStdString();
            ui.messages.clear();
            ASSERT_TRUE(e->isVisible());

            place(e->Command11); // "Place After"
            EXPECT_EQ(f.state.EditedStatement, expected);
            ASSERT_GE(f.session.tree.count(), 5);
            EXPECT_EQ(f.session.tree.entry(3).statement.trimmed(), ";first");
            EXPECT_EQ(f.session.tree.entry(4).kind, k.placed[platform]);
            EXPECT_EQ(f.session.tree.entry(f.session.tree.count()).statement.trimmed(), ";second");
            for (const MessageRequest &m : ui.messages)
                ADD_FAILURE() << m.text.toStdString();
            ui.messages.clear();
        }
    }
}

// Manual Script typed and placed with Place New: words after a statement
// on its own line, which the build would refuse or the compile leave out,
// place nothing, and the line is named.
TEST_F(EditorInSession, ManualScriptWithWordsAfterAStatementPlacesNothing)
{
    WindowedDialogs ui;
    const struct {
        QStringList lines;
        QString named;
    } cases[] = {
        {{"\"a.txt\"-\"!:\\x\\a.txt\" junk endif"}, "\"a.txt\"-\"!:\\x\\a.txt\" junk endif"},
        {{"IF 2=2 junk", "\"a.txt\"-\"!:\\x\\a.txt\"", "ENDIF"}, "IF 2=2 junk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        ASSERT_NO_FATAL_FAILURE(load(1, ";first\r\n"));
        Form1 &f = form();
        const QString before = statements(f);
        Form3 *e = insertFromQuickMenu(ManualScriptKind);
        ASSERT_NE(e, nullptr);
        e->Text13->setFocus();
        QTest::keyClick(e->Text13, Qt::Key_A, Qt::ControlModifier);
        for (int i = 0; i < c.lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(e->Text13, Qt::Key_Return);
            QTest::keyClicks(e->Text13, c.lines[i]);
        }
        settle();
        ui.messages.clear();
        place(e->Command12); // "Place New"
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages.first().text.endsWith("\r\n" + c.named)) << ui.messages.first().text.toStdString();
        EXPECT_EQ(statements(f), before);
        EXPECT_TRUE(f.session.IsSessionSaved);
    }
}

TEST_F(EditorInSession, ATargetTypedWhileEditingStaysThroughTheMainWindow)
{
    WindowedDialogs ui;
    ASSERT_NO_FATAL_FAILURE(load(1, "\"old.rsc\"-\"e:\\resource\\apps\\game\\old.rsc\"\r\n;after\r\n"));
    ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(3, {"Edit Session"}));
    Form3 *e = Form3::loaded();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Text2->text(), "e:\\resource\\apps\\game\\old.rsc");
    EXPECT_EQ(e->Combo3->currentText(), "E");
    typeOver(e->Text2, "e:\\resource\\apps\\mygame.rsc");
    ASSERT_NO_FATAL_FAILURE(visitMainWindowAndBack(e->Text1));
    EXPECT_EQ(e->Text2->text(), "e:\\resource\\apps\\mygame.rsc");
    EXPECT_EQ(e->Combo3->currentText(), "E");
    place(e->Command8); // "Place Current"
    EXPECT_EQ(form().session.tree.entry(3).statement, "\"old.rsc\"-\"e:\\resource\\apps\\mygame.rsc\"");
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(EditorInSession, TheSourcePickerOfANewEntryFillsTheChosenRowsFolder)
{
    WindowedDialogs ui;
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        Form3 *e = newCopyEntryOnRow(platform, platform ? 0 : 14); // "Binaries", "Document file (*.*)"
        ASSERT_NE(e, nullptr);
        const QString data = file("data.txt");
        ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, data));
        ASSERT_EQ(ui.fileDialogs.size(), 1);
        EXPECT_EQ(ui.fileDialogs.last().title, "Choose source file");
        EXPECT_EQ(e->Text1->text(), data);
        EXPECT_EQ(e->Text2->text(), platform ? "!:\\sys\\bin\\data.txt" : "!:\\Documents\\data.txt");
        EXPECT_EQ(e->Combo1->currentIndex(), platform ? 0 : 14);

        // The language form takes its first row when none was chosen.
        clickOn(e->Check1);
        const QString english = file("english.txt");
        ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, english));
        EXPECT_EQ(e->ListView1->topLevelItem(0)->text(0), english);
        ui.fileDialogs.clear();
        EXPECT_TRUE(ui.messages.isEmpty());
    }
}

TEST_F(EditorInSession, ANewCopyEntryStartsAsTheNewEntryOfThePage)
{
    WindowedDialogs ui;
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        // A run entry, placed with the keyboard on the button the user chose.
        Form3 *e = newCopyEntryOnRow(platform, platform ? 0 : 11);
        ASSERT_NE(e, nullptr);
        ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file("run.exe")));
        clickOn(e->Check3); // "File Option"
        EXPECT_TRUE(e->Option4->isEnabled());
        clickOn(e->Option4); // "Run file during remove"
        EXPECT_TRUE(QTest::qWaitFor([e] { return e->Command12->isEnabled(); }, cvtest::kPatienceMs));
        e->Command12->setFocus();
        QTest::keyClick(e->Command12, Qt::Key_Return); // "Place New"
        settle();
        Form1 &f = form();
        ASSERT_EQ(f.session.tree.count(), 4);
        EXPECT_EQ(f.session.tree.entry(4).kind, cv::compiler::EntryKind::ExecuteFile);

        // The next new entry: no source, no options.
        ASSERT_EQ(insertCopyFromMenuBar(4), e);
        EXPECT_EQ(e->Text1->text(), "");
        EXPECT_FALSE(e->Check3->isChecked());
        EXPECT_FALSE(e->Check1->isChecked());
        ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo1, platform ? 0 : 11));
        const QString data = file("data.txt");
        ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, data));
        place(e->Command12);
        ASSERT_EQ(f.session.tree.count(), 5);
        EXPECT_EQ(f.session.tree.entry(5).kind, cv::compiler::EntryKind::CopyFile);
        EXPECT_EQ(f.state.EditedStatement,
                  "\"" + data + "\"-\"" + (platform ? "!:\\sys\\bin\\data.txt\"" : "!:\\System\\Programs\\data.txt\",FILE")
                      + "  ");

        // The run entry edited again: its run choices can be used at once.
        ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(4, {"Edit Session"}));
        EXPECT_TRUE(e->Check3->isChecked());
        EXPECT_TRUE(e->Option2->isChecked());
        EXPECT_TRUE(e->Option4->isChecked());
        for (QWidget *w : std::initializer_list<QWidget *>{e->Option2, e->Option3, e->Option4, e->Option11})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        clickOn(e->Option11); // "Run file and wait until closed before proceed"
        place(e->Command8);
        EXPECT_TRUE(f.state.EditedStatement.endsWith(", FILERUN,RUNINSTALL,RUNWAITEND  "))
            << f.state.EditedStatement.toStdString();
        EXPECT_EQ(f.session.tree.count(), 5);
        EXPECT_TRUE(ui.messages.isEmpty());
    }
}

namespace {

// A small package of the platform's format, built by makesis, to embed.
QByteArray partPackage(int platform)
{
    makesis::BuildInput in;
    in.text = platform ? "&EN\r\n#{\"Part\"},(0x2000ABCE),1,0,0,TYPE=SA\r\n\"a.txt\"-\"!:\\private\\2000abce\\a.txt\"\r\n"
                       : "&EN\r\n#{\"Part\"},(0x2000ABCE),1,0,0\r\n\"a.txt\"-\"!:\\system\\apps\\part\\a.txt\"\r\n";
    in.targetPlatform = platform;
    in.readFile = [](const QString &) { return std::optional<QByteArray>("part"); };
    const makesis::BuildOutput out = makesis::buildPackage(in);
    EXPECT_TRUE(out.errors.empty());
    return out.sis;
}

// The targets of the file lines its reader rebuilds from a built SIS
// file, files to remove included.
QStringList builtTargets(const QByteArray &sis, int platform)
{
    QString script;
    if (platform) {
        sisx::SisxReadInput read;
        read.bytes = sis;
        read.filePath = cvtest::testDir() + "/built.sisx";
        read.extPath = cvtest::testDir() + "/out";
        const sisx::SisxReadResult r = sisx::readSisx(read);
        EXPECT_EQ(r.outcome, sisx::SisxOutcome::Read);
        script = r.tabScripts.join("\r\n");
    } else {
        sis::legacy::ReadOptions o;
        o.outputFolder = cvtest::testDir() + "/out/";
        const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(sis, o);
        EXPECT_EQ(r.outcome, sis::legacy::ReadOutcome::Read);
        script = r.RebuiltScript;
    }
    QStringList targets;
    static const QRegularExpression target("[\"}]\\s*-\\s*\"([^\"]*)\"");
    for (auto it = target.globalMatch(script); it.hasNext();)
        targets << it.next().captured(1);
    EXPECT_FALSE(targets.isEmpty()) << script.toStdString();
    return targets;
}

// The targets of the package makesis builds from the session's script
// (sources below the test's "src" folder), as its reader gives them back.
QStringList sessionBuiltTargets(const Form1 &f, int platform)
{
    makesis::BuildInput in;
    in.text = f.session.SessionScript;
    in.pkgFolder = cvtest::testDir() + "/src";
    in.targetPlatform = platform;
    const makesis::BuildOutput built = makesis::buildPackage(in);
    if (!built.errors.empty()) {
        ADD_FAILURE() << built.errors.front().message.toStdString();
        return {};
    }
    return builtTargets(built.sis, platform);
}

} // namespace

// Each route to each kind of file entry, on both platforms, one after the
// other in one open editor: the page starts as a new entry of its platform
// (the copy page on the default row, with its folder; no source left from
// the entry before), a typed target survives a pick, and the package built
// from what was placed installs every file on a drive.
TEST_F(EditorInSession, EveryRouteStartsANewEntryOnThePlatformsDefaultAndEveryTargetHasADrive)
{
    WindowedDialogs ui;
    const QRegularExpression drive("^[A-Za-z!]:\\\\");
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        ASSERT_NO_FATAL_FAILURE(load(platform, ";only\r\n"));
        Form1 &f = form();
        const QString part = file(platform ? "part.sisx" : "part.sis", partPackage(platform));
        QStringList expected;
        int n = 0;
        for (Route route : {Route::ExtrasMenu, Route::Popup, Route::QuickMenu}) {
            SCOPED_TRACE(int(route));
            ++n;
            // Copy File: the default row and its folder, the picked name after it.
            Form3 *e = insertBy(route, CopyFileKind, f.session.tree.count());
            ASSERT_NE(e, nullptr);
            // The older platform's popup (and the Quick Menu, which runs it)
            // gives its applications folder, that platform's first row.
            const bool appsFolder = platform == 0 && route != Route::ExtrasMenu;
            const QString folder = platform ? "!:\\private\\2000abcd\\skyrace\\"
                                   : appsFolder ? "!:\\system\\apps\\"
                                                : "!:\\";
            EXPECT_EQ(e->Combo1->currentIndex(), appsFolder ? 0 : defaultTargetTypeRow(platform));
            EXPECT_EQ(e->Text2->text(), folder);
            EXPECT_EQ(e->Text1->text(), "");
            const QString data = file(QString("data%1.txt").arg(n));
            ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, data));
            EXPECT_EQ(e->Text2->text(), folder + QString("data%1.txt").arg(n));
            expected << e->Text2->text();
            place(e->Command12); // "Place New"
            // A typed target stays through a pick.
            const QString typed = QString("e:\\games\\skyrace\\extra%1.dat").arg(n);
            typeOver(e->Text2, typed);
            ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file(QString("other%1.txt").arg(n))));
            EXPECT_EQ(e->Text2->text(), typed);
            expected << typed;
            place(e->Command12);

            // Embedded SIS File: no file or UID left from the entry before.
            e = insertBy(route, EmbeddedSisKind, f.session.tree.count());
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Text6->text(), "");
            EXPECT_EQ(e->Text7->text(), "0x01000000");
            ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command1, part));
            EXPECT_EQ(e->Text7->text(), "0x2000ABCE");
            place(e->Command12);

            // Show Text File: no text file left from the entry before.
            e = insertBy(route, ShowTextKind, f.session.tree.count());
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Text5->text(), "");
            ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command2, file(QString("readme%1.txt").arg(n))));
            place(e->Command12);

            // Remove File.
            e = insertBy(route, RemoveFileKind, f.session.tree.count());
            ASSERT_NE(e, nullptr);
            const QString removed = QString("!:\\private\\2000abcd\\old%1.ini").arg(n);
            typeOver(e->Text8, removed);
            place(e->Command12);
            expected << removed;
        }
        for (const MessageRequest &m : ui.messages)
            ADD_FAILURE() << m.text.toStdString();
        ui.messages.clear();
        ASSERT_EQ(f.session.tree.count(), 3 + 5 * 3);

        const QStringList targets = sessionBuiltTargets(f, platform);
        for (const QString &target : targets)
            if (!target.isEmpty()) // a text shown while installing has none
                EXPECT_TRUE(drive.match(target).hasMatch()) << target.toStdString();
        for (const QString &target : expected)
            EXPECT_TRUE(targets.contains(target)) << target.toStdString();
    }
}

// An editor already open takes a new copy entry from the popup: the page
// shows the new entry's row at once, and the first click into it changes
// nothing.
TEST_F(EditorInSession, AnOpenEditorShowsTheNewCopyEntrysRowAtOnce)
{
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        ASSERT_NO_FATAL_FAILURE(load(platform, ";only\r\n"));
        Form3 *e = insertCopyFromMenuBar(3);
        ASSERT_NE(e, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo1, platform ? 0 : 14));
        ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(3, {"Insert Entry", "Copy Files"}, false));
        ASSERT_EQ(Form3::loaded(), e);
        // The popup's own target on the older platform (its first row).
        const QString folder = platform ? "!:\\private\\2000abcd\\skyrace\\" : "!:\\system\\apps\\";
        const int row = platform ? defaultTargetTypeRow(platform) : 0;
        EXPECT_EQ(e->Combo1->currentIndex(), row);
        EXPECT_EQ(e->Text2->text(), folder);
        ASSERT_TRUE(activate(e));
        clickOn(e->Text1);
        EXPECT_EQ(e->Combo1->currentIndex(), row);
        EXPECT_EQ(e->Text2->text(), folder);
    }
}

// A pick over the user's own target keeps its drive and folder; in the
// "Others" state the picked name replaces the last source's with one
// separator; a target the row gave follows every pick.
TEST_F(EditorInSession, APickKeepsTheUsersTargetAndARowsTargetFollowsIt)
{
    WindowedDialogs ui;
    ASSERT_NO_FATAL_FAILURE(load(1, "\"typed1.txt\"-\"c:\\data\\typed1.txt\"\r\n"));
    ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(3, {"Edit Session"}));
    Form3 *e = Form3::loaded();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Combo1->currentText(), "Others");
    EXPECT_EQ(e->Text2->text(), "c:\\data\\typed1.txt");
    // The edited entry's target names a file: a new source leaves it whole,
    // even where its name was the old source's.
    ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file("readme.txt")));
    EXPECT_EQ(e->Text2->text(), "c:\\data\\typed1.txt");

    // A new entry with a typed target: the pick leaves it whole.
    ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(3, {"Insert Entry", "Copy Files"}));
    ASSERT_EQ(Form3::loaded(), e);
    typeOver(e->Text2, "e:\\games\\skyrace\\extra.dat");
    ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file("data.txt")));
    EXPECT_EQ(e->Text2->text(), "e:\\games\\skyrace\\extra.dat");
    // Typed after a pick, with the picked file's name: a later pick keeps it.
    typeOver(e->Text2, "!:\\mine\\data.txt");
    ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file("readme.txt")));
    EXPECT_EQ(e->Text2->text(), "!:\\mine\\data.txt");
    // A folder typed: the picked name goes in it.
    typeOver(e->Text2, "e:\\games\\skyrace\\");
    ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file("data.txt")));
    EXPECT_EQ(e->Text2->text(), "e:\\games\\skyrace\\data.txt");

    // The row's target follows each pick; a drive chosen stays.
    ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo1, 0)); // "Binaries"
    EXPECT_EQ(e->Text2->text(), "!:\\sys\\bin\\data.txt");
    ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file("readme.txt")));
    EXPECT_EQ(e->Text2->text(), "!:\\sys\\bin\\readme.txt");
    ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo3, 5)); // drive E
    ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file("data.txt")));
    EXPECT_EQ(e->Text2->text(), "E:\\sys\\bin\\data.txt");
    EXPECT_TRUE(ui.messages.isEmpty());
}

// A target the phone cannot place, typed over an entry's own, is refused
// when placed; the session stays as it was. (A script line with such a
// target is left out at the open, as makesis refuses it.)
TEST_F(EditorInSession, ATargetWithoutADriveIsRefusedWhenPlaced)
{
    WindowedDialogs ui;
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        ASSERT_NO_FATAL_FAILURE(load(platform, "\"a.txt\"-\"!:\\data.txt\"\r\n"));
        Form1 &f = form();
        const QString before = statements(f);
        ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(3, {"Edit Session"}));
        Form3 *e = Form3::loaded();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Text2->text(), "!:\\data.txt");
        typeOver(e->Text2, "data.txt");
        // Into the box and out of it again: the target stays as typed.
        clickOn(e->Text2);
        clickOn(e->Text1);
        EXPECT_EQ(e->Text2->text(), "data.txt");
        place(e->Command8); // "Place Current"
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages.first().text, NoTargetDriveMessage);
        ui.messages.clear();
        EXPECT_EQ(statements(f), before);
        EXPECT_TRUE(f.session.IsSessionSaved);
    }
}

// Each route to a new copy entry, in both forms on both platforms: a typed
// target stays as typed when the box is left, and is placed as typed or
// refused with a word when placed; a row's folder still standing at the
// placement gets the source's name, as a pick gives it. The package built
// from what was placed puts every file on a file.
TEST_F(EditorInSession, ATypedTargetIsPlacedAsTypedOrRefusedAndEveryTargetNamesAFile)
{
    WindowedDialogs ui;
    struct Typed {
        const char *target;
        const QString *refusal;
    };
    const Typed typed[] = {
        {"data.txt", &NoTargetDriveMessage},
        {"!:data.txt", &NoTargetDriveMessage},
        {"e:/x", &NoTargetDriveMessage},
        {"!:\\private\\01000000\\app\\", &TargetNamesNoFileMessage},
        {"e:\\games\\skyrace\\x.dat", nullptr},
    };
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        ASSERT_NO_FATAL_FAILURE(load(platform, ";only\r\n"));
        Form1 &f = form();
        const QString data = file("data.txt");
        QStringList expected;
        // A source for the page: picked, or typed into the source box.
        auto giveSource = [&](Form3 *e, bool languageForm, bool typeIt) {
            if (languageForm) {
                clickOn(e->Check1); // "Language Dependent"
                ASSERT_TRUE(e->Check1->isChecked());
                clickRow(e->ListView1, 0);
                ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, data));
            } else if (typeIt) {
                typeOver(e->Text1, data);
            } else {
                ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, data));
            }
        };
        for (Route route : {Route::ExtrasMenu, Route::Popup, Route::QuickMenu}) {
            for (bool languageForm : {false, true}) {
                SCOPED_TRACE(QString("route %1 language form %2").arg(int(route)).arg(languageForm).toStdString());
                for (const Typed &t : typed) {
                    SCOPED_TRACE(t.target);
                    Form3 *e = insertBy(route, CopyFileKind, f.session.tree.count());
                    ASSERT_NE(e, nullptr);
                    ASSERT_NO_FATAL_FAILURE(giveSource(e, languageForm, false));
                    typeOver(e->Text2, t.target);
                    clickOn(e->Text1); // the box is left
                    EXPECT_EQ(e->Text2->text(), t.target);
                    const int before = f.session.tree.count();
                    place(e->Command12); // "Place New"
                    EXPECT_EQ(e->Text2->text(), t.target);
                    if (t.refusal) {
                        ASSERT_EQ(ui.messages.size(), 1);
                        EXPECT_EQ(ui.messages.first().text, *t.refusal);
                        EXPECT_EQ(f.session.tree.count(), before);
                    } else {
                        EXPECT_TRUE(ui.messages.isEmpty());
                        ASSERT_EQ(f.session.tree.count(), before + 1);
                        EXPECT_TRUE(f.session.tree.entry(before + 1).statement.contains(
                            "-\"" + QString::fromLatin1(t.target) + "\""))
                            << f.session.tree.entry(before + 1).statement.toStdString();
                        expected << t.target;
                    }
                    ui.messages.clear();
                }
                // The row's folder left as it was, with a source typed (or
                // picked into the language form's row).
                Form3 *e = insertBy(route, CopyFileKind, f.session.tree.count());
                ASSERT_NE(e, nullptr);
                ASSERT_NO_FATAL_FAILURE(giveSource(e, languageForm, true));
                const QString folder = e->Text2->text();
                EXPECT_TRUE(folder.endsWith('\\')) << folder.toStdString();
                const int before = f.session.tree.count();
                place(e->Command12);
                EXPECT_TRUE(ui.messages.isEmpty());
                ui.messages.clear();
                EXPECT_EQ(e->Text2->text(), folder + "data.txt");
                ASSERT_EQ(f.session.tree.count(), before + 1);
                expected << folder + "data.txt";
            }
        }
        const QStringList targets = sessionBuiltTargets(f, platform);
        for (const QString &target : targets)
            EXPECT_EQ(sis::phoneTargetFault(sis::PhoneTargetKind::File, target), sis::PhoneTargetFault::None) << target.toStdString();
        for (const QString &target : expected)
            EXPECT_TRUE(targets.contains(target)) << target.toStdString();
    }
}

// A two-language Copy File entry as a user makes it. A source picked on a
// row's folder completes the target; ticking "Language Dependent" threw
// that name away (back to the bare folder), and Place New then named a
// folder target after the first language's file for every language
// (myapp_en.rsc for FR too). The name in the box stays and is every
// language's; a folder takes the files' name only when every language's
// file has it, and otherwise the page asks for the name.
TEST_F(EditorInSession, ALanguageDependentTargetKeepsItsNameAndTakesNoOneLanguagesName)
{
    WindowedDialogs ui;
    const auto source = [](const QString &folder, const QString &name) {
        const QString path = cvtest::testDir() + "/src/" + folder + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        cvtest::writeFile(path, folder.toUtf8());
        return path;
    };
    const QString en = source("en", "myapp.rsc"), fr = source("fr", "myapp.rsc");
    const QString enOwn = source("own", "myapp_en.rsc"), frOwn = source("own", "myapp_fr.rsc");
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const int row = platform ? 0 : 14; // "Binaries", "Document file (*.*)"
        const QString folder = platform ? "!:\\sys\\bin\\" : "!:\\Documents\\";
        const QString fileWord = platform ? "" : ",FILE";
        ASSERT_NO_FATAL_FAILURE(load(platform, ";only\r\n", "EN,FR"));
        Form1 &f = form();
        const auto pickRows = [&](Form3 *e, const QString &first, const QString &second) {
            clickRow(e->ListView1, 0);
            ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, first));
            clickRow(e->ListView1, 1);
            ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, second));
        };

        // The name completed from the picked source stays when the box is ticked.
        Form3 *e = insertCopyFromMenuBar(f.session.tree.count());
        ASSERT_NE(e, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo1, row));
        ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, en));
        ASSERT_EQ(e->Text2->text(), folder + "myapp.rsc");
        clickOn(e->Check1); // "Language Dependent"
        ASSERT_TRUE(e->Check1->isChecked());
        EXPECT_EQ(e->Text2->text(), folder + "myapp.rsc");
        ASSERT_NO_FATAL_FAILURE(pickRows(e, en, fr));
        EXPECT_EQ(e->Text2->text(), folder + "myapp.rsc");
        int before = f.session.tree.count();
        place(e->Command12); // "Place New"
        EXPECT_TRUE(ui.messages.isEmpty());
        ASSERT_EQ(f.session.tree.count(), before + 1);
        EXPECT_EQ(f.state.EditedStatement,
                  "{\"" + en + "\" \"" + fr + "\"}-\"" + folder + "myapp.rsc\"" + fileWord + "  ");

        // A folder with each language's own file: no language's name is
        // every language's; the page asks, and takes the name typed.
        e = insertCopyFromMenuBar(f.session.tree.count());
        ASSERT_NE(e, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo1, row));
        clickOn(e->Check1);
        ASSERT_NO_FATAL_FAILURE(pickRows(e, enOwn, frOwn));
        ASSERT_EQ(e->Text2->text(), folder);
        before = f.session.tree.count();
        place(e->Command12);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages.first().text, TargetNamesNoFileMessage);
        EXPECT_EQ(f.session.tree.count(), before);
        EXPECT_EQ(e->Text2->text(), folder);
        ui.messages.clear();
        typeOver(e->Text2, folder + "myapp.rsc");
        place(e->Command12);
        EXPECT_TRUE(ui.messages.isEmpty());
        ASSERT_EQ(f.session.tree.count(), before + 1);
        EXPECT_EQ(f.state.EditedStatement,
                  "{\"" + enOwn + "\" \"" + frOwn + "\"}-\"" + folder + "myapp.rsc\"" + fileWord + "  ");

        // A folder with files of one name: that name.
        e = insertCopyFromMenuBar(f.session.tree.count());
        ASSERT_NE(e, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo1, row));
        clickOn(e->Check1);
        ASSERT_NO_FATAL_FAILURE(pickRows(e, en, fr));
        before = f.session.tree.count();
        place(e->Command12);
        EXPECT_TRUE(ui.messages.isEmpty());
        ASSERT_EQ(f.session.tree.count(), before + 1);
        EXPECT_EQ(e->Text2->text(), folder + "myapp.rsc");

        // With the box still ticked from that entry, a source typed over the
        // one the box shows is that row's file, as a pick is: it was
        // ignored, and Place New placed the rows' old files without a word.
        const QString typed = source("typed", "myapp.rsc");
        typeOver(e->Text1, typed);
        before = f.session.tree.count();
        place(e->Command12);
        EXPECT_TRUE(ui.messages.isEmpty());
        ASSERT_EQ(f.session.tree.count(), before + 1);
        EXPECT_EQ(f.state.EditedStatement,
                  "{\"" + en + "\" \"" + typed + "\"}-\"" + folder + "myapp.rsc\"" + fileWord + "  ");
        ui.fileDialogs.clear();
    }
}

// Enter in the Target Drive box, or leaving it, changes no drive; only a
// drive chosen does.
TEST_F(EditorInSession, OnlyADriveChosenChangesTheTargetsDrive)
{
    ASSERT_NO_FATAL_FAILURE(load(1, ";only\r\n"));
    ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(3, {"Insert Entry", "Copy Files"}));
    Form3 *e = Form3::loaded();
    ASSERT_NE(e, nullptr);
    typeOver(e->Text2, "e:\\data\\x.txt");
    pressEnterIn({e->Combo3});
    QTest::keyClick(e->Combo3, Qt::Key_Tab);
    settle();
    EXPECT_EQ(e->Text2->text(), "e:\\data\\x.txt");
    ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo3, 3)); // "C"
    EXPECT_EQ(e->Text2->text(), "C:\\data\\x.txt");
}

// The Exists path keeps every character a phone path holds, through the
// placement and an edit back; only a double quote is refused, with a word.
TEST_F(EditorInSession, AnExistsPathKeepsEveryCharacterButTheDoubleQuote)
{
    WindowedDialogs ui;
    ASSERT_NO_FATAL_FAILURE(load(1, ";only\r\n"));
    ASSERT_NO_FATAL_FAILURE(clickEntry(3));
    Form3 *e = insertFromQuickMenu(ConditionKind);
    ASSERT_NE(e, nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo6, 0)); // "If"
    ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo2, 46)); // "Exists"
    // A double quote ends a PKG string: refused, with a word.
    typeOver(e->Text4, "c:\\a\"b.txt");
    EXPECT_EQ(e->Text4->text(), "c:\\a\"b.txt");
    clickOn(e->Command15); // "Add"
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().text, entryeditor::conditions::ExistsQuoteMessage);
    EXPECT_EQ(e->ListView7->topLevelItemCount(), 0);
    ui.messages.clear();

    const QString path = "c:\\data\\level(1), bob's #2 [x]{y}|z;w@v!.txt";
    typeOver(e->Text4, path);
    EXPECT_EQ(e->Text4->text(), path);
    clickOn(e->Command15); // "Add"
    ASSERT_EQ(e->ListView7->topLevelItemCount(), 1);
    EXPECT_EQ(e->ListView7->topLevelItem(0)->text(0), "Exists(\"" + path + "\")");
    place(e->Command12); // "Place New"
    Form1 &f = form();
    ASSERT_EQ(f.session.tree.count(), 4);
    EXPECT_EQ(f.session.tree.entry(4).kind, cv::compiler::EntryKind::If);
    EXPECT_EQ(f.session.tree.entry(4).statement.trimmed(), "If  Exists(\"" + path + "\")");
    const QString script = f.session.SessionScript;

    // Edited and placed again unchanged: the same script, byte for byte.
    ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(4, {"Edit Session"}));
    ASSERT_EQ(e->ListView7->topLevelItemCount(), 1);
    EXPECT_EQ(e->ListView7->topLevelItem(0)->text(0), "Exists(\"" + path + "\")");
    place(e->Command8); // "Place Current"
    EXPECT_EQ(f.session.SessionScript, script);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(EditorInSession, ASymbian9PackageTargetedThroughTheRowsPutsEachFileWhereThePhoneLooks)
{
    WindowedDialogs ui;
    ASSERT_NO_FATAL_FAILURE(load(1, ""));
    struct Row {
        int row;
        const char *file;
        const char *folder;
    };
    const Row rows[] = {
        {2, "skyrace_reg.rsc", "!:\\private\\10003a3f\\apps\\"},
        {3, "skyrace.rsc", "!:\\resource\\apps\\"},
        {3, "skyrace.mbm", "!:\\resource\\apps\\"},
        {4, "skyrace_ecom.rsc", "!:\\resource\\plugins\\"},
        {7, "skyrace_imported.rsc", "!:\\private\\10003a3f\\import\\apps\\"},
        {0, "skyrace.exe", "!:\\sys\\bin\\"},
    };
    for (const Row &r : rows) {
        Form3 *e = insertCopyFromMenuBar(form().session.tree.count());
        ASSERT_NE(e, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo1, r.row));
        ASSERT_NO_FATAL_FAILURE(pick(ui, e->Command4, file(r.file, QByteArray(r.file).repeated(20))));
        place(e->Command12); // "Place New"
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    Form1 &f = form();
    ASSERT_EQ(f.session.tree.count(), 2 + int(std::size(rows)));

    makesis::BuildInput in;
    in.text = f.session.SessionScript;
    in.pkgFolder = cvtest::testDir() + "/src";
    in.targetPlatform = 1;
    const makesis::BuildOutput built = makesis::buildPackage(in);
    ASSERT_TRUE(built.errors.empty()) << built.errors.front().message.toStdString();
    sisx::SisxReadInput read;
    read.bytes = built.sis;
    read.filePath = cvtest::testDir() + "/skyrace.sisx";
    read.extPath = cvtest::testDir() + "/out";
    const sisx::SisxReadResult r = sisx::readSisx(read);
    ASSERT_EQ(r.outcome, sisx::SisxOutcome::Read);
    QStringList targets;
    for (const sisx::SisxFileRow &row : r.fileTable)
        targets << row.target;
    QStringList expected;
    for (const Row &row : rows)
        expected << QString::fromLatin1(row.folder) + QString::fromLatin1(row.file);
    EXPECT_EQ(targets, expected);

    // The independent lister reads the same targets.
    const QString python = QStandardPaths::findExecutable("python3");
    const QString lister = QStringLiteral(CV_SOURCE_ROOT "/../shared/tools/sisx_list.py");
    if (!python.isEmpty() && QFile::exists(lister)) {
        cvtest::writeFile(read.filePath, built.sis);
        QProcess p;
        p.start(python, {lister, read.filePath});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        const QString listing = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString &target : expected) // printed as Python writes a string
            EXPECT_TRUE(listing.contains("FILE target='" + QString(target).replace("\\", "\\\\") + "'"))
                << target.toStdString() << "\n"
                << listing.toStdString();
    }
}

TEST_F(EditorInSession, EscapeClosesTheEditorAndTheNextEntryStartsClean)
{
    ASSERT_NO_FATAL_FAILURE(load(0, ";only\r\n"));
    ASSERT_NO_FATAL_FAILURE(clickEntry(3));
    Form3 *e = insertFromQuickMenu(RemoveFileKind);
    ASSERT_NE(e, nullptr);
    typeOver(e->Text8, "!:\\system\\apps\\skyrace\\old.ini");
    QTest::keyClick(e->Text8, Qt::Key_Escape);
    settle();
    EXPECT_EQ(Form3::loaded(), nullptr);
    e = insertFromQuickMenu(RemoveFileKind);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Text8->text(), "");
    EXPECT_EQ(statements(form()).count(u'\n'), 2); // nothing placed
}

TEST_F(EditorInSession, ConditionLinesCancelUndoAndTheCoversOfAnEdit)
{
    ASSERT_NO_FATAL_FAILURE(load(0, "IF ((Language=1) OR Language=2)\r\n;inside\r\nENDIF\r\n"));
    Form1 &f = form();

    // Edit then Cancel changes nothing: the line placed back is the same.
    ASSERT_NO_FATAL_FAILURE(chooseFromTreePopup(3, {"Edit Session"}));
    Form3 *e = Form3::loaded();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->ListView7->topLevelItemCount(), 3);
    EXPECT_EQ(e->ListView7->topLevelItem(0)->text(0), "((Language=1)");
    QTest::qWait(150);
    clickRow(e->ListView7, 0);
    clickOn(e->Command18); // "Edit"
    EXPECT_EQ(e->Command18->text(), "Cancel");
    // Covers as the edit set them, also after a visit to the main window:
    // the statement's fields stay usable.
    ASSERT_NO_FATAL_FAILURE(visitMainWindowAndBack(e->Text4));
    QTest::qWait(150);
    EXPECT_TRUE(e->Picture7->isHidden());
    EXPECT_TRUE(e->Text4->isEnabled());
    EXPECT_TRUE(e->Command15->isEnabled());
    clickOn(e->Command18); // "Cancel"
    EXPECT_EQ(e->ListView7->topLevelItem(0)->text(0), "((Language=1)");
    place(e->Command8); // "Place Current"
    EXPECT_EQ(f.session.tree.entry(3).statement.simplified(), "If ((Language=1) Or Language=2)");

    // Each placed line is one undo step.
    ASSERT_NO_FATAL_FAILURE(load(0, ";only\r\n"));
    const QString before = statements(f);
    ASSERT_NO_FATAL_FAILURE(clickEntry(3));
    e = insertFromQuickMenu(ConditionKind);
    ASSERT_NE(e, nullptr);
    ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo6, 0));
    ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo2, 45)); // "Option" by its number: 1
    clickOn(e->Command15);
    place(e->Command12);
    ASSERT_NO_FATAL_FAILURE(chooseRow(e->Combo6, 3)); // "EndIf"
    place(e->Command12);
    ASSERT_EQ(f.session.tree.count(), 5);
    ASSERT_NO_FATAL_FAILURE(chooseFromMenuBar({"Edit", "Undo"}));
    EXPECT_EQ(f.session.tree.count(), 4);
    ASSERT_NO_FATAL_FAILURE(chooseFromMenuBar({"Edit", "Undo"}));
    EXPECT_EQ(statements(f), before);
}
