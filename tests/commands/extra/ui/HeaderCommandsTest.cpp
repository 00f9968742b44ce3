// The Extras menu's openers on the real main window and header editor,
// offscreen: face, caption, tab and values per opener; the menu's state as
// it drops down.

#include "commands/extra/ui/HeaderCommands.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/ui/Form2.h"
#include "shell/Module1.h"

#include "ScreenShot.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QMap>
#include <QMenu>

#include <QTest>

#include <gtest/gtest.h>

namespace {

void settle()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

class HeaderCommands : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        Form1 &f = Form1::instance();
        RegisterHeaderCommands(f);
        f.show();
        settle();
    }
    void TearDown() override
    {
        Form2::unload();
        cvtest::MainWindowTest::TearDown();
        Form2::Form2Page = 0;
        Form2::Form2StartTab = 0;
    }
    // A saved Symbian 9 session with a header, a vendor and one language.
    static void openSymbian9Session(Form1 &f)
    {
        f.session.TargetPlatform = 1;
        ASSERT_EQ(f.Render("&EN\r\n#{\"App\"},(0x10000001),1,0,0\r\n%{\"Vendor\"}\r\n:\"Vendor\"\r\n"),
                  Form1::RenderStatus::Done);
        f.session.SessionFilePath = cvtest::testDir() + "/s.pkg";
    }
};

} // namespace

TEST_F(HeaderCommands, TheFourOpenersShowTheirFace)
{
    Form1 &f = Form1::instance();
    ASSERT_NO_FATAL_FAILURE(openSymbian9Session(f));
    ScriptedInteraction ui;
    struct Row {
        const char *handler;
        const char *caption;
        QFrame *Form2::*face;
        int page, tab;
    } rows[] = {
        {"mnPI_Click", "Package Info", &Form2::Frame1, 1, 0},
        {"mnPC_Click", "Package Name", &Form2::Frame3, 2, 1},
        {"mnRQ_Click", "Prerequisites", &Form2::Frame5, 3, 2},
        {"mnVendorLogo_Click", "Vendor and Logo", &Form2::Frame24, 4, 3},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.handler);
        ASSERT_TRUE(f.runCommand(QLatin1String(r.handler)));
        settle();
        Form2 &w = Form2::instance();
        // A window manager activates the shown window, which lays out its
        // tabs; without one (a bare X server) the test does it.
        w.activateWindow();
        (void)QTest::qWaitForWindowActive(&w, 2000);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isModal());
        EXPECT_EQ(w.windowTitle(), QLatin1String(r.caption));
        EXPECT_EQ(Form2::Form2Page, r.page);
        EXPECT_EQ(Form2::Form2StartTab, r.tab);
        EXPECT_EQ(w.XTab1->currentTab(), r.tab);
        for (QFrame *Form2::*face : {&Form2::Frame1, &Form2::Frame3, &Form2::Frame5, &Form2::Frame24})
            EXPECT_EQ((w.*face)->isVisible(), face == r.face);
        for (QFrame *hidden : {w.Frame6, w.Frame19, w.Frame23, w.Frame14})
            EXPECT_FALSE(hidden->isVisible());
        cvtest::shot(&w, QStringLiteral("header-opener-%1").arg(r.page));
        w.hide();
    }
}

// Every control of the header faces and of the busy panel, as placed on the
// window.
static QMap<QString, QString> facePlaces(Form2 &w)
{
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QMap<QString, QString> places;
    for (QFrame *face : {w.Frame1, w.Frame3, w.Frame5, w.Frame24, w.Frame14}) {
        places.insert(face->objectName(), text(face->geometry()));
        for (QWidget *c : face->findChildren<QWidget *>())
            if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_")))
                places.insert(c->objectName(), text(QRect(c->mapTo(&w, QPoint()), c->size())));
    }
    return places;
}

// The openers place the faces at their common spot: the faces are built
// there, so that they look as drawn and none runs past the window's edge.
TEST_F(HeaderCommands, TheOpenersPlaceTheFacesInsideTheWindowAsBuilt)
{
    Form1 &f = Form1::instance();
    ASSERT_NO_FATAL_FAILURE(openSymbian9Session(f));
    ScriptedInteraction ui;
    Form2 &w = Form2::instance();
    const QMap<QString, QString> built = facePlaces(w);
    for (const char *handler : {"mnPI_Click", "mnPC_Click", "mnRQ_Click", "mnVendorLogo_Click"}) {
        SCOPED_TRACE(handler);
        ASSERT_TRUE(f.runCommand(QLatin1String(handler)));
        settle();
        const QMap<QString, QString> now = facePlaces(w);
        for (auto i = built.begin(); i != built.end(); ++i)
            EXPECT_EQ(now.value(i.key()).toStdString(), i.value().toStdString()) << i.key().toStdString();
        for (QFrame *face : {w.Frame1, w.Frame3, w.Frame5, w.Frame24, w.Frame14})
            EXPECT_TRUE(w.rect().contains(face->geometry())) << face->objectName().toStdString();
        w.hide();
    }
}

TEST_F(HeaderCommands, ExtrasMenuStateAsItDropsDown)
{
    Form1 &f = Form1::instance();
    f.session.SessionFilePath = "/x/s.txt";
    f.session.TargetPlatform = 0;
    for (const char *i : {"mnPP", "mnProp", "mnVendorLogo", "mnPI"})
        f.action(QLatin1String(i))->setEnabled(true);
    emit f.menu("mnETS")->aboutToShow();
    EXPECT_FALSE(f.action("mnPP")->isEnabled());
    EXPECT_FALSE(f.action("mnProp")->isEnabled());
    EXPECT_FALSE(f.action("mnVendorLogo")->isEnabled());
    EXPECT_TRUE(f.action("mnPI")->isEnabled());
    f.session.SessionFilePath = "/x/s.cpf";
    f.session.TargetPlatform = 1;
    emit f.menu("mnETS")->aboutToShow();
    EXPECT_TRUE(f.action("mnPP")->isEnabled());
    EXPECT_TRUE(f.action("mnProp")->isEnabled());
    EXPECT_TRUE(f.action("mnVendorLogo")->isEnabled());
}
