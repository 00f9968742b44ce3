// The main window's start-up parts, the splash and about window, and the
// widget side of the window directory.
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "platform/windowdir/ui/WidgetWindows.h"
#include "shell/Module1.h"
#include "platform/windowdir/CommandMailbox.h"
#include "shell/startup/Startup.h"
#include "mainwindow/ui/Form1.h"
#include "shell/ui/Form4.h"
#include "shell/ui/WindowIcons.h"

#include "ScreenShot.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>

#include <functional>
#include <future>

using namespace windowdir;

namespace {

// Keeps handling events until the full time has passed, in slices of at most 5 ms, so timers and
// posted work run as they would in the program. It suits checks that something has not happened by
// a given moment, where there is no condition to wait for.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Tests the condition before it handles events, so one that already holds returns at once. The
// condition is asked again after the loop, which lets a result that arrives in the last pass count
// even though the time has run out. It is called repeatedly, so it must have no side effects.
bool waitUntil(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// Deferred deletions of unloaded windows.
void settle()
{
    // processEvents by itself leaves deleteLater requests pending when no event loop is running,
    // as in a test body, so they are sent here by type. The second call then handles what the
    // deletions and closes have posted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Stands in for another program's window and writes down the requests it gets in order, so a test
// can compare the whole list and catch a missing, repeated or misplaced call.
struct Recorder : WindowEndpoint
{
    QStringList calls;
    void setText(const QString &t) override { calls << "settext:" + t; }
    QString text() const override { return {}; }
    void cancelMode() override { calls << "cancelmode"; }
    void close() override { calls << "close"; }
};

// The forms, the settings flags and the end-of-program hook are static and outlive a test, so the
// fixture resets them on both sides. A test that changes other static state, such as the tool
// folder or the close guard, has to put it back itself.
class ShellWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowDirectory::setInstance(nullptr);
        Module1::SplashActive = false;
        Module1::AgentsDisabled = false;
        Module1::ProgramVersion = "1.4";
        Module1::BuildText = "Build 7";
        // Replaces the real end of the program with a count, so a test can see that the end was
        // reached and still go on. The lambda holds this fixture's address, so TearDown must clear
        // it before the fixture is destroyed.
        Form1::endProgram = [this] {
            ++endings;
            cvtest::stayAfterEnd();
        };
    }
    void TearDown() override
    {
        Form4::Unload();
        // Either pointer is null when the test did not open that window.
        for (QWidget *w : {Form1::ExplorerWindow(), Form1::BatchFilesWindow()})
            if (w)
                w->close();
        settle();
        Form1::unload();
        settle();
        WindowDirectory::setInstance(nullptr);
        Form1::endProgram = nullptr;
    }
    // Starts the splash as the start-up does.
    Form4 *showSplash()
    {
        // Set before Show, so that the window already comes up with the flag on; SetUp leaves it
        // off for the About window tests.
        Module1::SplashActive = true;
        return Form4::Show();
    }
    // Stores the choice of first window as text, which lets a test store a number that stands for
    // no window, such as 7. The tests call it before the splash is shown.
    void setLoadForm(const QString &value)
    {
        Module1::ReadSetting("Corvane", "general", "loadform", QString());
        Module1::WriteSetting("Corvane", "general", "loadform", value);
    }
    int endings = 0;
};

} // namespace

// The fade takes 5 off an alpha of 255 at each tick. After tick 50 the value is 255 - 250 = 5 and
// the window is still loaded; tick 51 uses up the rest, unloads the splash and clears
// SplashActive.
TEST_F(ShellWindows, SplashFadesInFiftyOneTicks)
{
    Form4 *splash = showSplash();
    ASSERT_FALSE(splash->isAboutMode());
    EXPECT_TRUE(Form1::isLoaded()) << "the splash loads the main window";
    EXPECT_FALSE(Form1::instance().isVisible());
    EXPECT_TRUE(splash->Timer1->isActive());
    // At 50 ms a tick, the 51 ticks take about 2.55 seconds.
    EXPECT_EQ(splash->Timer1->interval(), 50);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Form1::instance().Timer3->isActive());
    // Made from the version and build text that SetUp stores.
    EXPECT_EQ(splash->Label1->text(), "Corvane v1.4 Build 7");
    EXPECT_EQ(splash->Picture1->pixmap().size(), QSize(396, 298));
    EXPECT_FALSE(Form1::instance().windowIcon().isNull()) << "the CV icon";
    EXPECT_FALSE(splash->windowIcon().isNull());
    cvtest::shot(splash, "splash");

    // A live timer firing between two calls would add a tick of its own and shift the expected
    // alpha values.
    splash->Timer1->stop(); // driven by hand from here
    for (int tick = 1; tick <= 50; ++tick) {
        splash->Timer1_Timer();
        // An assertion rather than an expectation, because an early unload would leave the pointer
        // dangling for the FadeAlpha read below.
        ASSERT_EQ(Form4::loaded(), splash) << "tick " << tick;
        EXPECT_EQ(splash->FadeAlpha, 255 - 5 * tick);
    }
    splash->Timer1_Timer();
    EXPECT_EQ(Form4::loaded(), nullptr);
    EXPECT_FALSE(Module1::SplashActive);
}

