// The platform dialog with the real main window: OK with and without a
// change (the header dialog closed and its edits written under the new
// platform), palettes, menus, the tool deleted, default vendors, the keys,
// Cancel at start-up, and UpdateInfo after an open.
#include "header/ui/Form11.h"

#include "commands/extra/ui/ExtraCommands.h"
#include "commands/extra/ui/HeaderCommands.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "preferences/ui/Form2.h"
#include "ScreenShot.h"
#include "../core/FixtureScripts.h"
#include "session/PkgTextFile.h"
#include "shell/Module1.h"
#include "MainWindowTest.h"
#include "Patience.h"
#include "TestSupport.h"
#include "UserEvents.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PlatformDialog : public cvtest::MainWindowTest
{
protected:
    ScriptedInteraction ui;

    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        useOwnToolFolder();
        InstallPlatformSwitch();
    }
    void TearDown() override
    {
        Form11::unload();
        Form2::unload();
        Form2::Form2Page = 0;
        cvtest::MainWindowTest::TearDown();
        Module1::ToolFolder.clear();
    }
    Form1 &mainWindow(int platform, const QString &script)
    {
        Form1 &m = Form1::instance();
        m.show();
        m.session.TargetPlatform = platform;
        m.Render(script);
        return m;
    }
    static void touchTool()
    {
        QFile f(Module1::ToolFolder + u"makesis"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    static QStringList palette(QTreeWidget *tree)
    {
        QStringList out;
        QTreeWidgetItem *root = tree->topLevelItem(0);
        if (!root)
            return out;
        out << root->text(0);
        for (int i = 0; i < root->childCount(); ++i)
            out << root->child(i)->text(0);
        return out;
    }
};

const QString kOlder = u"&EN\r\n#{\"App\"}, (0x10000001),1,0,0,TYPE=SISAPP\r\n(0x101F6F88),0,0,0,{\"Series60ProductID\"}\r\n"_s;

} // namespace

