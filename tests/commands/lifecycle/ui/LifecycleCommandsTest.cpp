// New Session, Close Session and Exit on the real main window: through the
// menus and the toolbar, their prompts, the close guard with its build
// console in a private window directory, and the screens after each.

#include "commands/lifecycle/ui/LifecycleCommands.h"

#include "commands/extra/ui/ExtraCommands.h"
#include "commands/ui/SessionCommands.h"

#include "dialogs/ui/DialogCommands.h"
#include "dialogs/ui/Form6.h"
#include "dialogs/ui/Form7.h"
#include "header/ui/Form11.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/toolrun/ToolBatchRun.h"
#include "platform/windowdir/WindowDirectory.h"
#include "ScreenShot.h"
#include "shell/Module1.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using windowdir::WindowDirectory;

namespace {

// Plays the build console's window in the window directory. It records the two requests the close
// guard can send, in arrival order, so a test can check both that they came and which came first.
struct ConsoleEnd : windowdir::WindowEndpoint {
    QStringList received;
    void setText(const QString &) override {}
    // Answers with the caption the console is published under, so the endpoint and its directory
    // entry agree.
    QString text() const override { return toolrun::consoleCaption(); }
    void cancelMode() override { received << u"cancel-mode"_s; }
    void close() override { received << u"close"_s; }
};

// Fixture for the menu and toolbar tests. The endings counter comes from the base class; ui
// supplies the scripted answers and records the prompts, so a test sets the answers before it
// triggers a command and reads the messages afterwards.
class Lifecycle : public cvtest::MainWindowTest
{
protected:
    ScriptedInteraction ui;
    // Owned here, while WindowDirectory::setInstance gets the bare pointer. A test that installs
    // another directory has to put this one back.
    std::unique_ptr<WindowDirectory> directory;

    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        const QString root = cvtest::testDir() + u"/windows"_s;
        // The folder is made before the WindowDirectory is built on it.
        QDir().mkpath(root);
        directory = std::make_unique<WindowDirectory>(root, u"Corvane"_s);
        WindowDirectory::setInstance(directory.get());
        useOwnToolFolder();
        lifecycleui::hooks = {};
    }
    // The base class tears down first, while the hooks are still set. They are cleared afterwards
    // because they outlive a test and may hold references to its locals, as the saveSessionAs hook
    // in the Exit test does.
    void TearDown() override
    {
        cvtest::MainWindowTest::TearDown();
        lifecycleui::hooks = {};
        Module1::ToolFolder.clear();
    }
    // Gets the window and registers the commands on it, so it is called again after
    // Form1::unload() and the earlier reference is dropped. The platform is set before New runs,
    // because New chooses its output name by it: 0 gives Unnamed.sis, 1 gives Unnamed.sisx.
    Form1 &mainWindow(int platform)
    {
        Form1 &m = Form1::instance();
        lifecycleui::RegisterLifecycleCommands(m);
        RegisterDialogCommands(m);
        m.show();
        m.session.TargetPlatform = platform;
        return m;
    }
    // A changed session named /work/old.cpf, after New.
    Form1 &changedSession()
    {
        Form1 &m = mainWindow(0);
        // New comes first because it sets the path to Unnamed; the path and the unsaved mark set
        // below would otherwise be overwritten. The messages are cleared last, so a test counts
        // its own prompts from 0.
        m.action(u"mnNew"_s)->trigger();
        m.session.SessionFilePath = u"/work/old.cpf"_s;
        m.session.IsSessionSaved = false;
        ui.messages.clear();
        return m;
    }
    // Delivers what is already queued, in five rounds because handling one event can post another.
    // processEvents() alone leaves deleteLater() objects alive here, hence the explicit
    // DeferredDelete pass. It does not wait for time to pass, so something that arrives later
    // needs a loop with a clock.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

} // namespace

