// The main window offscreen: its make-up, Render, the views, the tree's
// mouse and key events, the set-up order and the command box.
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/RegistryStore.h"
#include "platform/UserInteraction.h"
#include "platform/ui/WidgetInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/PkgTextFile.h"
#include "shell/Module1.h"
#include "shell/ui/Form4.h"

#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

using namespace windowdir;

namespace {

void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A fixture's text as an open reads it (the UTF-16 one by its mark).
QString fixtureText(const QString &name)
{
    return session::decodePkgText(cvtest::readFile(cvtest::fixture("pkg/" + name)));
}

class MainWindow : public cvtest::MainWindowTest
{
};

// The node texts of the tree in the widget, in order.
QStringList widgetNodes(Form1 &f)
{
    QStringList out;
    for (int i = 1; f.treeItem(i); ++i)
        out << f.treeItem(i)->text(0);
    return out;
}

QStringList modelNodes(Form1 &f)
{
    QStringList out;
    for (int i = 1; i <= f.session.tree.count(); ++i)
        out << f.session.tree.text(i);
    return out;
}

QString bigScript(int lines)
{
    QString s = "&EN\r\n#{\"Big\"},(0x10000001),1,0,0\r\n";
    for (int i = 0; i < lines; ++i)
        s += QStringLiteral("\"file%1.txt\"-\"!:\\\\data\\\\file%1.txt\"\r\n").arg(i);
    return s;
}

} // namespace

TEST_F(MainWindow, MenuTreeToolbarPanelsAndTimers)
{
    Form1 &f = Form1::instance();
    struct Item {
        const char *name, *caption, *keys;
    };
    const Item items[] = {
        {"mnNew", "New Session", "Ctrl+N"},       {"mnExit", "Exit", "Ctrl+E"},
        {"mnUndo1", "Undo            ", "Ctrl+Z"}, {"mnPaste", "Paste  Before", "Ctrl+V"},
        {"mnDA", "Delete All           ", "Ctrl+A"}, {"mnCut3", "Cut                                ", ""},
        {"mnEditMode", "Edit Mode            ", ""}, {"mnBatchExtraction", "Batch Files...", "F11"},
        {"mnExtractFile2", "Extract Selected File", "Ctrl+F12"}, {"mnCancelCompile", "Cancel Compilation", "Ctrl+F2"},
        {"mnSB", "Stop Build         ", "F4"},     {"mnPasteA2", "Paste After", ""},
        {"mnAbout", "About Corvane              ", ""}, {"mnAbout2", "About...", ""},
        {"mnCap", "Capabilities ", ""},            {"mnExportSIS", "Export SIS File", ""},
        {"mnMRU10", "MRU10", ""},                  {"mnCLA", "Clear All                ", ""},
        // Doubled so that the menu shows the "&" rather than taking it as a mnemonic.
        {"mnPreview", "Preview && Extract Mode", ""},
    };
    for (const Item &i : items) {
        QAction *a = f.action(i.name);
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(i.caption)) << i.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(i.keys))) << i.name;
    }
    EXPECT_EQ(f.mnAbout, f.action("mnAbout"));
    EXPECT_EQ(f.mnAbout2, f.action("mnAbout2"));
    EXPECT_TRUE(f.action("mnUpdate")->text().endsWith(QString(10, ' ')));
    // Menu bar: the seven menus; the four popups stay off it.
    QStringList bar;
    for (QAction *a : f.menuBar()->actions())
        bar << a->objectName();
    EXPECT_EQ(bar, (QStringList{"mnFile", "mnEd", "mnED3", "mnMode", "mnTool", "mnETS", "mnHelp"}));
    for (const char *pop : {"mnpop", "mnPop2", "mnpop3", "mnpop4"})
        EXPECT_NE(f.menu(pop), nullptr);
    EXPECT_FALSE(f.menu("mnED3")->menuAction()->isVisible()) << "the tree's Edit menu at start";

    // Eleven keyed positions; 2 and 7 separators.
    const QStringList keys = {"switch", "", "new", "open", "close", "save", "", "compile", "build", "stop build", "extract"};
    for (int p = 1; p <= 11; ++p) {
        QAction *b = f.toolbarButtonAt(p);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->isSeparator(), keys[p - 1].isEmpty());
        if (!b->isSeparator()) {
            EXPECT_EQ(b->data().toString(), keys[p - 1]);
        }
    }
    EXPECT_EQ(f.toolbarButton("save")->toolTip(), "Save Session");

    struct TimerRow {
        QTimer *t;
        int ms;
        bool running;
    };
    for (const TimerRow &r : {TimerRow{f.Timer1, 200, false}, TimerRow{f.Timer6, 100, false},
                              TimerRow{f.Timer7, 100, true}, TimerRow{f.Timer8, 10000, true},
                              TimerRow{f.Timer9, 500, false}, TimerRow{f.Timer10, 200, true},
                              TimerRow{f.Timer13, 200, false}}) {
        EXPECT_EQ(r.t->interval(), r.ms);
        EXPECT_EQ(r.t->isActive(), r.running) << r.ms;
    }
    EXPECT_EQ(f.panelText(2), "Select File ---> New Session to start");
    EXPECT_EQ(f.XTab2->caption(0), "Quick Menu");
    EXPECT_EQ(f.XTab1->caption(0), QString(13, ' '));
}

