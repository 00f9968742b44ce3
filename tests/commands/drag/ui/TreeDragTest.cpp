// Moving entries by drag and drop on the real main window, offscreen: the
// tree's drag-over (bands, highlight), the scroll timer, the drop's move
// with real snapshots and the real compiler, the guards, and one real drag
// whose end runs the mouse-release steps.

#include "commands/EntryDrag.h"
#include "commands/OpenCommands.h"
#include "commands/ui/SessionCommands.h"
#include "commands/ui/TreeDrag.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/UndoSnapshots.h"
#include "shell/Module1.h"

#include "ScreenShot.h"
#include "MainWindowTest.h"
#include "Patience.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

QString comments(int count)
{
    QString s;
    for (int i = 1; i <= count; ++i)
        s += QStringLiteral(";e%1\r\n").arg(i);
    return s;
}

QStringList linesOf(const QString &script)
{
    QStringList out;
    for (const QString &l : script.split("\r\n"))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

std::unique_ptr<QMimeData> entryData(const QByteArray &payload = commands::entryDragPayload())
{
    auto m = std::make_unique<QMimeData>();
    m->setData(commands::EntryDragMimeType, payload);
    return m;
}

class TreeDragTest : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        Module1::EditedStatementKind.clear();
        Module1::ToolFolder = cvtest::testDir() + "/tool/";
        QDir().mkpath(Module1::ToolFolder);
        Module1::WriteSetting("Corvane", "general", "drag", "True");
        Form1 &f = Form1::instance();
        RegisterSessionCommands(f);
        drag = &RegisterEntryDrag(f);
        f.resize(800, 600);
        f.show();
        settle();
        f.state.settings.IsDragEnabled = true;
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
        f.state.IsPkgEditorView = false;
        f.TreeView1->show();
        settle();
    }
    QWidget *viewport() { return form().TreeView1->viewport(); }
    QPoint centreOf(int node) { return form().TreeView1->visualItemRect(form().treeItem(node)).center(); }
    // A drag-over at a point of the list area; whether it was taken.
    bool dragOver(const QPoint &at, const QMimeData *data)
    {
        // As a real drag: an enter, then the move.
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        return move.isAccepted();
    }
    // A drop, after the enter that a real drag sends first (`armed` runs
    // between the two).
    void drop(const QPoint &at, const QMimeData *data, const std::function<void()> &armed = {})
    {
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        if (armed)
            armed();
        QDropEvent d(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &d);
    }
    // Band depths in pixels at the tree's DPI.
    double px(double twips) { return commands::twipsToPixels(twips, form().TreeView1->logicalDpiY()); }
    bool highlighted(int node) { return form().treeItem(node)->data(0, TreeDrag::HighlightRole).toBool(); }
    TreeDrag *drag = nullptr;
};

} // namespace

TEST_F(TreeDragTest, DragOverHighlightsAndTheBandsRunTheScrollTimer)
{
    load(comments(80));
    Form1 &f = form();
    auto data = entryData();
    const int h = viewport()->height();
    ASSERT_GT(f.TreeView1->verticalScrollBar()->maximum(), 3) << "the tree must scroll";

    // Over a node in the middle: it is the drop target, no scrolling.
    const QPoint mid(20, h / 2);
    const int midNode = f.nodeIndexOf(f.TreeView1->itemAt(mid));
    ASSERT_GT(midNode, 0);
    EXPECT_TRUE(dragOver(mid, data.get()));
    EXPECT_EQ(drag->DropHighlight(), midNode);
    EXPECT_TRUE(highlighted(midNode));
    EXPECT_FALSE(f.Timer5->isActive());
    EXPECT_DOUBLE_EQ(drag->DragY, commands::pixelsToTwips(mid.y(), f.TreeView1->logicalDpiY()));

    // The bands: 100 twips at the top, 200 at the bottom.
    struct Band {
        int y;
        bool on;
        int direction;
    } bands[] = {
        {int(px(100)) - 1, true, -1},           {int(px(100)) + 1, false, -1},
        {h - int(px(200)) + 1, true, 1},        {h - int(px(200)) - 1, false, 1},
        {1, true, -1},                          {h - 1, true, 1},
    };
    for (const Band &b : bands) {
        dragOver(QPoint(20, b.y), data.get());
        EXPECT_EQ(f.Timer5->isActive(), b.on) << b.y;
        EXPECT_EQ(drag->ScrollDirection, b.direction) << b.y;
    }
    // Only one node is ever drawn as the target.
    dragOver(centreOf(3), data.get());
    int marked = 0;
    for (int n = 1; n <= f.session.tree.count(); ++n)
        marked += highlighted(n) ? 1 : 0;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(highlighted(3));
    f.Timer5->stop();
}