TEST_F(Lifecycle, NewThroughTheMenuAndTheToolbarOnEachPlatform)
{
    // Platform 0 goes through the menu and platform 1 through the toolbar, so a failure in one
    // round may lie in the platform or in the route.
    for (int platform : {0, 1}) {
        Form1 &m = mainWindow(platform);
        // Start-up leaves the window with no session.
        EXPECT_TRUE(m.session.SessionFilePath.isEmpty());
        EXPECT_FALSE(m.toolbarButton(u"close"_s)->isEnabled());
        // Shown on purpose, so that finding it hidden after New proves that New hid it.
        m.Text2->show();
        if (platform == 0)
            m.action(u"mnNew"_s)->trigger();
        else
            m.toolbarButton(u"new"_s)->trigger();
        settle();

        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(m.session.SessionFilePath, u"Unnamed"_s);
        EXPECT_EQ(m.session.OutputSisPath, platform ? u"Unnamed.sisx"_s : u"Unnamed.sis"_s);
        EXPECT_EQ(m.XTab1->caption(0), u"Unnamed"_s);
        EXPECT_EQ(m.panelText(2), u"New Session Started"_s);
        EXPECT_FALSE(m.Text2->isVisible());
        EXPECT_TRUE(m.XTab2->isVisible());
        // Either view may be the one in use; what matters is that one of them shows.
        EXPECT_TRUE(m.TreeView1->isVisible() || m.Text1->isVisible());
        EXPECT_GT(m.TreeView1->topLevelItemCount(), 0);
        EXPECT_TRUE(m.action(u"mnSaveAs"_s)->isEnabled());
        for (const char *name : {"mnClose", "mnCompile", "mnBuild", "mnIS", "mnComment"})
            EXPECT_TRUE(m.action(QLatin1String(name))->isEnabled()) << name;
        for (const char *key : {"close", "save", "build", "compile"})
            EXPECT_TRUE(m.toolbarButton(QLatin1String(key))->isEnabled()) << key;
        EXPECT_TRUE(m.toolbarButton(u"build"_s)->isVisible());
        // The comparison works both ways: the vendor line has to be there for platform 1 and has
        // to be absent for platform 0.
        EXPECT_EQ(m.session.SessionScript.contains(u"Vendor EN"_s), platform == 1);
        cvtest::shot(&m, platform ? u"lifecycle-new-symbian9"_s : u"lifecycle-new-older"_s);
        // The next round checks for an empty session path and a disabled Close button, which needs
        // a window that has not run New yet.
        Form1::unload();
        settle();
    }
}

TEST_F(Lifecycle, NewWhileABuildRunsShowsStopBuild)
{
    Form1 &m = mainWindow(1);
    // Set before New, since New refreshes the toolbar and picks the button from this flag. With
    // the flag unset, the test above sees Build instead.
    m.state.IsBuildActive = true;
    m.action(u"mnNew"_s)->trigger();
    EXPECT_TRUE(m.toolbarButton(u"stop build"_s)->isVisible());
    EXPECT_FALSE(m.toolbarButton(u"build"_s)->isVisible());
}

TEST_F(Lifecycle, CloseAsksThenLeavesNoSession)
{
    Form1 &m = changedSession();
    // Given a value so that the check after the close can show it was emptied along with the
    // session.
    m.session.TargetSisFile = u"/out/t.sis"_s;
    // Cancel, and Yes whose save does not happen: nothing changes.
    ui.messageAnswers = {MsgAnswer::Cancel, MsgAnswer::Yes};
    // The two answers are used in order: the menu's question gets Cancel and the toolbar's gets
    // Yes. Both have to leave the path, the unsaved mark and the view alone.
    m.action(u"mnClose"_s)->trigger();
    m.toolbarButton(u"close"_s)->trigger();
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].text, u"/work/old.cpf has changed, do you want to save the session?"_s);
    EXPECT_EQ(m.session.SessionFilePath, u"/work/old.cpf"_s);
    EXPECT_FALSE(m.session.IsSessionSaved);
    EXPECT_TRUE(m.TreeView1->isVisible() || m.Text1->isVisible());

    ui.messageAnswers = {MsgAnswer::No};
    m.action(u"mnClose"_s)->trigger();
    settle();
    EXPECT_TRUE(m.session.SessionFilePath.isEmpty());
    // The answer was No, yet the mark reads saved: with no session there is nothing left to ask
    // about, and the New further down relies on that.
    EXPECT_TRUE(m.session.IsSessionSaved);
    EXPECT_EQ(m.windowTitle(), u"Corvane"_s);
    // The first tab's caption is 13 blanks when no session is open, not an empty string.
    EXPECT_EQ(m.XTab1->caption(0), QString(13, u' '));
    EXPECT_FALSE(m.TreeView1->isVisible());
    EXPECT_FALSE(m.Text1->isVisible());
    EXPECT_EQ(m.XTab2->caption(0), u"Quick Menu"_s);
    EXPECT_FALSE(m.toolbarButton(u"close"_s)->isEnabled());
    EXPECT_TRUE(m.toolbarButton(u"new"_s)->isEnabled());
    // The target was the closed session's own.
    EXPECT_TRUE(m.session.TargetSisFile.isEmpty());
    cvtest::shot(&m, u"lifecycle-closed"_s);

    // New from there asks nothing, and New with a changed session asks
    // with two blanks.
    m.action(u"mnNew"_s)->trigger();
    // Two questions before and one for the close that went through make three; a fourth would mean
    // New asked about a closed session.
    EXPECT_EQ(ui.messages.size(), 3);
    m.session.IsSessionSaved = false;
    ui.messageAnswers = {MsgAnswer::Cancel};
    m.action(u"mnNew"_s)->trigger();
    ASSERT_EQ(ui.messages.size(), 4);
    // New's question has its own wording, with two blanks after the comma where Close and Exit
    // have one. The session is called Unnamed here because the New before it replaced
    // /work/old.cpf.
    EXPECT_EQ(ui.messages[3].text, u"Unnamed has changed,  do you want to save the session?"_s);
}