// Together the panels are wider than the window: they keep their design
// widths from the left, none drawn over another, the last cut off at the edge.
TEST_F(MainWindow, StatusPanelsKeepTheirDesignWidthsSideBySide)
{
    Form1 &f = Form1::instance();
    f.show();
    settle();
    QList<QFrame *> panels;
    for (QFrame *p : f.StatusBar1->findChildren<QFrame *>())
        if (p->frameShape() == QFrame::Panel)
            panels << p;
    ASSERT_EQ(panels.size(), 6);
    std::sort(panels.begin(), panels.end(), [](QFrame *a, QFrame *b) { return a->x() < b->x(); });
    const double twips[] = {2000, 3000, 1500, 1500, 3000, 14400};
    const double dpi = f.dpi();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(panels[i]->width(), mainwindow::twipsToPixels(twips[i], dpi)) << i;
        if (i > 0) {
            EXPECT_GT(panels[i]->x(), panels[i - 1]->geometry().right()) << i;
        }
    }
    // Panel 2 shows its text whole.
    const QString text = f.panelText(2);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_LT(QFontMetrics(panels[1]->font()).horizontalAdvance(text), panels[2]->x() - panels[1]->x());
    EXPECT_GT(panels[5]->mapTo(&f, QPoint(panels[5]->width(), 0)).x(), f.width());
    // Each panel lies within the bar, tall enough for a whole line of its
    // text (descenders included) inside its frame, and for its picture.
    const QRect bar(f.StatusBar1->mapTo(&f, QPoint()), f.StatusBar1->size());
    for (QFrame *p : panels) {
        const QRect r(p->mapTo(&f, QPoint()), p->size());
        EXPECT_GE(r.top(), bar.top());
        EXPECT_LE(r.bottom(), bar.bottom());
        EXPECT_GE(p->contentsRect().height(), QFontMetrics(p->font()).height());
        EXPECT_GE(p->contentsRect().height(), 16);
    }
}

TEST_F(MainWindow, CommandsRunByNameWhateverTheEnabledState)
{
    Form1 &f = Form1::instance();
    QStringList ran;
    f.registerCommand("mnNew_Click", [&] { ran << "new"; });
    f.registerCommand("mnSave_Click", [&] { ran << "save"; });
    f.action("mnNew")->setEnabled(false);
    f.action("mnNew")->trigger(); // a disabled action does not trigger ...
    EXPECT_TRUE(f.runCommand("mnNew_Click")); // ... but a direct call (a palette row) runs it
    f.tbToolBar_ButtonClick("save");
    f.tbToolBar_ButtonClick("Save"); // another letter case runs nothing
    f.tbToolBar_ButtonClick("nothing");
    EXPECT_FALSE(f.runCommand("mnUnknown_Click"));
    EXPECT_EQ(ran, (QStringList{"new", "save"}));
    // With no session Save is off; an enabled item's click runs its handler.
    EXPECT_FALSE(f.action("mnSave")->isEnabled());
    f.action("mnSave")->setEnabled(true);
    f.action("mnSave")->trigger();
    EXPECT_EQ(ran.size(), 3);
}

TEST_F(MainWindow, EveryFixtureScriptRendersNodeForNode)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = shown();
    const QStringList names = QDir(cvtest::fixture("pkg")).entryList({"*.pkg"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        f.session.TargetPlatform = name.startsWith("v9-") ? 1 : 0;
        ASSERT_EQ(f.Render(fixtureText(name)), Form1::RenderStatus::Done);
        EXPECT_EQ(widgetNodes(f), modelNodes(f));
        EXPECT_EQ(f.treeItem(f.session.tree.count() + 1), nullptr);
        for (int i = 1; i <= f.session.tree.count(); ++i) {
            const int parent = f.session.tree.node(i).parent;
            EXPECT_EQ(f.nodeIndexOf(f.treeItem(i)->parent()), parent) << i;
        }
        EXPECT_EQ(f.textValue(), f.session.SessionScript);
        EXPECT_EQ(f.panelText(1), "Ready");
        EXPECT_TRUE(f.panelText(5).startsWith("Compiled "));
    }
}

TEST_F(MainWindow, CancelDuringALargeScriptChangesNothing)
{
    ScriptedInteraction boxes;
    Form1 &f = shown();
    ASSERT_EQ(f.Render("&EN\r\n;one\r\n"), Form1::RenderStatus::Done);
    const QString before = f.session.SessionScript;
    const QStringList nodes = widgetNodes(f);
    // A large text typed (pasted) into the view, its compile cancelled.
    f.Text1->setPlainText(bigScript(60000).replace("\r\n", "\n"));
    const QString typed = f.textValue();

    // Cancel Compilation pressed from the event loop that waits for the worker;
    // a second Render meanwhile is refused as busy.
    Form1::RenderStatus nested = Form1::RenderStatus::Done;
    QTimer::singleShot(0, &f, [&] {
        nested = f.Render("&EN\r\n");
        f.action("mnCancelCompile")->trigger();
    });
    EXPECT_EQ(f.Render(typed), Form1::RenderStatus::Cancelled);
    EXPECT_EQ(nested, Form1::RenderStatus::Busy);
    EXPECT_EQ(f.session.SessionScript, before);
    EXPECT_EQ(widgetNodes(f), nodes);
    EXPECT_EQ(f.textValue(), typed) << "the text view keeps typed text";
    EXPECT_FALSE(f.isCompiling());
    EXPECT_TRUE(f.TreeView1->isEnabled());
}

TEST_F(MainWindow, ACancelPressedWhileIdleCancelsNothing)
{
    Form1 &f = shown();
    f.action("mnCancelCompile")->trigger();
    EXPECT_EQ(f.Render("&EN\r\n;a comment\r\n"), Form1::RenderStatus::Done);
    EXPECT_EQ(f.session.tree.count(), 2);
}

