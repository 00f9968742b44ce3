// The session commands on the real main window, entry editor and header
// window, offscreen: the insert commands, Edit Session, Open Session's
// dialog, drops on the three targets and the text box, the tree's and the
// text view's Edit commands and their keys.

#include "commands/OpenCommands.h"
#include "commands/ui/SessionCommands.h"
#include "entryeditor/EntryKinds.h"
#include "entryeditor/TargetTemplates.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"

#include "ScreenShot.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Deferred deletes go first because processEvents alone does not deliver them. There is a single
// pass, so a window that calls deleteLater while the events run stays until the next settle().
void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The tree items carry their colours as plain numbers in two custom data roles of column 0. An
// item without such data reads as 0, which none of the expected colours equals, so a node that was
// never painted fails the checks.
qint64 foreOf(QTreeWidgetItem *i) { return i->data(0, Qt::UserRole + 1).toLongLong(); }
qint64 backOf(QTreeWidgetItem *i) { return i->data(0, Qt::UserRole + 2).toLongLong(); }

// Compiles to seven tree entries, counted from 1: 1 the language line, 2 the package header, 3 the
// copy of a.txt, 4 the IF, 5 the copy of b.txt inside it, 6 the ENDIF, 7 the comment. The node
// numbers and counts in the tests below rest on this order, so a line added here shifts them.
const QString kScript = QStringLiteral("&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n"
                                       "\"a.txt\"-\"!:\\system\\apps\\a.txt\"\r\n"
                                       "IF exists(\"c:\\existing.txt\")\r\n\"b.txt\"-\"!:\\b.txt\"\r\nENDIF\r\n"
                                       ";a comment\r\n");

// Runs the session commands on the one real main window, with the entry pages and a few
// neighbouring commands replaced by recorders that append their name to `calls`. A test triggers a
// command and compares `calls` with the expected names, which checks the order and the number of
// calls as well as the choice.
class SessionCommands : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        // These two are static and outlive a test, so a kind or target left by an earlier test
        // would otherwise steer the dispatch here.
        Module1::EditedStatementKind.clear();
        Module1::EditedTargetPath.clear();
        Form1 &f = Form1::instance();
        RegisterSessionCommands(f);
        // The routines of other windows that these commands call: recorders.
        using Calls = Form1::EntryPageCalls;
        // Pairs each page routine's name with a pointer to its member, so that one loop can
        // install all the recorders. A routine added to EntryPageCalls needs a row here, or it
        // stays empty and its call goes unrecorded.
        const std::pair<const char *, std::function<void()> Calls::*> pages[] = {
            {"InitCopyFilePage", &Calls::InitCopyFilePage},
            {"InitEmbeddedSISPage", &Calls::InitEmbeddedSISPage},
            {"InitShowTextPage", &Calls::InitShowTextPage},
            {"InitOptionListPage", &Calls::InitOptionListPage},
            {"SetupCopyFilePage", &Calls::SetupCopyFilePage},
            {"SetupEmbeddedSISPage", &Calls::SetupEmbeddedSISPage},
            {"SetupShowTextPage", &Calls::SetupShowTextPage},
            {"SetupRemoveFilePage", &Calls::SetupRemoveFilePage},
            {"SetupOptionListPage", &Calls::SetupOptionListPage},
            {"SetupConditionBlockPage", &Calls::SetupConditionBlockPage},
            {"SetupCommentPage", &Calls::SetupCommentPage},
            {"SetupCapabilitiesPage", &Calls::SetupCapabilitiesPage},
        };
        Form1::entryPages = {};
        for (const auto &[name, member] : pages) {
            const QString n = QLatin1String(name);
            // The name is captured by value because the recorder runs long after the loop variable
            // is gone. It also captures the fixture itself, which is why TearDown has to empty
            // entryPages.
            Form1::entryPages.*member = [this, n] { calls << n; };
        }
        // Commands that the session commands hand over to, recorded as well: a header entry shows
        // up in `calls` as mnPC_Click, for instance, and opens no header window page of its own.
        for (const char *name : {"mnPI_Click", "mnPC_Click", "mnRQ_Click", "mnVendorLogo_Click", "mnSave_Click"}) {
            const QString n = QLatin1String(name);
            f.registerCommand(n, [this, n] { calls << n; });
        }
        f.show();
        settle();
    }
    // The editor and header windows go before the main window's own teardown. The page recorders
    // are emptied last: they point into this fixture, which gtest destroys after the test.
    void TearDown() override
    {
        Form3::Unload();
        Form2::unload();
        cvtest::MainWindowTest::TearDown();
        Form1::entryPages = {};
    }
    Form1 &form() { return Form1::instance(); }
    // A compiled session named by a path, unchanged.
    void load(const QString &script, int platform = 0)
    {
        // The platform is set before Render, so the script is compiled for it. The path and the
        // saved flag come after, so that each test starts from a named, unchanged session whatever
        // the compile did to them. An assertion failing here leaves only load(), and the calling
        // test runs on.
        Form1 &f = form();
        f.session.TargetPlatform = platform;
        ASSERT_EQ(f.Render(script), Form1::RenderStatus::Done);
        // Only a name: load() writes no file there. Tests that need a real file create one
        // themselves.
        f.session.SessionFilePath = cvtest::testDir() + "/live.pkg";
        f.session.IsSessionSaved = true;
        calls.clear();
    }
    QStringList calls;
};

// The page preparations that run, in this order, whenever the entry editor opens, before the
// loader of the chosen page.
const QStringList kInits = {"InitCopyFilePage", "InitEmbeddedSISPage", "InitShowTextPage", "InitOptionListPage"};

} // namespace