TEST_F(Lifecycle, ExitThenCancelKeepsTheSessionAndNoEnds)
{
    Form1 &m = changedSession();
    // Kept for comparison after the cancelled exit, so that a change to the session's text is
    // noticed as well as a lost window.
    const QString script = m.session.SessionScript;
    ui.messageAnswers = {MsgAnswer::Cancel};
    m.action(u"mnExit"_s)->trigger();
    settle();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u"/work/old.cpf has changed, do you want to save the session?"_s);
    EXPECT_EQ(endings, 0);
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(m.session.SessionScript, script);

    // Yes runs Save As; one that does not save keeps the window too.
    int saveAs = 0;
    // Returning false reports that nothing was saved, which has to stop the exit. The counter
    // shows that Yes really reached the hook and that the window did not stay for some other
    // reason. The hook refers to a local, so it must not be called once this test has returned.
    lifecycleui::hooks.saveSessionAs = [&saveAs] {
        ++saveAs;
        return false;
    };
    ui.messageAnswers = {MsgAnswer::Yes};
    // The second Exit item, mnExit2, is used from here on, so both items are covered by the test.
    m.action(u"mnExit2"_s)->trigger();
    settle();
    EXPECT_EQ(saveAs, 1);
    EXPECT_EQ(endings, 0);

    ui.messageAnswers = {MsgAnswer::No};
    m.action(u"mnExit2"_s)->trigger();
    settle();
    EXPECT_EQ(endings, 1);
    EXPECT_FALSE(m.session.IsSessionSaved); // the guard leaves it
}

// A saved session whose file another program removes while the window
// keeps the focus: Ctrl+T, Ctrl+N, Ctrl+O and closing the window ask the
// save question before they let the session go, saying the file was
// removed (Cancel keeps it), and Yes writes the file again.
TEST_F(Lifecycle, AFileRemovedOutsideIsAskedAboutBeforeTheSessionGoes)
{
    Form1 &m = mainWindow(0);
    RegisterSessionCommands(m);
    RegisterExtraCommands(m);
    m.action(u"mnNew"_s)->trigger();
    settle();
    // Shortcuts reach a window only while it is active. The assertion stops the test here when
    // activation fails, instead of letting the key presses below look like commands that did
    // nothing.
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m, 5000));
    const QString path = cvtest::testDir() + u"/s.cpf"_s;
    // Focus goes back to the tree before the keys are sent, because an earlier command may have
    // moved it.
    const auto press = [&m](const QKeySequence &keys) {
        m.TreeView1->setFocus();
        QTest::keySequence(m.TreeView1, keys);
        settle();
    };
    // The answer is queued before the command is triggered, since the dialog takes it while the
    // command runs.
    ui.fileAnswers.push_back({true, {path}, 0});
    m.action(u"mnSaveAs"_s)->trigger();
    settle();
    ASSERT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(m.session.SessionFilePath, path);
    // The session has to count as saved at this point. Otherwise the questions below could come
    // from unsaved changes and would say nothing about the removed file.
    ASSERT_TRUE(m.session.IsSessionSaved);
    const QString script = m.session.SessionScript;

    const QString removed = path + u" was removed from the disk, do you want to save the session?"_s;
    // The ways to let the session go, each with a name for the failure trace. The last closes the
    // window directly, so it passes through the close guard without a shortcut.
    const struct {
        const char *what;
        std::function<void()> command;
    } commands[] = {
        {"Ctrl+T", [&] { press(QKeySequence(Qt::CTRL | Qt::Key_T)); }},
        {"Ctrl+N", [&] { press(QKeySequence(Qt::CTRL | Qt::Key_N)); }},
        {"Ctrl+O", [&] { press(QKeySequence(Qt::CTRL | Qt::Key_O)); }},
        {"the window closed", [&] {
             m.close();
             settle();
         }},
    };
    // Removed once for all the rounds. They all answer Cancel, which must not write the file, and
    // the last check in the loop confirms that it is still gone.
    ASSERT_TRUE(QFile::remove(path));
    for (const auto &c : commands) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        ui.messageAnswers = {MsgAnswer::Cancel};
        c.command();
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].text.toStdString(), removed.toStdString());
        EXPECT_TRUE(m.isVisible());
        // The one dialog is the Save As from the set-up. A count of 2 after Ctrl+O would mean that
        // the Open dialog came up although the question was cancelled.
        EXPECT_TRUE(ui.fileDialogs.size() == 1) << "no Open dialog after Cancel";
        EXPECT_EQ(m.session.SessionFilePath, path);
        EXPECT_EQ(m.session.SessionScript, script);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // Yes: the session is written again before it goes.
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::Yes};
    press(QKeySequence(Qt::CTRL | Qt::Key_T));
    ASSERT_EQ(ui.messages.size(), 1);
    // Both results count: the file is back, so the save took place, and the path is empty, so
    // Ctrl+T then closed the session.
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(m.session.SessionFilePath.isEmpty());
}

