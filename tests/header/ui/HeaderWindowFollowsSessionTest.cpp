// The header window left open while the user works on in the main window:
// it shows the session after Undo, Redo and the main window's own edits,
// its closing writes only what was edited in it, its edits are asked about
// before a command gives the session up, and the language fallback and the
// platform switch keep the package's own values.

#include "HeaderWindowFixture.h"

#include "header/ui/Form11.h"

#include <QRegularExpression>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A fixture package copied into the test's folder: saving it writes there.
QString copyFixture(const QString &name)
{
    const QString path = cvtest::testDir() + u'/' + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(cvtest::fixture(u"pkg/"_s + name), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QString fileText(const QString &path)
{
    return session::decodePkgText(cvtest::readFile(path));
}

// A click on the main window's tree, then a key with Ctrl (Z Undo, Y Redo).
void ctrlKeyInMainWindow(Form1 &f, Qt::Key key)
{
    activate(&f);
    QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::keyClick(f.TreeView1, key, Qt::ControlModifier);
    settle();
}

// The platform dialog a file being opened asks with: the user's option,
// then OK.
void answerPlatformDialog(int platform)
{
    Form1::hooks.askPlatform = [platform](int) {
        QTimer::singleShot(0, [platform] {
            Form11 &d = Form11::instance();
            activate(&d);
            QTest::mouseClick(platform == 0 ? d.Option1 : d.Option2, Qt::LeftButton, {}, QPoint(6, 6));
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        return Form11::instance().askModal();
    };
}

// Renames the second language's package in the "Input" dialog.
// A double click on a row of a per-language list and the keys typed in the
// "Input" dialog it opens; the header window is active again after it.
void inInputDialogOf(Form2 &w, QTreeWidget *list, int row, const std::function<void(Form12 &)> &keys)
{
    inInputDialog(keys);
    doubleClickRow(list, row);
    settle();
    Form12::onShown = nullptr;
    activate(&w);
}

void renameSecondLanguage(Form2 &w, const QString &name)
{
    inInputDialogOf(w, w.ListView1, 1, [name](Form12 &d) {
        QTest::keyClick(d.Text1, Qt::Key_A, Qt::ControlModifier);
        typeKeys(name);
        pressKey(Qt::Key_Return);
        pressKey(Qt::Key_Escape);
    });
}

// One edit on each header page, and the text it leaves in the script.
struct PageEdit
{
    const char *page;
    std::function<void(Form2 &)> edit;
    QString written;
};

const QList<PageEdit> &pageEdits()
{
    static const QList<PageEdit> edits{
        {"Package Info", [](Form2 &w) { retype(w.Text1, u"5"_s); }, u"(0xE1234567),5,0,0"_s},
        {"Package Name", [](Form2 &w) { renameSecondLanguage(w, u"Renamed FR"_s); }, u"\"Renamed FR\"}"_s},
        {"Prerequisites",
         [](Form2 &w) {
             retype(w.Text12, u"0x10001111"_s);
             inInputDialogOf(w, w.ListView4, 0, [](Form12 &) {
                 for (const QString &name : {u"Lib EN"_s, u"Lib FR"_s}) {
                     typeKeys(name);
                     pressKey(Qt::Key_Return);
                 }
                 pressKey(Qt::Key_Escape);
             });
             QTest::mouseClick(w.Command10, Qt::LeftButton);
             settle();
         },
         u"(0x10001111),0,0,0, {\"Lib EN\",\"Lib FR\"}"_s},
        {"Vendor / Logo", [](Form2 &w) { retype(w.Text35, u"ACME"_s); }, u":\"ACME\""_s},
    };
    return edits;
}

class HeaderWindowFollowsSession : public HeaderWindowTest
{
protected:
    // A fresh start with a copy of the two-language Symbian 9 package open.
    Form1 &ekaSession(QString *path = nullptr)
    {
        Form1 &f = restart();
        const QString eka = copyFixture(u"v9-eka2l1-ifblock.pkg"_s);
        openFile(f, eka, 1);
        if (path)
            *path = eka;
        return f;
    }
    // App UID and Major Version changed on Package Info.
    static void editPackageInfo(Form2 &w)
    {
        retype(w.Text5, u"0x12345678"_s);
        retype(w.Text1, u"5"_s);
    }

    // The session's script when the save question was asked, and the
    // number of message boxes before it (-1: not asked).
    QString scriptAsked;
    int askedAt = -1;

    void watchSaveQuestion(Form1 &f)
    {
        scriptAsked.clear();
        askedAt = -1;
        ui.messages.clear();
        ui.asked = [this, &f](const MessageRequest &r) {
            if (askedAt < 0 && r.text.contains(u"do you want to save the session?"_s)) {
                askedAt = int(ui.messages.size());
                scriptAsked = f.session.SessionScript;
            }
        };
    }
    // The message boxes that came after the save question was answered.
    QStringList messagesAfterTheAnswer() const
    {
        QStringList out;
        for (int i = askedAt + 1; askedAt >= 0 && i < ui.messages.size(); ++i)
            out << ui.messages[i].text;
        return out;
    }
};

} // namespace

// Vendor / Logo left open over an Undo: the window shows the vendor the
// Undo brought back, and closing it untouched writes nothing; the same over
// a Redo.
TEST_F(HeaderWindowFollowsSession, UndoAndRedoWithTheWindowOpen)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = ekaSession();
    Form2 &w = openPage(f, u"Vendor / Logo"_s);
    retype(w.Text35, u"ACME"_s);
    closeWindow(w);
    ASSERT_TRUE(f.session.SessionScript.contains(u":\"ACME\""_s));

    // Undo, then Redo, each with the window open.
    for (const auto &[key, vendor] : {std::pair{Qt::Key_Z, u"EKA2L1"_s}, std::pair{Qt::Key_Y, u"ACME"_s}}) {
        SCOPED_TRACE(vendor.toStdString());
        Form2 &v = openPage(f, u"Vendor / Logo"_s);
        ctrlKeyInMainWindow(f, key);
        const QString stepped = f.session.SessionScript;
        ASSERT_TRUE(stepped.contains(u":\""_s + vendor + u'"')) << stepped.toStdString();
        EXPECT_EQ(v.Text35->text(), vendor);
        closeWindow(v);
        EXPECT_EQ(f.session.SessionScript.toStdString(), stepped.toStdString());
    }
}

// Major Version and a package name changed together and undone with
// Package Info open: both come back, none half.
TEST_F(HeaderWindowFollowsSession, AnUndoneHeaderStaysWholeWhenTheWindowCloses)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = ekaSession();
    const QString opened = f.session.SessionScript;
    Form2 &w = openPage(f, u"Package Info"_s);
    retype(w.Text1, u"9"_s);
    ASSERT_NO_FATAL_FAILURE(clickTab(w, 1));
    renameSecondLanguage(w, u"Renamed FR"_s);
    closeWindow(w);
    ASSERT_TRUE(f.session.SessionScript.contains(u"\"Renamed FR\"}, (0xE1234567),9,0,0"_s))
        << f.session.SessionScript.toStdString();

    Form2 &v = openPage(f, u"Package Info"_s);
    ctrlKeyInMainWindow(f, Qt::Key_Z);
    const QString undone = f.session.SessionScript;
    ASSERT_EQ(undone.toStdString(), opened.toStdString());
    EXPECT_EQ(v.Text1->text(), u"1"_s);
    activate(&v);
    ASSERT_NO_FATAL_FAILURE(clickTab(v, 1));
    EXPECT_EQ(rowTexts(v.ListView1, 0), (QStringList{u"EKA2L1 IfBlock Test"_s, u"EKA2L1 IfBlock Test FR"_s}));
    closeWindow(v);
    EXPECT_EQ(f.session.SessionScript.toStdString(), undone.toStdString());
}

// An entry deleted in the main window while the window is open: the
// window shows the session after it, and an edit it held is in the script
// with the deletion.
TEST_F(HeaderWindowFollowsSession, AMainWindowEditKeepsTheWindowsEdit)
{
    CV_REQUIRE_FIXTURES();
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "untouched");
        Form1 &f = restart();
        openFile(f, cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s), 1);
        Form2 &w = openPage(f, u"Vendor / Logo"_s);
        if (edited) {
            retype(w.Text35, u"ACME"_s);
        }
        activate(&f);
        const QList<QTreeWidgetItem *> found =
            f.TreeView1->findItems(u"\"base.txt\""_s, Qt::MatchContains | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {}, f.TreeView1->visualItemRect(found[0]).center());
        QTest::keyClick(f.TreeView1, Qt::Key_Delete);
        settle();
        const QString after = f.session.SessionScript;
        ASSERT_FALSE(after.contains(u"\"base.txt\""_s)) << after.toStdString();
        EXPECT_EQ(after.contains(u":\"ACME\""_s), edited) << after.toStdString();
        EXPECT_EQ(w.Text35->text(), edited ? u"ACME"_s : u"EKA2L1"_s);
        closeWindow(w);
        EXPECT_EQ(f.session.SessionScript.toStdString(), after.toStdString());
        // The window's edit went in before the deletion, as a step of its
        // own: one Undo takes the deletion back, a second the edit.
        ctrlKeyInMainWindow(f, Qt::Key_Z);
        EXPECT_TRUE(f.session.SessionScript.contains(u"\"base.txt\""_s));
        if (edited)
            ctrlKeyInMainWindow(f, Qt::Key_Z);
        EXPECT_TRUE(f.session.SessionScript.contains(u":\"EKA2L1\""_s));
    }
}