TEST_F(SessionCommands, InsertCommandsOpenTheEditorOnTheirPage)
{
    for (int platform : {0, 1}) {
        load(kScript, platform);
        for (const commands::InsertCommand &c : commands::insertCommands()) {
            Form1 &f = form();
            const std::string item = c.item.toStdString();
            // The three values are filled before each command so that clearing them shows. What
            // should be cleared differs from command to command and is taken from the command's
            // own table row.
            f.state.EditedStatement = "kept";
            f.List2 = QStringList{"IF option1", "\"x\"-\"!:\\x\""};
            Module1::EditedTargetPath = "old\\";
            calls.clear();
            ASSERT_TRUE(f.runCommand(c.item + "_Click")) << item;
            EXPECT_EQ(calls, kInits) << item;
            Form3 *e = Form3::loaded();
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->isVisible()) << item;
            EXPECT_FALSE(e->isModal()) << item;
            EXPECT_EQ(e->windowTitle(), entryeditor::kindCaption(c.tab, platform)) << item;
            // Tabs count from 1 and pages from 0, so the command for tab 8 must show page 7.
            EXPECT_EQ(e->visiblePage(), c.tab - 1) << item;
            EXPECT_EQ(f.state.EditedStatement.isEmpty(), c.clearEditedStatement) << item;
            EXPECT_EQ(f.List2.isEmpty(), c.clearList2) << item;
            // Only the popup's Copy Files presets a target, on the older
            // platform; otherwise the copy page's own preparation (a
            // stand-in here) has the last word.
            EXPECT_EQ(Module1::EditedTargetPath, c.item == "mnIS2" && platform == 0 ? "!:\\system\\apps\\" : "old\\")
                << item;
            // The kind list: the command's own highlight, or the tab switch's.
            QTreeWidgetItem *root = e->TreeView1->topLevelItem(0);
            // `k` runs from 1 to match the tab numbers, hence child(k - 1). The editor stays
            // loaded from one command to the next, so a highlight left on the previous command's
            // node would fail here.
            for (int k = 1; k <= root->childCount(); ++k) {
                QTreeWidgetItem *node = root->child(k - 1);
                if (k != c.tab) {
                    // Every node but the chosen one must be back in the plain colours, with the
                    // window's own background.
                    EXPECT_EQ(foreOf(node), 0x0080FF) << item << " node " << k;
                    EXPECT_EQ(backOf(node), e->windowColour()) << item << " node " << k;
                } else if (c.ownHighlight) {
                    // A command that sets its own highlight leaves different colours from one that
                    // relies on the tab switch, so the two branches show which of them painted
                    // last.
                    EXPECT_EQ(backOf(node), 0x69554E) << item;
                    EXPECT_EQ(foreOf(node), 0xFFFFFF) << item;
                } else {
                    EXPECT_EQ(backOf(node), 0xFFFFFF) << item;
                    EXPECT_EQ(foreOf(node), 0x0000FF) << item;
                }
            }
            if (c.tab == 8) {
                EXPECT_EQ(root->child(7)->text(0), platform ? "Properties" : "Capabilities");
            }
            // Centred on the screen.
            const QRect screen = e->screen()->geometry();
            // One pixel of slack for the integer halves. With a screen 800 wide and a window 401
            // wide, x is (800 - 401) / 2 = 199, and 199 + 200 - 400 gives -1.
            EXPECT_LE(std::abs(e->x() + e->width() / 2 - screen.width() / 2), 1) << item;
            EXPECT_LE(std::abs(e->y() + e->height() / 2 - screen.height() / 2), 1) << item;
            if (c.item == "mnIS" && platform == 1)
                cvtest::shot(e, "insert-copy-files");
        }
        // Unloaded only once per platform, after all the commands, so that captions depending on
        // the platform are built afresh for the next one.
        Form3::Unload();
        settle();
    }
}

