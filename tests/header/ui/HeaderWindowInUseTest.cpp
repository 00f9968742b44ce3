// The header window as a user lives with it, on the real main window:
// sessions opened one after another, the window active again after a
// dialog, a picker or a click on the main window, names and numbers typed
// key by key, Undo after closing it.

#include "commands/extra/ui/ExtraCommands.h"
#include "commands/extra/ui/HeaderCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "commands/ui/SessionCommands.h"
#include "dialogs/ui/Form12.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "preferences/ui/Form2.h"
#include "session/PkgTextFile.h"
#include "shell/Module1.h"

#include "MainWindowTest.h"
#include "ScreenShot.h"
#include "TestSupport.h"
#include "UserEvents.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Texts as texts in the failure messages.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{' << l.join(u" | "_s).toStdString() << '}';
}
void PrintTo(const QColor &c, std::ostream *os)
{
    *os << c.name().toStdString();
}

namespace {

void settle()
{
    cvtest::settleEvents();
    QTest::qWait(10);
}

// Makes w the active window, as the window manager does when the user
// clicks it or the window above it goes away.
void activate(QWidget *w)
{
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w, 2000);
    settle();
}

// Types text key by key into whatever has the keyboard focus, as a
// keyboard does: a box that loses the focus half-way loses the rest.
void typeKeys(const QString &text)
{
    for (QChar c : text) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, QString(c));
    }
}

void clickInto(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, w->height() / 2));
    settle();
}

// Empties a box as a user does: everything selected, then Delete.
void emptyBox(QLineEdit *box)
{
    clickInto(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
}

void clickTab(Form2 &w, int tab)
{
    QTabBar *bar = w.XTab1->bar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->count() > tab && bar->isVisible(); }, 3000));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    // The Prerequisites tab waits for its compile on a 200 ms timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.XTab1->currentTab() == tab && w.XTab1->isEnabled(); }, 3000));
    settle();
}

void doubleClickRow(QTreeWidget *list, int row)
{
    QTreeWidgetItem *item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    cvtest::doubleClick(list->viewport(), list->visualItemRect(item).center());
}

// What the user does in the "Input" dialog the next double click opens,
// typed once the dialog has the focus. A dialog the keys leave open is
// closed after a while, so that a fault fails the test instead of hanging it.
void inInputDialog(const std::function<void(Form12 &)> &keys)
{
    Form12::onShown = [keys](Form12 &d) {
        activate(&d);
        QTimer::singleShot(5000, &d, [&d] { d.reject(); });
        keys(d);
    };
}

