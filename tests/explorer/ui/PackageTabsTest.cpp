// The package tabs of a SIS file with an embedded package, edited in Edit
// Mode on the real main window by clicks and keys: each tab's edits stay
// with its package, the session's file is the main package whichever tab
// is shown, a file chosen on one tab is never written by another, Undo and
// Redo never bring one package's script onto another tab, and a press
// selects on every editable tab.
#include "packaging/ExportSis.h"
#include "commands/extra/ui/ExtraCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "ExplorerPackages.h"
#include "MainWindowFixture.h"
#include "mainwindow/PackageTabs.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "session/PackageFile.h"
#include "Patience.h"
#include "SisxControllers.h"
#include "TestSupport.h"
#include "UserEvents.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

// Texts as texts in the failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(" | ").toStdString() << '}'; }

namespace {

void settle()
{
    cvtest::settleEvents();
    QTest::qWait(10);
}

// What tells the packages apart: the name in each one's header.
const QString kMainHeader = QStringLiteral("Testall");
const QString kSubHeader = QStringLiteral("#{\"Sub-EN\",\"Sub-GE\"}");
// The row each tab's edit deletes.
const QString kMainRemoved = QStringLiteral("createdfile.txt");
const QString kSubRemoved = QStringLiteral("sub-created.txt");

class PackageTabs : public explorertest::MainWindowFixture
{
protected:
    ScriptedInteraction ui;

    void SetUp() override
    {
        explorertest::MainWindowFixture::SetUp();
        CV_REQUIRE_FIXTURES();
        Form1 &f = Form1::instance();
        RegisterExtractionCommands(f);
        RegisterSessionCommands(f);
        RegisterExtraCommands(f);
        lifecycleui::RegisterLifecycleCommands(f);
        f.show();
        settle();
    }
    static Form1 &form() { return Form1::instance(); }