// Another package tab chosen while the window holds an edit: the edit goes
// into the package it was made on, and the window shows the package the
// tab shows; back on the first tab the edit is there.
TEST_F(HeaderWindowFollowsSession, AnotherPackageTabKeepsTheEditWhereItWasMade)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = window();
    openFile(f, cvtest::fixture(u"pkg/v9-eka2l1-ifblock.pkg"_s), 1);
    // A second package beside the session, as a previewed SIS file with an
    // embedded package gives one: its tab and its row in the package list.
    f.XTab1->setTabCount(2);
    f.XTab1->setCaption(1, u"Simple"_s);
    f.state.TabScripts = {f.session.SessionScript, fixtureText(u"v9-tsignsis-simple.pkg"_s)};
    auto *top = new QTreeWidgetItem(f.TreeView7, {u"Eka"_s});
    new QTreeWidgetItem(top, {u"Simple"_s});

    Form2 &w = openPage(f, u"Vendor / Logo"_s);
    retype(w.Text35, u"ACME"_s);
    activate(&f);
    QTabBar *bar = f.XTab1->bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    settle();
    ASSERT_EQ(f.state.ActiveTabIndex, 1);
    EXPECT_TRUE(f.session.SessionScript.contains(u":\"Unique Vendor Name\""_s)) << f.session.SessionScript.toStdString();
    EXPECT_FALSE(f.session.SessionScript.contains(u"ACME"_s));
    EXPECT_TRUE(f.state.TabScripts[0].contains(u":\"ACME\""_s)) << f.state.TabScripts[0].toStdString();
    EXPECT_EQ(w.Text35->text(), u"Unique Vendor Name"_s);

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    settle();
    ASSERT_EQ(f.state.ActiveTabIndex, 0);
    EXPECT_TRUE(f.session.SessionScript.contains(u":\"ACME\""_s));
    EXPECT_EQ(w.Text35->text(), u"ACME"_s);
}