void pressKey(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

// File dialogs answered as scripted, each after a modal window was up
// over the one that asked, as a real picker is: the asker is active again
// when it closes.
class ModalPicker : public ScriptedInteraction
{
public:
    FileDialogAnswer fileDialog(const FileDialogRequest &request) override
    {
        QDialog d(QApplication::activeWindow());
        d.setWindowTitle(request.title);
        QTimer::singleShot(0, &d, [&d] {
            activate(&d);
            d.reject();
        });
        d.exec();
        return ScriptedInteraction::fileDialog(request);
    }
};

QStringList rowTexts(QTreeWidget *list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

QString fixtureText(const QString &name)
{
    return session::decodePkgText(cvtest::readFile(cvtest::fixture(u"pkg/"_s + name)));
}

// A Symbian 9 package made from a fixture, carrying every kind of value the
// header pages hold: the Nokia N73 product line, a dependency, a logo and a
// signature with a password, besides its two languages and vendors.
QString writeRichPackage()
{
    QString text = fixtureText(u"v9-eka2l1-ifblock.pkg"_s);
    const QString after = u":\"EKA2L1\""_s;
    text.replace(after, after + u"\r\n[0x200005FB],0,0,0,{\"NokiaN73ProductID\",\"NokiaN73ProductID\"}"
                                 "\r\n(0x10001234),1,0,0,{\"Lib\",\"Lib FR\"}"
                                 "\r\n=\"logo.gif\", \"image/gif\", \"\""
                                 "\r\n*\"old.key\",\"old.cer\",KEY=\"secret\""_s);
    const QString path = cvtest::testDir() + u"/n73.pkg"_s;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

class HeaderWindowInUse : public cvtest::MainWindowTest
{
protected:
    ScriptedInteraction ui;
    int platformAnswer = 1;

    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        Module1::ToolFolder = cvtest::testDir() + u"/bin/"_s;
        QDir().mkpath(Module1::ToolFolder);
        Form1::hooks.askPlatform = [this](int) { return std::optional<int>(platformAnswer); };
    }
    void TearDown() override
    {
        Form12::onShown = nullptr;
        Form2::unload();
        Form2::Form2Page = 0;
        Form2::Form2StartTab = 0;
        cvtest::MainWindowTest::TearDown();
        Module1::ToolFolder.clear();
    }
    // The main window as the program has it, with its File, Edit and
    // Extras commands.
    Form1 &window()
    {
        Form1 &f = Form1::instance();
        RegisterSessionCommands(f);
        lifecycleui::RegisterLifecycleCommands(f);
        RegisterExtraCommands(f);
        RegisterHeaderCommands(f);
        f.show();
        activate(&f);
        return f;
    }
    // A fresh start of the program.
    Form1 &restart()
    {
        Form2::unload();
        Form1::unload();
        settle();
        return window();
    }
    // File > Open Session on a PKG file of a platform, No to saving the
    // session before.
    void openFile(Form1 &f, const QString &path, int platform)
    {
        platformAnswer = platform;
        const bool asks = !f.session.SessionFilePath.isEmpty() && !f.session.IsSessionSaved;
        ui.fileAnswers = {FileDialogAnswer{true, {path}, 0}};
        if (asks)
            ui.messageAnswers = {MsgAnswer::No};
        f.action(u"mnOpen"_s)->trigger();
        settle();
        ASSERT_EQ(f.session.SessionFilePath, path);
        ASSERT_TRUE(ui.messageAnswers.empty());
    }
    // A double click on an entry of the Package palette.
    Form2 &openPage(Form1 &f, const QString &page)
    {
        const QList<QTreeWidgetItem *> found = f.TreeView3->findItems(page, Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1);
        f.TreeView3->scrollToItem(found.value(0));
        cvtest::doubleClick(f.TreeView3->viewport(), f.TreeView3->visualItemRect(found.value(0)).center());
        settle();
        Form2 &w = Form2::instance();
        EXPECT_TRUE(w.isVisible());
        activate(&w);
        return w;
    }
    static void closeWindow(Form2 &w)
    {
        w.close();
        settle();
    }
    // The script after opening a file and its Package Info, closed again.
    QString scriptAfterPackageInfo(Form1 &f, const QString &path, int platform)
    {
        openFile(f, path, platform);
        closeWindow(openPage(f, u"Package Info"_s));
        return f.session.SessionScript;
    }
    static void clickUndo(Form1 &f)
    {
        activate(&f);
        QMenu *ed = f.menu(u"mnEd"_s);
        ed->popup(f.mapToGlobal(QPoint(10, 10)));
        settle();
        QAction *undo = f.action(u"mnUndo1"_s);
        ASSERT_TRUE(undo->isEnabled());
        QTest::mouseClick(ed, Qt::LeftButton, {}, ed->actionGeometry(undo).center());
        settle();
    }
};

} // namespace

// Whatever the session before held, a package opened after it and its
// header window opened and closed gives the script it gives when it is the
// first package of the program.
TEST_F(HeaderWindowInUse, ASessionTakesNothingFromTheSessionBefore)
{
    CV_REQUIRE_FIXTURES();
    const QString rich = writeRichPackage();
    struct Package { QString path; int platform; };
    QList<Package> before{{rich, 1},
                          {cvtest::fixture(u"pkg/old-er5-welcome.pkg"_s), 0},
                          {cvtest::fixture(u"pkg/old-FlashSMS_2ndFp3.pkg"_s), 0},
                          {cvtest::fixture(u"pkg/v9-testall.pkg"_s), 1}};
    QList<Package> after{{rich, 1}};
    const QDir dir(cvtest::fixture(u"pkg"_s));
    for (const QString &name : dir.entryList({u"*.pkg"_s}, QDir::Files, QDir::Name))
        after << Package{dir.filePath(name), name.startsWith(u"v9-"_s) ? 1 : 0};
    ASSERT_GE(after.size(), 10);

    for (const Package &b : after) {
        SCOPED_TRACE(QFileInfo(b.path).fileName().toStdString());
        const QString alone = scriptAfterPackageInfo(restart(), b.path, b.platform);
        for (const Package &a : before) {
            if (a.path == b.path)
                continue;
            SCOPED_TRACE("after " + QFileInfo(a.path).fileName().toStdString());
            Form1 &f = restart();
            scriptAfterPackageInfo(f, a.path, a.platform);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(scriptAfterPackageInfo(f, b.path, b.platform).toStdString(), alone.toStdString());
        }
    }
}

// File > New Session after a package: the new session's header is the
// default one, whether the header window was closed before or left open.
TEST_F(HeaderWindowInUse, ANewSessionStartsFromTheDefaults)
{
    CV_REQUIRE_FIXTURES();
    const auto newSession = [this](Form1 &f) {
        if (!f.session.SessionFilePath.isEmpty() && !f.session.IsSessionSaved)
            ui.messageAnswers = {MsgAnswer::No};
        f.action(u"mnNew"_s)->trigger();
        settle();
        ASSERT_TRUE(ui.messageAnswers.empty());
    };
    const QString fresh = [&] {
        Form1 &f = restart();
        newSession(f);
        closeWindow(openPage(f, u"Vendor / Logo"_s));
        return f.session.SessionScript;
    }();
    ASSERT_TRUE(fresh.contains(u"[0x101F7961],0,0,0,{\"Series60ProductID\"}"_s)) << fresh.toStdString();
    for (bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "window left open" : "window closed");
        Form1 &f = restart();
        openFile(f, writeRichPackage(), 1);
        Form2 &before = openPage(f, u"Vendor / Logo"_s);
        if (!leftOpen)
            closeWindow(before);
        newSession(f);
        Form2 &w = openPage(f, u"Vendor / Logo"_s);
        EXPECT_EQ(w.Text33->text(), QString());
        closeWindow(w);
        EXPECT_EQ(f.session.SessionScript.toStdString(), fresh.toStdString());
    }
}