TEST_F(PlatformDialog, ChangeToSymbianNineClosesTheHeaderFaceAndAddsVendors)
{
    Form1 &m = mainWindow(0, kOlder);
    m.session.ExtractableFileCount = 4;
    Form2 &f = Form2::instance();
    f.OpenHeaderPage(1);
    f.Text5->setText(u"0x2000ABCD"_s);
    emit f.Text5->textEdited(f.Text5->text());
    touchTool();

    Form11 &d = Form11::instance();
    d.showModeless();
    EXPECT_TRUE(d.Option1->isChecked());
    cvtest::shot(&d, u"form11"_s);
    d.Option2->setChecked(true);
    d.Command1->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u"Package Info window need to be closed due to platform change"_s);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information);
    EXPECT_FALSE(Form2::isLoaded());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(m.session.TargetPlatform, 1);
    // The edits, written under the new platform, then the default vendors.
    const QStringList lines = m.session.SessionScript.split(u"\r\n"_s);
    EXPECT_TRUE(lines.contains(u"#{\"App\"}, (0x2000ABCD),1,0,0,TYPE=SA"_s)) << m.session.SessionScript.toStdString();
    EXPECT_TRUE(lines.contains(u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s));
    EXPECT_TRUE(lines.contains(u"%{\"Vendor EN\"}"_s));
    EXPECT_TRUE(lines.contains(u":\"Vendor\""_s));

    EXPECT_EQ(m.Picture6->text(), u"        Series60 3rd Edition"_s);
    for (const char *name : {"mnExtractFile", "mnExtractFile2", "mnExtractAll"})
        EXPECT_FALSE(m.action(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_FALSE(m.toolbarButton(u"extract"_s)->isVisible());
    ASSERT_EQ(palette(m.TreeView3), (QStringList{u"Package"_s, u"Package Info"_s, u"Package Name"_s,
                                                 u"Prerequisites"_s, u"Vendor / Logo"_s}));
    EXPECT_EQ(m.TreeView3->topLevelItem(0)->foreground(0).color(), QColor(0, 0x80, 0));
    EXPECT_EQ(m.TreeView3->topLevelItem(0)->child(3)->foreground(0).color(), QColor(0, 0, 0xFF));
    EXPECT_EQ(m.TreeView2->topLevelItem(0)->child(7)->text(0), u"Properties"_s);
    EXPECT_FALSE(QFile::exists(Module1::ToolFolder + u"makesis"_s));
    EXPECT_EQ(m.session.ExtractableFileCount, 0);

    // And back: four nodes, the menus on again; the vendors the older
    // platform cannot hold go once the user agrees, and the Symbian 9
    // default product becomes the older platform's default.
    d.showModeless();
    EXPECT_TRUE(d.Option2->isChecked());
    d.Option1->setChecked(true);
    ui.messageAnswers = {MsgAnswer::Yes};
    d.Command1->click();
    EXPECT_EQ(ui.messages.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(m.session.TargetPlatform, 0);
    EXPECT_TRUE(m.session.SessionScript.contains(u"(0x101F6F88),0,0,0,{\"Series60ProductID\"}"_s));
    EXPECT_EQ(palette(m.TreeView3).size(), 4);
    EXPECT_EQ(m.TreeView2->topLevelItem(0)->child(7)->text(0), u"Capabilities"_s);
    EXPECT_EQ(m.Picture6->text(), u"    Series60 1st and 2nd Edition"_s);
}

TEST_F(PlatformDialog, OkWithoutChangeAndTheConfigurationsFaceStayOpen)
{
    Form1 &m = mainWindow(0, kOlder);
    const QString before = m.session.SessionScript;
    Form2 &f = Form2::instance();
    f.OpenHeaderPage(2);
    touchTool();
    Form11 &d = Form11::instance();
    d.showModeless();
    d.Command1->click();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(m.session.SessionScript, before);
    EXPECT_FALSE(QFile::exists(Module1::ToolFolder + u"makesis"_s)); // deleted on every OK
    f.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Form2 &c = Form2::instance();
    c.openConfigurations();
    d.showModeless();
    d.Option2->setChecked(true);
    d.Command1->click();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(m.session.TargetPlatform, 1);
}

TEST_F(PlatformDialog, EnterEscapeAndDoubleClick)
{
    Form1 &m = mainWindow(0, kOlder);
    Form11 *d = &Form11::instance();
    d->showModeless();
    d->Option2->setChecked(true);
    d->Option2->setFocus();
    QTest::keyClick(d->Option2, Qt::Key_Return);
    EXPECT_EQ(m.session.TargetPlatform, 1);
    EXPECT_FALSE(d->isVisible());

    d->showModeless();
    d->Option1->setChecked(true);
    QTest::keyClick(d->Option1, Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m.session.TargetPlatform, 1); // Cancel changes nothing
    EXPECT_EQ(Form11::loaded(), nullptr);

    d = &Form11::instance();
    d->showModeless();
    ui.messageAnswers = {MsgAnswer::Yes}; // the default vendors go
    QTest::mouseDClick(d->Option1, Qt::LeftButton);
    EXPECT_EQ(m.session.TargetPlatform, 0);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(endings, 0);
}

// Enter is OK whichever control has the focus, Cancel included: an open
// asking for the platform goes on with the platform chosen.
TEST_F(PlatformDialog, EnterIsOkFromEveryControl)
{
    Form1 &m = Form1::instance(); // hidden, as when a file is opened at start-up
    m.session.TargetPlatform = 0;
    for (int control = 0; control < 4; ++control) {
        SCOPED_TRACE(control);
        const int wanted = control % 2;
        QTimer::singleShot(0, [control, wanted] {
            Form11 &d = Form11::instance();
            (wanted ? d.Option2 : d.Option1)->setChecked(true);
            QWidget *focus[] = {d.Command2, d.Command1, d.Option1, d.Option2};
            focus[control]->setFocus();
            QTest::keyClick(focus[control], control == 0 ? Qt::Key_Return : Qt::Key_Enter);
        });
        EXPECT_EQ(Form1::hooks.askPlatform(0), std::optional<int>(wanted));
    }
    EXPECT_EQ(endings, 0);
}

TEST_F(PlatformDialog, OpenersAskModallyAndCancelAtStartUpEndsTheProgram)
{
    Form1 &m = Form1::instance(); // hidden, as at start-up
    m.session.TargetPlatform = 0;
    QTimer::singleShot(0, [] {
        Form11::instance().Option2->setChecked(true);
        Form11::instance().Command1->click();
    });
    EXPECT_EQ(Form1::hooks.askPlatform(0), std::optional<int>(1));
    EXPECT_EQ(m.session.TargetPlatform, 1);

    QTimer::singleShot(0, [] { Form11::instance().Command2->click(); });
    EXPECT_EQ(Form1::hooks.askPlatform(1), std::nullopt);
    EXPECT_EQ(endings, 1); // through the main window's shutdown
}

TEST_F(PlatformDialog, UpdateInfoAfterAnOpen)
{
    Form1 &m = mainWindow(0, kOlder);
    m.session.ExtractableFileCount = 3;
    touchTool();
    m.session.TargetPlatform = 1; // as an opener sets it
    Form1::hooks.PlatformRefresh();
    EXPECT_EQ(m.Picture6->text(), u"        Series60 3rd Edition"_s);
    EXPECT_EQ(palette(m.TreeView3).size(), 5);
    EXPECT_FALSE(m.action(u"mnExtractFile2"_s)->isEnabled());
    EXPECT_FALSE(QFile::exists(Module1::ToolFolder + u"makesis"_s));
    EXPECT_EQ(m.session.ExtractableFileCount, 3);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(m.session.SessionScript.contains(u"Vendor"_s));

    m.session.TargetPlatform = 0;
    Form1::hooks.PlatformRefresh();
    EXPECT_EQ(palette(m.TreeView3).size(), 4);
    for (const char *name : {"mnExtractFile", "mnExtractFile2", "mnExtractAll"})
        EXPECT_TRUE(m.action(QString::fromLatin1(name))->isEnabled()) << name;
}

TEST_F(PlatformDialog, EveryHeaderFaceIsClosedByAChange)
{
    const char *captions[] = {"Package Info", "Package Name", "Prerequisites", "Vendor and Logo"};
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        Form1 &m = mainWindow(0, kOlder);
        Form2::instance().OpenHeaderPage(page);
        Form11 &d = Form11::instance();
        d.showModeless();
        d.Option2->setChecked(true);
        d.Command1->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages.last().text,
                  QString::fromLatin1(captions[page - 1]) + u" window need to be closed due to platform change"_s);
        EXPECT_FALSE(Form2::isLoaded());
        EXPECT_EQ(m.session.TargetPlatform, 1);
        Form11::unload();
        Form1::unload();
    }
}