    // A copy of the package opened as a drop on the window does, then
    // Mode > Edit Mode.
    void openInEditMode()
    {
        Form1 &f = form();
        const QString sis = cvtest::testDir() + "/t1.sis";
        if (!QFileInfo::exists(sis)) {
            ASSERT_TRUE(QFile::copy(cvtest::fixture("sisx/tsishelper-test1.sis"), sis));
        }
        // Edits of the embedded tab left from before are let go, then the
        // session's own changes.
        if (!mainwindow::tabsWithUnkeptEdits(f.state).isEmpty())
            ui.messageAnswers.push_back(MsgAnswer::Yes);
        if (!f.session.IsSessionSaved)
            ui.messageAnswers.push_back(MsgAnswer::No);
        ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, sis), session::OpenOutcome::Opened);
        settle();
        ASSERT_EQ(f.XTab1->tabCount(), 2);
        activate();
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {"Mode", "Edit Mode"}));
        ASSERT_TRUE(f.session.IsEditMode);
        mainRows = rows();
    }
    static void activate()
    {
        Form1 &f = form();
        f.activateWindow();
        (void)QTest::qWaitForWindowActive(&f, 3000);
        settle();
    }
    // The embedded tab shown in the PKG view, by a click on the view caption.
    static void embeddedTabAsText()
    {
        Form1 &f = form();
        ASSERT_NO_FATAL_FAILURE(clickTab(1));
        QTest::mouseClick(f.Picture4, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        ASSERT_TRUE(f.Text1->isVisible());
    }
    static void clickTab(int tab)
    {
        Form1 &f = form();
        QTabBar *bar = f.XTab1->bar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.XTab1->currentTab() == tab && f.XTab1->isEnabled(); }, cvtest::kPatienceMs));
        settle();
    }
    // The tree's rows as shown.
    static QStringList rows()
    {
        QStringList t;
        for (int i = 1; form().treeItem(i); ++i)
            t << form().treeItem(i)->text(0);
        return t;
    }
    static QTreeWidgetItem *row(const QString &part)
    {
        for (int i = 1; form().treeItem(i); ++i)
            if (form().treeItem(i)->text(0).contains(part))
                return form().treeItem(i);
        return nullptr;
    }
    static void clickRow(const QString &part, Qt::MouseButton button = Qt::LeftButton)
    {
        QTreeWidget *tree = form().TreeView1;
        QTreeWidgetItem *item = row(part);
        ASSERT_NE(item, nullptr) << part.toStdString();
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), button, {}, tree->visualItemRect(item).center());
        settle();
    }
    // A key as the active main window gets it (after a menu, the window
    // manager gives the activation back).
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        if (QApplication::activeWindow() != &form())
            activate();
        QWidget *to = form().Text1->isVisible() ? static_cast<QWidget *>(form().Text1) : form().TreeView1;
        QTest::keyClick(to, k, mods);
        settle();
    }
    // A click on a button of the toolbar.
    static void clickToolbar(const QString &button)
    {
        QWidget *w = form().tbToolBar->widgetForAction(form().toolbarButton(button));
        ASSERT_NE(w, nullptr) << button.toStdString();
        ASSERT_TRUE(w->isEnabled()) << button.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // The tree's popup on a row, then the path chosen in it by keys.
    static void fromPopup(const QString &part, const QStringList &path)
    {
        QMenu *shown = nullptr;
        Form1::hooks.showPopup = [&shown](QMenu *m, const QPoint &at) {
            shown = m;
            m->popup(at);
        };
        clickRow(part, Qt::RightButton);
        Form1::hooks.showPopup = nullptr;
        ASSERT_NE(shown, nullptr);
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseInMenu(shown, path));
    }
    // The shown tab holds its own package and the session that package.
    static void expectShows(int tab)
    {
        Form1 &f = form();
        EXPECT_EQ(f.XTab1->currentTab(), tab);
        QTreeWidgetItem *header = row("Header:");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(0).contains(kSubHeader), tab == 1) << header->text(0).toStdString();
        EXPECT_EQ(header->text(0).contains(kMainHeader), tab == 0) << header->text(0).toStdString();
        EXPECT_EQ(f.session.SessionScript, f.state.TabScripts.value(tab));
    }
    // The tab's edit: its removed-file entry deleted by a click and Delete.
    static void editTab(int tab)
    {
        const QString removed = tab == 0 ? kMainRemoved : kSubRemoved;
        ASSERT_NO_FATAL_FAILURE(clickRow(removed));
        key(Qt::Key_Delete);
        ASSERT_EQ(row(removed), nullptr) << "tab " << tab;
    }
    // The statements of a package file as the program reads it back.
    QStringList packageFileStatements(const QString &path) const
    {
        const session::PackageReadResult r =
            session::readPackageFile(path, form().session, form().state.settings.entryColours());
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        QStringList out;
        for (int i = 1; i <= r.candidate.tree.count(); ++i)
            out << r.candidate.tree.entry(i).statement.trimmed();
        return out;
    }
    // A saved main package: every entry of the opened one but the one tab
    // 0's edit deleted, and nothing of the embedded package.
    void expectMainPackage(const QString &path) const
    {
        const QString all = packageFileStatements(path).join('\n');
        EXPECT_TRUE(all.contains(kMainHeader)) << all.toStdString();
        EXPECT_FALSE(all.contains(kSubHeader)) << all.toStdString();
        EXPECT_FALSE(all.contains(kMainRemoved));
        EXPECT_EQ(packageFileStatements(path).size(), mainRows.size() - 1);
    }
    // The name in the save dialog, with the type row of its extension.
    FileDialogAnswer chosen(const QString &name) const
    {
        const int row = name.endsWith(".pkg") ? 2 : name.endsWith(".csd") ? 1 : 0;
        return {true, {cvtest::testDir() + "/" + name}, row};
    }

    QStringList mainRows; // tab 0 as opened
};

} // namespace