TEST_F(SessionCommands, EditSessionDispatchesByTheCopiedTag)
{
    // An empty tree: Copy changes nothing, the tag left behind decides.
    load(QString());
    Form1 &f = form();
    QStringList tags;
    for (cv::compiler::EntryKind k : cv::compiler::statementKinds())
        tags << cv::compiler::EntryKindLabel(k);
    // The block tag is added by hand to the labels taken from the compiler's statement kinds, so
    // that it goes through the same check.
    tags << "IF:";
    for (const QString &tag : tags) {
        Module1::EditedStatementKind = tag;
        // The header window is unloaded before each tag, so finding it loaded afterwards proves
        // that this very command loaded it.
        Form2::unload();
        calls.clear();
        f.runCommand("mnEdEt_Click");
        // The expectation comes from the same table the command uses. This part therefore checks
        // that the command follows the table; the fixed cases further down pin what the table
        // says.
        const std::optional<commands::EditTarget> t = commands::editTargetOf(tag);
        ASSERT_TRUE(t);
        // A kind with a header opener calls that one command and nothing else. Any other kind runs
        // the four preparations and then its own loader.
        EXPECT_EQ(calls, t->headerOpener.isEmpty() ? kInits + QStringList{t->loader} : QStringList{t->headerOpener})
            << tag.toStdString();
        ASSERT_TRUE(Form2::isLoaded());
        EXPECT_TRUE(Form2::instance().XTab1->isEnabled());
    }
    // Wrong case, no colon, Manual Script: nothing opens.
    for (const char *tag : {"copy file:", "Comment", "if:", "Manual Script:"}) {
        // The tag has to match exactly, including case and the closing colon.
        Module1::EditedStatementKind = QLatin1String(tag);
        calls.clear();
        f.runCommand("mnEdEt_Click");
        EXPECT_TRUE(calls.isEmpty()) << tag;
    }

    // A real tree: the selected entry is copied first, its kind decides.
    load(kScript);
    struct Case {
        int node;
        QStringList calls;
    };
    // The language line and the package header share one command, and an IF and its ENDIF share
    // the condition page. Nodes 3 and 5 show that a copy entry opens the same page outside and
    // inside a block.
    const Case cases[] = {
        {1, {"mnPC_Click"}},
        {2, {"mnPC_Click"}},
        {3, kInits + QStringList{"SetupCopyFilePage"}},
        {4, kInits + QStringList{"SetupConditionBlockPage"}},
        {5, kInits + QStringList{"SetupCopyFilePage"}},
        {6, kInits + QStringList{"SetupConditionBlockPage"}},
        {7, kInits + QStringList{"SetupCommentPage"}},
    };
    for (const Case &c : cases) {
        f.session.SelectedNodeIndex = c.node;
        calls.clear();
        f.runCommand("mnEdEt_Click");
        EXPECT_EQ(calls, c.calls) << c.node;
        // The statement held for editing must be the selected entry's own, which shows that the
        // copy ran before the page was chosen.
        EXPECT_EQ(f.state.EditedStatement, f.session.tree.entry(c.node).statement) << c.node;
    }
    // Node 4 filled the block clipboard during the loop, but the last case is the comment. Copying
    // a single entry must have emptied the list again.
    EXPECT_EQ(f.List2.size(), 0);
    f.session.SelectedNodeIndex = 4;
    f.runCommand("mnEdEt_Click");
    // Two lines, the IF and its one branch entry. The ENDIF is not part of the copied block.
    EXPECT_EQ(f.List2.size(), 2) << "editing a block also makes it the clipboard";

    // During a compile nothing runs, not even the copy.
    f.session.SelectedNodeIndex = 3;
    // Node 3 is a file copy, so a copy that did run would turn this tag into "Copy File:". Finding
    // "Comment:" unchanged proves that it did not.
    Module1::EditedStatementKind = "Comment:";
    calls.clear();
    // A starting value that matches no tag: if the timer never fired during the compile, the last
    // check fails and does not pass by accident.
    QString copiedDuring = "unset";
    // A zero timer fires the first time Render lets events through, which puts the command in the
    // middle of the compile. Cancelling from the same handler keeps the test from compiling the
    // whole script.
    QTimer::singleShot(0, &f, [&] {
        f.runCommand("mnEdEt_Click");
        copiedDuring = Module1::EditedStatementKind;
        f.action("mnCancelCompile")->trigger();
    });
    // The script has to be long enough for Render to process events before it finishes. With the
    // seven entries alone the timer might only come up afterwards.
    QString big = kScript;
    for (int i = 0; i < 40000; ++i)
        big += QStringLiteral(";line %1\r\n").arg(i);
    f.Render(big);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(copiedDuring, "Comment:");
}

TEST_F(SessionCommands, OpenSessionAsksThroughTheDialog)
{
    load(kScript);
    Form1 &f = form();
    // Set beforehand so that its reset shows. The command clears it even though the dialog is
    // cancelled, while the tree keeps its seven entries.
    f.session.IsStubSis = true;
    {
        ScriptedInteraction ui; // the dialog is cancelled
        f.runCommand("mnOpen_Click");
        ASSERT_EQ(ui.fileDialogs.size(), 1);
        const FileDialogRequest &r = ui.fileDialogs[0];
        EXPECT_EQ(r.title, "Open Session File");
        EXPECT_EQ(r.filter, commands::openSessionDialog().filter);
        EXPECT_EQ(r.filterIndex, 0);
        EXPECT_FALSE(f.session.IsStubSis);
        EXPECT_EQ(f.session.tree.count(), 7);
    }
    // Changed session, No, cancelled dialog: the session is still the changed one.
    f.session.IsSessionSaved = false;
    {
        ScriptedInteraction ui;
        ui.messageAnswers = {MsgAnswer::No};
        f.runCommand("mnOpen_Click");
        ASSERT_EQ(ui.messages.size(), 1);
        // The two spaces after the comma belong to this prompt. The window's drop prompt has one,
        // so the comparison also tells which of the texts was used.
        EXPECT_EQ(ui.messages[0].text, f.session.SessionFilePath + " has changed,  do you want to save the session?");
        EXPECT_FALSE(f.session.IsSessionSaved);
    }
    // While a build runs Open waits for it: no question, no dialog, the
    // session the build was started for stays.
    const QString path = cvtest::testDir() + "/Chosen.PKG";
    // A real, openable session file, so that the path staying the same can only come from the
    // running build.
    cvtest::writeFile(path, ";Symbian OS 9.x\r\n;chosen\r\n");
    const QString before = f.session.SessionFilePath;
    // The session is still marked changed from the step above, and both answers are ready. Without
    // the build check the command would ask, take No, open the dialog and switch to the new path.
    Module1::IsBuilding = true;
    {
        ScriptedInteraction ui;
        ui.messageAnswers = {MsgAnswer::No};
        ui.fileAnswers = {FileDialogAnswer{true, {path}, 0}};
        f.runCommand("mnOpen_Click");
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_TRUE(ui.fileDialogs.isEmpty());
        EXPECT_EQ(f.session.SessionFilePath, before);
    }
    // The flag is static, so leaving it set would hold back Open and the drops in later tests.
    Module1::IsBuilding = false;
}

