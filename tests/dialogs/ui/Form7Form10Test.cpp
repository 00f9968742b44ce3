// Project Properties and the text viewer.
#include "dialogs/ui/Form10.h"
#include "dialogs/ui/Form7.h"

#include "mainwindow/ui/Form1.h"
#include "platform/windowdir/WindowDirectory.h"
#include "shell/Module1.h"

#include "Shots.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Checks two dialogs of which one instance at most is loaded: Open returns the dialog already on
// screen if there is one. The properties dialog copies the session into its fields and writes them
// back on OK, while the viewer only shows the text it is given. Closing deletes through a deferred
// event, so the tests call settle() before they look at loaded() or open again.
class SmallDialogs : public MainWindowTest
{
protected:
    void unloadDialogs() override
    {
        Form10::Unload();
        if (Form7 *f = Form7::loaded())
            delete f;
    }
    static void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(SmallDialogs, ProjectPropertiesOkWritesTheLiveSession)
{
    session::SessionState &s = Form1::instance().session;
    s.ProjectName = "Demo";
    // The session keeps CR LF line ends while the box works with LF alone, so the text is
    // converted on the way in and back again on OK.
    s.ProjectDescription = "two\r\nlines";
    s.ProjectOwner = "Me";
    // With no target the field shows the output path, and OK then stores that path as the target.
    s.TargetSisFile.clear();
    s.OutputSisPath = "demo.sis";
    s.LastBuilt = "2026-12-12 10:00";
    s.FileSoftMajor = 2;
    s.FileSoftMinor = 7;
    s.PlatformCaption = "Series60 3rd Edition";
    s.IsSessionSaved = true;

    Form7 &f = Form7::Open();
    EXPECT_EQ(f.windowTitle(), "Project Properties");
    EXPECT_EQ(f.Text2->toPlainText(), "two\nlines");
    EXPECT_EQ(f.Text4->text(), "demo.sis"); // the output path while no target is set
    EXPECT_EQ(f.Label8->text(), "Corvane version 2.7");
    EXPECT_EQ(f.Label10->text(), "Series60 3rd Edition");
    shot(&f, "form7");

    // Re-opening while open keeps what the fields hold.
    f.Text1->setText(" Renamed ");
    EXPECT_EQ(&Form7::Open(), &f);
    EXPECT_EQ(f.Text1->text(), " Renamed ");

    // The description stops at 4000 characters.
    f.Text2->setPlainText(QString(3990, 'x'));
    f.Text2->moveCursor(QTextCursor::End);
    // Ten of the twenty characters fit: 3990 + 10 = 4000.
    QTest::keyClicks(f.Text2, QString(20, 'y'));
    EXPECT_EQ(f.Text2->toPlainText().size(), 4000);
    f.Text2->setPlainText("a\nb");

    f.Command3->click();
    settle();
    EXPECT_EQ(Form7::loaded(), nullptr);
    // The name is stored as typed, blanks included.
    EXPECT_EQ(s.ProjectName, " Renamed ");
    EXPECT_EQ(s.ProjectDescription, "a\r\nb");
    EXPECT_EQ(s.TargetSisFile, "demo.sis");
    EXPECT_EQ(s.OutputSisPath, "demo.sis");
    EXPECT_FALSE(s.IsSessionSaved);

    // OK without a change leaves the session as it was; Close keeps nothing.
    s.IsSessionSaved = true;
    // The changed flag follows a comparison with the session, not the click.
    Form7::Open().Command3->click();
    settle();
    EXPECT_TRUE(s.IsSessionSaved);
    s.IsSessionSaved = true;
    Form7 &g = Form7::Open();
    g.Text1->setText("Changed");
    g.Command1->click();
    settle();
    EXPECT_EQ(s.ProjectName, " Renamed ");
    EXPECT_TRUE(s.IsSessionSaved);
}

TEST_F(SmallDialogs, TextViewerIsReadOnlyUnwrappedAndReplacedOnASecondShow)
{
    QString longLine = "#{\"Package\"},(0x01000000),1,0,0 " + QString(300, 'w');
    Form10 &f = Form10::Open(longLine + "\r\n\"a.txt\"-\"!:\\a.txt\"", "Uncompiled PKG Script");
    EXPECT_EQ(f.windowTitle(), "Uncompiled PKG Script");
    EXPECT_TRUE(f.Text1->isReadOnly());
    EXPECT_EQ(f.Text1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QTest::keyClicks(f.Text1, "typed");
    EXPECT_FALSE(f.Text1->toPlainText().contains("typed"));
    shot(&f, "form10");

    // An empty text must still replace the old one, or the viewer would show the former script
    // under a new caption.
    Form10 &again = Form10::Open("", "Other");
    EXPECT_EQ(&again, &f);
    EXPECT_EQ(f.Text1->toPlainText(), "");
    EXPECT_EQ(f.windowTitle(), "Other");
    f.Command1->click();
    settle();
    EXPECT_EQ(Form10::loaded(), nullptr);
}

} // namespace