TEST_F(ShellWindows, SplashThenTheMainWindowInRealTime)
{
    // Timed from before the splash loads: its load starts Timer3.
    QElapsedTimer t;
    t.start();
    Form4 *splash = showSplash();
    EXPECT_TRUE(splash->isVisible());
    Form1 &main = Form1::instance();
    // A window starts enabled, so it is disabled here to make the last check prove that Timer4
    // enabled it.
    main.setEnabled(false);
    // Stops well short of the 2000 ms that the check below sets as the earliest time for the main
    // window.
    spin(1500);
    EXPECT_FALSE(main.isVisible()) << "hidden while the splash fades";
    ASSERT_TRUE(waitUntil([&] { return main.isVisible(); }, 8000)) << "Timer3 shows the first window";
    EXPECT_GE(t.elapsed(), 2000);
    EXPECT_FALSE(main.Timer3->isActive());
    // The fade and Timer4 run independently of this wait, so both must have finished before the
    // enabled state is checked.
    ASSERT_TRUE(waitUntil([&] { return !Form4::loaded() && !main.Timer4->isActive(); }, 8000));
    EXPECT_TRUE(main.isEnabled()) << "Timer4 enables the main window";
}

TEST_F(ShellWindows, Timer3OpensTheWindowChosenByLoadform)
{
    // 1 and 2 select the two other windows; 0 and the unknown 7 both fall back to the main window.
    struct Case { const char *loadform; const char *caption; };
    const Case cases[] = {{"1", "SIS Explorer"}, {"2", "Batch Files"}, {"0", "Corvane"}, {"7", "Corvane"}};
    for (const Case &c : cases) {
        setLoadForm(c.loadform);
        showSplash();
        Form1 &main = Form1::instance();
        // Called directly, so the case does not have to wait for the real interval.
        main.Timer3_Timer();
        QStringList shown;
        // Collects the titles of the visible top-level windows except the splash. Comparing with a
        // one-entry list checks both that the right window opened and that no second one came with
        // it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != Form4::loaded())
                shown << w->windowTitle();
        EXPECT_EQ(shown, QStringList{c.caption}) << c.loadform;
        EXPECT_TRUE(main.Timer4->isActive());
        EXPECT_FALSE(main.Timer3->isActive());
        // Run by hand so that the next case starts with unloaded windows and reset flags. The
        // SetUp after the last case leaves the fixture ready for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(ShellWindows, ClickOnTheSplashShowsTheMainWindowAtOnce)
{
    // With 1 stored, a Timer3 tick that still made its choice would open the explorer window, so
    // the null check at the end shows that the click made the tick do nothing more.
    setLoadForm("1");
    Form4 *splash = showSplash();
    Form1 &main = Form1::instance();
    main.setEnabled(false);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Sent to the label and not to the window, because a user's click lands on whatever widget is
    // under the pointer.
    QApplication::sendEvent(splash->Label1, &click);
    EXPECT_EQ(Form4::loaded(), nullptr);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.isEnabled());
    main.Timer3_Timer(); // finds the main window visible: nothing more
    EXPECT_EQ(Form1::ExplorerWindow(), nullptr);
    EXPECT_FALSE(main.Timer3->isActive());
}

TEST_F(ShellWindows, OnlyCharacterKeysCloseTheWindow)
{
    Form4 *splash = showSplash();
    // This event carries no text, while the one for A below carries "a"; the key that yields a
    // character is the one that closes the window.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(splash, &f1);
    EXPECT_EQ(Form4::loaded(), splash);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(splash, &a);
    EXPECT_EQ(Form4::loaded(), nullptr);
    EXPECT_TRUE(Form1::instance().isVisible());
}

TEST_F(ShellWindows, AboutWindowFromTheMenu)
{
    Form1 &main = Form1::instance();
    main.show();
    // Both menu items must behave alike, so the whole sequence runs for each, ending with the
    // window closed and its deletion carried out.
    for (QAction *item : {main.mnAbout, main.mnAbout2}) {
        item->trigger();
        Form4 *about = Form4::loaded();
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->isVisible());
        EXPECT_TRUE(about->isAboutMode());
        EXPECT_FALSE(about->Timer1->isActive()) << "never faded";
        EXPECT_FALSE(about->windowFlags() & Qt::WindowStaysOnTopHint) << "never topmost";
        EXPECT_EQ(about->Picture1->frameShape(), QFrame::Box);
        EXPECT_EQ(about->size(), about->Picture1->size());
        cvtest::shot(about, "about");
        // Timer3 runs after the load but only stops itself.
        EXPECT_TRUE(main.Timer3->isActive());
        main.Timer3_Timer();
        EXPECT_EQ(Form4::loaded(), about);
        // Chosen again, the menu reopens it.
        item->trigger();
        // Reopening may replace the window, so its deferred deletion is run here and the steps
        // below ask for the loaded window again instead of using the earlier pointer.
        settle();
        ASSERT_NE(Form4::loaded(), nullptr);
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Form4::loaded()->Picture1, &click);
        EXPECT_EQ(Form4::loaded(), nullptr);
        settle();
    }
    // A key in the main window closes an open About window.
    main.mnAbout->trigger();
    // The result tells whether the key was used up: true when it closed the About window, false
    // for the second press, when there is none left to close.
    EXPECT_TRUE(main.Form_KeyPress('x'));
    EXPECT_EQ(Form4::loaded(), nullptr);
    EXPECT_FALSE(main.Form_KeyPress('x'));

    // With no build text the space after the version number stays in the line.
    Module1::BuildText.clear();
    EXPECT_EQ(Form4::VersionLine(), "Corvane v1.4 ");
}