namespace {

// A string containing "://" is taken as a URL as it stands, and anything else becomes a local file
// URL. "C:/x.pkg" has only one slash after the colon, so it still counts as a file. The caller
// must hold the returned pointer for as long as the events are being sent.
std::shared_ptr<QMimeData> filesData(const QStringList &paths)
{
    auto m = std::make_shared<QMimeData>();
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << (p.contains("://") ? QUrl(p) : QUrl::fromLocalFile(p));
    m->setUrls(urls);
    return m;
}

std::shared_ptr<QMimeData> textData(const QString &text)
{
    auto m = std::make_shared<QMimeData>();
    m->setText(text);
    return m;
}

// What the drag source would learn from the target: whether the drag was taken, and the action it
// would show. Both are read after the enter event, before any drop.
struct DropReply {
    bool enterAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag entering the widget and, when it was taken, dropped there.
DropReply dropOn(QWidget *target, const QMimeData *data, bool drop = true)
{
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    DropReply r{enter.isAccepted(), enter.dropAction()};
    // As in a real drag, the drop is sent only to a target that took the enter event. With `drop`
    // false just the entering is played.
    if (drop && enter.isAccepted()) {
        QDropEvent d(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &d);
    }
    return r;
}

} // namespace

TEST_F(SessionCommands, DropsOnTheWindowTheFrameAndTheTree)
{
    const QString dir = cvtest::testDir();
    const QString a = dir + "/a.pkg", b = dir + "/b.pkg", c = dir + "/c d ü.pkg";
    // The third name has spaces and a letter outside ASCII, so opening it also checks that the
    // path survives the way into a URL and back.
    for (const QString &p : {a, b, c})
        cvtest::writeFile(p, (";Symbian OS 9.x\r\n;" + QFileInfo(p).baseName() + "\r\n").toUtf8());
    Form1 &f = form();
    struct Target {
        const char *name;
        QWidget *widget;
        const char *prompt;
    };
    // The tree's drag events arrive at its viewport, so that is the widget to send to. The prompts
    // differ in one space after the comma, and this ties each target to its own command.
    const Target targets[] = {
        {"window", &f, " has changed, do you want to save the session?"},
        {"frame", f.Frame1, " has changed,  do you want to save the session?"},
        {"tree", f.TreeView1->viewport(), " has changed,  do you want to save the session?"},
    };
    for (const Target &t : targets) {
        // Three files: the last opens, after the target's prompt.
        load(kScript);
        f.session.IsSessionSaved = false;
        // Taken once per target and compared after the later loads too, because load() gives the
        // session the same path every time.
        const QString live = f.session.SessionFilePath;
        {
            ScriptedInteraction ui;
            ui.messageAnswers = {MsgAnswer::No};
            auto data = filesData({a, b, c});
            const DropReply r = dropOn(t.widget, data.get());
            EXPECT_TRUE(r.enterAccepted) << t.name;
            EXPECT_EQ(r.action, Qt::CopyAction) << t.name;
            ASSERT_EQ(ui.messages.size(), 1) << t.name;
            EXPECT_EQ(ui.messages[0].text, live + t.prompt) << t.name;
            EXPECT_EQ(f.session.SessionFilePath, c) << t.name;
        }
        // After No, a folder or a missing file adopts nothing: still changed.
        for (const QString &nothing : {dir, dir + "/gone.pkg"}) {
            load(kScript);
            f.session.IsSessionSaved = false;
            ScriptedInteraction ui;
            ui.messageAnswers = {MsgAnswer::No};
            auto data = filesData({nothing});
            // The question comes before the path is looked at, so it is asked once even when
            // nothing can be opened. Answering No must not mark the session saved: its changes are
            // still there.
            dropOn(t.widget, data.get());
            EXPECT_EQ(ui.messages.size(), 1) << t.name;
            EXPECT_EQ(f.session.SessionFilePath, live) << t.name;
            EXPECT_FALSE(f.session.IsSessionSaved) << t.name;
            EXPECT_EQ(f.session.ScriptLengthBaseline, 0) << t.name;
        }
        // Text or a remote URL alone: no copy shown, nothing opens.
        for (auto data : {textData(a), filesData({"https://example.com/x.pkg"})}) {
            load(kScript);
            ScriptedInteraction ui;
            const DropReply r = dropOn(t.widget, data.get());
            // Only taking the drag and showing a copy together count as an offer to open. A target
            // may accept the event as long as it does not show the copy action.
            EXPECT_FALSE(r.enterAccepted && r.action == Qt::CopyAction) << t.name;
            EXPECT_TRUE(ui.messages.isEmpty()) << t.name;
            EXPECT_EQ(f.session.SessionFilePath, live) << t.name;
        }
        // While a build runs: nothing, not even the prompt.
        load(kScript);
        // Marked changed so that a drop getting past the build check would raise the prompt.
        f.session.IsSessionSaved = false;
        Module1::IsBuilding = true;
        {
            ScriptedInteraction ui;
            auto data = filesData({a});
            dropOn(t.widget, data.get());
            EXPECT_TRUE(ui.messages.isEmpty()) << t.name;
            EXPECT_EQ(f.session.SessionFilePath, live) << t.name;
        }
        Module1::IsBuilding = false;
    }
    // A bitmap dropped on the window goes to the converter; after No the
    // session is still the changed one.
    load(kScript);
    f.session.IsSessionSaved = false;
    const QString mbm = dir + "/p.mbm";
    cvtest::writeFile(mbm, "x");
    QStringList started;
    // Stands in for starting a program, so nothing is launched. Returning true reports a
    // successful start.
    Form1::hooks.startProgram = [&](const QString &program, const QStringList &) {
        started << program;
        return true;
    };
    ScriptedInteraction ui;
    ui.messageAnswers = {MsgAnswer::No, MsgAnswer::Cancel};
    auto data = filesData({mbm});
    dropOn(&f, data.get());
    EXPECT_FALSE(f.session.IsSessionSaved);
    EXPECT_EQ(f.session.tree.count(), 7);
}

TEST_F(SessionCommands, TheTextBoxTakesNoDrops)
{
    load(kScript);
    Form1 &f = form();
    f.runCommand("Switch");
    ASSERT_TRUE(f.state.IsPkgEditorView);
    const QString text = f.textValue();
    bool frameReached = false;
    // Watches the drag events reaching the frame without stopping them. The frame opens dropped
    // files, as the test above shows, so a drop passed on from the text box would open a session.
    struct Spy : QObject {
        bool *reached;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::DragEnter || e->type() == QEvent::Drop)
                *reached = true;
            return false;
        }
    } spy;
    spy.reached = &frameReached;
    f.Frame1->installEventFilter(&spy);
    ScriptedInteraction ui;
    // Both kinds matter: a file could open a session, and plain text is what a text box inserts by
    // default.
    for (auto data : {filesData({cvtest::testDir() + "/x.pkg"}), textData("inserted")}) {
        const DropReply r = dropOn(f.Text1->viewport(), data.get());
        EXPECT_NE(r.action, Qt::CopyAction);
        // dropOn() sends no drop once the enter event is refused. This one is sent regardless, so
        // that the drop itself is covered too.
        QDropEvent d(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.Text1->viewport(), &d);
    }
    f.Frame1->removeEventFilter(&spy);
    EXPECT_FALSE(frameReached);
    EXPECT_EQ(f.textValue(), text);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(f.session.SessionFilePath, cvtest::testDir() + "/live.pkg");
}