TEST_F(TreeDragTest, TheScrollTimerScrollsALineAndTheHighlightFollows)
{
    load(comments(80));
    Form1 &f = form();
    auto data = entryData();
    QScrollBar *bar = f.TreeView1->verticalScrollBar();
    bar->setValue(0);
    const int h = viewport()->height();
    // In the bottom band the timer scrolls down one line a tick.
    const QPoint bottom(20, h - int(px(100)));
    dragOver(bottom, data.get());
    ASSERT_TRUE(f.Timer5->isActive());
    EXPECT_EQ(f.Timer5->interval(), 200);
    // Each tick marks the node under the pointer, then scrolls one line.
    const int nodeBefore = drag->DropHighlight();
    for (int tick = 0; tick < 2; ++tick) {
        const int under = f.nodeIndexOf(f.TreeView1->itemAt(bottom));
        const int value = bar->value();
        drag->Timer5_Timer();
        EXPECT_EQ(drag->DropHighlight(), under) << tick;
        EXPECT_EQ(bar->value(), value + 1) << tick;
    }
    EXPECT_GT(drag->DropHighlight(), nodeBefore);

    // The real timer drives it too.
    const int now = bar->value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() >= now + 1; }, cvtest::kPatienceMs));

    // The top band scrolls up.
    const QPoint top(20, 2);
    dragOver(top, data.get());
    const int up = bar->value();
    const int under = f.nodeIndexOf(f.TreeView1->itemAt(top));
    drag->Timer5_Timer();
    EXPECT_EQ(bar->value(), up - 1);
    EXPECT_EQ(drag->DropHighlight(), under);

    // IsDragEnabled off (a compile or save being finished): the tick does nothing.
    f.state.settings.IsDragEnabled = false;
    const int still = bar->value();
    drag->Timer5_Timer();
    EXPECT_EQ(bar->value(), still);
    f.Timer5->stop();
}

TEST_F(TreeDragTest, APreviewTabEditModeOffAndDragFalseStopTheDragOver)
{
    load(comments(8));
    Form1 &f = form();
    auto data = entryData();
    const auto check = [&](const char *what) {
        drag->setDropHighlight(0);
        f.Timer5->stop();
        dragOver(QPoint(20, 1), data.get());
        EXPECT_EQ(drag->DropHighlight(), 0) << what;
        EXPECT_FALSE(f.Timer5->isActive()) << what;
    };
    {
        QSignalBlocker block(f.XTab1);
        f.XTab1->setTabCount(2);
        f.XTab1->setCurrentTab(1);
        check("preview tab");
        f.XTab1->setCurrentTab(0);
        f.XTab1->setTabCount(1);
    }
    f.session.IsEditMode = false;
    check("Preview & Extract Mode");
    f.session.IsEditMode = true;
    // The preference is read at every event.
    Module1::WriteSetting("Corvane", "general", "drag", "False");
    check("general\\drag False");
    Module1::WriteSetting("Corvane", "general", "drag", "True");
    dragOver(QPoint(20, 1), data.get());
    EXPECT_TRUE(f.Timer5->isActive());
    f.Timer5->stop();
}