TEST_F(MainWindow, CloseDuringACompileWaitsForItsEnd)
{
    Form1 &f = shown();
    QTimer::singleShot(0, &f, [&] { f.close(); });
    EXPECT_EQ(f.Render(bigScript(20000)), Form1::RenderStatus::Done);
    EXPECT_EQ(endings, 0) << "not during the compile";
    spin(50);
    EXPECT_EQ(endings, 1) << "the close ran once the compile had ended";
}

TEST_F(MainWindow, SwitchViewsTextValueAndReadOut)
{
    ScriptedInteraction boxes;
    Form1 &f = shown();
    f.TreeView1->show();
    ASSERT_EQ(f.Render("&EN\r\n;first\r\n;second line\r\n"), Form1::RenderStatus::Done);
    f.toolbarButton("switch")->setEnabled(true);
    f.Switch();
    EXPECT_TRUE(f.state.IsPkgEditorView);
    EXPECT_TRUE(f.Text1->isVisible());
    EXPECT_TRUE(f.menu("mnED3")->menuAction()->isVisible());
    EXPECT_FALSE(f.menu("mnEd")->menuAction()->isVisible());
    EXPECT_TRUE(f.action("mnCopy")->shortcut().isEmpty()) << "the tree's Edit keys are off in the text view";
    EXPECT_EQ(f.Picture4->text(), "     PKG Editor");

    // Caret on line 3, column 5; a selection across one break.
    QTextCursor c = f.Text1->textCursor();
    c.setPosition(f.Text1->document()->findBlockByNumber(2).position() + 4);
    f.Text1->setTextCursor(c);
    f.MarkTextLine();
    EXPECT_EQ(f.panelText(3), "Ln 3");
    EXPECT_EQ(f.panelText(4), "Col 5");
    c.setPosition(f.Text1->document()->findBlockByNumber(1).position() + 1);
    c.setPosition(f.Text1->document()->findBlockByNumber(2).position() + 2, QTextCursor::KeepAnchor);
    f.Text1->setTextCursor(c);
    f.MarkTextLine();
    EXPECT_EQ(f.panelText(3), "Ln 2 - 3");
    EXPECT_EQ(f.panelText(4), "Col 2");

    // A change of letter case alone is a change: asked, and No discards it.
    f.Text1->setPlainText(f.session.SessionScript.toUpper().replace("\r\n", "\n")); // as typed
    boxes.messageAnswers = {MsgAnswer::No};
    f.session.IsSessionSaved = true;
    f.Switch();
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages[0].text, "Text in text window has changed, do you want to recompile before proceed?");
    EXPECT_EQ(f.textValue(), f.session.SessionScript);
    EXPECT_FALSE(f.session.IsSessionSaved);
    EXPECT_FALSE(f.state.IsPkgEditorView);
    EXPECT_FALSE(f.action("mnCopy")->shortcut().isEmpty());

    // Yes compiles the typed text (LF-only paste included).
    f.Switch();
    f.Text1->setPlainText("&EN\n;pasted\n;lines\n;three\n");
    boxes.messageAnswers = {MsgAnswer::Yes};
    f.Switch();
    EXPECT_EQ(f.session.tree.count(), 4);
    EXPECT_EQ(f.session.SessionScript, "&EN\r\n;pasted\r\n;lines\r\n;three\r\n");
}

// Answers (cancels) every message box once it shows, recording the window
// it belongs to.
struct BoxWatcher {
    QList<QPointer<QWidget>> owners;
    QStringList texts;
    QTimer timer;
    BoxWatcher()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            owners << box->parentWidget();
            texts << box->text();
            box->reject();
        });
        timer.start();
    }
};

TEST_F(MainWindow, MessageBoxesBelongToTheWindowThatAsks)
{
    CV_REQUIRE_FIXTURES();
    WidgetInteraction real(WidgetInteraction::Mode::AlwaysShow);
    UserInteraction *before = UserInteraction::setInstance(&real);
    Form1 &f = shown();
    f.Timer7->stop(); // ticked by hand

    // A hand-over while another window of ours is the active one: the save
    // question stays above the main window, which the sender raised.
    QWidget other;
    other.setWindowTitle("other");
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    f.session.SessionFilePath = cvtest::testDir() + "/changed.pkg";
    f.session.IsSessionSaved = false;
    {
        BoxWatcher boxes;
        f.receiver.handOver({cvtest::fixture("pkg/old-ped_1stEd.pkg"), nullptr});
        f.Timer7_Timer();
        ASSERT_EQ(boxes.owners.size(), 1);
        EXPECT_TRUE(boxes.texts[0].endsWith(" has changed,  do you want to save the session?"))
            << qPrintable(boxes.texts[0]);
        EXPECT_EQ(boxes.owners[0], &f);
    }
    other.hide();

    // The main window's own question with no window active, and with the
    // frameless About window active: the main window holds it.
    QString script = "&EN\r\n";
    while (script.size() <= 65535)
        script += ";" + QString(70, 'x') + "\r\n";
    ASSERT_EQ(f.Render(script), Form1::RenderStatus::Done);
    for (bool about : {false, true}) {
        f.state.IsPkgEditorView = false; // the tree shown, so that the switch asks
        if (about) {
            f.mnAbout->trigger();
            QApplication::setActiveWindow(Form4::loaded());
        } else {
            QApplication::setActiveWindow(nullptr);
        }
        settle();
        BoxWatcher boxes;
        f.Switch();
        ASSERT_EQ(boxes.owners.size(), 1) << about;
        EXPECT_TRUE(boxes.texts[0].startsWith("PKG Editor Window can not display")) << about;
        EXPECT_EQ(boxes.owners[0], &f) << about;
        Form4::Unload();
    }
    UserInteraction::setInstance(before);
}

