// The header window as a user lives with it, on the real main window:
// sessions opened one after another, the window active again after a
// dialog, a picker or a click on the main window, names and numbers typed
// key by key, Undo after closing it.

#include "HeaderWindowFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class HeaderWindowInUse : public HeaderWindowTest
{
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
    ASSERT_NO_FATAL_FAILURE(clickTab(v, 2)); // writes the header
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
        // Typing left in a box goes with the session too, once the save
        // question about it is answered No.
        clickInto(before.Text35);
        typeKeys(u" Ltd"_s);
        ui.messages.clear();
        ui.messageAnswers = {MsgAnswer::No};
        w.giveWay(f);
        openFile(f, simple, 1);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].text.endsWith(u"do you want to save the session?"_s));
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
// wait, when another session is opened (past the menus, which keep Open
// off while a build runs): its next opening is not stuck in that wait.
TEST_F(HeaderWindowInUse, AWindowLeftWaitingForABuildComesBackUsable)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = window();
    openFile(f, cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s), 1);
    Form2 &w = openPage(f, u"Package Info"_s);
    Module1::IsBuilding = true;
    QTabBar *bar = w.XTab1->bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.XTab1->isEnabled(); }, cvtest::kPatienceMs));
    const QString other = cvtest::fixture(u"pkg/v9-tsignsis-simple.pkg"_s);
    if (!f.session.IsSessionSaved)
        ui.messageAnswers = {MsgAnswer::No};
    ui.fileAnswers = {FileDialogAnswer{true, {other}, 0}};
    ASSERT_EQ(f.openPath(session::OpenEntry::OpenSession, std::nullopt), session::OpenOutcome::Opened);
    settle();
    ASSERT_EQ(f.session.SessionFilePath, other);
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

// A number box emptied, the header written (by the Prerequisites tab) and
// the window closed: the header and product statements keep a number in
// that place.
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
        ASSERT_NO_FATAL_FAILURE(clickTab(w, 2));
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