TEST_F(TreeDragTest, ADropMovesTheEntryAndCleansUp)
{
    load(comments(8));
    Form1 &f = form();
    auto data = entryData();
    // Dragging the fifth entry: the press selected it.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, centreOf(5));
    ASSERT_TRUE(f.state.IsDraggingEntry);
    f.session.SelectedNodeIndex = 5;
    f.state.EditedStatement = "old";
    f.List2 = QStringList{"old", "list"};
    dragOver(centreOf(2), data.get());
    f.Timer5->start();
    ASSERT_EQ(drag->DropHighlight(), 2);
    f.session.ScriptLengthBaseline = 99;
    drop(centreOf(2), data.get());

    EXPECT_EQ(linesOf(f.session.SessionScript), (QStringList{";e1", ";e2", ";e5", ";e3", ";e4", ";e6", ";e7", ";e8"}));
    EXPECT_EQ(f.treeItem(3)->text(0), "Comment: ;e5");
    EXPECT_EQ(linesOf(f.textValue()), linesOf(f.session.SessionScript));
    EXPECT_EQ(drag->DropHighlight(), 0);
    for (int n = 1; n <= 8; ++n)
        EXPECT_FALSE(highlighted(n)) << n;
    EXPECT_FALSE(f.Timer5->isActive());
    EXPECT_FALSE(f.state.IsDraggingEntry);
    EXPECT_EQ(f.state.EditedStatement, "");
    EXPECT_TRUE(f.List2.isEmpty());
    EXPECT_EQ(Module1::EditedStatementKind, "Comment:");
    EXPECT_FALSE(f.session.IsSessionSaved);
    // No band visited yet in this run of the drag object: the moved entry is current.
    EXPECT_EQ(f.session.SelectedNodeIndex, 3);
    EXPECT_EQ(f.TreeView1->currentItem(), f.treeItem(3));

    // Two undo steps: the entry removed, then the session before the move.
    session::UndoContext ctx;
    ctx.toolFolder = Module1::ToolFolder;
    ctx.undoLimit = f.state.settings.UndoLimit;
    session::undo(f.session, ctx);
    EXPECT_EQ(linesOf(f.session.SessionScript), (QStringList{";e1", ";e2", ";e3", ";e4", ";e6", ";e7", ";e8"}));
    session::undo(f.session, ctx);
    EXPECT_EQ(linesOf(f.session.SessionScript), linesOf(comments(8)));
}

TEST_F(TreeDragTest, TheTopBandLastMakesTheTargetCurrentAndTheWarningComesOnce)
{
    load(";top\r\n&EN\r\n;a\r\n;b\r\n");
    Form1 &f = form();
    ASSERT_EQ(f.session.state.LanguageNodeIndex, 2);
    auto data = entryData();
    f.session.SelectedNodeIndex = 4;
    dragOver(QPoint(20, 1), data.get()); // the top band: ScrollDirection -1
    f.Timer5->stop();
    dragOver(centreOf(1), data.get());
    ScriptedInteraction ui;
    drop(centreOf(1), data.get());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "Some pasted entry may be lost, since you paste it before the language line.");
    EXPECT_EQ(linesOf(f.session.SessionScript), (QStringList{";top", ";b", "&EN", ";a"}));
    EXPECT_EQ(f.session.SelectedNodeIndex, 1);
}

TEST_F(TreeDragTest, IgnoredDropsLeaveEverythingAndMoveNothing)
{
    load(comments(8));
    Form1 &f = form();
    auto data = entryData();
    f.session.SelectedNodeIndex = 5;
    dragOver(centreOf(2), data.get());
    const QString script = f.session.SessionScript;
    const auto armed = [&] {
        f.state.IsDraggingEntry = true;
        f.Timer5->start();
        f.state.EditedStatement = "kept";
        f.session.ScriptLengthBaseline = 99;
    };
    // A compile running, a session loading, Preview & Extract Mode: nothing at all.
    for (bool *flag : {&f.state.IsRendering, &f.state.IsSessionLoading, &f.session.IsEditMode}) {
        const bool was = *flag;
        drop(centreOf(2), data.get(), [&] {
            armed();
            *flag = !was;
        });
        *flag = was;
        EXPECT_EQ(drag->DropHighlight(), 2);
        EXPECT_TRUE(f.Timer5->isActive());
        EXPECT_TRUE(f.state.IsDraggingEntry);
        EXPECT_EQ(f.state.EditedStatement, "kept");
        EXPECT_EQ(f.session.ScriptLengthBaseline, 99);
        EXPECT_EQ(f.session.SessionScript, script);
    }
    // general\drag "False": the baseline is reset, nothing else.
    drop(centreOf(2), data.get(), [&] {
        armed();
        Module1::WriteSetting("Corvane", "general", "drag", "False");
    });
    Module1::WriteSetting("Corvane", "general", "drag", "True");
    EXPECT_EQ(f.session.ScriptLengthBaseline, 0);
    EXPECT_TRUE(f.state.IsDraggingEntry);
    EXPECT_TRUE(f.Timer5->isActive());
    EXPECT_EQ(drag->DropHighlight(), 2);
    EXPECT_EQ(f.session.SessionScript, script);
    // On itself: no move, but the clean-up.
    f.session.SelectedNodeIndex = 2;
    drop(centreOf(2), data.get(), armed);
    EXPECT_EQ(f.session.SessionScript, script);
    EXPECT_FALSE(f.state.IsDraggingEntry);
    EXPECT_FALSE(f.Timer5->isActive());
    EXPECT_EQ(f.state.EditedStatement, "");
    EXPECT_EQ(drag->DropHighlight(), 0);
    EXPECT_TRUE(f.session.IsSessionSaved);
    f.Timer5->stop();
}