// Package Info edited, then File > Exit: the question asks about the edits,
// which are in the script it asks about; Cancel keeps them, No ends.
TEST_F(HeaderWindowFollowsSession, ExitAsksAboutTheWindowsEdits)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = ekaSession();
    Form2 &w = openPage(f, u"Package Info"_s);
    editPackageInfo(w);
    activate(&f);
    watchSaveQuestion(f);
    ui.messageAnswers = {MsgAnswer::Cancel};
    f.action(u"mnExit"_s)->trigger();
    settle();
    ASSERT_EQ(askedAt, 0);
    EXPECT_TRUE(scriptAsked.contains(u"(0x12345678),5,0,0"_s)) << scriptAsked.toStdString();
    EXPECT_EQ(endings, 0);
    EXPECT_EQ(f.session.SessionScript, scriptAsked);
    EXPECT_TRUE(w.isVisible());

    watchSaveQuestion(f);
    ui.messageAnswers = {MsgAnswer::No};
    f.action(u"mnExit"_s)->trigger();
    settle();
    EXPECT_EQ(askedAt, 0);
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(messagesAfterTheAnswer().isEmpty());
    EXPECT_EQ(f.session.SessionScript, scriptAsked);
}

// A file of the other platform opened over Package Info edits: the
// question comes with the edits in the session, Yes saves them, and no
// window is closed into the session after the answer.
TEST_F(HeaderWindowFollowsSession, OpeningTheOtherPlatformAsksBeforeTheWindowGoes)
{
    CV_REQUIRE_FIXTURES();
    QString eka;
    Form1 &f = ekaSession(&eka);
    Form2 &w = openPage(f, u"Package Info"_s);
    editPackageInfo(w);
    activate(&f);
    answerPlatformDialog(0);
    watchSaveQuestion(f);
    ui.messageAnswers = {MsgAnswer::Yes};
    const QString older = cvtest::fixture(u"pkg/old-er5-welcome.pkg"_s);
    ui.fileAnswers = {FileDialogAnswer{true, {older}, 0}};
    f.action(u"mnOpen"_s)->trigger();
    settle();
    ASSERT_EQ(askedAt, 0);
    EXPECT_EQ(messagesAfterTheAnswer(), QStringList());
    EXPECT_TRUE(fileText(eka).contains(u"(0x12345678),5,0,0"_s)) << fileText(eka).toStdString();
    EXPECT_EQ(f.session.SessionFilePath, older);
    EXPECT_EQ(f.session.TargetPlatform, 0);
    EXPECT_FALSE(f.session.SessionScript.contains(u"0x12345678"_s));
    EXPECT_FALSE(Form2::isLoaded() && Form2::instance().isVisible());
}