// Close Session on the embedded package's tab, Yes: the file written is the
// main package with the edit made on its tab.
TEST_F(PackageTabs, ClosingOnTheEmbeddedTabSavesTheMainPackage)
{
    ASSERT_NO_FATAL_FAILURE(openInEditMode());
    ASSERT_NO_FATAL_FAILURE(editTab(0));
    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    ui.messageAnswers = {MsgAnswer::Yes};
    ui.fileAnswers.push_back(chosen("t1.cpf"));
    key(Qt::Key_T, Qt::ControlModifier);

    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs[0].fileName, "t1");
    expectMainPackage(cvtest::testDir() + "/t1.cpf");
    // Closed: no package comes back into the empty session.
    EXPECT_TRUE(form().session.SessionFilePath.isEmpty());
    EXPECT_TRUE(form().session.SessionScript.isEmpty());
    EXPECT_TRUE(rows().isEmpty());
}

// Text typed in the PKG view of the embedded tab goes into that tab's
// script when the user leaves the tab, and Extract All Files builds the
// embedded package from it.
TEST_F(PackageTabs, TypedTextOfTheEmbeddedTabIsKeptAndBuilt)
{
    // The tools a build of the embedded package needs, as the program
    // deploys them.
    ASSERT_TRUE(Module1::SetUpWorkFolders());
    Module1::InstallFolder = cvtest::binDir();
    Module1::AgentsDisabled = false;
    ASSERT_NO_FATAL_FAILURE(openInEditMode());
    Form1 &f = form();
    // The removed-file line emptied by keys in the PKG view.
    ASSERT_NO_FATAL_FAILURE(embeddedTabAsText());
    const QTextBlock line = f.Text1->document()->find(kSubRemoved).block();
    ASSERT_TRUE(line.isValid());
    QTextCursor at(line);
    f.Text1->setFocus();
    QTest::mouseClick(f.Text1->viewport(), Qt::LeftButton, {}, f.Text1->cursorRect(at).center());
    QTest::keyClick(f.Text1, Qt::Key_Home);
    QTest::keyClick(f.Text1, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(f.Text1, Qt::Key_Delete);
    ASSERT_FALSE(f.Text1->toPlainText().contains(kSubRemoved));

    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    expectShows(0);
    EXPECT_FALSE(f.state.TabScripts.value(1).contains(kSubRemoved));
    EXPECT_TRUE(f.state.TabScripts.value(1).contains(kSubHeader));
    EXPECT_TRUE(f.session.SessionScript.contains(kMainRemoved)) << "the main package is untouched";
    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    expectShows(1);
    EXPECT_FALSE(f.Text1->toPlainText().contains(kSubRemoved));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));

    // Extract All Files (F8, Preview & Extract Mode) builds the embedded
    // package where the main package's line names it, from the edited tab.
    ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {"Mode", "Preview & Extract Mode"}));
    ASSERT_TRUE(f.action("mnExtract")->isEnabled());
    key(Qt::Key_F8);
    waitForRun();
    const QString embedded = out + "bin/t1/Embedded Components/Sub-EN.sis";
    ASSERT_TRUE(cvtest::spinUntil([&] { return QFileInfo::exists(embedded) && !build::ExportSisJob::anyRunning(); },
                                  60000));
    const std::optional<sisx::Controller> sub = sisxtest::controllerOf(cvtest::readFile(embedded));
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->info.uid, 0x10000002u);
    QStringList targets;
    for (const sisxtest::PlacedFile &p : sisxtest::placedFiles(*sub))
        targets << p.file.target;
    EXPECT_TRUE(targets.join('|').contains("sub-file1.txt")) << targets.join('|').toStdString();
    EXPECT_FALSE(targets.join('|').contains(kSubRemoved)) << targets.join('|').toStdString();
    Module1::AgentsDisabled = true;

    // The built file keeps the tab's edit: closing asks only about the session.
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].text.endsWith("do you want to save the session?")) << ui.messages[0].text.toStdString();
    EXPECT_TRUE(f.session.SessionScript.isEmpty());
}