TEST_F(SessionCommands, AnEntryDraggedOverTheBareWindowStopsTheScroll)
{
    load(kScript);
    Form1 &f = form();
    auto data = std::make_unique<QMimeData>();
    data->setData(commands::EntryDragMimeType, "3");
    // The timer is started in each round because the first round stops it. With dragging enabled
    // the entry's arrival ends the scroll; with it disabled the drag is ignored and the timer runs
    // on, hence the stop() at the end.
    for (bool enabled : {true, false}) {
        f.state.settings.IsDragEnabled = enabled;
        f.Timer5->start();
        const DropReply r = dropOn(&f, data.get(), false);
        EXPECT_EQ(f.Timer5->isActive(), !enabled);
        EXPECT_NE(r.action, Qt::CopyAction);
    }
    f.Timer5->stop();
}

TEST_F(SessionCommands, TreeCommandsThroughTheWindowAndTheirKeys)
{
    load(kScript);
    Form1 &f = form();
    ASSERT_FALSE(f.state.IsPkgEditorView);
    f.activateWindow();
    f.TreeView1->setFocus();
    // The tree commands act on SelectedNodeIndex. Later steps set just this number, without moving
    // the tree's current row.
    f.session.SelectedNodeIndex = 3;
    f.TreeView1->setCurrentItem(f.treeItem(3));
    const QString copyLine = f.session.tree.entry(3).statement;
    QTest::keyClick(f.TreeView1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(f.state.EditedStatement, copyLine);
    EXPECT_EQ(Module1::EditedStatementKind, "Copy File:");
    f.session.SelectedNodeIndex = 7;
    QTest::keyClick(f.TreeView1, Qt::Key_B, Qt::ControlModifier); // Paste After
    ASSERT_EQ(f.session.tree.count(), 8);
    EXPECT_EQ(f.session.tree.entry(8).statement, copyLine);
    EXPECT_FALSE(f.session.IsSessionSaved);
    f.session.SelectedNodeIndex = 8;
    QTest::keyClick(f.TreeView1, Qt::Key_Delete); // the tree's Delete key
    EXPECT_EQ(f.session.tree.count(), 7);
    // Taken with seven entries. Cutting the IF and its branch leaves five and moves the ENDIF from
    // 6 to 4, so pasting before entry 4 has to give exactly this script again.
    const QString before = f.session.SessionScript;
    f.session.SelectedNodeIndex = 4;
    QTest::keyClick(f.TreeView1, Qt::Key_X, Qt::ControlModifier); // the IF and its branch; its ENDIF stays
    EXPECT_EQ(f.session.tree.count(), 5);
    EXPECT_EQ(f.List2.size(), 2);
    f.session.SelectedNodeIndex = 4;
    QTest::keyClick(f.TreeView1, Qt::Key_V, Qt::ControlModifier); // back before the ENDIF
    EXPECT_EQ(f.session.SessionScript, before);
    f.session.SelectedNodeIndex = 7;
    QTest::keyClick(f.TreeView1, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(f.session.tree.count(), 6);
    // The popup's twins run the same commands.
    f.session.SelectedNodeIndex = 3;
    f.runCommand("mnCopy2_Click");
    EXPECT_EQ(Module1::EditedStatementKind, "Copy File:");
    f.runCommand("mnPasteA2_Click");
    EXPECT_EQ(f.session.tree.count(), 7);
    // The edits above marked the session changed, so it is set back to saved to see what Delete
    // All does to the mark.
    f.session.IsSessionSaved = true;
    QTest::keyClick(f.TreeView1, Qt::Key_A, Qt::ControlModifier); // Delete All, not Select All
    EXPECT_TRUE(f.session.tree.isEmpty());
    EXPECT_TRUE(f.session.IsSessionSaved) << "Delete All does not mark the session";

    // In the PKG view the same keys are the text box's own.
    load(kScript);
    f.runCommand("Switch");
    ASSERT_TRUE(f.state.IsPkgEditorView);
    f.Text1->setFocus();
    f.session.SelectedNodeIndex = 3;
    // In the tree these keys would overwrite this marker with entry 3, delete that entry or empty
    // the tree. The count of seven and the unchanged marker show that none of that happened.
    f.state.EditedStatement = "unchanged";
    QTest::keyClick(f.Text1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.Text1, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(f.Text1, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(f.Text1, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(f.session.tree.count(), 7);
    EXPECT_EQ(f.state.EditedStatement, "unchanged");
    // Seven statements with a line end after each give seven line feeds, so Ctrl+A and Ctrl+C took
    // the whole text.
    EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 7);
    // Qt returns a paragraph separator for each line break in selectedText(), one character for
    // one, so the sizes can be compared although the strings differ.
    EXPECT_EQ(f.Text1->textCursor().selectedText().size(), f.Text1->toPlainText().size());
}

TEST_F(SessionCommands, AClickSelectsWhatDeleteRemovesWhateverTheDragSetting)
{
    Module1::ReadSetting("Corvane", "general", "drag", "True");
    Form1 &f = form();
    int popups = 0;
    // The popup is counted and not shown, so no open menu takes the clicks that follow.
    Form1::hooks.showPopup = [&popups](QMenu *, const QPoint &) { ++popups; };
    for (const char *drag : {"False", "True"}) {
        Module1::WriteSetting("Corvane", "general", "drag", drag);
        load("&EN\r\n;one\r\n;two\r\n;three\r\n");
        f.TreeView1->show();
        settle();
        QWidget *vp = f.TreeView1->viewport();
        // Looked up anew for each click, because every load rebuilds the tree and its items.
        const auto at = [&f](int node) { return f.TreeView1->visualItemRect(f.treeItem(node)).center(); };
        for (int node : {4, 2}) {
            QTest::mouseClick(vp, Qt::LeftButton, {}, at(node));
            EXPECT_EQ(f.TreeView1->currentItem(), f.treeItem(node)) << drag;
            EXPECT_EQ(f.session.SelectedNodeIndex, node) << drag;
            EXPECT_EQ(f.panelText(3), QStringLiteral("Ln %1").arg(node)) << drag;
        }
        // A right click selects too, for the popup's commands.
        QTest::mouseClick(vp, Qt::RightButton, {}, at(3));
        EXPECT_EQ(f.session.SelectedNodeIndex, 3) << drag;
        // The right click left entry 3 selected. This click moves to 2, so Delete must remove
        // ";one", and losing ";two" would mean that the old selection was used.
        QTest::mouseClick(vp, Qt::LeftButton, {}, at(2));
        f.TreeView1->setFocus();
        QTest::keyClick(f.TreeView1, Qt::Key_Delete);
        QStringList left;
        for (int i = 1; i <= f.session.tree.count(); ++i)
            left << f.session.tree.entry(i).statement.trimmed();
        EXPECT_EQ(left, QStringList({"&EN", ";two", ";three"})) << drag;
    }
    // One right click for each of the two drag settings; the left clicks open no popup.
    EXPECT_EQ(popups, 2);
}

// With dragging off, the tree's popup acts on the entry right-clicked, not
// on the one selected before (perhaps scrolled out of view): Edit > Delete
// on a comment of a fixture deletes that comment and nothing else.
TEST_F(SessionCommands, ThePopupDeletesTheRightClickedEntryWithDraggingOff)
{
    CV_REQUIRE_FIXTURES();
    Module1::ReadSetting("Corvane", "general", "drag", "True");
    Module1::WriteSetting("Corvane", "general", "drag", "False");
    Form1 &f = form();
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(1); };
    QMenu *shownPopup = nullptr;
    // Shows the real menu with popup(), which returns at once. A blocking exec() would keep the
    // test from clicking in it.
    Form1::hooks.showPopup = [&shownPopup](QMenu *m, const QPoint &at) {
        m->popup(at);
        shownPopup = m;
    };
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, cvtest::fixture("pkg/v9-testall.pkg")),
              session::OpenOutcome::Opened);
    f.TreeView1->show();
    settle();
    const auto texts = [&f] {
        QStringList t;
        for (int i = 1; i <= f.session.tree.count(); ++i)
            t << f.treeItem(i)->text(0);
        return t;
    };
    const QStringList before = texts();
    // indexOf counts from 0 and the tree from 1. A missing comment gives -1 + 1 = 0, which the
    // assertion below catches.
    const int comment = int(before.indexOf("Comment: ; UNICODE file")) + 1;
    ASSERT_GT(comment, 0) << qPrintable(before.join('\n'));
    // An entry selected elsewhere first (as after the open).
    QTreeWidgetItem *earlier = f.treeItem(comment == 1 ? 2 : comment - 1);
    QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {}, f.TreeView1->visualItemRect(earlier).center());
    ASSERT_EQ(f.TreeView1->currentItem(), earlier);

    // An entry out of view has its rectangle outside the viewport, and the click would miss it.
    f.TreeView1->scrollToItem(f.treeItem(comment));
    QTest::mouseClick(f.TreeView1->viewport(), Qt::RightButton, {},
                      f.TreeView1->visualItemRect(f.treeItem(comment)).center());
    ASSERT_EQ(shownPopup, f.menu("mnpop"));
    // Edit, then Delete, clicked in the menus as they show.
    QMenu *edit = f.menu("mnED2");
    QTest::mouseClick(shownPopup, Qt::LeftButton, {}, shownPopup->actionGeometry(edit->menuAction()).center());
    // The submenu does not have to be up as soon as the click returns, so the test waits for it,
    // up to five seconds, before asking for the position of its item.
    ASSERT_TRUE(cvtest::spinUntil([edit] { return edit->isVisible(); }, 5000));
    QAction *del = f.action("mnDel2");
    ASSERT_TRUE(del->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(del).center());
    settle();

    QStringList expected = before;
    expected.removeAt(comment - 1);
    // Comparing every caption also shows that the entry selected earlier, right beside the
    // comment, is still there.
    EXPECT_EQ(texts(), expected);
}