// "<<" on Package Name, then the window closed: one languages line, "&EN",
// and the package keeps its name; no statement is lost.
TEST_F(HeaderWindowFollowsSession, RemovingEveryLanguageKeepsThePackagesName)
{
    CV_REQUIRE_FIXTURES();
    const struct { const char *file; const char *header; } rows[] = {
        {"v9-tsignsis-simple.pkg", "#{\"Simple\"}, (0x80000001),4,5,6"},
        {"v9-eka2l1-ifblock.pkg", "#{\"EKA2L1 IfBlock Test\"}, (0xE1234567),1,0,0"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.file);
        Form1 &f = restart();
        openFile(f, cvtest::fixture(u"pkg/"_s + QLatin1String(r.file)), 1);
        // Every entry stays; the product line the closing adds comes besides.
        const auto entries = [&f] {
            int n = 0;
            for (const cv::compiler::EntryNode &node : f.session.tree.nodes())
                n += node.kind != cv::compiler::EntryKind::ProductId;
            return n;
        };
        const int before = entries();
        Form2 &w = openPage(f, u"Package Name"_s);
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        settle();
        ASSERT_EQ(w.ListView1->topLevelItemCount(), 0);
        closeWindow(w);
        const QStringList lines = f.session.SessionScript.split(u"\r\n"_s);
        EXPECT_EQ(lines.filter(QRegularExpression(u"^\\s*&"_s)), QStringList{u"&EN"_s}) << f.session.SessionScript.toStdString();
        EXPECT_TRUE(f.session.SessionScript.contains(QLatin1String(r.header))) << f.session.SessionScript.toStdString();
        EXPECT_EQ(entries(), before);
    }
}