// A line the compiler refuses, typed on the embedded tab: leaving the tab
// asks as the switch does; Cancel keeps the user there with the text, Yes
// compiles what the compiler takes.
TEST_F(PackageTabs, ARefusedLineTypedOnTheEmbeddedTabIsAskedAbout)
{
    ASSERT_NO_FATAL_FAILURE(openInEditMode());
    Form1 &f = form();
    ASSERT_NO_FATAL_FAILURE(embeddedTabAsText());
    f.Text1->setFocus();
    QTest::keyClick(f.Text1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(f.Text1, Qt::Key_Return);
    QTest::keyClicks(f.Text1, "\"broken-line");
    const QString typed = f.Text1->toPlainText();

    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::Cancel};
    QTabBar *bar = f.XTab1->bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    settle();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "Text in text window has changed, do you want to recompile before proceed?");
    EXPECT_EQ(f.XTab1->currentTab(), 1);
    EXPECT_EQ(f.Text1->toPlainText(), typed);

    ui.messageAnswers = {MsgAnswer::Yes};
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    EXPECT_TRUE(f.state.TabScripts.value(1).contains(kSubHeader));
    EXPECT_FALSE(f.state.TabScripts.value(1).contains("broken-line"));
    EXPECT_TRUE(f.session.SessionScript.contains(kMainHeader));
}

// An edit of the embedded package that no file keeps is named before the
// session gives way (Close, an open, Exit): No keeps the session with it.
TEST_F(PackageTabs, EmbeddedEditsNoFileKeepsAreAskedAboutBeforeTheSessionGoes)
{
    ASSERT_NO_FATAL_FAILURE(openInEditMode());
    Form1 &f = form();
    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    ASSERT_NO_FATAL_FAILURE(editTab(1));
    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    const QString edited = f.state.TabScripts.value(1);

    const auto warned = [&] {
        return !ui.messages.isEmpty() && ui.messages[0].text.startsWith("Changes made on the tab Sub-EN.sis are not saved")
               && ui.messages[0].buttons == MsgButtons::YesNo;
    };
    // Close, then an open of another file, then File > Exit: No stays.
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(warned());
    EXPECT_EQ(ui.messages.size(), 1);
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, cvtest::fixture("pkg/v9-tsignsis-simple.pkg")),
              session::OpenOutcome::Cancelled);
    EXPECT_TRUE(warned());
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::No};
    f.close();
    settle();
    EXPECT_TRUE(warned());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.XTab1->tabCount(), 2);
    EXPECT_EQ(f.state.TabScripts.value(1), edited);
    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    EXPECT_EQ(row(kSubRemoved), nullptr) << "the edit is still there";

    // Yes lets it go; the session's own question follows.
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::Yes, MsgAnswer::No};
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_TRUE(warned());
    EXPECT_TRUE(f.session.SessionScript.isEmpty());
    EXPECT_EQ(f.XTab1->tabCount(), 1);
}

// Save Session As on the embedded tab writes that package; the session's
// path and caption stay the main package's, so Ctrl+S on the first tab
// asks for its own file and leaves the embedded package's file alone.
TEST_F(PackageTabs, AFileChosenOnOneTabIsNotWrittenByAnother)
{
    ASSERT_NO_FATAL_FAILURE(openInEditMode());
    Form1 &f = form();
    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    ui.fileAnswers.push_back(chosen("sub.pkg"));
    ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {"File", "Save Session As..."}));
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs[0].fileName, "Sub-EN") << "the package's own name";
    const QByteArray sub = cvtest::readFile(cvtest::testDir() + "/sub.pkg");
    EXPECT_TRUE(sub.contains(kSubHeader.toUtf8())) << sub.constData();
    EXPECT_FALSE(sub.contains(kMainHeader.toUtf8()));
    EXPECT_EQ(f.XTab1->caption(0), "t1");
    EXPECT_EQ(f.session.SessionFilePath, "t1");

    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    ASSERT_NO_FATAL_FAILURE(editTab(0));
    // While the session has no file, Ctrl+S asks for one as the toolbar's
    // Save does (it did nothing); a cancel writes nothing.
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(ui.fileDialogs.size(), 2) << "Ctrl+S asks for the main package's file";
    EXPECT_EQ(ui.fileDialogs[1].fileName, "t1");
    EXPECT_EQ(cvtest::readFile(cvtest::testDir() + "/sub.pkg"), sub);
    ui.fileAnswers.push_back(chosen("t1.cpf"));
    ASSERT_NO_FATAL_FAILURE(clickToolbar("save"));
    ASSERT_EQ(ui.fileDialogs.size(), 3) << "Save asks for the main package's file";
    EXPECT_EQ(ui.fileDialogs[2].fileName, "t1");
    EXPECT_EQ(cvtest::readFile(cvtest::testDir() + "/sub.pkg"), sub);
    expectMainPackage(cvtest::testDir() + "/t1.cpf");
    EXPECT_EQ(f.XTab1->caption(0), "t1.cpf");
    EXPECT_TRUE(f.session.IsSessionSaved);
}