TEST_F(MainWindow, SwitchLengthQuestionAndEmptyTree)
{
    ScriptedInteraction boxes;
    Form1 &f = shown();
    f.toolbarButton("switch")->setEnabled(true);
    f.Switch(); // empty tree: nothing at all
    EXPECT_FALSE(f.state.IsPkgEditorView);
    EXPECT_TRUE(boxes.messages.isEmpty());

    QString script = "&EN\r\n";
    while (script.size() <= 65535)
        script += ";" + QString(70, 'x') + "\r\n";
    ASSERT_EQ(f.Render(script), Form1::RenderStatus::Done);
    ASSERT_GT(f.session.SessionScript.size(), 65535);
    boxes.messageAnswers = {MsgAnswer::No};
    f.Switch();
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_TRUE(boxes.messages[0].text.startsWith("PKG Editor Window can not display more than 65535 characters"));
    EXPECT_FALSE(f.state.IsPkgEditorView) << "No keeps the tree";
    boxes.messageAnswers = {MsgAnswer::Yes};
    f.Switch();
    EXPECT_TRUE(f.state.IsPkgEditorView);
}

TEST_F(MainWindow, TreeMouseAndKeyEvents)
{
    Form1 &f = shown();
    f.TreeView1->show();
    ASSERT_EQ(f.Render("&EN\r\n;one\r\n;two\r\n"), Form1::RenderStatus::Done);
    int popups = 0, drags = 0, deletes = 0;
    Form1::hooks.showPopup = [&](QMenu *m, const QPoint &) {
        EXPECT_EQ(m, f.menu("mnpop"));
        ++popups;
    };
    Form1::hooks.startDrag = [&] { ++drags; };
    f.registerCommand("mnDel_Click", [&] { ++deletes; });
    QWidget *vp = f.TreeView1->viewport();
    const QPoint node2 = f.TreeView1->visualItemRect(f.treeItem(2)).center();
    const QPoint empty(5, vp->height() - 5);

    // Left press on a node selects it; the first move starts one drag.
    QTest::mousePress(vp, Qt::LeftButton, {}, node2);
    EXPECT_EQ(f.TreeView1->currentItem(), f.treeItem(2));
    EXPECT_TRUE(f.state.IsDraggingEntry);
    QMouseEvent move(QEvent::MouseMove, QPointF(node2 + QPoint(1, 0)), QPointF(vp->mapToGlobal(node2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QApplication::sendEvent(vp, &move);
    EXPECT_EQ(drags, 1) << "one drag per press, at the first move";
    QTest::mouseRelease(vp, Qt::LeftButton, {}, node2);
    EXPECT_FALSE(f.state.IsDraggingEntry);
    EXPECT_EQ(f.session.SelectedNodeIndex, 2);
    EXPECT_EQ(f.panelText(3), "Ln 2");

    // Right click on empty space: the popup opens, the selection stays.
    QTest::mousePress(vp, Qt::RightButton, {}, empty);
    QTest::mouseRelease(vp, Qt::RightButton, {}, empty);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(f.session.SelectedNodeIndex, 2);

    // Middle button held never drags.
    QMouseEvent middle(QEvent::MouseMove, QPointF(node2), QPointF(vp->mapToGlobal(node2)), Qt::NoButton,
                       Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &middle);
    EXPECT_EQ(drags, 1);

    // general\drag "False": a right press still selects its node (the
    // popup acts on it), but starts no drag.
    Module1::WriteSetting("Corvane", "general", "drag", "False");
    const QPoint node3 = f.TreeView1->visualItemRect(f.treeItem(3)).center();
    QTest::mousePress(vp, Qt::RightButton, {}, node3);
    EXPECT_EQ(f.TreeView1->currentItem(), f.treeItem(3));
    EXPECT_FALSE(f.state.IsDraggingEntry);
    QTest::mouseRelease(vp, Qt::RightButton, {}, node3);
    EXPECT_EQ(popups, 2);
    EXPECT_EQ(f.session.SelectedNodeIndex, 3);
    Module1::WriteSetting("Corvane", "general", "drag", "True");

    // Delete runs the delete command, except while a compile runs.
    f.TreeView1->setFocus();
    QTest::keyClick(f.TreeView1, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
    f.state.IsRendering = true;
    QTest::keyClick(f.TreeView1, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
    f.state.IsRendering = false;

    // Tool tip over a node in Edit Mode only.
    QMouseEvent hover(QEvent::MouseMove, QPointF(node2), QPointF(vp->mapToGlobal(node2)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(vp, &hover);
    EXPECT_EQ(f.TreeView1->toolTip(), "Right click and select Edit Session to edit");
    QMouseEvent hoverEmpty(QEvent::MouseMove, QPointF(empty), QPointF(vp->mapToGlobal(empty)), Qt::NoButton,
                           Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &hoverEmpty);
    EXPECT_EQ(f.TreeView1->toolTip(), "");
}

// The tree's list area also gets events that are no mouse events (a font
// change, a wheel turn, paints): the window's filter passes them on to the
// tree untouched (the sanitizer build stops at a wrong cast of them).
TEST_F(MainWindow, TheTreePassesOnEventsThatAreNoMouseEvents)
{
    Form1 &f = shown();
    f.TreeView1->show();
    ASSERT_EQ(f.Render(bigScript(200)), Form1::RenderStatus::Done);
    settle();
    QWidget *vp = f.TreeView1->viewport();
    QFont bigger = f.TreeView1->font();
    bigger.setPointSizeF(bigger.pointSizeF() + 2);
    f.TreeView1->setFont(bigger);
    settle();
    EXPECT_EQ(vp->font().pointSizeF(), bigger.pointSizeF());
    f.TreeView1->verticalScrollBar()->setValue(0);
    const QPointF at(10, 10);
    QWheelEvent wheel(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &wheel);
    EXPECT_GT(f.TreeView1->verticalScrollBar()->value(), 0);
}

TEST_F(MainWindow, CommandLineOpensLastInTheSetUp)
{
    CV_REQUIRE_FIXTURES();
    const QString path = cvtest::fixture("pkg/v9-testall.pkg");
    Form1::hooks.commandLine = [path] { return "\"" + path + "\""; };
    int paletteRows = -1;
    QString sideCaption;
    Form1::hooks.PlatformRefresh = [&] {
        Form1 &f = Form1::instance();
        paletteRows = f.TreeView2->topLevelItemCount() ? f.TreeView2->topLevelItem(0)->childCount() : 0;
        sideCaption = f.XTab2->caption(0);
    };
    Form1 &f = Form1::instance();
    EXPECT_EQ(f.session.SessionFilePath, path);
    EXPECT_EQ(paletteRows, 9) << "the palettes were ready before the open";
    EXPECT_EQ(sideCaption, "Quick Menu");
    EXPECT_EQ(widgetNodes(f), modelNodes(f));
    EXPECT_GT(f.session.tree.count(), 10);
}

// A first start given a file it cannot open says so in one box naming the
// file, as a running copy handed the file does: a pipe or a folder under a
// package's name, a missing file, a damaged package. Before, the first
// three opened an empty window without a word and the last did not name
// the file.
TEST_F(MainWindow, AFirstStartNamesTheFileItCannotOpen)
{
    const QString dir = cvtest::testDir();
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo.pkg").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(dir + "/folder.sis"));
    ASSERT_TRUE(cvtest::writeFile(dir + "/damaged.sis", QByteArray(200, 'x')));
    ASSERT_TRUE(cvtest::writeFile(dir + "/app.pkg", "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n"));
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(0); };
    struct Case {
        const char *name;
        const char *said; // "" for no box
    };
    const Case cases[] = {
        {"fifo.pkg", "\r\nNot a file."},
        {"folder.sis", "\r\nNot a file."},
        {"missing.pkg", "\r\nNo such file or directory."},
        {"damaged.sis", "\r\n"},
        {"app.pkg", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir + '/' + c.name;
        ScriptedInteraction boxes;
        Form1::hooks.commandLine = [file] { return file; };
        Form1::instance();
        cvtest::settleEvents();
        if (!*c.said) {
            EXPECT_TRUE(boxes.messages.isEmpty()) << qPrintable(boxes.messages.value(0).text);
        } else {
            ASSERT_EQ(boxes.messages.size(), 1) << qPrintable(boxes.messages.value(1).text);
            const QString text = boxes.messages[0].text;
            EXPECT_TRUE(text.startsWith("Error opening file: " + file + QLatin1String(c.said))) << qPrintable(text);
        }
        Form1::unload();
        cvtest::settleEvents();
    }
}

// A bitmap named on the command line goes to the converter, the program
// the user opened it with: the main window, when it first shows, leaves
// the converter the focus and stays behind it. Any other start, and any
// later showing, takes the focus as a window does.
TEST_F(MainWindow, ABitmapOnTheCommandLineLeavesTheConverterInFront)
{
    const QString dir = cvtest::testDir();
    const QString converter = dir + "/bin/Pictomill";
    ASSERT_TRUE(cvtest::writeFile(converter, "converter"));
    AppSettings::SaveSetting("Pictomill", "locate", "exe", converter);
    cvtest::writeFile(dir + "/face.mbm", "mbm");
    cvtest::writeFile(dir + "/app.pkg", "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n");
    Form1::hooks.askPlatform = [](int) { return std::optional<int>(0); };
    // Whether each showing of the window asks not to be activated.
    struct ShowSpy : QObject {
        QList<bool> quiet;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show && o->isWidgetType())
                quiet << static_cast<QWidget *>(o)->testAttribute(Qt::WA_ShowWithoutActivating);
            return false;
        }
    };
    for (const char *name : {"face.mbm", "app.pkg"}) {
        SCOPED_TRACE(name);
        const QString file = dir + '/' + name;
        QStringList started;
        Form1::hooks.startProgram = [&started](const QString &program, const QStringList &args) {
            started << program + ' ' + args.join(' ');
            return true;
        };
        Form1::hooks.commandLine = [file] { return file; };
        Form1 &f = Form1::instance();
        const bool bitmap = file.endsWith(".mbm");
        EXPECT_EQ(started, bitmap ? QStringList{converter + ' ' + file} : QStringList{});
        ShowSpy spy;
        f.installEventFilter(&spy);
        f.show();
        cvtest::settleEvents();
        f.hide();
        f.show();
        cvtest::settleEvents();
        f.removeEventFilter(&spy);
        EXPECT_EQ(spy.quiet, (QList<bool>{bitmap, false}));
        Form1::unload();
        cvtest::settleEvents();
    }
}

TEST_F(MainWindow, HandedOverFilesWaitForBuildsAndTheBoxTakesOnlyWords)
{
    CV_REQUIRE_FIXTURES();
    ScriptedInteraction boxes;
    Form1 &f = Form1::instance();
    f.Timer7->stop(); // ticked by hand
    const QString path = cvtest::fixture("pkg/old-ped_1stEd.pkg");

    // A build runs: the file handed over waits and is opened at the first idle tick.
    Module1::IsBuilding = true;
    f.receiver.handOver({path, nullptr});
    f.Timer7_Timer();
    EXPECT_TRUE(f.session.SessionFilePath.isEmpty());
    f.Timer7_Timer();
    EXPECT_TRUE(f.session.SessionFilePath.isEmpty());
    EXPECT_FALSE(f.action("mnCG")->isEnabled()) << "busy greying";
    Module1::IsBuilding = false;
    f.Timer7_Timer();
    EXPECT_EQ(f.session.SessionFilePath, path);
    EXPECT_TRUE(f.action("mnCG")->isEnabled());

    // The words act at every tick and stay in the box.
    f.Text3->setText("Download");
    f.Timer7_Timer();
    EXPECT_TRUE(f.state.IsUpdateDownloading);
    EXPECT_TRUE(f.Timer9->isActive());
    EXPECT_EQ(f.Text3->text(), "Download");
    f.Text3->setText("Finish");
    f.Timer7_Timer();
    EXPECT_FALSE(f.state.IsUpdateDownloading);
    EXPECT_EQ(f.panelText(6), "");

    // A file's name in the box is no file to open: emptied, nothing opened.
    f.CloseSession();
    const qsizetype said = boxes.messages.size();
    f.Text3->setText(path);
    f.Timer7_Timer();
    EXPECT_EQ(f.Text3->text(), "");
    EXPECT_NE(f.session.SessionFilePath, path);
    EXPECT_EQ(boxes.messages.size(), said);

    // The SIS Explorer open: refused.
    Form1::LoadExplorerForm();
    f.receiver.handOver({path, nullptr});
    f.Timer7_Timer();
    ASSERT_FALSE(boxes.messages.isEmpty());
    EXPECT_EQ(boxes.messages.last().text, "Please close SIS Explorer window before proceed");
    EXPECT_EQ(f.receiver.waitingFiles(), 0);
    Form1::ExplorerWindow()->close();
    settle();
}

TEST_F(MainWindow, DownloadTextFollowsTheAgentWindow)
{
    Form1 &f = Form1::instance();
    struct Agent : WindowEndpoint {
        void setText(const QString &) override {}
        QString text() const override { return {}; }
    } endpoint;
    f.state.IsUpdateDownloading = true;
    f.Timer9->start();
    f.Timer9_Timer();
    EXPECT_EQ(f.panelText(6), "");
    EXPECT_FALSE(f.Timer9->isActive()) << "no agent window: the download flag drops";

    WindowDirectory agentDir(WindowDirectory::defaultRoot(), "Trovik");
    agentDir.publish({}, WindowRole::Main, "ThunderRT6Main", "Corvane Download Agent", true, &endpoint);
    f.state.IsUpdateDownloading = true;
    f.Timer9->start();
    f.Timer9_Timer();
    EXPECT_TRUE(f.panelText(6).startsWith("Downloading Update file"));
    EXPECT_TRUE(f.panelHasPicture(6));
    const QString first = f.panelText(6);
    f.Timer9_Timer();
    EXPECT_EQ(f.panelText(6), first + ".");
}

TEST_F(MainWindow, TheCaptionBoxesShowTheirWholeTexts)
{
    Form1 &f = shown();
    const struct
    {
        QLabel *label;
        const char *text;
    } cases[] = {{f.Picture4, "  Session Editor"},
                 {f.Picture4, "     PKG Editor"},
                 {f.Picture6, "    Series60 1st and 2nd Edition"},
                 {f.Picture6, "        Series60 3rd Edition"},
                 {f.Picture11, "  Edit Mode"},
                 {f.Picture11, "  Preview & Extract Mode"}};
    for (const auto &c : cases) {
        c.label->setText(QString::fromLatin1(c.text));
        c.label->grab(); // drawn as on the screen
        EXPECT_LE(QFontMetricsF(c.label->font()).horizontalAdvance(c.label->text()), c.label->contentsRect().width())
            << c.text;
        EXPECT_GE(c.label->font().pointSizeF(), 5.0) << c.text;
    }
}

TEST_F(MainWindow, PlacementRoundTripsInTwips)
{
    Module1::ReadSetting("Corvane", "Dimensions", "Width", "12435");
    Module1::WriteSetting("Corvane", "Dimensions", "Width", "9000");
    Module1::ReadSetting("Corvane", "Dimensions", "Left", "0");
    Module1::WriteSetting("Corvane", "Dimensions", "Left", "150");
    Form1 &f = Form1::instance();
    EXPECT_EQ(f.placementTwips().width, 9000);
    EXPECT_EQ(f.placementTwips().left, 150);
    f.close();
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(Module1::ReadSetting("Corvane", "Dimensions", "Width", ""), "9000");
    EXPECT_EQ(Module1::ReadSetting("Corvane", "Dimensions", "Left", ""), "150");
}

// A window closed maximised keeps the normal placement stored before, and
// stored values off the screen bring the window back onto it.
TEST_F(MainWindow, MaximisedCloseAndOffScreenPlacement)
{
    Module1::ReadSetting("Corvane", "Dimensions", "Width", "12435");
    Module1::WriteSetting("Corvane", "Dimensions", "Width", "9000");
    Form1 &f = Form1::instance();
    f.showMaximized();
    settle();
    ASSERT_TRUE(f.isMaximized());
    f.close();
    EXPECT_EQ(Module1::ReadSetting("Corvane", "Dimensions", "Width", ""), "9000");
    Form1::unload();
    settle();

    Module1::WriteSetting("Corvane", "Dimensions", "Left", "999999");
    Module1::WriteSetting("Corvane", "Dimensions", "Top", "-99999");
    Form1 &g = Form1::instance();
    const QRect screen = g.screen()->geometry();
    const QRect frame = g.frameGeometry();
    EXPECT_TRUE(screen.intersects(frame)) << frame.x() << "," << frame.y();
    EXPECT_GE(frame.y(), screen.y());
}

TEST_F(MainWindow, PreviewTabPressAndBlockNodeImage)
{
    Form1 &f = shown();
    f.TreeView1->show();
    ASSERT_EQ(f.Render("&EN\r\n;one\r\nIF option1\r\n;inside\r\nENDIF\r\n"), Form1::RenderStatus::Done);
    QList<int> infos;
    Form1::hooks.FileInfo = [&](int n) { infos << n; };
    QWidget *vp = f.TreeView1->viewport();

    // On a preview tab (Preview & Extract Mode) a press selects the node
    // whose file the information panel then shows, without the read-out
    // timer.
    f.session.IsEditMode = false;
    f.XTab1->setTabCount(2);
    f.XTab1->setCurrentTab(1);
    f.TreeView1->setCurrentItem(f.treeItem(1));
    const QPoint node2 = f.TreeView1->visualItemRect(f.treeItem(2)).center();
    f.Timer6->stop();
    QTest::mousePress(vp, Qt::LeftButton, {}, node2);
    EXPECT_EQ(f.TreeView1->currentItem(), f.treeItem(2));
    EXPECT_FALSE(f.Timer6->isActive());
    EXPECT_EQ(infos, QList<int>{2});
    QTest::mouseRelease(vp, Qt::LeftButton, {}, node2);
    f.XTab1->setCurrentTab(0);
    f.session.IsEditMode = true;

    // A click on a collapsed block node whose first child has text: it shows
    // "minus" once expanded; an expanded node is left alone.
    int block = 0;
    for (int i = 1; i <= f.session.tree.count(); ++i)
        if (f.treeItem(i)->childCount() > 0)
            block = i;
    ASSERT_GT(block, 0);
    QTreeWidgetItem *item = f.treeItem(block);
    item->setExpanded(false);
    f.TreeView1->setCurrentItem(item);
    f.TreeView1_NodeClick(item);
    item->setExpanded(true);
    EXPECT_EQ(item->data(0, Qt::UserRole + 1).toString(), "minus");
    EXPECT_FALSE(item->icon(0).isNull());

    // The palettes: nine children under "Entry", the package palette by platform.
    EXPECT_EQ(f.TreeView2->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toString(), "copy file");
    EXPECT_EQ(f.TreeView2->topLevelItem(0)->childCount(), 9);
}

TEST_F(MainWindow, ACancelledOpenCountsAsFailed)
{
    ScriptedInteraction boxes;
    Form1 &f = shown();
    const QString path = cvtest::testDir() + "/big.pkg";
    const QString script = bigScript(20000); // within the size limit of PKG text
    ASSERT_LT(script.size(), 1048577);
    ASSERT_TRUE(cvtest::writeFile(path, script.toUtf8()));
    QTimer::singleShot(0, &f, [&] { f.mnCancelCompile_Click(); });
    EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Failed);
    EXPECT_TRUE(f.session.SessionFilePath.isEmpty()) << "the live session stays as it was";
    EXPECT_TRUE(f.session.tree.isEmpty());
    EXPECT_FALSE(f.isCompiling());
    EXPECT_TRUE(boxes.messages.isEmpty()) << "a cancel is not a reader's failure";

    // Without the cancel the same open goes through the same worker.
    EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Opened)
        << (boxes.messages.isEmpty() ? std::string() : boxes.messages.last().text.toStdString());
    EXPECT_EQ(f.session.SessionFilePath, path);
    EXPECT_EQ(widgetNodes(f), modelNodes(f));
}

TEST_F(MainWindow, APressFocusesTheTreeAndItsExpandMarkOpensABlock)
{
    Form1 &f = shown();
    f.TreeView1->show();
    ASSERT_EQ(f.Render("&EN\r\nIF option1\r\n;inside\r\nENDIF\r\n"), Form1::RenderStatus::Done);
    QTreeWidgetItem *block = nullptr;
    for (int i = 1; f.treeItem(i); ++i)
        if (f.treeItem(i)->childCount() > 0)
            block = f.treeItem(i);
    ASSERT_NE(block, nullptr);
    block->setExpanded(false);
    const QRect r = f.TreeView1->visualItemRect(block);
    QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {}, QPoint(r.left() - 8, r.center().y()));
    EXPECT_TRUE(block->isExpanded());
    EXPECT_TRUE(f.TreeView1->hasFocus());
}

// An opened session shows its blocks open, as after any compile: the
// entries inside a condition block are in view without a click.
TEST_F(MainWindow, AnOpenedSessionShowsItsBlocksExpanded)
{
    ScriptedInteraction boxes;
    Form1 &f = shown();
    f.TreeView1->show();
    const QString path = cvtest::testDir() + "/blocks.pkg";
    ASSERT_TRUE(cvtest::writeFile(path, ";Symbian OS 9.x\r\n&EN\r\n#{\"Blocks\"},(0xA0001234),1,0,0\r\n"
                                        "IF option1\r\n;inside\r\nENDIF\r\n;after\r\n"));
    ASSERT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Opened);
    QTreeWidgetItem *block = nullptr;
    for (int i = 1; f.treeItem(i); ++i)
        if (f.treeItem(i)->childCount() > 0)
            block = f.treeItem(i);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isExpanded());
    EXPECT_FALSE(f.TreeView1->visualItemRect(block->child(0)).isEmpty()) << "the block's entry is in view";
}