TEST_F(TreeDragTest, EntriesOfAnotherCopyAreRefusedAndFilesStillOpen)
{
    load(comments(8));
    Form1 &f = form();
    auto foreign = entryData("3");
    EXPECT_FALSE(dragOver(centreOf(2), foreign.get()));
    EXPECT_EQ(drag->DropHighlight(), 0);
    drop(centreOf(2), foreign.get());
    EXPECT_EQ(linesOf(f.session.SessionScript), linesOf(comments(8)));

    // A PKG file dropped on the tree still opens by its type.
    const QString pkg = cvtest::testDir() + "/dropped.pkg";
    cvtest::writeFile(pkg, ";Symbian OS 9.x\r\n;dropped\r\n");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pkg)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent d(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &d);
    EXPECT_EQ(f.session.SessionFilePath, pkg);
}

TEST_F(TreeDragTest, TheEndOfARealDragRunsTheReleaseSteps)
{
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "a real drag waits for the pointer on a display";
    load(comments(8));
    Form1 &f = form();
    f.Timer5->start(); // as left by a band
    const QPoint node2 = centreOf(2);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, node2);
    ASSERT_TRUE(f.state.IsDraggingEntry);
    // The first move with the left button held starts the drag; it ends
    // with no drop and no mouse release reaching the tree.
    QMouseEvent move(QEvent::MouseMove, QPointF(node2 + QPoint(4, 0)), QPointF(viewport()->mapToGlobal(node2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    EXPECT_FALSE(f.state.IsDraggingEntry) << "a Cut after an ignored drop would skip its compile";
    EXPECT_FALSE(f.Timer5->isActive());
    EXPECT_EQ(f.session.SelectedNodeIndex, 2);
    EXPECT_EQ(f.panelText(3), "Ln 2");

    // So the next Cut compiles.
    f.runCommand("mnCut_Click");
    EXPECT_EQ(f.session.tree.count(), 7);
}

// The window goes while the drag filter still watches its tree: the filter
// reads nothing of the half-destroyed window (the sanitizer build stops at
// such a read).
TEST_F(TreeDragTest, TheWindowGoesWhileTheDragFilterWatches)
{
    load(comments(3));
    EXPECT_TRUE(dragOver(centreOf(2), entryData().get()));
    EXPECT_TRUE(highlighted(2));
    QPointer<TreeDrag> filter = drag;
    Form1::unload();
    settle();
    EXPECT_TRUE(filter.isNull());
    EXPECT_FALSE(Form1::isLoaded());
}

TEST_F(TreeDragTest, ScreenshotOfTheDropHighlight)
{
    load(comments(20));
    Form1 &f = form();
    auto data = entryData();
    f.session.SelectedNodeIndex = 3;
    f.TreeView1->setCurrentItem(f.treeItem(3));
    dragOver(centreOf(6), data.get());
    ASSERT_TRUE(highlighted(6));
    settle();
    cvtest::shot(&f, "drag-drop-highlight");
}