// A new session of the older platform switched to Symbian 9 and back: the
// product line of each platform's new session is that platform's default.
TEST_F(HeaderWindowFollowsSession, ANewSessionSwitchedGetsThePlatformsDefaultProductLine)
{
    Form1 &f = window();
    f.session.TargetPlatform = 0;
    f.action(u"mnNew"_s)->trigger();
    settle();
    ASSERT_TRUE(f.session.SessionScript.contains(u"(0x101F6F88),0,0,0,{\"Series60ProductID\"}"_s))
        << f.session.SessionScript.toStdString();
    const struct { int platform; const char *line; const char *gone; } switches[] = {
        {1, "[0x101F7961],0,0,0,{\"Series60ProductID\"}", "0x101F6F88"},
        {0, "(0x101F6F88),0,0,0,{\"Series60ProductID\"}", "0x101F7961"},
    };
    for (const auto &s : switches) {
        SCOPED_TRACE(s.platform);
        // Yes to removing the vendor lines the older platform cannot hold.
        ui.messageAnswers = {MsgAnswer::Yes};
        f.action(u"mnChangePlatform"_s)->trigger();
        settle();
        Form11 &d = Form11::instance();
        activate(&d);
        QTest::mouseClick(s.platform == 0 ? d.Option1 : d.Option2, Qt::LeftButton, {}, QPoint(6, 6));
        QTest::mouseClick(d.Command1, Qt::LeftButton);
        settle();
        ASSERT_EQ(f.session.TargetPlatform, s.platform);
        EXPECT_TRUE(f.session.SessionScript.contains(QLatin1String(s.line))) << f.session.SessionScript.toStdString();
        EXPECT_FALSE(f.session.SessionScript.contains(QLatin1String(s.gone), Qt::CaseInsensitive));
    }
}