TEST_F(ShellWindows, EscapeEnterAndBackspaceCloseTheSplashAndTheAboutWindow)
{
    // Keys typed as a user types them: on the splash, on the About window,
    // and in the main window while the About window is up.
    const struct {
        // Escape, Return, Enter and Backspace produce control characters, so they count as
        // character keys like Space and A. F1, Left and Shift produce none and must leave the
        // window open.
        Qt::Key key;
        bool closes;
    } cases[] = {
        {Qt::Key_Escape, true}, {Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Backspace, true},
        {Qt::Key_Space, true},  {Qt::Key_A, true},      {Qt::Key_F1, false},   {Qt::Key_Left, false},
        {Qt::Key_Shift, false},
    };
    Form1 &main = Form1::instance();
    for (const auto &c : cases) {
        const QString key = QKeySequence(c.key).toString();
        // The previous round left the main window visible, which would make the visibility check
        // below pass or fail for the wrong reason.
        main.hide();
        Form4 *splash = showSplash();
        QTest::keyClick(splash, c.key);
        EXPECT_EQ(Form4::loaded() == nullptr, c.closes) << qPrintable(key) << " on the splash";
        // A key that closes the splash also brings up the main window; one that does not must
        // leave it hidden.
        EXPECT_EQ(main.isVisible(), c.closes) << qPrintable(key) << " shows the main window";
        // Needed for the keys that do not close the splash; for the others there is nothing left
        // to unload.
        Form4::Unload();
        settle();

        main.show();
        main.mnAbout->trigger();
        QTest::keyClick(Form4::loaded(), c.key);
        EXPECT_EQ(Form4::loaded() == nullptr, c.closes) << qPrintable(key) << " on the About window";
        settle();
        // After a key that does not close it, the About window is still open here and the menu
        // reopens it; after a closing key it opens a new one.
        main.mnAbout->trigger();
        // The key goes to the tree, a widget with key handling of its own, to show that the About
        // window closes even when the main window's own form is not the receiver.
        QTest::keyClick(main.TreeView1, c.key);
        EXPECT_EQ(Form4::loaded() == nullptr, c.closes) << qPrintable(key) << " in the main window";
        Form4::Unload();
        settle();
    }
}

TEST_F(ShellWindows, WindowShapeIsTheListedPolygon)
{
    const QPolygon p = Form4::ShapePoints();
    // The outline is closed by repeating its first point, so 27 entries describe 26 distinct steps
    // around the shape.
    ASSERT_EQ(p.size(), 27);
    EXPECT_EQ(p.first(), QPoint(14, 1));
    EXPECT_EQ(p.last(), QPoint(14, 1));
    EXPECT_EQ(p[5], QPoint(2, 9));
    EXPECT_EQ(p[17], QPoint(394, 290));
    // A QRect built from two corners includes both, so 1 to 396 is 396 wide and 1 to 298 is 298
    // high, the size of the splash picture.
    EXPECT_EQ(p.boundingRect(), QRect(QPoint(1, 1), QPoint(396, 298)));
}