// Close Session leaves the status bar as the compile of an empty script
// does: no line, column, detail or compile text of the closed session.
TEST_F(MainWindow, CloseSessionEmptiesTheClosedSessionsStatusTexts)
{
    Form1 &f = shown();
    ASSERT_EQ(f.Render("&EN\r\n;one\r\n;two\r\n"), Form1::RenderStatus::Done);
    f.setPanel(2, "New Session Started");
    f.setPanel(3, "Ln 2");
    f.setPanel(4, "Col 3");
    f.Timer1->stop();
    f.CloseSession();
    for (int panel : {1, 2, 3, 4, 5})
        EXPECT_EQ(f.panelText(panel), "") << "panel " << panel;
    EXPECT_TRUE(f.panelHasPicture(1));
    EXPECT_TRUE(f.Timer1->isActive()) << "the tidy-up after a compile follows";
}

// An entry wider than the tree (a long source path and its target) is
// shown whole: the tree scrolls sideways instead of cutting it off.
TEST_F(MainWindow, AnEntryWiderThanTheTreeScrollsSidewaysWhole)
{
    Form1 &f = shown();
    f.TreeView1->show();
    const QString source = "c:\\" + QString(40, 'a') + "\\" + QString(40, 'b') + "\\look.exe";
    ASSERT_EQ(f.Render("&EN\r\n;short\r\n\"" + source + "\"-\"!:\\sys\\bin\\look.exe\"\r\n"), Form1::RenderStatus::Done);
    settle();
    QTreeWidgetItem *longest = nullptr;
    for (int i = 1; f.treeItem(i); ++i)
        if (f.treeItem(i)->text(0).contains("look.exe"))
            longest = f.treeItem(i);
    ASSERT_NE(longest, nullptr);
    const int text = f.TreeView1->fontMetrics().horizontalAdvance(longest->text(0));
    ASSERT_GT(text, f.TreeView1->viewport()->width());
    EXPECT_GE(f.TreeView1->columnWidth(0), text);
    EXPECT_GT(f.TreeView1->horizontalScrollBar()->maximum(), 0);

    // Short entries: a selected row is still marked across the whole view,
    // also once the window has grown.
    ASSERT_EQ(f.Render("&EN\r\n;short\r\n"), Form1::RenderStatus::Done);
    f.resize(f.width() + 300, f.height());
    settle();
    EXPECT_GE(f.TreeView1->columnWidth(0), f.TreeView1->viewport()->width());
}