// Every header page left open, untouched or with an edit, then each command
// that steps through or gives up the session: the script holds what the
// user chose last, the question asks about the edit, and nothing is written
// after it was answered.
TEST_F(HeaderWindowFollowsSession, EveryPageUnderEveryCommand)
{
    CV_REQUIRE_FIXTURES();
    enum Command { Undo, Redo, Exit, Close, New, OpenSame, OpenOther, HandOver };
    const char *names[] = {"Undo", "Redo", "Exit", "Close", "New", "Open (same platform)", "Open (other platform)",
                           "hand-over"};
    const QString simple = cvtest::fixture(u"pkg/v9-tsignsis-simple.pkg"_s);
    const QString older = cvtest::fixture(u"pkg/old-er5-welcome.pkg"_s);
    // The sessions each command leaves when nothing came before.
    const QString freshNew = [&] {
        Form1 &f = restart();
        f.action(u"mnNew"_s)->trigger();
        settle();
        return f.session.SessionScript;
    }();
    const QString freshSimple = [&] {
        Form1 &f = restart();
        openFile(f, simple, 1);
        return f.session.SessionScript;
    }();
    const QString freshOlder = [&] {
        Form1 &f = restart();
        openFile(f, older, 0);
        return f.session.SessionScript;
    }();
    const QRegularExpression builtSeven(u"\\(0xE1234567\\),\\d+,0,7"_s);

    for (const PageEdit &page : pageEdits()) {
        for (bool edited : {false, true}) {
            for (Command command : {Undo, Redo, Exit, Close, New, OpenSame, OpenOther, HandOver}) {
                SCOPED_TRACE(std::string(page.page) + (edited ? ", edited, " : ", untouched, ") + names[command]);
                ui.asked = nullptr;
                ui.messageAnswers.clear();
                Form1::hooks.askPlatform = [this](int) { return std::optional<int>(platformAnswer); };
                QDir().mkpath(Module1::ToolFolder); // an Exit before took the work folders along
                QString eka;
                Form1 &f = ekaSession(&eka);
                const QByteArray ekaBytes = cvtest::readFile(eka);
                // A history to step through: Built Number 7, then undone for Redo.
                const QString s0 = f.session.SessionScript;
                QString s1;
                if (command == Undo || command == Redo) {
                    Form2 &h = openPage(f, u"Package Info"_s);
                    retype(h.Text3, u"7"_s);
                    closeWindow(h);
                    s1 = f.session.SessionScript;
                    ASSERT_TRUE(s1.contains(builtSeven));
                    if (command == Redo) {
                        ctrlKeyInMainWindow(f, Qt::Key_Z);
                        ASSERT_EQ(f.session.SessionScript, s0);
                    }
                }
                const QString before = f.session.SessionScript;
                Form2 &w = openPage(f, QLatin1String(page.page));
                if (edited) {
                    ASSERT_NO_FATAL_FAILURE(page.edit(w));
                }
                activate(&f);
                watchSaveQuestion(f);
                ui.messageAnswers = {MsgAnswer::Yes};
                platformAnswer = 1;

                switch (command) {
                case Undo:
                case Redo: {
                    ctrlKeyInMainWindow(f, command == Undo ? Qt::Key_Z : Qt::Key_Y);
                    const QString script = f.session.SessionScript;
                    if (command == Undo) {
                        // The edit is what the Undo takes back; untouched, the Built Number.
                        EXPECT_EQ(script.toStdString(), (edited ? before : s0).toStdString());
                    } else if (!edited) {
                        EXPECT_EQ(script.toStdString(), s1.toStdString());
                    }
                    EXPECT_TRUE(w.isVisible());
                    closeWindow(w);
                    if (command == Redo && edited) {
                        // An edit ends the redo history (Add New's own undo
                        // step leaves Redo not offered at all): the edit
                        // stays, 7 does not come back.
                        EXPECT_TRUE(f.session.SessionScript.contains(page.written)) << script.toStdString();
                        EXPECT_FALSE(f.session.SessionScript.contains(builtSeven)) << script.toStdString();
                    } else {
                        // Closing the window after the step writes nothing.
                        EXPECT_EQ(f.session.SessionScript.toStdString(), script.toStdString());
                    }
                    EXPECT_EQ(askedAt, -1);
                    continue;
                }
                case Exit:
                    endings = 0;
                    ui.fileAnswers = {FileDialogAnswer{true, {cvtest::testDir() + u"/exit.pkg"_s}, 2}}; // "PKG File"
                    QFile::remove(cvtest::testDir() + u"/exit.pkg"_s);
                    f.action(u"mnExit"_s)->trigger();
                    break;
                case Close:
                    f.action(u"mnClose"_s)->trigger();
                    break;
                case New:
                    f.action(u"mnNew"_s)->trigger();
                    break;
                case OpenSame:
                case OpenOther:
                    if (command == OpenOther)
                        answerPlatformDialog(0);
                    ui.fileAnswers = {FileDialogAnswer{true, {command == OpenSame ? simple : older}, 0}};
                    f.action(u"mnOpen"_s)->trigger();
                    break;
                case HandOver:
                    f.receiver.handOver({simple, nullptr});
                    EXPECT_TRUE(QTest::qWaitFor([&] { return f.session.SessionFilePath == simple; }, cvtest::kPatienceMs));
                    break;
                }
                settle();

                EXPECT_EQ(askedAt >= 0, edited);
                EXPECT_EQ(messagesAfterTheAnswer(), QStringList());
                if (edited) {
                    EXPECT_TRUE(scriptAsked.contains(page.written)) << scriptAsked.toStdString();
                }
                // The answer's save holds the edit; untouched, the file is as it was.
                if (command == Exit) {
                    EXPECT_EQ(endings, 1);
                    if (edited) {
                        EXPECT_TRUE(fileText(cvtest::testDir() + u"/exit.pkg"_s).contains(page.written));
                    }
                    continue;
                }
                if (edited) {
                    EXPECT_TRUE(fileText(eka).contains(page.written)) << fileText(eka).toStdString();
                } else {
                    EXPECT_EQ(cvtest::readFile(eka), ekaBytes);
                }
                EXPECT_FALSE(Form2::isLoaded() && Form2::instance().isVisible());
                const QString expected = command == Close ? QString()
                    : command == New                      ? freshNew
                    : command == OpenOther                ? freshOlder
                                                          : freshSimple;
                EXPECT_EQ(f.session.SessionScript.toStdString(), expected.toStdString());
            }
        }
    }
}