// Ctrl+S on a new session, which has no file yet, did nothing and said
// nothing (Save Session was off). It reaches Save Session, which asks for
// the file name as the toolbar's Save does, and writes the session there.
TEST_F(Lifecycle, CtrlSOnANewSessionAsksForItsFileName)
{
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        Form1 &m = mainWindow(platform);
        RegisterSessionCommands(m);
        RegisterExtraCommands(m);
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m, 5000));
        // Sends the keys to whichever view is showing, because a hidden widget cannot take the
        // focus.
        const auto press = [&m](const QKeySequence &keys) {
            QWidget *to = m.Text1->isVisible() ? static_cast<QWidget *>(m.Text1) : m.TreeView1;
            to->setFocus();
            QTest::keySequence(to, keys);
            settle();
        };
        press(QKeySequence(Qt::CTRL | Qt::Key_N));
        ASSERT_EQ(m.session.SessionFilePath, u"Unnamed"_s);
        // Cleared so that the counts below start at 0: the cancelled save makes 1 and the accepted
        // one makes 2.
        ui.fileDialogs.clear();
        // Cancelled: nothing written, the session as it was.
        press(QKeySequence(Qt::CTRL | Qt::Key_S));
        ASSERT_EQ(ui.fileDialogs.size(), 1);
        EXPECT_EQ(ui.fileDialogs[0].title, u"Save Session File As"_s);
        EXPECT_EQ(ui.fileDialogs[0].fileName, u"Unnamed"_s);
        EXPECT_EQ(m.session.SessionFilePath, u"Unnamed"_s);
        // The name carries the platform, new0.cpf and then new1.cpf, so the second round cannot
        // pass on the file written by the first.
        const QString path = cvtest::testDir() + QStringLiteral("/new%1.cpf").arg(platform);
        ui.fileAnswers.push_back({true, {path}, 0});
        press(QKeySequence(Qt::CTRL | Qt::Key_S));
        ASSERT_EQ(ui.fileDialogs.size(), 2);
        EXPECT_EQ(m.session.SessionFilePath, path);
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_TRUE(m.session.IsSessionSaved);
        EXPECT_EQ(m.panelText(1), u"Session saved"_s);
        // Its file now named, Ctrl+S writes it without asking.
        press(QKeySequence(Qt::CTRL | Qt::Key_S));
        // Still 2, the cancelled and the accepted dialog: the third Ctrl+S wrote to the known path
        // without asking.
        EXPECT_EQ(ui.fileDialogs.size(), 2);
        EXPECT_TRUE(ui.messages.isEmpty());
        Form1::unload();
        settle();
    }
}

TEST_F(Lifecycle, QuestionThreeClosesTheBuildConsole)
{
    ConsoleEnd console;
    // Published with the build console's own class name and caption, so that it can be found in
    // the directory as the real console would be.
    directory->publish({}, windowdir::WindowRole::Other, toolrun::consoleClassName(), toolrun::consoleCaption(), false,
                       &console);
    Form1 &m = mainWindow(0);
    m.session.OutputSisPath = u"/out/app.sis"_s;
    // The flag belongs to Module1, not to the window, so it outlasts Form1::unload() and the
    // second window asks the same question without its being set again.
    Module1::IsBuilding = true;
    // Reports the build as still running, which is the condition for the question to come up.
    lifecycleui::hooks.isBuildDone = [] { return false; };

    // No leaves the build running; the close goes on.
    ui.messageAnswers = {MsgAnswer::No};
    m.close();
    settle();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u"The file /out/app.sis is in progress.\r\nDo you want to cancel the process?     "_s);
    // The count is not reset in this test: it goes to 1, 2 and 3 as the three windows close.
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(console.received.isEmpty());
    Form1::unload();
    settle();

    Form1 &again = mainWindow(0);
    again.session.OutputSisPath = u"/out/app.sis"_s;
    ui.messageAnswers = {MsgAnswer::Yes};
    again.close();
    QElapsedTimer t;
    t.start();
    // The requests reach the console through the window directory and may arrive after close() has
    // returned. The loop serves events until both are in, and gives up after 5 seconds so that a
    // lost request fails the check below instead of hanging the test.
    while (console.received.size() < 2 && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The order is part of the check: cancel-mode has to arrive before close.
    EXPECT_EQ(console.received, (QStringList{u"cancel-mode"_s, u"close"_s}));
    EXPECT_EQ(endings, 2);

    // A console that is not there is no error.
    Form1::unload();
    settle();
    // A directory in which no console has been published. It is a local object, so the fixture's
    // directory has to be made the instance again before this test returns.
    WindowDirectory other(cvtest::testDir() + u"/windows2"_s, u"Corvane"_s);
    QDir().mkpath(other.root());
    WindowDirectory::setInstance(&other);
    Form1 &third = mainWindow(0);
    ui.messageAnswers = {MsgAnswer::Yes};
    third.close();
    settle();
    EXPECT_EQ(endings, 3);
    Form1::unload();
    WindowDirectory::setInstance(directory.get());
}