TEST_F(ShellWindows, LoadClosesALeftoverQuillonAndChecksTheProgramName)
{
    // A second directory on the same root but under another program name makes the recorder look
    // like a window of a separate running program.
    WindowDirectory quillonDir(WindowDirectory::defaultRoot(), "Quillon");
    Recorder quillon;
    quillonDir.publish({}, WindowRole::Main, "ThunderRT6FormDC", "Quillon", false, &quillon);
    (void)Form1::instance();
    // The requests arrive while events are handled, so the load alone is not enough to see them.
    spin(300);
    EXPECT_EQ(quillon.calls, (QStringList{"cancelmode", "close"}));
    EXPECT_TRUE(Module1::AgentsDisabled) << "a test program is not named Corvane";
}

// A run killed while it built and signed (no shutdown removed its tool
// folder) left its built and signed packages and its private key there: the
// next start's main window removes them, and leaves the tools and the
// user's files beside them alone.
TEST_F(ShellWindows, LoadRemovesWhatTheJobsOfAKilledRunLeft)
{
    // The fixture does not reset the tool folder, so the test keeps the old value and restores it
    // at the end.
    const QString saved = Module1::ToolFolder;
    Module1::ToolFolder = cvtest::testDir() + "/tools/";
    QDir().mkpath(Module1::ToolFolder);
    const QStringList left{"cv.pkg", "cv.sis", "cv_signed.sis", "def.key", "def.cer", "sign.bat", "op2.res"};
    for (const QString &name : left)
        cvtest::writeFile(Module1::ToolFolder + name, "left by the killed run");
    for (const QString &name : {"signsis", "makesis", "Quillon", "notes.txt"})
        cvtest::writeFile(Module1::ToolFolder + name, "kept");
    (void)Form1::instance();
    // The full listing is compared, so a file wrongly kept, wrongly removed or newly created would
    // show. Sorting by name is case-sensitive, which puts the capital Q first.
    EXPECT_EQ(QDir(Module1::ToolFolder).entryList(QDir::Files, QDir::Name),
              (QStringList{"Quillon", "makesis", "notes.txt", "signsis"}));
    Module1::ToolFolder = saved;
}