// The values the issue saw carried over, as the page shows them.
TEST_F(HeaderWindowInUse, PackageInfoShowsTheOpenSessionsProductLineAndSigning)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = window();
    scriptAfterPackageInfo(f, writeRichPackage(), 1);
    openFile(f, cvtest::fixture(u"pkg/v9-tsignsis-simple.pkg"_s), 1);
    Form2 &w = openPage(f, u"Package Info"_s);
    EXPECT_EQ(w.Text6->text(), u"0x101F7961"_s);
    EXPECT_EQ(w.Combo1->currentIndex(), 0);
    EXPECT_FALSE(w.Check3->isChecked());
    for (QLineEdit *box : {w.Text7, w.Text8, w.Text9})
        EXPECT_EQ(box->text(), QString()) << box->objectName().toStdString();
    closeWindow(w);
    EXPECT_FALSE(f.session.SessionScript.contains(u"0x200005FB"_s, Qt::CaseInsensitive));

    // The older package before a Symbian 9 one.
    Form1 &g = restart();
    scriptAfterPackageInfo(g, cvtest::fixture(u"pkg/old-er5-welcome.pkg"_s), 0);
    openFile(g, cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s), 1);
    Form2 &v = openPage(g, u"Package Info"_s);
    EXPECT_EQ(v.Text6->text(), u"0x101F7961"_s);
    EXPECT_EQ(v.Combo1->currentText(), u"Series 60 Platform, 3nd Edition"_s);
    closeWindow(v);
    EXPECT_TRUE(g.session.SessionScript.contains(u"[0x101F7961],0,0,0,{"_s)) << g.session.SessionScript.toStdString();
}