// Two edits on the first tab; the embedded tab offers no Undo or Redo (it
// has no history) and shows its own package whatever runs there; the
// first tab walks its own history.
TEST_F(PackageTabs, UndoAndRedoStayWithTheFirstTab)
{
    ASSERT_NO_FATAL_FAILURE(openInEditMode());
    Form1 &f = form();
    const auto dates = [] { return int(rows().filter("Date 2-8-2004").size()); };
    ASSERT_NO_FATAL_FAILURE(clickRow("Date 2-8-2004"));
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(dates(), 3);

    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    const QString subScript = f.session.SessionScript;
    ASSERT_NO_FATAL_FAILURE(fromPopup("Removed File", {"Edit"}));
    EXPECT_FALSE(f.action("mnUndo2")->isEnabled());
    EXPECT_FALSE(f.action("mnRedo2")->isEnabled());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    settle();
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    // Run as a stale menu would run them: still nothing.
    f.runCommand("mnUndo2_Click");
    f.runCommand("mnRedo2_Click");
    expectShows(1);
    EXPECT_EQ(f.session.SessionScript, subScript);

    ASSERT_NO_FATAL_FAILURE(clickTab(0));
    expectShows(0);
    EXPECT_EQ(dates(), 3);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dates(), 2);
    key(Qt::Key_Y, Qt::ControlModifier);
    expectShows(0);
    EXPECT_EQ(dates(), 3);
    ASSERT_NO_FATAL_FAILURE(clickTab(1));
    expectShows(1);
    EXPECT_EQ(f.session.SessionScript, subScript);
}

// On the embedded tab a left or a right press selects the row under it, so
// Delete and the popup's Delete take that row, with dragging on or off.
TEST_F(PackageTabs, APressSelectsOnTheEmbeddedTab)
{
    for (const char *drag : {"True", "False"}) {
        SCOPED_TRACE(drag);
        explorertest::setSetting("drag", drag);
        ASSERT_NO_FATAL_FAILURE(openInEditMode());
        ASSERT_NO_FATAL_FAILURE(clickTab(1));
        const QStringList before = rows();
        ASSERT_NO_FATAL_FAILURE(clickRow(kSubRemoved));
        key(Qt::Key_Delete);
        QStringList expected = before;
        expected.removeIf([](const QString &r) { return r.contains(kSubRemoved); });
        EXPECT_EQ(rows(), expected);

        ASSERT_NO_FATAL_FAILURE(fromPopup("Copy Language Dependent File", {"Edit", "Delete"}));
        expected.removeIf([](const QString &r) { return r.contains("Copy Language Dependent File"); });
        EXPECT_EQ(rows(), expected);
        expectShows(1);
    }
}