// A kill or a hang-up ends the program through the normal close's storing
// steps: a font chosen in this run (kept in memory until the end) reaches
// the store, with no question asked, and the program ends once.
TEST_F(MainWindow, AnEndSignalStoresTheRunsSettingsThenEnds)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        Form1 &f = shown();
        Form1::InstallSessionEnd();
        f.state.settings.treeFont.name = QStringLiteral("Courier %1").arg(signal);
        f.state.settings.textFont.size = 11;
        const int before = endings;
        ASSERT_EQ(::raise(signal), 0);
        QElapsedTimer t;
        t.start();
        while (endings == before && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(endings, before + 1) << signal;
        EXPECT_EQ(Module1::ReadSetting("Corvane", "TreeFont", "Name", ""), QStringLiteral("Courier %1").arg(signal));
        EXPECT_EQ(Module1::ReadSetting("Corvane", "TextFont", "Size", ""), "11");
        // A second signal during the end changes nothing.
        f.state.settings.treeFont.name = QStringLiteral("Other");
        ASSERT_EQ(::raise(signal), 0);
        settle();
        EXPECT_EQ(endings, before + 1);
        Form1::unload();
        settle();
    }
}

// A stored placement the start-up's limits let through, but which reaches
// past the screen's right or bottom edge, is moved just inside the screen's
// available area (title bar and borders included).
TEST_F(MainWindow, AStoredPlacementPastTheScreensEdgeIsMovedOnScreen)
{
    Form1 *probe = &Form1::instance();
    const double d = probe->dpi();
    const QRect area = probe->screen()->availableGeometry();
    Form1::unload();
    settle();
    const auto twips = [d](int px) { return QString::number(qRound(px * 1440.0 / d)); };
    for (const char *key : {"Width", "Height", "Left", "Top"})
        Module1::ReadSetting("Corvane", "Dimensions", key, "0");
    // Just inside the limits (left up to 6000 twips short of the screen's
    // width, top up to 1000 short of its height), and wide and tall enough
    // to reach past the far edges.
    const auto px = [d](double tw) { return int(tw * d / 1440); };
    Module1::WriteSetting("Corvane", "Dimensions", "Width", twips(area.width() * 3 / 5));
    Module1::WriteSetting("Corvane", "Dimensions", "Height", twips(area.height() / 2));
    Module1::WriteSetting("Corvane", "Dimensions", "Left", twips(area.right() - px(6000) - 20));
    Module1::WriteSetting("Corvane", "Dimensions", "Top", twips(area.bottom() - px(1000) - 20));
    Form1 &f = Form1::instance();
    const shell::WindowPlacement p = f.placementTwips();
    const QRect outer(qRound(p.left * d / 1440), qRound(p.top * d / 1440), qRound(p.width * d / 1440),
                      qRound(p.height * d / 1440));
    EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(outer)) << outer.x() << "," << outer.y() << " "
                                                             << outer.width() << "x" << outer.height();
    // Moved only as far as needed: the far edges touch the area's.
    EXPECT_NEAR(outer.right(), area.right(), 2);
    EXPECT_NEAR(outer.bottom(), area.bottom(), 2);
}