// The header window left open when its session gives way (closed, or
// another file opened over it) stops showing that session; opened on the
// next session it shows that session's vendor, logo and options, not what
// the one before left in its boxes.
TEST_F(HeaderWindowInUse, AWindowLeftOpenComesBackWithTheNextSessionsValues)
{
    CV_REQUIRE_FIXTURES();
    const QString rich = writeRichPackage();
    const QString simple = cvtest::fixture(u"pkg/v9-tsignsis-simple.pkg"_s);
    const QString alone = [&] {
        Form1 &f = restart();
        openFile(f, simple, 1);
        closeWindow(openPage(f, u"Vendor / Logo"_s));
        return f.session.SessionScript;
    }();
    const struct {
        const char *way;
        std::function<void(Form1 &)> giveWay;
    } ways[] = {
        {"Close Session", [](Form1 &f) {
             f.session.IsSessionSaved = true;
             f.action(u"mnClose"_s)->trigger();
             settle();
         }},
        {"Open Session", [](Form1 &) {}},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        Form1 &f = restart();
        openFile(f, rich, 1);
        Form2 &before = openPage(f, u"Vendor / Logo"_s);
        ASSERT_EQ(before.Text33->text(), u"logo.gif"_s);
        // Typing left in a box goes with the session too.
        clickInto(before.Text35);
        typeKeys(u" Ltd"_s);
        w.giveWay(f);
        openFile(f, simple, 1);
        ASSERT_TRUE(Form2::isLoaded());
        EXPECT_FALSE(Form2::instance().isVisible());
        Form2 &v = openPage(f, u"Vendor / Logo"_s);
        EXPECT_EQ(v.Text33->text(), QString());
        EXPECT_EQ(v.Text32->text(), QString());
        EXPECT_EQ(v.Text35->text(), u"Unique Vendor Name"_s);
        closeWindow(v);
        EXPECT_EQ(f.session.SessionScript.toStdString(), alone.toStdString());
    }
}

// A window left on its Prerequisites tab while a build holds the compile
// wait, when another session is opened: its next opening is not stuck in
// that wait.
TEST_F(HeaderWindowInUse, AWindowLeftWaitingForABuildComesBackUsable)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = window();
    openFile(f, cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s), 1);
    Form2 &w = openPage(f, u"Package Info"_s);
    Module1::IsBuilding = true;
    QTabBar *bar = w.XTab1->bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QTest::qWait(300);
    ASSERT_FALSE(w.XTab1->isEnabled());
    openFile(f, cvtest::fixture(u"pkg/v9-tsignsis-simple.pkg"_s), 1);
    Module1::IsBuilding = false;
    Form2 &v = openPage(f, u"Package Info"_s);
    EXPECT_TRUE(v.XTab1->isEnabled());
    EXPECT_TRUE(v.Frame1->isVisible());
    ASSERT_NO_FATAL_FAILURE(clickTab(v, 2));
    EXPECT_TRUE(v.Frame5->isVisible());
    EXPECT_FALSE(v.Frame14->isVisible());
}

