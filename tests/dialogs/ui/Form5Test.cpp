// The Find and Replace dialog on the main window's real text view.
#include "dialogs/ui/DialogCommands.h"
#include "dialogs/ui/Form5.h"

#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include "Shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class FindDialog : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Form5::kept = {};
    }
    void unloadDialogs() override
    {
        if (Form5 *f = Form5::loaded())
            delete f;
    }
};

TEST_F(FindDialog, FindAndReplaceOnTheTextView)
{
    Form1 &main = Form1::instance();
    RegisterDialogCommands(main);
    main.setTextValue("first line\r\nsecond Line\r\nthird line");
    main.state.FindPosition = 0;
    ScriptedInteraction ui;
    ASSERT_TRUE(main.runCommand("mnFind_Click"));
    Form5 &f = Form5::instance();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Find");
    f.Text4->setText("line");
    f.Text5->setText("row");
    shot(&f, "form5");

    f.Command1->click();
    EXPECT_EQ(main.Text1->textCursor().selectedText(), "line");
    EXPECT_EQ(main.state.FindPosition, 10);
    f.Command1->click(); // "Line" after one CR LF break: offset 19 in the text
    EXPECT_EQ(main.Text1->textCursor().selectionStart(), 18);
    EXPECT_EQ(main.Text1->textCursor().selectedText(), "Line");
    EXPECT_EQ(main.state.FindPosition, 23);

    f.Check1->setChecked(true);
    f.Command2->click(); // the next exact hit: "line" of the third line
    EXPECT_EQ(main.textValue(), "first line\r\nsecond Line\r\nthird row");
    EXPECT_TRUE(ui.messages.isEmpty());

    // The kept values outlive the dialog: after Replace, a failure reads
    // "Can not found the replaced text.".
    f.Command4->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Form5::loaded(), nullptr);
    EXPECT_TRUE(Form5::kept.IsReplacing);
    main.runCommand("mnFind_Click");
    Form5 &g = Form5::instance();
    g.Text4->setText("line");
    g.Command1->click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, "Can not found the replaced text.");

    g.Text5->setText("L");
    g.Command3->click();
    EXPECT_EQ(main.textValue(), "first L\r\nsecond L\r\nthird row");
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[1].text, "2 replacement were done.");
    EXPECT_EQ(ui.messages[1].icon, MsgIcon::Information);
    EXPECT_FALSE(Form5::kept.IsReplacing);
}

// As a window manager does when a box closes: the keyboard goes to the
// main window, whatever window the box stood above.
class BoxesLeaveTheMainWindowActive : public ScriptedInteraction
{
public:
    MsgAnswer message(const MessageRequest &request) override
    {
        const MsgAnswer a = ScriptedInteraction::message(request);
        Form1::instance().activateWindow();
        QApplication::processEvents();
        return a;
    }
};

// After each of its own boxes the dialog is the active window again, so the
// next keys never reach the script behind it (where a hit is selected).
TEST_F(FindDialog, StaysActiveAfterEachOfItsBoxes)
{
    Form1 &main = Form1::instance();
    RegisterDialogCommands(main);
    main.show();
    main.setTextValue("&EN\r\n:\"Vendor\"\r\n%{\"Vendor EN\"}\r\n");
    main.Text1->show();
    main.Text1->setFocus();
    main.state.FindPosition = 0;
    BoxesLeaveTheMainWindowActive ui;
    main.runCommand("mnFind_Click");
    Form5 &f = Form5::instance();
    QApplication::processEvents();
    QTest::keyClicks(f.Text4, "vendor");
    QTest::keyClicks(f.Text5, "Maker");
    // Each box: Find Next until "Search text is not found."; a Replace that
    // finds nothing (it replaces the hit still selected); Replace All.
    const struct {
        QPushButton *button;
        int clicks;
        const char *box;
    } steps[] = {
        {f.Command1, 3, "Search text is not found."},
        {f.Command2, 1, "Can not found the replaced text."},
        {f.Command3, 1, "1 replacement were done."},
    };
    for (const auto &step : steps) {
        const qsizetype boxes = ui.messages.size();
        for (int i = 0; i < step.clicks; ++i)
            QTest::mouseClick(step.button, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(ui.messages.size(), boxes + 1);
        EXPECT_EQ(ui.messages.last().text, step.box);
        EXPECT_EQ(QApplication::activeWindow(), &f) << step.box;
        const QString before = main.textValue();
        QTest::keyClicks(nullptr, "abc"); // where the keyboard is
        EXPECT_EQ(main.textValue(), before) << step.box;
    }
    EXPECT_EQ(main.textValue(), "&EN\r\n:\"Maker\"\r\n%{\"Maker EN\"}\r\n");
}

// The switch back to the tree view closes the dialog: its Replace All
// would edit the hidden text.
TEST_F(FindDialog, TheSwitchToTheTreeClosesIt)
{
    Form1 &main = Form1::instance();
    RegisterDialogCommands(main);
    main.show();
    ASSERT_EQ(main.Render(";one\r\n;two\r\n"), Form1::RenderStatus::Done);
    QTest::mouseClick(main.Picture4, Qt::LeftButton);
    ASSERT_TRUE(main.Text1->isVisible());
    main.runCommand("mnFind_Click");
    ASSERT_NE(Form5::loaded(), nullptr);
    QTest::mouseClick(main.Picture4, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.TreeView1->isVisible());
    EXPECT_EQ(Form5::loaded(), nullptr);
}

} // namespace