TEST_F(Lifecycle, RecentItemsOpenAndLeaveTheListAlone)
{
    Form1 &m = mainWindow(0);
    const QString dir = cvtest::testDir() + u"/recent/"_s;
    QDir().mkpath(dir);
    QStringList paths;
    for (const char *name : {"one.pkg", "two.pkg", "three.pkg"}) {
        QFile f(dir + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("&EN\r\n#{\"App\"}, (0x10000001),1,0,0,TYPE=SISAPP\r\n(0x101F6F88),0,0,0,{\"Series60ProductID\"}\r\n");
        paths << dir + QLatin1String(name);
    }
    for (const QString &p : paths)
        m.recent.SaveMRU(p);
    m.UpdateMRUList();
    // The order is read back from the list and not assumed, so the checks compare with what the
    // menu items stand for.
    const QStringList before = m.recent.items();
    ASSERT_EQ(before.size(), 3);

    m.action(u"mnMRU3"_s)->trigger();
    settle();
    EXPECT_EQ(m.session.SessionFilePath, before[2]);
    EXPECT_EQ(m.recent.items(), before);
    EXPECT_EQ(m.action(u"mnMRU3"_s)->text(), before[2]);
    // Three paths were stored, so the fourth item has nothing to show and stays hidden.
    EXPECT_FALSE(m.action(u"mnMRU4"_s)->isVisible());

    // Beyond the list, and a file deleted since: nothing opens, the item stays.
    m.runCommand(u"mnMRU7_Click"_s);
    // The file removed has to be the one behind item 1. The step therefore relies on the list
    // keeping the order in which the paths were stored, with one.pkg first.
    QFile::remove(paths[0]);
    m.action(u"mnMRU1"_s)->trigger();
    settle();
    EXPECT_EQ(m.session.SessionFilePath, before[2]);
    EXPECT_EQ(m.recent.items(), before);
    EXPECT_EQ(m.action(u"mnMRU1"_s)->text(), before[0]);
}

TEST_F(Lifecycle, ProjectPropertiesAndPlatformDialogsOpenOnce)
{
    Form1 &m = mainWindow(0);
    // A package script cannot hold project properties, so the command answers with a message and
    // opens no dialog.
    m.session.SessionFilePath = u"/work/app.pkg"_s;
    m.action(u"mnPP"_s)->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u"Properties can only store in Corvane Package File(.cpf)."_s);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(ui.messages[0].title, u"Corvane"_s);
    EXPECT_EQ(Form7::loaded(), nullptr);

    m.session.SessionFilePath = u"Unnamed"_s;
    m.action(u"mnPP"_s)->trigger();
    EXPECT_EQ(Form7::loaded(), nullptr);
    // Still the one message from the .pkg case: an Unnamed session is turned down without a word.
    EXPECT_EQ(ui.messages.size(), 1);

    // Accepted although its extension is neither .cpf nor in lower case, so the check on the name
    // has to allow .csd and ignore case.
    m.session.SessionFilePath = u"/work/App.CSD"_s;
    m.action(u"mnPP"_s)->trigger();
    Form7 *first = Form7::loaded();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    // Both menu items are tried while the dialog is open; each has to come back to the same object
    // and not build a second one.
    m.action(u"mnProp"_s)->trigger();
    m.action(u"mnPP"_s)->trigger();
    EXPECT_EQ(Form7::loaded(), first);
    delete first;

    m.action(u"mnChangePlatform"_s)->trigger();
    Form11 *dialog = Form11::loaded();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    m.action(u"mnChangePlatform"_s)->trigger();
    EXPECT_EQ(Form11::loaded(), dialog);
    int shown = 0;
    // Form11::loaded() can report just one dialog, so the top-level windows are counted as well.
    // Each visible Form11 adds 1 and other windows add 0, which would expose a second dialog.
    for (QWidget *w : QApplication::topLevelWidgets())
        shown += qobject_cast<Form11 *>(w) && w->isVisible();
    EXPECT_EQ(shown, 1);
    Form11::unload();
}

TEST_F(Lifecycle, ProjectPropertiesShowTheUidOfTheSessionsHeader)
{
    Form1 &m = mainWindow(1);
    for (const QString &uid : {u"0x10000004"_s, u"0x2000ABCD"_s}) {
        ASSERT_EQ(m.Render(u"&EN\r\n#{\"App\"},("_s + uid + u"),1,0,0\r\n"_s), Form1::RenderStatus::Done);
        // The command refuses .pkg files and ignores Unnamed, so the session needs a .cpf name
        // before the dialog will open.
        m.session.SessionFilePath = cvtest::testDir() + u"/app.cpf"_s;
        m.action(u"mnPP"_s)->trigger();
        ASSERT_NE(Form7::loaded(), nullptr);
        EXPECT_EQ(Form7::loaded()->Label9->text(), uid);
        // Deleted in each round, because an open dialog would be reused and the second UID would
        // not be tested on a newly built one.
        delete Form7::loaded();
    }
}