TEST_F(PlatformDialog, OpeningAScriptAsksOrFollowsItsMarker)
{
    Form1 &m = mainWindow(0, kOlder);
    const QString unmarked = cvtest::testDir() + u"/plain.pkg"_s;
    const QString marked = cvtest::testDir() + u"/marked.pkg"_s;
    for (const auto &[path, text] : {std::pair{unmarked, kOlder}, std::pair{marked, u";Pre-Symbian OS 9.x\r\n"_s + kOlder}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // No marker: the dialog asks, modal; its OK sets the platform.
    QTimer::singleShot(0, [] {
        Form11::instance().Option2->setChecked(true);
        Form11::instance().Command1->click();
    });
    m.openPath(session::OpenEntry::RecentFiles, unmarked);
    EXPECT_EQ(m.session.TargetPlatform, 1);
    EXPECT_EQ(palette(m.TreeView3).size(), 5);
    EXPECT_EQ(m.Picture6->text(), u"        Series60 3rd Edition"_s);
    // The older product line has no place in a Symbian 9 session: the open
    // says so and the session differs from its file.
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.messages.last().text.contains(u"(0x101F6F88),0,0,0,{\"Series60ProductID\"}"_s))
        << ui.messages.last().text.toStdString();
    EXPECT_FALSE(m.session.IsSessionSaved);

    // A marker tells the platform: no question, UpdateInfo follows the open.
    Form11::unload();
    ui.messageAnswers = {MsgAnswer::No}; // the changed session is not saved
    m.openPath(session::OpenEntry::RecentFiles, marked);
    EXPECT_EQ(Form11::loaded(), nullptr);
    EXPECT_EQ(m.session.TargetPlatform, 0);
    EXPECT_EQ(palette(m.TreeView3).size(), 4);
    EXPECT_EQ(m.Picture6->text(), u"    Series60 1st and 2nd Edition"_s);
}

// The question of an open names its file (files handed over wait behind
// each other, the window shows the one before); a held Enter's repeats and
// a question asked while it asks answer nothing: one answer, one file.
TEST_F(PlatformDialog, TheQuestionNamesItsFileAndOneAnswerServesOneFile)
{
    Form1 &m = mainWindow(0, kOlder);
    const QString unmarked = cvtest::testDir() + u"/plain.pkg"_s;
    ASSERT_TRUE(cvtest::writeFile(unmarked, kOlder.toUtf8()));
    QString label;
    bool labelShown = false;
    std::optional<int> nested = 7;
    bool stillAsking = false;
    QTimer::singleShot(0, [&] {
        Form11 &d = Form11::instance();
        label = d.FileLabel->text();
        labelShown = d.FileLabel->isVisible();
        // Another file asked about meanwhile gets no answer of this one.
        nested = Form1::hooks.askPlatform(0);
        // Enter held down: its repeats are no answer.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&d, &repeat);
        stillAsking = d.isVisible();
        d.Option2->setChecked(true);
        QTest::keyClick(&d, Qt::Key_Return);
    });
    ui.messageAnswers = {MsgAnswer::Ok};
    m.openPath(session::OpenEntry::RecentFiles, unmarked);
    EXPECT_TRUE(labelShown);
    EXPECT_TRUE(label.startsWith(u"File: "_s) && label.endsWith(u"plain.pkg"_s)) << label.toStdString();
    EXPECT_EQ(nested, std::nullopt);
    EXPECT_TRUE(stillAsking);
    EXPECT_EQ(m.session.TargetPlatform, 1);
    // From the menus it asks about the session, named by the window.
    Form11::instance().showModeless();
    EXPECT_FALSE(Form11::instance().FileLabel->isVisible());
}

TEST_F(PlatformDialog, ClosedWithoutAMainWindowTheWorkFilesGoAndTheProgramEnds)
{
    Form1::instance(); // loaded, not shown
    for (const char *name : {"pi.tmp", "ci.tmp"}) {
        QFile f(Module1::ToolFolder + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Form11 &d = Form11::instance();
    d.show();
    d.close();
    EXPECT_FALSE(QFile::exists(Module1::ToolFolder + u"pi.tmp"_s));
    EXPECT_FALSE(QFile::exists(Module1::ToolFolder + u"ci.tmp"_s));
    EXPECT_EQ(endings, 1);
}

TEST_F(PlatformDialog, ASwitchWithTheEntryEditorOpenPreparesTheCopyFilePageAgain)
{
    InstallEntryEditor();
    Form1 &m = mainWindow(0, kOlder);
    Form3 &e = Form3::instance();
    m.InitCopyFilePage();
    e.show();
    const QString olderFirst = e.Combo1->itemText(0);
    const int olderRows = e.Combo1->count();
    EXPECT_EQ(e.Frame4->title(), u"Location"_s);

    Form11 &d = Form11::instance();
    d.showModeless();
    d.Option2->setChecked(true);
    d.Command1->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(m.session.TargetPlatform, 1);
    EXPECT_EQ(e.Frame4->title(), u"Protected Location"_s);
    EXPECT_NE(e.Combo1->count(), 0);
    EXPECT_TRUE(e.Combo1->count() != olderRows || e.Combo1->itemText(0) != olderFirst);
    // Prepared once: no row twice.
    QStringList rows;
    for (int i = 0; i < e.Combo1->count(); ++i)
        rows << e.Combo1->itemText(i);
    EXPECT_EQ(rows.size(), QSet<QString>(rows.begin(), rows.end()).size());
    Form3::Unload();
}

namespace {

const QString kNineNamed = u"&EN,FR\r\n"
                           "#{\"App\",\"Appli\"}, (0x10000001),1,0,0,TYPE=SISAPP\r\n"
                           "%{\"Acme\",\"Acme SA\"}\r\n"
                           ":\"Acme\"\r\n"
                           "=\"logo.png\", \"image/png\", \"\"\r\n"
                           "[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}\r\n"
                           "\"a.txt\"-\"!:\\data\\a.txt\"\r\n"_s;

// The user's choice in the platform dialog: the option clicked, then OK.
void choosePlatform(Form11 &d, int platform)
{
    QTest::mouseClick(platform == 0 ? d.Option1 : d.Option2, Qt::LeftButton);
    QTest::mouseClick(d.Command1, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Edit > Undo from the keyboard.
void undo(Form1 &m)
{
    QApplication::setActiveWindow(&m);
    QTest::keyClick(&m, Qt::Key_Z, Qt::ControlModifier);
}

} // namespace

// Symbian 9 to the older platform: the statements it cannot hold are named
// before anything changes; No keeps all, Yes switches, and one Undo brings
// back the script and the platform exactly.
TEST_F(PlatformDialog, ASwitchThatDropsStatementsAsksFirstAndUndoRestoresIt)
{
    Form1 &m = mainWindow(1, kNineNamed);
    RegisterExtraCommands(m);
    const QString before = m.session.SessionScript;
    Form11 &d = Form11::instance();
    d.showModeless();
    ui.messageAnswers = {MsgAnswer::No};
    choosePlatform(d, 0);
    ASSERT_EQ(ui.messages.size(), 1);
    const MessageRequest &q = ui.messages[0];
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_EQ(q.defaultButton, 1);
    for (const QString &lost : {u"%{\"Acme\""_s, u":\"Acme\""_s, u"=\"logo.png\""_s})
        EXPECT_TRUE(q.text.contains(lost)) << lost.toStdString() << "\n" << q.text.toStdString();
    // The product line goes over in the older form; files stay.
    EXPECT_FALSE(q.text.contains(u"ProductID"_s));
    EXPECT_FALSE(q.text.contains(u"a.txt"_s));
    EXPECT_EQ(m.session.TargetPlatform, 1);
    EXPECT_EQ(m.session.SessionScript, before);
    EXPECT_TRUE(d.isVisible()); // the user may choose again

    ui.messageAnswers = {MsgAnswer::Yes};
    choosePlatform(d, 0);
    EXPECT_EQ(m.session.TargetPlatform, 0);
    EXPECT_FALSE(m.session.SessionScript.contains(u"Acme"_s));
    EXPECT_TRUE(m.session.SessionScript.contains(u"(0x101F6F88),0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}"_s));
    EXPECT_EQ(m.Picture6->text(), u"    Series60 1st and 2nd Edition"_s);

    undo(m);
    EXPECT_EQ(m.session.TargetPlatform, 1);
    EXPECT_EQ(m.session.SessionScript, before);
    EXPECT_EQ(m.Picture6->text(), u"        Series60 3rd Edition"_s);
    EXPECT_EQ(palette(m.TreeView3).size(), 5);
}

// The same through an open header page: its closing takes no second undo
// step, so one Undo still goes back to before the switch.
TEST_F(PlatformDialog, UndoOfASwitchThatClosedTheHeaderPage)
{
    Form1 &m = mainWindow(1, kNineNamed);
    RegisterExtraCommands(m);
    const QString before = m.session.SessionScript;
    Form2::instance().OpenHeaderPage(4);
    Form11 &d = Form11::instance();
    d.showModeless();
    ui.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Ok};
    choosePlatform(d, 0);
    EXPECT_FALSE(Form2::isLoaded());
    EXPECT_EQ(m.session.TargetPlatform, 0);
    undo(m);
    EXPECT_EQ(m.session.TargetPlatform, 1);
    EXPECT_EQ(m.session.SessionScript, before);
}

// Every fixture script, switched to the other platform and back by Undo.
TEST_F(PlatformDialog, EveryFixtureComesBackFromASwitchByUndo)
{
    CV_REQUIRE_FIXTURES();
    forEachFixturePkg([this](const QString &, int platform, const QString &text) {
        Form1 &m = mainWindow(platform, text);
        RegisterExtraCommands(m);
        const QString before = m.session.SessionScript;
        Form11 &d = Form11::instance();
        d.showModeless();
        ui.messageAnswers = {MsgAnswer::Yes};
        choosePlatform(d, 1 - platform);
        EXPECT_EQ(m.session.TargetPlatform, 1 - platform);
        undo(m);
        EXPECT_EQ(m.session.TargetPlatform, platform);
        EXPECT_EQ(m.session.SessionScript, before);
        Form11::unload();
        Form1::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The header window belongs to the main window: a click on the main window
// leaves it above (its transient parent), and the main window still works.
TEST_F(PlatformDialog, TheHeaderWindowStaysAboveTheMainWindow)
{
    Form1 &m = mainWindow(1, kNineNamed);
    Form2 &f = Form2::instance();
    f.OpenHeaderPage(1);
    QTest::mouseClick(m.TreeView1->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isWindow());
    EXPECT_FALSE(f.isModal());
    EXPECT_EQ(f.parentWidget(), &m);
    ASSERT_NE(f.windowHandle(), nullptr);
    EXPECT_EQ(f.windowHandle()->transientParent(), m.windowHandle());
    EXPECT_TRUE(m.isEnabled());
}

// Package Info opened from the Quick Menu, its Prerequisites tab chosen
// (which writes the header) and the window closed, twice, on a script
// without a product line but with a condition block: one product line,
// after the header, none inside the block.
TEST_F(PlatformDialog, ThePackageInfoPageOpenedTwicePlacesOneProductLine)
{
    CV_REQUIRE_FIXTURES();
    const QString text = session::decodePkgText(cvtest::readFile(cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s)));
    Form1 &m = mainWindow(1, text);
    RegisterHeaderCommands(m);
    QString once;
    for (int round = 0; round < 2; ++round) {
        const QList<QTreeWidgetItem *> found = m.TreeView3->findItems(u"Package Info"_s, Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        m.TreeView3->scrollToItem(found[0]);
        cvtest::doubleClick(m.TreeView3->viewport(), m.TreeView3->visualItemRect(found[0]).center());
        ASSERT_TRUE(Form2::isLoaded() && Form2::instance().isVisible());
        QEvent activate(QEvent::WindowActivate); // gives the strip its tabs
        QApplication::sendEvent(&Form2::instance(), &activate);
        QTabBar *bar = Form2::instance().XTab1->bar();
        ASSERT_GT(bar->count(), 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        ASSERT_TRUE(QTest::qWaitFor([] { return Form2::instance().XTab1->isEnabled(); }, cvtest::kPatienceMs));
        Form2::instance().close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (round == 0)
            once = m.session.SessionScript;
    }
    const QStringList lines = m.session.SessionScript.split(u"\r\n"_s);
    QStringList products;
    for (const QString &l : lines)
        if (l.contains(u"Series60ProductID"_s))
            products << l;
    EXPECT_EQ(products.size(), 1) << m.session.SessionScript.toStdString();
    const qsizetype product = lines.indexOf(products.value(0));
    EXPECT_LT(product, lines.indexOf(u"IF NOT EXISTS(\"Z:\\eka2l1_no_such_file.txt\")"_s));
    EXPECT_GT(product, 0);
    EXPECT_EQ(m.session.SessionScript, once);
}