// The clicks of a user adding a prerequisite on a window opened on Package
// Info: names typed in the "Input" dialog (Enter after each, Escape at the
// end) are still there when the window is active again, and Add New puts
// the dependency into the script.
TEST_F(HeaderWindowInUse, APrerequisiteAddedOnAWindowOpenedOnPackageInfo)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = window();
    openFile(f, cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s), 1);
    Form2 &w = openPage(f, u"Package Info"_s);
    ASSERT_NO_FATAL_FAILURE(clickTab(w, 2));
    ASSERT_TRUE(w.Frame5->isVisible());
    emptyBox(w.Text12);
    typeKeys(u"0x10001111"_s);
    emptyBox(w.Text13);
    typeKeys(u"1"_s);

    QString caption;
    inInputDialog([&](Form12 &d) {
        caption = d.windowTitle();
        typeKeys(u"Lib EN"_s);
        pressKey(Qt::Key_Return);
        typeKeys(u"Lib FR"_s);
        pressKey(Qt::Key_Return);
        pressKey(Qt::Key_Escape);
    });
    doubleClickRow(w.ListView4, 0);
    settle();
    EXPECT_EQ(caption, u"Input Name for British English language"_s);
    EXPECT_FALSE(Form12::loaded() && Form12::loaded()->isVisible());
    activate(&w); // the window manager gives the focus back
    cvtest::shot(&w, u"header-prerequisites-after-input"_s);
    if (QGuiApplication::platformName() == u"xcb"_s)
        cvtest::shot(QGuiApplication::primaryScreen()->grabWindow(0), u"header-prerequisites-after-input-screen"_s);

    EXPECT_EQ(w.XTab1->currentTab(), 2);
    EXPECT_TRUE(w.Frame5->isVisible());
    EXPECT_EQ(w.windowTitle(), u"Prerequisites"_s);
    EXPECT_EQ(rowTexts(w.ListView4, 0), (QStringList{u"Lib EN"_s, u"Lib FR"_s}));
    EXPECT_EQ(w.Text12->text(), u"0x10001111"_s);
    EXPECT_EQ(w.Text13->text(), u"1"_s);

    ui.messages.clear();
    QTest::mouseClick(w.Command10, Qt::LeftButton);
    settle();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.value(0).text.toStdString();
    EXPECT_EQ(rowTexts(w.ListView3, 0), QStringList{u"0x10001111"_s});
    cvtest::shot(&w, u"header-prerequisites-after-add-new"_s);
    closeWindow(w);
    EXPECT_TRUE(f.session.SessionScript.contains(u"\r\n(0x10001111),1,0,0, {\"Lib EN\",\"Lib FR\"}\r\n"_s))
        << f.session.SessionScript.toStdString();
}

// The window active again, however it lost the focus, stays on the page the
// user went to, and nothing is saved, regenerated or compiled on the way.
TEST_F(HeaderWindowInUse, TheWindowStaysOnTheUsersPageWhenActiveAgain)
{
    CV_REQUIRE_FIXTURES();
    const QString eka = cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s);
    const auto inputDialog = [](QTreeWidget *Form2::*list) {
        return [list](Form1 &, Form2 &w) {
            inInputDialog([](Form12 &) { pressKey(Qt::Key_Escape); });
            doubleClickRow(w.*list, 0);
        };
    };
    const auto inputDialogCancel = [](Form1 &, Form2 &w) {
        inInputDialog([](Form12 &d) { QTest::mouseClick(d.Command2, Qt::LeftButton); });
        doubleClickRow(w.ListView4, 0);
    };
    const auto logoPicker = [](Form1 &, Form2 &w) {
        ModalPicker picker;
        picker.fileAnswers = {FileDialogAnswer{false, {}, 0}};
        QTest::mouseClick(w.Command59, Qt::LeftButton);
        EXPECT_EQ(picker.fileDialogs.size(), 1);
    };
    const auto mainWindowAndBack = [](Form1 &f, Form2 &) {
        QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
        activate(&f);
    };
    const struct {
        const char *opened;
        int userTab;
        QFrame *Form2::*userPage;
        const char *way;
        std::function<void(Form1 &, Form2 &)> leave;
    } rows[] = {
        {"Package Info", 2, &Form2::Frame5, "Input dialog", inputDialog(&Form2::ListView4)},
        {"Package Info", 2, &Form2::Frame5, "Input dialog's Cancel", inputDialogCancel},
        {"Package Info", 1, &Form2::Frame3, "Input dialog", inputDialog(&Form2::ListView1)},
        {"Package Info", 3, &Form2::Frame24, "Input dialog", inputDialog(&Form2::ListView7)},
        {"Prerequisites", 3, &Form2::Frame24, "logo picker", logoPicker},
        {"Prerequisites", 0, &Form2::Frame1, "main window and back", mainWindowAndBack},
        {"Vendor / Logo", 2, &Form2::Frame5, "main window and back", mainWindowAndBack},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.opened) + " -> tab " + std::to_string(r.userTab) + ", " + r.way);
        Form1 &f = restart();
        openFile(f, eka, 1);
        Form2 &w = openPage(f, QLatin1String(r.opened));
        ASSERT_NO_FATAL_FAILURE(clickTab(w, r.userTab));
        const QString script = f.session.SessionScript;
        const int undo = f.session.UndoIndex;
        ui.fileDialogs.clear();
        r.leave(f, w);
        settle();
        activate(&w);
        EXPECT_EQ(w.XTab1->currentTab(), r.userTab);
        EXPECT_TRUE((w.*r.userPage)->isVisible());
        EXPECT_TRUE(w.XTab1->isEnabled());
        EXPECT_EQ(f.session.SessionScript, script);
        EXPECT_EQ(f.session.UndoIndex, undo);
        Form12::onShown = nullptr;
    }
}