TEST_F(SessionCommands, PasteAfterOnAnEmptyTreeOrWithoutSelectionAppendsOnlyTheStatement)
{
    ScriptedInteraction ui;
    Form1 &f = form();
    // An assertion failing inside a lambda leaves only the lambda. The callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
    const auto copyTheBlock = [&f] {
        // Edit Session's copy of the IF line: the line and its branch.
        f.TreeView1->show();
        settle();
        QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {},
                          f.TreeView1->visualItemRect(f.treeItem(4)).center());
        f.TreeView1->setFocus();
        QTest::keyClick(f.TreeView1, Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(f.List2.size(), 2);
    };
    const QString ifLine = "IF exists(\"c:\\existing.txt\")";

    // Nothing selected (as an open leaves the session): the statement goes
    // after every entry, the branch line of the list does not.
    load(kScript);
    ASSERT_NO_FATAL_FAILURE(copyTheBlock());
    ASSERT_EQ(f.state.EditedStatement, ifLine);
    // Both the number and the tree's current row are cleared, so no trace of the click on entry 4
    // remains.
    f.session.SelectedNodeIndex = 0;
    f.TreeView1->setCurrentItem(nullptr);
    QTest::keyClick(f.TreeView1, Qt::Key_B, Qt::ControlModifier);
    // Eight, not nine: the block clipboard holds two lines, but only the statement is appended.
    ASSERT_EQ(f.session.tree.count(), 8);
    EXPECT_EQ(f.session.tree.entry(8).statement.trimmed(), ifLine);

    // An empty tree: the same, without an undo step.
    load(kScript);
    ASSERT_NO_FATAL_FAILURE(copyTheBlock());
    QTest::keyClick(f.TreeView1, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(f.session.tree.isEmpty());
    // Read after Delete All, so that only the paste is measured.
    const int undo = f.session.UndoIndex;
    QTest::keyClick(f.TreeView1, Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(f.session.tree.count(), 1);
    EXPECT_EQ(f.session.tree.entry(1).statement.trimmed(), ifLine);
    EXPECT_EQ(f.session.UndoIndex, undo);
}

TEST_F(SessionCommands, TextViewCommandsUseTheSystemClipboard)
{
    load(kScript);
    Form1 &f = form();
    f.runCommand("Switch");
    // Disabled first, so that finding it enabled below is the work of the cut.
    f.action("mnUndo3")->setEnabled(false);
    QTextCursor cur = f.Text1->textCursor();
    cur.movePosition(QTextCursor::Start);
    // From the start two lines down, keeping the anchor: this selects the language line and the
    // header with their line ends.
    cur.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
    f.Text1->setTextCursor(cur);
    const QString script = f.session.SessionScript;
    f.runCommand("mnCut3_Click");
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("&EN\n#{"));
    EXPECT_TRUE(f.action("mnUndo3")->isEnabled());
    EXPECT_FALSE(f.Text1->toPlainText().startsWith("&EN"));
    // The cut left the cursor at the start of the text, so the paste puts the two lines back where
    // they were.
    f.runCommand("mnPaste3_Click");
    EXPECT_TRUE(f.Text1->toPlainText().startsWith("&EN"));
    f.runCommand("mnDA3_Click");
    EXPECT_TRUE(f.Text1->toPlainText().isEmpty());
    EXPECT_EQ(f.session.SessionScript, script) << "the script follows the text only on a compile";
    EXPECT_EQ(f.session.tree.count(), 7);
}

namespace {

// The window with a menu open: the whole screen where there is one (Xvfb),
// else the menu alone.
void shotWithMenu(QMenu *menu, const QPoint &at, const QString &name, QMenu *submenu = nullptr)
{
    menu->popup(at);
    if (submenu) // open beside it, as when the pointer rests on its item
        submenu->popup(at + QPoint(menu->sizeHint().width(), 0));
    // Five rounds of 20 ms give the menus about a tenth of a second to be painted before the
    // picture is taken.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
    if (QGuiApplication::platformName() == "xcb") {
        cvtest::shot(QGuiApplication::primaryScreen()->grabWindow(0), name);
    } else {
        cvtest::shot(menu, name);
    }
    if (submenu)
        submenu->hide();
    menu->hide();
}

} // namespace

TEST_F(SessionCommands, MenusSetTheirItemsAsTheyDropDown)
{
    load(kScript);
    Form1 &f = form();
    f.activateWindow();
    f.session.SelectedNodeIndex = 3;
    f.TreeView1->setCurrentItem(f.treeItem(3));
    f.state.EditedStatement.clear();
    QMenu *ed = f.menu("mnEd"), *ed2 = f.menu("mnED2"), *pop = f.menu("mnpop");
    // The items are enabled and disabled when this signal comes. Emitting it by hand refreshes
    // them without putting the menu on the screen.
    emit ed->aboutToShow();
    EXPECT_TRUE(f.action("mnCut")->isEnabled());
    EXPECT_FALSE(f.action("mnPaste")->isEnabled());
    EXPECT_FALSE(f.action("mnPasteA")->isEnabled());
    // A shortcut follows the state as it is when pressed: with nothing
    // copied, Paste After's does nothing.
    f.TreeView1->setFocus();
    QTest::keyClick(f.TreeView1, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(f.session.tree.count(), 7);
    f.action("mnCopy")->trigger();
    EXPECT_EQ(f.state.EditedStatement, f.session.tree.entry(3).statement);
    emit ed->aboutToShow();
    EXPECT_TRUE(f.action("mnPasteA")->isEnabled());
    EXPECT_TRUE(f.action("mnPaste")->isEnabled());
    shotWithMenu(ed, f.mapToGlobal(QPoint(40, 20)), "edit-menu-selection");
    emit ed2->aboutToShow();
    shotWithMenu(pop, f.mapToGlobal(QPoint(120, 140)), "tree-popup-selection", ed2);
    // The File menu: the session file is gone, so Save Session is not offered.
    f.action("mnSave")->setEnabled(true);
    // load() names a file that was never written. The item was enabled by hand just before, so
    // finding it off is the menu's own doing.
    emit f.menu("mnFile")->aboutToShow();
    EXPECT_FALSE(f.action("mnSave")->isEnabled());

    // During a compile: the Edit menu offers nothing, the popup only Copy.
    bool editOff = false, popupCopyOnly = false;
    // Runs inside Render, as soon as it lets events through. Both flags start false, so a handler
    // that never ran fails the checks, and each item is then folded in with &&, so one wrong item
    // is enough to fail.
    QTimer::singleShot(0, &f, [&] {
        emit ed->aboutToShow();
        editOff = true;
        for (const char *i : {"mnCut", "mnCopy", "mnPaste", "mnPasteA", "mnDel", "mnDA", "mnUndo1", "mnRedo1"})
            editOff = editOff && !f.action(i)->isEnabled();
        shotWithMenu(ed, f.mapToGlobal(QPoint(40, 20)), "edit-menu-compiling");
        emit ed2->aboutToShow();
        popupCopyOnly = f.action("mnCopy2")->isEnabled();
        for (const char *i : {"mnCut2", "mnPaste2", "mnPasteA2", "mnDel2", "mnDA2"})
            popupCopyOnly = popupCopyOnly && !f.action(i)->isEnabled();
        shotWithMenu(pop, f.mapToGlobal(QPoint(120, 140)), "tree-popup-compiling", ed2);
        f.action("mnCancelCompile")->trigger();
    });
    QString big = kScript;
    for (int i = 0; i < 60000; ++i)
        big += QStringLiteral(";line %1\r\n").arg(i);
    f.Render(big);
    EXPECT_TRUE(editOff);
    EXPECT_TRUE(popupCopyOnly);
}

TEST_F(SessionCommands, EditSessionAndInsertWithTheRealPages)
{
    // Installs the real pages over the recorders set by SetUp. TearDown empties them again, so the
    // next test starts with its own recorders.
    InstallEntryEditor();
    load(kScript, 1);
    Form1 &f = form();
    f.session.SelectedNodeIndex = 3;
    f.runCommand("mnEdEt_Click");
    Form3 *e = Form3::loaded();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->windowTitle(), "Entry - Copy File");
    EXPECT_EQ(e->visiblePage(), 0);
    EXPECT_EQ(e->Text1->text(), "a.txt");
    // Both Copy Files commands start a new entry on the default row, with
    // its folder as the target.
    const QString folder = "!:\\private\\10000001\\" + entryeditor::OutputBaseName(f.session.OutputSisPath) + "\\";
    // The popup's command runs first. It presets a target on platform 0 alone; on platform 1, used
    // here, both commands must end with an empty preset and the same folder, built from the
    // package's 10000001 and the output's base name.
    for (const char *command : {"mnIS2_Click", "mnIS_Click"}) {
        f.runCommand(command);
        EXPECT_EQ(Module1::EditedTargetPath, "") << command;
        EXPECT_EQ(e->Combo1->currentIndex(), 1) << command;
        EXPECT_EQ(e->Text2->text(), folder) << command;
    }
    EXPECT_TRUE(f.state.EditedStatement.isEmpty());
}

TEST_F(SessionCommands, ShowTextAndRemoveFilesWithTheRealPages)
{
    InstallEntryEditor();
    // Three languages, so the header carries three names, and the text page must list three rows.
    const QString threeLanguages = QStringLiteral("&EN,FR,GE\r\n#{\"App\",\"App\",\"App\"},(0x10000001),1,0,0\r\n"
                                                  "\"a.txt\"-\"!:\\system\\apps\\a.txt\"\r\n");
    struct Case {
        const char *item;
        int page;
        bool pasteKept; // the copied entry is still offered to Paste
    };
    // Each page is reached by two commands. The first of each pair drops the copied entry and its
    // twin from the popup keeps it, which shows in whether Paste After is still offered.
    const Case cases[] = {{"mnST", 2, false}, {"mnST2", 2, true}, {"mnRM", 3, false}, {"mnRM2", 3, true}};
    for (int platform : {0, 1}) {
        for (const Case &c : cases) {
            load(threeLanguages, platform);
            Form1 &f = form();
            f.session.SelectedNodeIndex = 3;
            // Gives Paste something to offer before each command; without it the kept and the
            // dropped cases would look the same.
            f.runCommand("mnCopy_Click");
            ASSERT_FALSE(f.state.EditedStatement.isEmpty());
            // The remove-file page keeps what it last held: no loader clears it.
            Form3::instance().Text8->setText("c:\\left\\over.txt");
            ASSERT_TRUE(f.runCommand(QLatin1String(c.item) + "_Click")) << c.item;
            Form3 *e = Form3::loaded();
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->isVisible()) << c.item;
            EXPECT_EQ(e->visiblePage(), c.page) << c.item;
            EXPECT_EQ(e->ListView3->topLevelItemCount(), 3) << c.item << " on platform " << platform;
            EXPECT_EQ(e->Text8->text(), "c:\\left\\over.txt") << c.item;
            EXPECT_TRUE(e->Option10->isChecked()) << c.item;
            EXPECT_FALSE(e->Option7->isEnabled()) << c.item;
            // The item's state is worked out only when the menu is about to drop down, so the
            // signal has to come before the check.
            emit f.menu("mnEd")->aboutToShow();
            EXPECT_EQ(f.action("mnPasteA")->isEnabled(), c.pasteKept) << c.item;
            if (platform == 0 && QLatin1String(c.item) == QLatin1String("mnST")) {
                e->Check5->click(); // uncovers the language rows
                cvtest::shot(e, "insert-show-text");
            }
            if (platform == 0 && QLatin1String(c.item) == QLatin1String("mnRM"))
                cvtest::shot(e, "insert-remove-files");
            // Each case starts with a new editor, so no checkbox or row from the previous command
            // can satisfy its checks.
            Form3::Unload();
            settle();
        }
    }
}
