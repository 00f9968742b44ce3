// The help window, the Help menu's commands and the addresses they open.
#include "help/ui/HelpWindow.h"

#include "help/HelpLookup.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"
#include "shell/ui/Form4.h"

#include "ScreenShot.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTextBrowser>

namespace {

// Hands pending events to Qt again and again until ms milliseconds have passed, since no event
// loop runs while a test body does; without it a shown or closed window may not have reached its
// final state.
void settle(int ms = 50)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

using cvtest::shot;

class HelpWindow : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        // The test program's folder has no help file: it is found in the
        // install folder.
        Module1::InstallFolder = cvtest::binDir();
    }
    // The window outlives the test body, so it is deleted here, before the base fixture goes down;
    // there is none to delete when a test opened no help. The install folder is cleared last, so
    // that the path does not reach a later test.
    void TearDown() override
    {
        if (QTextBrowser *b = HelpBrowser())
            delete b;
        cvtest::MainWindowTest::TearDown();
        Module1::InstallFolder.clear();
    }
    // Tests that run or trigger Help commands take the form from here, because the commands are
    // registered on it first.
    Form1 &form()
    {
        Form1 &f = Form1::instance();
        RegisterHelpCommands(f);
        return f;
    }
};

TEST_F(HelpWindow, TopicAndUnknownIdAndTheMenuItems)
{
    Form1 &f = form();
    f.runCommand("mnHowto_Click");
    QTextBrowser *b = HelpBrowser();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->windowTitle(), "Corvane Help");
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->source().toString().endsWith("/23.html"));
    EXPECT_TRUE(b->toPlainText().contains("Re-Package Tips"));
    EXPECT_EQ(HelpFilePath(), cvtest::binDir() + "/Corvane-help.rcc");
    b->resize(560, 420);
    settle();
    shot(b, "help-23");

    // One window: an id without a page shows the contents in it.
    OpenHelp(777);
    EXPECT_EQ(HelpBrowser(), b);
    EXPECT_TRUE(b->source().toString().endsWith("/1.html"));

    const struct
    {
        const char *command;
        const char *page;
    } items[] = {{"mnHelpCont_Click", "/1.html"},
                 {"mnHelpContent_Click", "/1.html"},
                 {"mnHowto2_Click", "/24.html"},
                 {"mnversion_Click", "/6.html"}};
    for (const auto &i : items) {
        ASSERT_TRUE(f.runCommand(i.command));
        EXPECT_TRUE(b->source().toString().endsWith(i.page)) << i.command;
    }
}

TEST_F(HelpWindow, MissingHelpFileIsReportedAndNothingOpens)
{
    // Replaces the folder that SetUp chose, so it has to be set before OpenHelp looks for the
    // file.
    Module1::InstallFolder = cvtest::testDir();
    ScriptedInteraction ui;
    RecordingHelpViewer viewer;
    OpenHelp(1);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "Corvane Error: File Corvane-help.rcc not found");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    EXPECT_EQ(ui.messages[0].title, "Corvane");
    EXPECT_TRUE(viewer.requests.isEmpty());
}

TEST_F(HelpWindow, ShutdownClosesTheHelpWindowFoundByCaption)
{
    OpenHelp(1);
    // A QPointer turns null if closing deletes the window, so the last check holds for a deleted
    // window as well as for a hidden one and reads no dangling pointer.
    QPointer<QTextBrowser> b = HelpBrowser();
    ASSERT_TRUE(b);
    Form1::instance().CloseHelp();
    settle(300);
    EXPECT_TRUE(b.isNull() || !b->isVisible());
}

TEST_F(HelpWindow, AddressesGoThroughTheOpener)
{
    Form1 &f = form();
    // Has to exist before the actions fire. Its list is read in the order of the triggers: index 0
    // is mnhome, index 1 is mnUpdate.
    desktop::RecordingUrlOpener opener;
    f.action("mnhome")->trigger();
    f.action("mnUpdate")->trigger();
    const QList<QUrl> urls = opener.opened();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].path(), "/VelmoraTech/");
    EXPECT_EQ(urls[1].path(), "/forum/viewtopic.php");
    EXPECT_EQ(urls[1].query(), "t=98915");
    EXPECT_NE(urls[0].host(), urls[1].host());
}

TEST_F(HelpWindow, OpeningTheHelpMenuHidesTheAboutWindow)
{
    Form1 &f = form();
    f.show();
    Form4 *about = Form4::Show();
    ASSERT_TRUE(about);
    settle();
    ASSERT_TRUE(about->isVisible());
    // Emitting the signal by hand does the work of opening the menu without a popup on the screen.
    // Nothing settles afterwards, so the window has to be hidden by the time emit returns.
    emit f.menu("mnHelp")->aboutToShow();
    EXPECT_EQ(Form4::loaded(), about); // hidden, not unloaded
    EXPECT_FALSE(about->isVisible());
    Form4::Unload();
}

} // namespace