// The table: an edit on each tab in every order of visits, Undo and Redo
// on the last tab, then Save, Save As or Close (Yes) there. The main
// package saved holds tab 0's edit, each tab shows its own package
// throughout, and the only files written are those chosen, each holding
// the package of the tab it was chosen on.
TEST_F(PackageTabs, EveryOrderOfTabsAndEveryWayOfSaving)
{
    enum class Ending { Save, SaveAs, Close };
    struct Row {
        QList<int> visits; // tabs in the order shown after the open (on tab 0)
        Ending ending;
    };
    const Row table[] = {
        {{0, 1}, Ending::Save},      {{0, 1}, Ending::SaveAs},    {{0, 1}, Ending::Close},
        {{1, 0}, Ending::Save},      {{1, 0}, Ending::SaveAs},    {{1, 0}, Ending::Close},
        {{0, 1, 0}, Ending::Save},   {{1, 0, 1}, Ending::SaveAs}, {{1, 0, 1, 0, 1}, Ending::Close},
        {{0, 1, 0, 1}, Ending::Save},
    };
    int n = 0;
    for (const Row &r : table) {
        SCOPED_TRACE(n);
        const QString dir = cvtest::testDir() + "/row" + QString::number(n++);
        QDir().mkpath(dir);
        ASSERT_NO_FATAL_FAILURE(openInEditMode());
        Form1 &f = form();
        QList<int> edited;
        for (int tab : r.visits) {
            if (f.XTab1->currentTab() != tab) {
                ASSERT_NO_FATAL_FAILURE(clickTab(tab));
            }
            expectShows(tab);
            if (!edited.contains(tab)) {
                ASSERT_NO_FATAL_FAILURE(editTab(tab));
                edited << tab;
            }
        }
        // Undo and Redo where the user ends: the first tab's edit goes and
        // comes back; the embedded tab has none to walk.
        const int last = r.visits.last();
        const QString removed = last == 0 ? kMainRemoved : kSubRemoved;
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(row(removed) != nullptr, last == 0);
        expectShows(last);
        key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(row(removed), nullptr);
        expectShows(last);

        const QString main = "row" + QString::number(n - 1) + "/main.cpf";
        const QString own = "row" + QString::number(n - 1) + "/own.pkg";
        ui.fileDialogs.clear();
        switch (r.ending) {
        case Ending::Save:
            ui.fileAnswers.push_back(chosen(main));
            ASSERT_NO_FATAL_FAILURE(clickToolbar("save"));
            break;
        case Ending::SaveAs:
            ui.fileAnswers.push_back(chosen(last == 0 ? main : own));
            ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {"File", "Save Session As..."}));
            if (last != 0) {
                // The session's own file still asks for its name.
                EXPECT_FALSE(f.session.IsSessionSaved);
                ui.fileAnswers.push_back(chosen(main));
                ASSERT_NO_FATAL_FAILURE(clickToolbar("save"));
            }
            break;
        case Ending::Close:
            // The embedded tab's edit is kept by no file: let it go, then
            // save the session.
            if (edited.contains(1))
                ui.messageAnswers.push_back(MsgAnswer::Yes);
            ui.messageAnswers.push_back(MsgAnswer::Yes);
            ui.fileAnswers.push_back(chosen(main));
            key(Qt::Key_T, Qt::ControlModifier);
            break;
        }
        EXPECT_TRUE(ui.fileAnswers.empty());
        // Each dialog named the package it was for.
        QStringList named;
        for (const FileDialogRequest &d : ui.fileDialogs)
            named << d.fileName;
        EXPECT_EQ(named, r.ending == Ending::SaveAs && last != 0 ? QStringList({"Sub-EN", "t1"}) : QStringList({"t1"}));
        expectMainPackage(cvtest::testDir() + "/" + main);
        QStringList written = QDir(dir).entryList(QDir::Files);
        written.sort();
        EXPECT_EQ(written, r.ending == Ending::SaveAs && last != 0 ? QStringList({"main.cpf", "own.pkg"})
                                                                   : QStringList({"main.cpf"}));
        EXPECT_EQ(QDir(cvtest::testDir()).entryList(QDir::Files), QStringList({"t1.sis"}));
        if (written.contains("own.pkg")) {
            const QByteArray sub = cvtest::readFile(dir + "/own.pkg");
            EXPECT_TRUE(sub.contains(kSubHeader.toUtf8()));
            EXPECT_FALSE(sub.contains(kSubRemoved.toUtf8())) << "the tab's edit";
            EXPECT_FALSE(sub.contains(kMainHeader.toUtf8()));
        }
        if (r.ending != Ending::Close) {
            expectShows(last);
            EXPECT_EQ(f.XTab1->caption(0), "main.cpf");
            EXPECT_TRUE(f.session.IsSessionSaved);
        }
    }
}