// A logo file name typed key by key stays whole in its box, and the MIME
// type follows the name as it ends.
TEST_F(HeaderWindowInUse, ALogoFileNameTypedKeyByKeyStaysWhole)
{
    CV_REQUIRE_FIXTURES();
    const struct { const char *name, *mime, *row; } rows[] = {
        {"/home/me/art/logo.jpeg", "image/jpeg", "jpeg image"},
        {"/home/me/art/logo.tiff", "image/tiff", "tiff image"},
        {"/home/me/art/LOGO.PNG", "image/png", "png image"},
        {"/home/me/art/logo.jpe", "image/jpe", "jpe image"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        Form1 &f = restart();
        openFile(f, cvtest::fixture(u"pkg/v9-tsignsis-simple.pkg"_s), 1);
        Form2 &w = openPage(f, u"Vendor / Logo"_s);
        clickInto(w.Text33);
        typeKeys(QLatin1String(r.name));
        EXPECT_EQ(w.Text33->text(), QLatin1String(r.name));
        EXPECT_EQ(w.Text32->text(), QLatin1String(r.mime));
        EXPECT_EQ(w.Combo3->currentText(), QLatin1String(r.row));
        EXPECT_EQ(QApplication::focusWidget(), w.Text33);
        closeWindow(w);
        EXPECT_TRUE(f.session.SessionScript.contains(
            u"=\""_s + QLatin1String(r.name) + u"\", \""_s + QLatin1String(r.mime) + u"\", \"\""_s))
            << f.session.SessionScript.toStdString();
    }
}

// A number box emptied and the window closed: the header and product
// statements keep a number in that place.
TEST_F(HeaderWindowInUse, AnEmptiedNumberBoxWritesZero)
{
    CV_REQUIRE_FIXTURES();
    const struct { QLineEdit *Form2::*box; const char *written; } rows[] = {
        {&Form2::Text1, "(0xE1234567),0,0,0,TYPE="},
        {&Form2::Text2, "(0xE1234567),1,0,0,TYPE="},
        {&Form2::Text3, "(0xE1234567),1,0,0,TYPE="},
        {&Form2::Text29, "[0x101F7961],0,0,0,{"},
        {&Form2::Text30, "[0x101F7961],0,0,0,{"},
        {&Form2::Text31, "[0x101F7961],0,0,0,{"},
    };
    for (const auto &r : rows) {
        Form1 &f = restart();
        openFile(f, cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s), 1);
        Form2 &w = openPage(f, u"Package Info"_s);
        SCOPED_TRACE((w.*r.box)->objectName().toStdString());
        emptyBox(w.*r.box);
        closeWindow(w);
        EXPECT_TRUE(f.session.SessionScript.contains(QLatin1String(r.written))) << f.session.SessionScript.toStdString();
        EXPECT_FALSE(f.session.SessionScript.contains(u",,"_s)) << f.session.SessionScript.toStdString();
    }
}