TEST_F(ShellWindows, ActivationEndsTheProgramWhenAmbrikIsMissing)
{
    ScriptedInteraction boxes;
    Form1 &main = Form1::instance();
    const QString install = cvtest::testDir() + "/install";
    QDir().mkpath(install);
    Module1::InstallFolder = install;

    // Present in the install folder: nothing happens.
    cvtest::writeFile(install + "/Ambrik", "x");
    // Loading the main window in a test program turns the agents off, and with them off the
    // activation makes no report. The flag must be cleared for the check to run at all.
    Module1::AgentsDisabled = false;
    main.Form_Activate();
    settle();
    EXPECT_TRUE(boxes.messages.isEmpty());
    EXPECT_EQ(endings, 0);

    QFile::remove(install + "/Ambrik");
    // The end goes through the normal close: a guard that keeps the window
    // open (a changed session, Cancel) keeps the program running without agents.
    int guards = 0;
    // Returning false keeps the window open. The guard refers to a local counter, so it is removed
    // again before the test ends.
    Form1::hooks.closeGuard = [&guards] { ++guards; return false; };
    main.Form_Activate();
    // Asked after the activation, not inside it.
    EXPECT_TRUE(boxes.messages.isEmpty());
    settle();
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_EQ(boxes.messages[0].text, "Corvane Error: File Ambrik not found");
    EXPECT_EQ(boxes.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(boxes.messages[0].title, "Corvane");
    EXPECT_EQ(guards, 1);
    EXPECT_EQ(endings, 0);
    EXPECT_TRUE(Module1::AgentsDisabled);

    // Without the guard's Cancel the close runs the shutdown and ends the program.
    Form1::hooks.closeGuard = nullptr;
    // The report above turned the agents off, which would silence this second activation.
    Module1::AgentsDisabled = false;
    main.Form_Activate();
    settle();
    EXPECT_EQ(boxes.messages.size(), 2);
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(Module1::AgentsDisabled);

    // Once the agents are off, no further report.
    main.Form_Activate();
    settle();
    EXPECT_EQ(boxes.messages.size(), 2);
}

TEST_F(ShellWindows, CommandBoxIsPublishedAndTakesTextFromAnotherProgram)
{
    Form1 &main = Form1::instance();
    // Opened on the same root and program name, this plays the part of another running program
    // that looks up the command box and writes to it.
    WindowDirectory sender(WindowDirectory::defaultRoot(), "Corvane");
    const WindowHandle box = CommandMailbox::FindTextBox("Corvane");
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(WidgetWindows::instance().widgetOf(box), main.Text3);
    EXPECT_EQ(sender.findWindow({}, "Corvane"), WidgetWindows::instance().handleOf(&main)) << "hidden, still found";

    // The quotes and the space inside the path must arrive unchanged.
    const QString path = "\"/home/u/a b.pkg\"";
    // The send runs on a second thread because the text box belongs to this one. Called directly,
    // it would keep this thread from handling the events through which the text is delivered.
    auto future = std::async(std::launch::async, [&] { return sender.sendSetText(box, path); });
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(future.get());
    EXPECT_EQ(main.Text3->text(), path);
    EXPECT_EQ(sender.info(box)->text, path);

    // A retitled window is found by its new title at once; a hidden window
    // asked to come to the front stays hidden.
    main.setWindowTitle("Corvane - x.pkg");
    // The title is written in different letter case on purpose: the search ignores case.
    EXPECT_EQ(sender.findWindow({}, "corvane - x.PKG"), WidgetWindows::instance().handleOf(&main));
    const WindowHandle top = WidgetWindows::instance().handleOf(&main);
    EXPECT_TRUE(sender.postActivate(top, QString()));
    spin(200);
    EXPECT_FALSE(main.isVisible());
    // The request is counted although the window stays hidden, so it did arrive and was not merely
    // lost.
    EXPECT_EQ(WindowDirectory::instance()->activationCount(top), 1);

    // A destroyed window leaves the directory with its children.
    Form1::unload();
    EXPECT_TRUE(sender.findWindow({}, "Corvane - x.pkg").isNull());
    EXPECT_FALSE(sender.info(box).has_value());
}

TEST_F(ShellWindows, StandInWindowsLoadTheMainWindowHidden)
{
    // Opening this window loads the main window as well, but without showing it.
    Form1::LoadExplorerForm();
    ASSERT_NE(Form1::ExplorerWindow(), nullptr);
    EXPECT_TRUE(Form1::ExplorerWindow()->isVisible());
    EXPECT_EQ(Form1::ExplorerWindow()->windowTitle(), "SIS Explorer");
    EXPECT_TRUE(Form1::isLoaded());
    EXPECT_FALSE(Form1::instance().isVisible());

    Form1::LoadBatchForm();
    ASSERT_NE(Form1::BatchFilesWindow(), nullptr);
    EXPECT_EQ(Form1::BatchFilesWindow()->windowTitle(), "Batch Files");
    EXPECT_TRUE(Form1::BatchFilesWindow()->isVisible());
}

TEST_F(ShellWindows, WindowIconsGoToTheOwnerOnlyWhenAsked)
{
    QWidget owner;
    QWidget dialog(&owner, Qt::Dialog);
    Module1::SetWindowIcons(&dialog, "CV", false);
    EXPECT_FALSE(dialog.windowIcon().isNull());
    // A window without an icon of its own reports the application's icon, so a null check could
    // not tell whether the owner was changed. Equal cache keys show that it still has none of its
    // own.
    EXPECT_TRUE(owner.windowIcon().cacheKey() == QApplication::windowIcon().cacheKey()) << "owner untouched";

    QWidget other(&owner, Qt::Dialog);
    Module1::SetWindowIcons(&other, "CV", true);
    EXPECT_FALSE(owner.windowIcon().isNull());
    EXPECT_NE(owner.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_TRUE(Module1::ProgramIcon("NOSUCH").isNull());
}

TEST_F(ShellWindows, ActivationRestoresAShownWindowButNeverShowsAHiddenOne)
{
    QWidget shown, hidden;
    WidgetWindows &windows = WidgetWindows::instance();
    const WindowHandle a = windows.registerWindow(&shown, "ThunderRT6FormDC");
    const WindowHandle b = windows.registerWindow(&hidden, "ThunderRT6FormDC");
    shown.showMinimized();
    // Fetched after the two registrations, because SetUp cleared the previous instance.
    WindowDirectory *dir = WindowDirectory::instance();
    dir->postActivate(a, QString());
    dir->postActivate(b, QString());
    spin(200);
    EXPECT_FALSE(shown.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(hidden.isVisible());
    // The hidden window's request was received and counted, so its staying hidden is a decision
    // and not a lost message.
    EXPECT_EQ(dir->activationCount(b), 1);
}
