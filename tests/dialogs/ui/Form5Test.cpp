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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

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

} // namespace