// A language number the table has no code for shows as the script writes
// it on every header page, and stays in the script.
TEST_F(HeaderWindowInUse, ALanguageNumberWithoutCodeShowsAsWritten)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = window();
    openFile(f, cvtest::fixture(u"pkg/v9-testall.pkg"_s), 1);
    Form2 &w = openPage(f, u"Package Name"_s);
    EXPECT_EQ(rowTexts(w.ListView1, 1), (QStringList{u"British English"_s, u"260"_s}));
    QString caption;
    inInputDialog([&](Form12 &d) {
        caption = d.windowTitle();
        pressKey(Qt::Key_Escape);
    });
    doubleClickRow(w.ListView1, 1);
    settle();
    EXPECT_EQ(caption, u"Input Application's Name for 260 language"_s);
    activate(&w);

    ASSERT_NO_FATAL_FAILURE(clickTab(w, 2));
    EXPECT_EQ(w.ListView3->headerItem()->text(5), u"Name (260)"_s);
    EXPECT_EQ(rowTexts(w.ListView4, 1), (QStringList{u"British English"_s, u"260"_s}));
    ASSERT_NO_FATAL_FAILURE(clickTab(w, 3));
    EXPECT_EQ(rowTexts(w.ListView7, 1), (QStringList{u"British English"_s, u"260"_s}));
    EXPECT_EQ(rowTexts(w.ListView7, 0), (QStringList{u"Vendor"_s, u"Vendor"_s}));
    closeWindow(w);
    EXPECT_TRUE(f.session.SessionScript.contains(u"\r\n&EN,260\r\n"_s)) << f.session.SessionScript.toStdString();
    EXPECT_TRUE(f.session.SessionScript.contains(u"%{\"Vendor\",\"Vendor\"}"_s));
}

// Two language numbers without a code: each keeps its own localized vendor
// name through the Vendor / Logo page and closing the window.
TEST_F(HeaderWindowInUse, TwoLanguageNumbersKeepTheirOwnVendorNames)
{
    CV_REQUIRE_FIXTURES();
    QString text = fixtureText(u"v9-tsignsis-simple.pkg"_s);
    text.replace(u"\n&EN\n"_s, u"\n&EN,260,270\n"_s);
    text.replace(u"#{\"Simple\"}"_s, u"#{\"Simple\",\"Simple 260\",\"Simple 270\"}"_s);
    text.replace(u"%{\"Simple-Vendor\"}"_s, u"%{\"V-EN\",\"V-260\",\"V-270\"}"_s);
    const QString path = cvtest::testDir() + u"/numbers.pkg"_s;
    cvtest::writeFile(path, text.toUtf8());
    Form1 &f = window();
    openFile(f, path, 1);
    ASSERT_TRUE(f.session.SessionScript.contains(u"%{\"V-EN\",\"V-260\",\"V-270\"}"_s));
    Form2 &w = openPage(f, u"Package Info"_s);
    ASSERT_NO_FATAL_FAILURE(clickTab(w, 3));
    EXPECT_EQ(rowTexts(w.ListView7, 0), (QStringList{u"V-EN"_s, u"V-260"_s, u"V-270"_s}));
    EXPECT_EQ(rowTexts(w.ListView7, 1), (QStringList{u"British English"_s, u"260"_s, u"270"_s}));
    closeWindow(w);
    EXPECT_TRUE(f.session.SessionScript.contains(u"%{\"V-EN\",\"V-260\",\"V-270\"}"_s))
        << f.session.SessionScript.toStdString();
}

// Closing the window without an edit adds no undo step, so the first Undo
// takes back the last real edit; after it the session tab shows the
// session changed, as Close Session's question does.
TEST_F(HeaderWindowInUse, UndoAfterTheHeaderWindow)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = window();
    openFile(f, cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s), 1);
    const QString opened = f.session.SessionScript;
    Form2 &w = openPage(f, u"Package Info"_s);
    emptyBox(w.Text1);
    typeKeys(u"7"_s);
    closeWindow(w);
    const QString edited = f.session.SessionScript;
    ASSERT_TRUE(edited.contains(u"(0xE1234567),7,0,0"_s));
    const int undo = f.session.UndoIndex;

    closeWindow(openPage(f, u"Package Info"_s));
    closeWindow(openPage(f, u"Prerequisites"_s));
    EXPECT_EQ(f.session.SessionScript, edited);
    EXPECT_EQ(f.session.UndoIndex, undo);

    f.session.IsSessionSaved = true;
    f.XTab1->setColors(Qt::white, Qt::black, Qt::black);
    ASSERT_NO_FATAL_FAILURE(clickUndo(f));
    EXPECT_EQ(f.session.SessionScript, opened);
    EXPECT_FALSE(f.session.IsSessionSaved);
    EXPECT_EQ(f.XTab1->activeBackColor(), TabStrip::fromColorRef(255));
    EXPECT_EQ(f.XTab1->activeTextColor(), TabStrip::fromColorRef(16777215));
}