TEST_F(Lifecycle, SearchListPopupCommands)
{
    struct Opener : desktop::UrlOpener {
        QList<QUrl> urls;
        bool open(const QUrl &url) override
        {
            urls << url;
            return true;
        }
    } opener;
    // The opener is a local object, so the previous one is kept and put back at the end, before
    // this one goes out of scope.
    desktop::UrlOpener *previous = desktop::UrlOpener::setInstance(&opener);
    Form1 &m = mainWindow(0);
    m.action(u"mnNew"_s)->trigger();
    // Gives every path the same simple target, so the expected line can be written out:
    // /data/c/c.txt becomes "/data/c/c.txt"-"!:\x".
    Form1::hooks.AddFileEntry = [](const QString &path) { return u"\"%1\"-\"!:\\x\""_s.arg(path); };
    m.action(u"mnCLS"_s)->trigger();
    Form6 *f = Form6::loaded();
    ASSERT_NE(f, nullptr);
    // Builds three rows of name and Location. The folder is the first letter of the name, so b.txt
    // gets /data/b/, and the rows can be told apart by either column.
    auto fill = [f] {
        f->ListView1->clear();
        for (const char *n : {"a.txt", "b.txt", "c.txt"})
            new QTreeWidgetItem(f->ListView1, {QLatin1String(n), u"/data/"_s + QLatin1String(n).left(1) + u"/"_s});
    };
    fill();
    auto rows = [f] {
        QStringList out;
        for (int i = 0; i < f->ListView1->topLevelItemCount(); ++i)
            out << f->ListView1->topLevelItem(i)->text(0);
        return out;
    };

    // No row: the home folder; then the focused row's Location.
    m.action(u"mnOpenFolder"_s)->trigger();
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(1));
    m.action(u"mnOpenFolder"_s)->trigger();
    ASSERT_EQ(opener.urls.size(), 2);
    EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(QDir::homePath()));
    EXPECT_EQ(opener.urls[1], QUrl::fromLocalFile(u"/data/b/"_s));

    // Select All, Paste: every row's line in the session.
    m.action(u"mnSA4"_s)->trigger();
    EXPECT_EQ(f->windowTitle(), u"Search Files: 3 file(s) selected"_s);
    m.action(u"mnPaste4"_s)->trigger();
    // Each entry is the row's Location with its name appended, in row order, so Location has to
    // end in a slash.
    EXPECT_EQ(f->List2, (QStringList{u"/data/a/a.txt"_s, u"/data/b/b.txt"_s, u"/data/c/c.txt"_s}));
    EXPECT_TRUE(m.session.SessionScript.contains(u"/data/c/c.txt"_s));
    EXPECT_FALSE(m.session.IsSessionSaved);

    // Remove: the focused row even among several selected.
    f->ListView1->setCurrentItem(f->ListView1->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
    m.action(u"mnDel4"_s)->trigger();
    EXPECT_EQ(rows(), (QStringList{u"a.txt"_s, u"c.txt"_s}));
    // Deselect All: caption and paste list reset; Remove then does nothing.
    m.action(u"mnDSA"_s)->trigger();
    EXPECT_EQ(f->windowTitle(), u"Search Files"_s);
    EXPECT_TRUE(f->List2.isEmpty());
    m.action(u"mnDel4"_s)->trigger();
    EXPECT_EQ(rows().size(), 2);

    // Clear All keeps the caption and the paste list.
    fill();
    m.action(u"mnSA4"_s)->trigger();
    m.action(u"mnPaste4"_s)->trigger();
    const QString caption = f->windowTitle();
    m.action(u"mnCLA"_s)->trigger();
    EXPECT_EQ(f->ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(f->windowTitle(), caption);
    EXPECT_EQ(f->List2.size(), 3);

    // From Search again: the same dialog.
    m.action(u"mnCLS"_s)->trigger();
    EXPECT_EQ(Form6::loaded(), f);
    delete f;
    desktop::UrlOpener::setInstance(previous);
}

TEST_F(Lifecycle, CollectFromFoldersAppendsCompilesAndRestoresTheView)
{
    const QString root = cvtest::testDir() + u"/collect"_s;
    for (const char *f : {"a.txt", "b.txt", "Sub/c.txt"}) {
        QDir().mkpath(QFileInfo(root + u"/"_s + QLatin1String(f)).path());
        QFile file(root + u"/"_s + QLatin1String(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Form1 &m = mainWindow(0);
    m.action(u"mnNew"_s)->trigger();
    Form1::hooks.AddFileEntry = [](const QString &path) { return u"\"%1\"-\"!:\\x\""_s.arg(path); };

    // Cancel of the chooser: nothing added, the tree view back.
    const QString before = m.session.SessionScript;
    // A default answer is one that was not accepted, which the command sees as Cancel.
    ui.fileAnswers.push_back(FileDialogAnswer{});
    m.action(u"mnCLF"_s)->trigger();
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs[0].title, u"Collect files from folder(s)"_s);
    EXPECT_EQ(ui.fileDialogs[0].mode, FileDialogRequest::Mode::Folder);
    EXPECT_EQ(m.session.SessionScript, before);
    EXPECT_TRUE(m.TreeView1->isVisible());
    EXPECT_FALSE(m.Text1->isVisible());
    // The flag has to be down again on the cancelled path too, not just after a successful
    // collection.
    EXPECT_FALSE(Module1::IsCompiling);

    FileDialogAnswer pick;
    pick.accepted = true;
    pick.paths = {root};
    ui.fileAnswers.push_back(pick);
    m.action(u"mnCLF"_s)->trigger();
    const QStringList lines = m.session.SessionScript.split(u"\r\n"_s);
    const qsizetype c = lines.indexOf(u"\"%1/Sub/c.txt\"-\"!:\\x\""_s.arg(root));
    const qsizetype a = lines.indexOf(u"\"%1/a.txt\"-\"!:\\x\""_s.arg(root));
    ASSERT_GE(c, 0) << m.session.SessionScript.toStdString();
    // Files of a subfolder come before the folder's own files. A missing a.txt gives the index -1,
    // which fails this check as well.
    EXPECT_GT(a, c);
    EXPECT_FALSE(m.session.IsSessionSaved);
    EXPECT_TRUE(m.TreeView1->isVisible());
    EXPECT_FALSE(Module1::IsCompiling);
    EXPECT_GT(m.TreeView1->topLevelItemCount(), 0);
}

// A line typed into the PKG text view and not compiled yet stays when
// Search Files' Paste or Collect Files From Folders adds entries: the typed
// text becomes the session first, and Undo steps back to it. A typed line
// the compiler refuses is asked about first (the switch's recompile
// question): Cancel keeps it and adds nothing, No puts the session's
// script back, Yes compiles without it; the files are added after both.
TEST_F(Lifecycle, AddingFilesKeepsTextTypedInThePkgView)
{
    const QString root = cvtest::testDir() + u"/collect"_s;
    QDir().mkpath(root);
    ASSERT_TRUE(cvtest::writeFile(root + u"/found.txt"_s, "x"));
    Module1::ReadSetting(u"Corvane"_s, u"general"_s, u"recompile"_s, u"True"_s);
    const auto paste = [this](Form1 &m) {
        m.action(u"mnCLS"_s)->trigger();
        Form6 *f = Form6::loaded();
        new QTreeWidgetItem(f->ListView1, {u"found.txt"_s, cvtest::testDir() + u"/collect/"_s});
        // The rectangle is in the viewport's coordinates, so the click goes to the viewport and
        // not to the list itself. The click selects the row that Command1 then pastes.
        const QRect row = f->ListView1->visualItemRect(f->ListView1->topLevelItem(0));
        QTest::mouseClick(f->ListView1->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        delete f;
    };
    const auto collect = [this, root](Form1 &m) {
        ui.fileAnswers.push_back(FileDialogAnswer{true, {root}, 0});
        m.action(u"mnCLF"_s)->trigger();
    };
    const QString file = u"\"%1/found.txt\"-\"!:\\x\""_s.arg(root);
    const QString question = u"Text in text window has changed, do you want to recompile before proceed?"_s;
    // The two lambdas have different types, so they are wrapped in std::function to stand in one
    // list.
    for (const std::function<void(Form1 &)> &command :
         {std::function<void(Form1 &)>(paste), std::function<void(Form1 &)>(collect)}) {
        // No value stands for a typed line that compiles, where no question may come. The three
        // answers go with a line the compiler refuses.
        for (const std::optional<MsgAnswer> answer :
             {std::optional<MsgAnswer>(), std::optional(MsgAnswer::Cancel), std::optional(MsgAnswer::No),
              std::optional(MsgAnswer::Yes)}) {
            // The line starting with a semicolon is accepted; the one with an unclosed quote is
            // refused.
            const QString line = answer ? u"\"broken-line"_s : u";typed by hand"_s;
            SCOPED_TRACE(line.toStdString() + (answer ? " " + std::to_string(int(*answer)) : std::string()));
            Form1 &m = mainWindow(0);
            RegisterExtraCommands(m);
            m.action(u"mnNew"_s)->trigger();
            settle();
            // Set after RegisterExtraCommands, so that this fixed line is the one in force
            // whatever that call installs.
            Form1::hooks.AddFileEntry = [](const QString &path) { return u"\"%1\"-\"!:\\x\""_s.arg(path); };
            QTest::mouseClick(m.Picture4, Qt::LeftButton);
            ASSERT_TRUE(m.Text1->isVisible());
            // Taken before the typing. After Cancel the session must still equal this, while the
            // typed line lives on in the text view alone.
            const QString before = m.session.SessionScript;
            QTest::keyClick(m.Text1, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(m.Text1, Qt::Key_Return);
            QTest::keyClicks(m.Text1, line);
            ui.messages.clear();
            if (answer)
                ui.messageAnswers = {*answer};
            command(m);
            settle();
            const QString script = m.session.SessionScript;
            if (!answer) {
                EXPECT_TRUE(ui.messages.isEmpty());
                EXPECT_TRUE(script.contains(line)) << script.toStdString();
                EXPECT_TRUE(script.contains(file)) << script.toStdString();
                EXPECT_TRUE(m.Text1->toPlainText().contains(line));
                // The typed text and the added file have to be two separate steps: one Undo takes
                // out the file and leaves the line.
                ASSERT_TRUE(m.runCommand(u"mnUndo1_Click"_s));
                EXPECT_TRUE(m.session.SessionScript.contains(line)) << m.session.SessionScript.toStdString();
                EXPECT_FALSE(m.session.SessionScript.contains(file));
            } else {
                ASSERT_EQ(ui.messages.size(), 1);
                EXPECT_EQ(ui.messages[0].text, question);
                if (*answer == MsgAnswer::Cancel) {
                    // Nothing added, the typed text kept; the folder dialog never came.
                    EXPECT_EQ(script, before);
                    EXPECT_TRUE(m.Text1->toPlainText().endsWith(line));
                    EXPECT_TRUE(ui.fileDialogs.isEmpty());
                } else {
                    EXPECT_TRUE(script.contains(file)) << script.toStdString();
                    EXPECT_FALSE(m.Text1->toPlainText().contains(line));
                }
            }
            // After Cancel, the folder answer queued by collect is still unused. Left in place, it
            // would feed a dialog of a later round.
            ui.fileAnswers.clear();
            ui.fileDialogs.clear();
            ui.messageAnswers.clear();
            Form1::unload();
            settle();
        }
    }
}

TEST_F(Lifecycle, ALargeCollectionKeepsTheWindowServedAndAClosingStopsIt)
{
    const QString root = cvtest::testDir() + u"/large/"_s;
    for (int d = 0; d < 100; ++d) {
        const QString folder = root + u"D%1/"_s.arg(d);
        QDir().mkpath(folder);
        for (int i = 0; i < 100; ++i) {
            QFile f(folder + u"f%1.txt"_s.arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    Form1 &m = mainWindow(0);
    m.action(u"mnNew"_s)->trigger();
    // Atomic because the walk may call the hook from a thread other than the window's, while the
    // timer and the checks read on this one.
    std::atomic<int> made{0};
    QElapsedTimer clock;
    // When the walk made its last entry: the script's rendering after it
    // runs on the window's thread by design, and is not the walk's.
    std::atomic<qint64> walkEnd{std::numeric_limits<qint64>::max()};
    Form1::hooks.AddFileEntry = [&](const QString &path) {
        if (++made == 10000)
            walkEnd = clock.elapsed();
        return u"\"%1\"-\"!:\\x\""_s.arg(path);
    };
    QTimer tick;
    qint64 last = 0, gap = 0;
    QStringList shown;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // Only the part of a pause that lies within the walk counts. With ticks at 900 and 1400 ms
        // and the walk ending at 1000, the gap is 100 and not 500; the next tick finds last past
        // the end and is ignored. Until the end is known, walkEnd holds the largest value and cuts
        // nothing off.
        if (last < walkEnd)
            gap = std::max(gap, std::min(now, walkEnd.load()) - last);
        last = now;
        if (!m.panelText(2).isEmpty() && !shown.contains(m.panelText(2))) {
            if (shown.isEmpty())
                cvtest::shot(&m, u"lifecycle-collecting"_s);
            shown << m.panelText(2);
        }
    });
    FileDialogAnswer pick;
    pick.accepted = true;
    pick.paths = {root};
    ui.fileAnswers.push_back(pick);
    clock.start();
    tick.start(50);
    // trigger() returns when the collection is over. The ticks can fire in the meantime only if
    // events are served during the walk, which is what this test measures.
    m.action(u"mnCLF"_s)->trigger();
    tick.stop();
    // Served throughout the walk: no pause near the walk's own length. The
    // bound grows with the walk, so a loaded or sanitized run (several
    // times slower everywhere) does not read as a frozen window.
    const qint64 walk = walkEnd;
    EXPECT_EQ(made.load(), 10000);
    // A walk of 1200 ms is held to 500 ms, since a quarter of it would be just 300; one of 4000 ms
    // is allowed 1000.
    EXPECT_LT(gap, std::max<qint64>(500, walk / 4)) << "walk took " << walk << " ms";
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(m.session.SessionScript.contains(u"D99/f99.txt"_s));

    // Closing mid-walk (No to the save question) stops it; the program ends.
    made = 0;
    Form1::hooks.AddFileEntry = [&made](const QString &path) {
        ++made;
        // Half a millisecond for each of 10000 files makes the walk last at least 5 seconds if
        // they are handled one by one, so the close after 200 ms falls well inside it.
        QThread::usleep(500);
        return path;
    };
    ui.fileAnswers.push_back(pick);
    ui.messageAnswers = {MsgAnswer::No};
    QTimer::singleShot(200, &m, [&m] { m.close(); });
    m.action(u"mnCLF"_s)->trigger();
    EXPECT_EQ(endings, 1);
    EXPECT_LT(made.load(), 10000);
    // Nothing of the stopped walk entered the session.
    EXPECT_EQ(m.session.SessionScript.count(u"D0/f0.txt"_s), 1);
}
