// What the PKG view and the header window hold before anything else changes
// the session: the program's main window with every command it registers,
// the entry editor, the header window, the platform dialog, the drops and
// the mode switches, driven by keys and clicks. Each pending edit ends in
// the session, or its question comes and each answer does what it says.

#include "HeaderWindowFixture.h"
#include "TypedText.h"

#include "app/MainCommands.h"
#include "packaging/ui/BuildCommands.h"
#include "commands/lifecycle/ui/LifecycleCommands.h"
#include "dialogs/ui/Form5.h"
#include "entryeditor/ui/Form3.h"
#include "entryeditor/ui/MainWindowHost.h"
#include "explorer/ui/ExplorerHooks.h"
#include "explorer/ui/Form8.h"
#include "explorer/ui/MainWindowExtraction.h"
#include "header/HeaderLine.h"
#include "header/ui/Form11.h"
#include "mainwindow/PackageTabs.h"
#include "platform/desktop/UrlOpener.h"

#include <QDropEvent>
#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <memory>

namespace {

const QString kRecompile = u"Text in text window has changed, do you want to recompile before proceed?"_s;
const QString kBothChanged = u"The package header was changed both in the text window and in this window."_s;

QString savedText(const QString &path)
{
    return session::decodePkgText(cvtest::readFile(path));
}

// The version fields of the package header line ("#{...},(uid),1,2,3").
QStringList headerVersion(const QString &script)
{
    const QStringList fields = header::packageHeaderLine(script).split(u',');
    QStringList out;
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty() && f.trimmed().at(0).isDigit())
            out << f.trimmed();
    return out.mid(0, 3);
}

// Closes any modal dialog a command leaves waiting (a fault then fails the
// test instead of hanging it).
class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class PendingInputGate : public HeaderWindowTest
{
protected:
    desktop::RecordingUrlOpener urls;
    ModalCloser modals;
    QStringList compiled; // every session script a compile made, in order

    void SetUp() override
    {
        HeaderWindowTest::SetUp();
        holdOutsidePrograms();
    }
    void TearDown() override
    {
        closeOtherWindows();
        HeaderWindowTest::TearDown();
        buildui::hooks = {};
        lifecycleui::hooks = {};
    }
    static void closeOtherWindows()
    {
        if (Form3::loaded())
            Form3::Unload();
        Form11::unload();
        if (Form5 *f = Form5::loaded())
            delete f;
        if (auto *e = qobject_cast<Form8 *>(Form1::ExplorerWindow())) {
            e->waitForRun();
            delete e;
        }
        Form2::unload();
        settle();
    }
    // The main window as the program loads it: the editors and the platform
    // dialog installed, every command registered.
    Form1 &program()
    {
        Form1 &f = Form1::instance();
        InstallEntryEditor();
        InstallExplorerHooks();
        InstallPlatformSwitch();
        Form1::hooks.askPlatform = [this](int) { return std::optional<int>(platformAnswer); };
        RegisterMainWindowCommands(f);
        const auto shown = Form1::hooks.sessionCompiled;
        Form1::hooks.sessionCompiled = [this, shown] {
            compiled << Form1::instance().session.SessionScript;
            if (shown)
                shown();
        };
        f.show();
        activate(&f);
        return f;
    }
    // A copy of a fixture script opened by File > Open Session.
    Form1 &programWith(const QString &fixture, int platform)
    {
        Form1 &f = program();
        const QString path = cvtest::testDir() + u"/"_s + QFileInfo(fixture).fileName();
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(cvtest::fixture(fixture), path));
        if (path.endsWith(u".sis"_s)) {
            // A package is read into a session of its own (named after it).
            platformAnswer = platform;
            EXPECT_EQ(f.openPath(session::OpenEntry::DropOnWindow, path), session::OpenOutcome::Opened);
            settle();
        } else {
            openFile(f, path, platform);
        }
        compiled.clear();
        ui.messages.clear();
        return f;
    }
    static void textView(Form1 &f) { showTextView(f); }
    static void typeLine(Form1 &f, const QString &line) { cvtest::typeLastLine(f, line); }
    QStringList messageTexts() const { return cvtest::messageTexts(ui); }
    // The platform caption clicked, a platform chosen, OK.
    static void switchPlatform(Form1 &f, int platform)
    {
        QTest::mouseClick(f.Picture6, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        Form11 *d = Form11::loaded();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->isVisible());
        QTest::mouseClick(platform ? d->Option2 : d->Option1, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        settle();
    }
    // A file dropped on the Quick Menu's "(Drag & Drop)" area.
    static void dropOnQuickMenu(Form1 &f, const QString &file)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QWidget *target = f.TreeView2->viewport();
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        settle();
    }
    // The Package Info page with one of its version boxes retyped, left open.
    Form2 &packageInfoEdited(Form1 &f, int box, const QString &value)
    {
        // An embedded tab's pages are reached by opening them on the first
        // tab: the window follows the tab chosen.
        Form2 &w = Form2::isLoaded() && Form2::instance().isVisible() ? Form2::instance()
                                                                      : openPage(f, u"Package Info"_s);
        activate(&w);
        QLineEdit *boxes[] = {w.Text1, w.Text2, w.Text3};
        retype(boxes[box], value);
        QTest::keyClick(boxes[box], Qt::Key_Tab);
        settle();
        return w;
    }
};

// Changing the device platform, both ways, takes the typed lines first;
// Ctrl+S then saves them.
TEST_F(PendingInputGate, APlatformSwitchTakesTheTypedText)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = programWith(u"pkg/v9-testall.pkg"_s, 1);
    ASSERT_NO_FATAL_FAILURE(textView(f));
    typeLine(f, u";plat note"_s);
    ui.messageAnswers = {MsgAnswer::Yes}; // "cannot hold these statements"
    ASSERT_NO_FATAL_FAILURE(switchPlatform(f, 0));
    EXPECT_EQ(f.session.TargetPlatform, 0);
    EXPECT_TRUE(f.session.SessionScript.contains(u";plat note"_s)) << messageTexts().join(u'|').toStdString();
    EXPECT_TRUE(f.textValue().contains(u";plat note"_s));

    // Back to Symbian 9: no question, and the second line goes along too.
    ui.messageAnswers.clear();
    typeLine(f, u";back note"_s);
    ASSERT_NO_FATAL_FAILURE(switchPlatform(f, 1));
    EXPECT_EQ(f.session.TargetPlatform, 1);
    EXPECT_TRUE(f.session.SessionScript.contains(u";back note"_s));
    EXPECT_TRUE(f.session.SessionScript.contains(u";plat note"_s));
    ui.messages.clear();
    activate(&f);
    QTest::keySequence(f.Text1, QKeySequence(Qt::CTRL | Qt::Key_S));
    settle();
    const QString saved = savedText(f.session.SessionFilePath);
    EXPECT_TRUE(saved.contains(u";plat note"_s)) << messageTexts().join(u'|').toStdString() << f.panelText(2).toStdString();
    EXPECT_TRUE(saved.contains(u";back note"_s));
}

// The entry editor's Place New, with text typed while the editor was open.
TEST_F(PendingInputGate, TheEntryEditorsPlaceTakesTheTypedText)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = programWith(u"pkg/v9-testall.pkg"_s, 1);
    ASSERT_NO_FATAL_FAILURE(textView(f));
    f.action(u"mnComment"_s)->trigger();
    settle();
    Form3 *editor = Form3::loaded();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    QTest::keyClicks(editor->Text10, u"placed comment"_s);
    typeLine(f, u";entry note"_s);
    QTest::mouseClick(editor->Command12, Qt::LeftButton); // Place New
    settle();
    EXPECT_TRUE(f.session.SessionScript.contains(u";entry note"_s)) << f.session.SessionScript.toStdString();
    EXPECT_TRUE(f.session.SessionScript.contains(u";placed comment"_s));
    EXPECT_TRUE(f.textValue().contains(u";entry note"_s));
}

// The header window closed after text was typed: both edits stay, the
// typed line placed first.
TEST_F(PendingInputGate, TheHeaderWindowsCloseTakesTheTypedTextFirst)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = programWith(u"pkg/v9-testall.pkg"_s, 1);
    ASSERT_NO_FATAL_FAILURE(textView(f));
    Form2 &w = packageInfoEdited(f, 2, u"7"_s);
    typeLine(f, u";header note"_s);
    closeWindow(w);
    EXPECT_TRUE(f.session.SessionScript.contains(u";header note"_s)) << f.session.SessionScript.toStdString();
    EXPECT_EQ(headerVersion(f.session.SessionScript).value(2), u"7"_s) << f.session.SessionScript.toStdString();
    EXPECT_FALSE(f.session.IsSessionSaved);
}

// A file dropped on the Quick Menu's drop area adds its entry after the
// typed line is in.
TEST_F(PendingInputGate, AQuickMenuDropTakesTheTypedText)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = programWith(u"pkg/v9-testall.pkg"_s, 1);
    ASSERT_NO_FATAL_FAILURE(textView(f));
    const QString file = cvtest::testDir() + u"/dropped.txt"_s;
    ASSERT_TRUE(cvtest::writeFile(file, "x"));
    typeLine(f, u";drop note"_s);
    dropOnQuickMenu(f, file);
    EXPECT_TRUE(f.session.SessionScript.contains(u";drop note"_s)) << f.session.SessionScript.toStdString();
    EXPECT_TRUE(f.session.SessionScript.contains(u"dropped.txt"_s));
}

// Leaving Edit Mode, by the menu or the banner, takes the typed text: it
// counts as a change that Close then asks about.
TEST_F(PendingInputGate, LeavingEditModeTakesTheTypedText)
{
    CV_REQUIRE_FIXTURES();
    for (const bool banner : {false, true}) {
        SCOPED_TRACE(banner ? "banner" : "menu");
        Form1 &f = programWith(u"sisx/tsishelper-test1.sis"_s, 1);
        if (!f.session.IsEditMode) {
            ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {u"Mode"_s, u"Edit Mode"_s}));
        }
        ASSERT_TRUE(f.session.IsEditMode);
        ASSERT_NO_FATAL_FAILURE(textView(f));
        typeLine(f, u";sis note"_s);
        ui.messages.clear();
        if (banner) {
            QTest::mouseClick(f.Picture11, Qt::LeftButton, {}, QPoint(4, 4));
            settle();
        } else {
            activate(&f);
            ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {u"Mode"_s, u"Preview & Extract Mode"_s}));
        }
        EXPECT_FALSE(f.session.IsEditMode);
        EXPECT_TRUE(f.session.SessionScript.contains(u";sis note"_s));
        EXPECT_FALSE(f.session.IsSessionSaved);
        // Close asks to save it.
        ui.messages.clear();
        ui.messageAnswers = {MsgAnswer::Cancel, MsgAnswer::Cancel};
        f.action(u"mnClose"_s)->trigger();
        settle();
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_TRUE(ui.messages[0].text.contains(u"has changed"_s)) << messageTexts().join(u'|').toStdString();
        ui.messageAnswers.clear();
        closeOtherWindows();
        Form1::unload();
        settle();
    }
}

// The same header line retyped in the text and edited in the header window:
// the question comes, and each answer keeps what it says.
TEST_F(PendingInputGate, TheSameHeaderEditedTwiceIsAskedAbout)
{
    CV_REQUIRE_FIXTURES();
    for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(int(answer));
        Form1 &f = programWith(u"pkg/v9-tsignsis-simple.pkg"_s, 1);
        ASSERT_NO_FATAL_FAILURE(textView(f));
        packageInfoEdited(f, 0, u"2"_s);
        // The header line retyped in the text: its version becomes 9,5,6.
        const QString line = header::packageHeaderLine(f.textValue());
        ASSERT_FALSE(line.isEmpty());
        QStringList fields = line.split(u',');
        QStringList version;
        int at = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (!fields[i].trimmed().isEmpty() && fields[i].trimmed().at(0).isDigit()) {
                at = i;
                break;
            }
        ASSERT_GE(at, 0);
        fields[at] = u"9"_s;
        fields[at + 1] = u"5"_s;
        fields[at + 2] = u"6"_s;
        const QString retyped = fields.join(u',');
        QTextCursor c = f.Text1->document()->find(line);
        ASSERT_FALSE(c.isNull());
        f.Text1->setTextCursor(c);
        f.Text1->setFocus();
        QTest::keyClicks(f.Text1, retyped);
        ASSERT_TRUE(f.textValue().contains(retyped));
        ui.messageAnswers = {answer};
        activate(&f);
        QTest::keySequence(f.Text1, QKeySequence(Qt::CTRL | Qt::Key_S));
        settle();
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_TRUE(ui.messages[0].text.startsWith(kBothChanged)) << messageTexts().join(u'|').toStdString();
        const QString saved = savedText(f.session.SessionFilePath);
        EXPECT_EQ(headerVersion(saved).value(0), answer == MsgAnswer::Yes ? u"2"_s : u"9"_s) << saved.toStdString();
        if (answer == MsgAnswer::No) {
            EXPECT_EQ(headerVersion(saved), QStringList({u"9"_s, u"5"_s, u"6"_s}));
        }
        closeOtherWindows();
        Form1::unload();
        settle();
    }
}

// F2 with a line the compiler refuses asks the switch's question first.
TEST_F(PendingInputGate, CompileAsksAboutARefusedLine)
{
    CV_REQUIRE_FIXTURES();
    for (const MsgAnswer answer : {MsgAnswer::Cancel, MsgAnswer::No, MsgAnswer::Yes}) {
        SCOPED_TRACE(int(answer));
        Form1 &f = programWith(u"pkg/v9-testall.pkg"_s, 1);
        ASSERT_NO_FATAL_FAILURE(textView(f));
        const QString before = f.session.SessionScript;
        typeLine(f, u"\"broken-line"_s);
        ui.messageAnswers = {answer};
        activate(&f);
        QTest::keyClick(f.Text1, Qt::Key_F2);
        settle();
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages[0].text, kRecompile);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNoCancel);
        if (answer == MsgAnswer::Cancel) {
            EXPECT_TRUE(f.textValue().endsWith(u"\"broken-line"_s));
            EXPECT_EQ(f.session.SessionScript, before);
            EXPECT_TRUE(compiled.isEmpty());
        } else if (answer == MsgAnswer::No) {
            EXPECT_FALSE(f.textValue().contains(u"broken-line"_s));
        } else {
            EXPECT_FALSE(compiled.isEmpty());
        }
        closeOtherWindows();
        Form1::unload();
        settle();
    }
}

// After an open from Recent Sessions in the PKG view the keys reach the text.
TEST_F(PendingInputGate, KeysReachTheTextAfterARecentOpen)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = programWith(u"pkg/v9-testall.pkg"_s, 1);
    const QString first = f.session.SessionFilePath;
    const QString other = cvtest::testDir() + u"/other.pkg"_s;
    ASSERT_TRUE(QFile::copy(cvtest::fixture(u"pkg/v9-tsignsis-simple.pkg"_s), other));
    openFile(f, other, 1);
    ASSERT_NO_FATAL_FAILURE(textView(f));
    typeLine(f, u";changed"_s);
    // The save question comes as a real window over the main one.
    ui.asked = [](const MessageRequest &) {
        QDialog d(QApplication::activeWindow());
        QTimer::singleShot(0, &d, [&d] {
            activate(&d);
            d.reject();
        });
        d.exec();
    };
    ui.messageAnswers = {MsgAnswer::No};
    activate(&f);
    ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {u"File"_s, u"Recent Sessions"_s, first}));
    settle();
    ui.asked = nullptr;
    ASSERT_EQ(f.session.SessionFilePath, first);
    ASSERT_TRUE(f.Text1->isVisible());
    activate(&f);
    EXPECT_EQ(QApplication::focusWidget(), f.Text1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u";keys"_s);
    EXPECT_TRUE(f.textValue().endsWith(u";keys"_s));
}

// A platform switch with edits pending in the header window: the edits go in
// under the platform they were made for, and the product line goes over by
// its UID, never by the window's row in the other platform's list.
TEST_F(PendingInputGate, APlatformSwitchCarriesTheProductByItsUid)
{
    const struct {
        int from;
        QByteArray script;
        QString uid;
    } cases[] = {
        {1, "&EN\r\n#{\"App\"}, (0x10000001),1,2,3,TYPE=SA\r\n[0x20001856],0,0,0,{\"NokiaE60ProductID\"}\r\n",
         u"0x20001856"_s},
        {0, "&EN\r\n#{\"App\"}, (0x10000001),1,2,3\r\n(0x101F7963),0,0,0,{\"Nokia6600ProductID\"}\r\n",
         u"0x101F7963"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        ui.messageAnswers.clear();
        const QString path = cvtest::testDir() + u"/product.pkg"_s;
        ASSERT_TRUE(cvtest::writeFile(path, c.script));
        Form1 &f = program();
        openFile(f, path, c.from);
        ASSERT_EQ(f.session.TargetPlatform, c.from);
        packageInfoEdited(f, 0, u"4"_s);
        ui.messages.clear();
        ui.messageAnswers = {MsgAnswer::Yes, MsgAnswer::Ok};
        ASSERT_NO_FATAL_FAILURE(switchPlatform(f, 1 - c.from));
        EXPECT_EQ(f.session.TargetPlatform, 1 - c.from);
        EXPECT_TRUE(f.session.SessionScript.contains(c.uid, Qt::CaseInsensitive))
            << f.session.SessionScript.toStdString() << messageTexts().join(u'|').toStdString();
        EXPECT_EQ(headerVersion(f.session.SessionScript).value(0), u"4"_s) << f.session.SessionScript.toStdString();
        closeOtherWindows();
        Form1::unload();
        settle();
    }
}

// Header-window edits made for an embedded package's tab count at Close:
// the tab's warning names them before the session goes.
TEST_F(PendingInputGate, HeaderEditsOfAnEmbeddedTabAreWarnedAboutAtClose)
{
    CV_REQUIRE_FIXTURES();
    Form1 &f = programWith(u"sisx/tsishelper-test1.sis"_s, 1);
    if (!f.session.IsEditMode) {
        ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {u"Mode"_s, u"Edit Mode"_s}));
    }
    ui.fileAnswers = {FileDialogAnswer{true, {cvtest::testDir() + u"/m7.pkg"_s}, 2}};
    f.action(u"mnSaveAs"_s)->trigger();
    settle();
    ASSERT_EQ(f.XTab1->tabCount(), 2);
    Form2 &w = openPage(f, u"Package Info"_s);
    activate(&f);
    QTabBar *bar = f.XTab1->bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.XTab1->currentTab() == 1 && f.XTab1->isEnabled(); }, cvtest::kPatienceMs));
    settle();
    activate(&w);
    retype(w.Text1, u"6"_s);
    QTest::keyClick(w.Text1, Qt::Key_Tab);
    activate(&f);
    QTest::mouseClick(f.TreeView1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    ui.messages.clear();
    ui.messageAnswers = {MsgAnswer::Cancel};
    QTest::keySequence(f.TreeView1, QKeySequence(Qt::CTRL | Qt::Key_T));
    settle();
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.messages[0].text.startsWith(u"Changes made on the tab Sub-EN.sis are not saved"_s))
        << messageTexts().join(u'|').toStdString();
    // Cancel kept the session and the tab's edit.
    EXPECT_FALSE(f.session.SessionFilePath.isEmpty());
    EXPECT_EQ(headerVersion(f.state.TabScripts.value(1)).value(0), u"6"_s) << header::packageHeaderLine(f.state.TabScripts.value(1)).toStdString() << " / " << header::packageHeaderLine(f.session.SessionScript).toStdString();
}

// The whole command table, and the routes that are no commands (the entry
// editor's Place, the header window's close, both drop targets, the
// platform dialog's OK, the mode banner), on the first tab and on an
// embedded package's tab, with each kind of pending input: a typed line
// the compiler takes, one it refuses (each answer of the question in
// turn), and an edit in the header window. A route that changes the
// session places the input first (the first compile holds it) or asks and
// does as answered; one that leaves the session alone leaves the input
// pending. A command registered later is walked the same way.
TEST_F(PendingInputGate, EveryRouteTakesWhatTheWindowsHold)
{
    CV_REQUIRE_FIXTURES();
    QStringList names;
    {
        Form1 &f = program();
        names = f.commandNames();
        names.sort();
        closeOtherWindows();
        Form1::unload();
        settle();
    }
    ASSERT_TRUE(names.contains(u"mnSave_Click"_s));

    struct Route {
        QString name;
        bool changes;                            // changes, writes or replaces the session
        std::function<void(Form1 &)> prepare;    // before the input is made pending
        std::function<void(Form1 &)> run;
    };
    QList<Route> routes;
    for (const QString &name : std::as_const(names)) {
        const QString item = name.endsWith(u"_Click"_s) ? name.chopped(6) : QString();
        routes.append({name, !Form1::leavesSessionAlone(name), {}, [name, item](Form1 &f) {
                           // A menu item as its click or key runs it; the others (and an
                           // item disabled now) by name, as the dispatcher runs them.
                           if (QAction *a = item.isEmpty() ? nullptr : f.action(item); a && !a->menu() && a->isEnabled())
                               a->trigger();
                           else
                               f.runCommand(name);
                           settle();
                       }});
    }
    const QString dropped = cvtest::testDir() + u"/dropped.txt"_s;
    ASSERT_TRUE(cvtest::writeFile(dropped, "x"));
    const QString other = cvtest::testDir() + u"/other.pkg"_s;
    ASSERT_TRUE(cvtest::writeFile(other, ";Symbian OS 9.x\r\n&EN\r\n#{\"Other\"},(0x10000005),1,0,0\r\n"));
    // The entry editor is open before the input is made pending; opening
    // the header window closes it (the two editors take turns), so with a
    // header edit it is opened again, and that opening places the edit.
    const auto commentEditor = [](Form1 &f) {
        if (Form3 *e = Form3::loaded(); e && e->isVisible())
            return;
        f.action(u"mnComment"_s)->trigger();
        settle();
        ASSERT_NE(Form3::loaded(), nullptr);
        QTest::keyClicks(Form3::loaded()->Text10, u"placed comment"_s);
    };
    routes.append({u"entry editor: Place New"_s, true, commentEditor, [commentEditor](Form1 &f) {
                       ASSERT_NO_FATAL_FAILURE(commentEditor(f));
                       QTest::mouseClick(Form3::loaded()->Command12, Qt::LeftButton);
                       settle();
                   }});
    routes.append({u"header window: close"_s, true,
                   [this](Form1 &f) {
                       if (!Form2::isLoaded() || !Form2::instance().isVisible())
                           openPage(f, u"Package Info"_s);
                   },
                   [](Form1 &) { closeWindow(Form2::instance()); }});
    routes.append({u"drop on the Quick Menu"_s, true, {}, [dropped](Form1 &f) { dropOnQuickMenu(f, dropped); }});
    routes.append({u"drop on the window"_s, true, {}, [other](Form1 &f) {
                       QMimeData data;
                       data.setUrls({QUrl::fromLocalFile(other)});
                       QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                       QApplication::sendEvent(&f, &enter);
                       QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                       QApplication::sendEvent(&f, &drop);
                       settle();
                   }});
    routes.append({u"platform dialog: OK"_s, true, {}, [](Form1 &f) { switchPlatform(f, 0); }});
    routes.append({u"mode banner"_s, true, {}, [](Form1 &f) {
                       QTest::mouseClick(f.Picture11, Qt::LeftButton, {}, QPoint(4, 4));
                       settle();
                   }});

    // Commands of the text view itself work on the typed text; Switch asks
    // its own question; the resets' own steps run after the session gave way.
    const QStringList textEdits = {u"mnUndo3_Click"_s, u"mnCut3_Click"_s, u"mnPaste3_Click"_s, u"mnDel3_Click"_s,
                                   u"mnDA3_Click"_s, u"mnFind_Click"_s};
    const QStringList switches = {u"Switch"_s, u"mnSwitch_Click"_s};
    const QStringList resets = {u"HideEditors"_s, u"DropHeaderPages"_s};
    const QStringList headerReusers = {u"DropHeaderPages"_s, u"mnFontSetting_Click"_s};
    enum class Kind { Accepted, Refused, Header };
    const MsgAnswer answers[] = {MsgAnswer::Cancel, MsgAnswer::No, MsgAnswer::Yes};
    const QString accepted = u";typed by hand"_s, refused = u"\"broken-line"_s;

    for (const bool embedded : {false, true}) {
        int turn = 0;
        for (const Route &route : std::as_const(routes)) {
            for (const Kind kind : {Kind::Accepted, Kind::Refused, Kind::Header}) {
                const MsgAnswer answer = answers[turn++ % 3];
                SCOPED_TRACE((embedded ? "embedded tab, " : "first tab, ") + route.name.toStdString() + ", "
                             + (kind == Kind::Accepted ? "accepted line"
                                : kind == Kind::Refused ? "refused line, answer " + std::to_string(int(answer))
                                                        : "header edit"));
                QDir().mkpath(Module1::ToolFolder); // an Exit's shutdown removes it
                Form1 &f = embedded ? programWith(u"sisx/tsishelper-test1.sis"_s, 1)
                                    : programWith(u"pkg/v9-testall.pkg"_s, 1);
                if (embedded) {
                    if (!f.session.IsEditMode) {
                        ASSERT_NO_FATAL_FAILURE(cvtest::chooseFromMenuBar(&f, {u"Mode"_s, u"Edit Mode"_s}));
                    }
                    ASSERT_EQ(f.XTab1->tabCount(), 2);
                    openPage(f, u"Package Info"_s);
                    activate(&f);
                    QTabBar *bar = f.XTab1->bar();
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
                    ASSERT_TRUE(QTest::qWaitFor([&] { return f.XTab1->currentTab() == 1 && f.XTab1->isEnabled(); }, cvtest::kPatienceMs));
                    settle();
                }
                ASSERT_NO_FATAL_FAILURE(textView(f));
                if (route.prepare)
                    route.prepare(f);
                if (kind == Kind::Header)
                    packageInfoEdited(f, 2, u"7"_s);
                else
                    typeLine(f, kind == Kind::Accepted ? accepted : refused);
                const QString before = f.session.SessionScript;
                const int platform = f.session.TargetPlatform;
                compiled.clear();
                ui.messages.clear();
                ui.messageAnswers.clear();
                if (kind == Kind::Refused)
                    ui.messageAnswers = {answer};
                if (route.name == u"platform dialog: OK"_s)
                    ui.messageAnswers.push_back(MsgAnswer::Yes); // "cannot hold these statements"
                activate(&f);
                route.run(f);
                const QStringList asked = messageTexts();
                const std::string said = asked.join(u'|').toStdString();
                const bool ownQuestion = switches.contains(route.name);

                if (route.changes) {
                    switch (kind) {
                    case Kind::Accepted:
                        EXPECT_FALSE(asked.contains(kRecompile)) << said;
                        EXPECT_FALSE(compiled.isEmpty()) << "the typed line was not placed";
                        EXPECT_TRUE(compiled.value(0).contains(accepted));
                        break;
                    case Kind::Header:
                        EXPECT_FALSE(compiled.isEmpty()) << "the header edit was not placed";
                        EXPECT_EQ(headerVersion(compiled.value(0)).value(2), u"7"_s) << compiled.value(0).toStdString();
                        break;
                    case Kind::Refused:
                        EXPECT_EQ(asked.value(0), kRecompile) << said;
                        if (!ui.messages.isEmpty()) {
                            EXPECT_EQ(ui.messages.first().buttons, MsgButtons::YesNoCancel);
                        }
                        if (answer == MsgAnswer::Cancel) {
                            // Everything kept; the route stopped before any change.
                            EXPECT_EQ(asked.size(), 1) << said;
                            EXPECT_TRUE(compiled.isEmpty());
                            EXPECT_EQ(f.session.SessionScript, before);
                            EXPECT_EQ(f.session.TargetPlatform, platform);
                            EXPECT_TRUE(f.textValue().endsWith(refused));
                        } else if (answer == MsgAnswer::No) {
                            EXPECT_FALSE(f.textValue().contains(refused)) << "the typed text was not put back";
                        } else {
                            EXPECT_FALSE(compiled.isEmpty()) << "the typed text was not compiled";
                        }
                        break;
                    }
                } else if (ownQuestion) {
                    // The view switch: its own question, or the text taken.
                    if (kind != Kind::Header && !compiled.isEmpty()) {
                        EXPECT_TRUE(kind == Kind::Refused || compiled.first().contains(accepted));
                    }
                    if (kind == Kind::Header && !compiled.isEmpty()) {
                        EXPECT_EQ(headerVersion(compiled.first()).value(2), u"7"_s);
                    }
                } else if (kind == Kind::Header && headerReusers.contains(route.name)) {
                    // The header window let go or reused: its edit is placed
                    // first, never dropped.
                    EXPECT_FALSE(compiled.isEmpty()) << "the header edit was dropped";
                    EXPECT_EQ(headerVersion(compiled.value(0)).value(2), u"7"_s);
                } else {
                    // Left alone: no question, no change, the input still pending.
                    EXPECT_FALSE(asked.contains(kRecompile)) << said;
                    EXPECT_TRUE(compiled.isEmpty());
                    EXPECT_EQ(f.session.SessionScript, before);
                    if (kind == Kind::Header && !resets.contains(route.name)) {
                        EXPECT_TRUE(Form2::isLoaded() && Form2::instance().Text3->text() == u"7"_s);
                    } else if (kind != Kind::Header && !textEdits.contains(route.name)) {
                        EXPECT_TRUE(f.textValue().contains(kind == Kind::Accepted ? accepted : refused));
                    }
                }
                ui.messageAnswers.clear();
                Module1::IsBuilding = false;
                closeOtherWindows();
                Form1::unload();
                settle();
                endings = 0;
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// A row of one of the header window's lists clicked, as the user picks it.
void clickListRow(QTreeWidget *list, int row)
{
    QTreeWidgetItem *item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    settle();
}

// `line` of the PKG view selected and typed over, key by key.
void retypeInView(Form1 &f, const QString &line, const QString &typed)
{
    QTextCursor c = f.Text1->document()->find(line);
    ASSERT_FALSE(c.isNull()) << line.toStdString();
    f.Text1->setTextCursor(c);
    f.Text1->setFocus();
    QTest::keyClicks(f.Text1, typed);
    ASSERT_TRUE(f.textValue().contains(typed));
}

// File > New Session (Ctrl+N) on Symbian 9, with `lines` typed in the PKG
// view and compiled by F2.
Form1 &newSessionWith(Form1 &f, const QStringList &lines)
{
    activate(&f);
    QTest::keySequence(&f, QKeySequence(Qt::CTRL | Qt::Key_N));
    settle();
    EXPECT_TRUE(f.session.SessionScript.contains(u"[0x101F7961]"_s)) << f.session.SessionScript.toStdString();
    if (lines.isEmpty())
        return f;
    showTextView(f);
    for (const QString &line : lines)
        cvtest::typeLastLine(f, line);
    QTest::keyClick(f.Text1, Qt::Key_F2);
    settle();
    for (const QString &line : lines)
        EXPECT_TRUE(f.session.SessionScript.contains(line.trimmed())) << f.session.SessionScript.toStdString();
    return f;
}

// A language added on the Package Name page while the PKG view holds a
// typed or retyped line holding one text per language: the line follows the
// languages like the compiled ones do; one that cannot follow them is named.
TEST_F(PendingInputGate, AnAddedLanguageCarriesTheTypedLines)
{
    const struct {
        const char *name;
        QString compiled;         // compiled before, then retyped
        QString typed;            // typed on a new last line, or over `compiled`
        QString expected;         // the line the session holds afterwards
        bool named = false;       // left out, and named to the user
    } cases[] = {
        {"an option line typed", {}, u"!({\"New1\"},{\"New2\"})"_s, u"!({\"New1\",\"New1\"},{\"New2\",\"New2\"})"_s},
        {"an option list retyped", u"!({\"A\"},{\"B\"})"_s, u"!({\"A2\"},{\"B2\"})"_s,
         u"!({\"A2\",\"A2\"},{\"B2\",\"B2\"})"_s},
        {"a dependency typed with blanks", {}, u"   [0x10001234],1,0,0,{\"Dep\"}"_s,
         u"[0x10001234],1,0,0,{\"Dep\",\"Dep\"}"_s},
        {"an option list typed over two lines", {}, u"!({\"Up1\"},\r{\"Up2\"})"_s, u"Up2"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Form1 &f = newSessionWith(program(), c.compiled.isEmpty() ? QStringList() : QStringList{c.compiled});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(textView(f));
        Form2 &w = openPage(f, u"Package Name"_s);
        const QList<QTreeWidgetItem *> afrikaans = w.ListView2->findItems(u"Afrikaans"_s, Qt::MatchStartsWith);
        ASSERT_EQ(afrikaans.size(), 1);
        ASSERT_NO_FATAL_FAILURE(clickListRow(w.ListView2, w.ListView2->indexOfTopLevelItem(afrikaans[0])));
        QTest::mouseClick(w.Command8, Qt::LeftButton);
        settle();
        ASSERT_EQ(w.ListView1->topLevelItemCount(), 2);
        activate(&f);
        if (c.compiled.isEmpty()) {
            // Each part on a new last line, as typed with Enter between.
            for (const QString &part : c.typed.split(u'\r'))
                cvtest::typeLastLine(f, part);
        } else {
            ASSERT_NO_FATAL_FAILURE(retypeInView(f, c.compiled, c.typed));
        }
        ui.messages.clear();
        closeWindow(w);
        const QString script = f.session.SessionScript;
        EXPECT_FALSE(Form2::isLoaded() && Form2::instance().isVisible());
        EXPECT_TRUE(script.contains(u"&EN,AF"_s, Qt::CaseInsensitive)) << script.toStdString();
        if (c.named) {
            EXPECT_FALSE(script.contains(c.expected)) << script.toStdString();
            ASSERT_EQ(ui.messages.size(), 1) << messageTexts().join(u'|').toStdString();
            EXPECT_TRUE(ui.messages[0].text.startsWith(u"These statements cannot follow the package's new languages"_s));
            EXPECT_TRUE(ui.messages[0].text.contains(c.expected)) << ui.messages[0].text.toStdString();
        } else {
            EXPECT_TRUE(script.split(u"\r\n"_s).contains(c.expected)) << script.toStdString();
            EXPECT_TRUE(ui.messages.isEmpty()) << messageTexts().join(u'|').toStdString();
        }
        closeOtherWindows();
        Form1::unload();
        settle();
    }
}

// A dependency changed by Apply on the Prerequisites page and retyped in the
// text: the question comes as for the header, and each answer keeps what it
// says, as one line.
TEST_F(PendingInputGate, ADependencyChangedInBothPlacesIsAskedAbout)
{
    const QString typed = u"[0x10001234],1,0,0,{\"Dep\"}"_s;
    for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(int(answer));
        Form1 &f = newSessionWith(program(), {typed});
        ASSERT_FALSE(HasFatalFailure());
        Form2 &w = openPage(f, u"Prerequisites"_s);
        ASSERT_EQ(w.ListView3->topLevelItemCount(), 1);
        ASSERT_NO_FATAL_FAILURE(clickListRow(w.ListView3, 0));
        ASSERT_EQ(w.Command10->text(), u"Apply"_s);
        retype(w.Text13, u"3"_s);
        QTest::mouseClick(w.Command10, Qt::LeftButton);
        settle();
        activate(&f);
        ASSERT_NO_FATAL_FAILURE(textView(f));
        const QString shown = f.textValue().split(u"\r\n"_s).filter(u"0x10001234"_s, Qt::CaseInsensitive).value(0);
        ASSERT_FALSE(shown.isEmpty()) << f.textValue().toStdString();
        ASSERT_NO_FATAL_FAILURE(retypeInView(f, shown, u"[0x10001234],2,0,0,{\"Dep\"}"_s));
        ui.messages.clear();
        ui.messageAnswers = {answer};
        closeWindow(w);
        ASSERT_FALSE(ui.messages.isEmpty()) << "no question";
        EXPECT_TRUE(ui.messages[0].text.startsWith(kBothChanged)) << messageTexts().join(u'|').toStdString();
        const QStringList lines = f.session.SessionScript.split(u"\r\n"_s).filter(u"0x10001234"_s, Qt::CaseInsensitive);
        ASSERT_EQ(lines.size(), 1) << f.session.SessionScript.toStdString();
        EXPECT_TRUE(lines[0].contains(answer == MsgAnswer::Yes ? u",3,0,0,"_s : u",2,0,0,"_s)) << lines[0].toStdString();
        closeOtherWindows();
        Form1::unload();
        settle();
    }
}

// The Prerequisites page's Delete removes the dependency chosen on it,
// though a line typed above it moved it down by the time Delete places it.
TEST_F(PendingInputGate, DeleteRemovesTheChosenDependencyAfterTypedText)
{
    const QString d1 = u"[0x10000001],1,0,0,{\"D1\"}"_s, d2 = u"[0x10000002],1,0,0,{\"D2\"}"_s;
    const QString d0 = u"[0x10000000],1,0,0,{\"D0\"}"_s;
    Form1 &f = newSessionWith(program(), {d1, d2});
    ASSERT_FALSE(HasFatalFailure());
    Form2 &w = openPage(f, u"Prerequisites"_s);
    ASSERT_EQ(rowTexts(w.ListView3, 0), (QStringList{u"[0x10000001]"_s, u"[0x10000002]"_s}));
    ASSERT_NO_FATAL_FAILURE(clickListRow(w.ListView3, 1));
    // D0 typed above D1.
    activate(&f);
    ASSERT_NO_FATAL_FAILURE(textView(f));
    QTextCursor c = f.Text1->document()->find(d1);
    ASSERT_FALSE(c.isNull());
    c.movePosition(QTextCursor::StartOfBlock);
    f.Text1->setTextCursor(c);
    f.Text1->setFocus();
    QTest::keyClicks(f.Text1, d0);
    QTest::keyClick(f.Text1, Qt::Key_Return);
    activate(&w);
    ui.messages.clear();
    QTest::mouseClick(w.Command11, Qt::LeftButton);
    settle();
    const QString script = f.session.SessionScript;
    EXPECT_TRUE(script.contains(d0)) << script.toStdString();
    EXPECT_TRUE(script.contains(d1)) << script.toStdString();
    EXPECT_FALSE(script.contains(d2)) << script.toStdString();
    EXPECT_EQ(rowTexts(w.ListView3, 0), (QStringList{u"[0x10000000]"_s, u"[0x10000001]"_s}));
}

// A dependency being edited on the page (its row chosen, a field changed)
// keeps its edit when typed text is compiled meanwhile: Apply still
// rewrites that dependency, not a new one.
TEST_F(PendingInputGate, ARowBeingAppliedKeepsItsEditThroughTypedText)
{
    const QString d1 = u"[0x10000001],1,0,0,{\"D1\"}"_s, d2 = u"[0x10000002],1,0,0,{\"D2\"}"_s;
    Form1 &f = newSessionWith(program(), {d1, d2});
    ASSERT_FALSE(HasFatalFailure());
    Form2 &w = openPage(f, u"Prerequisites"_s);
    ASSERT_NO_FATAL_FAILURE(clickListRow(w.ListView3, 1));
    retype(w.Text13, u"5"_s);
    QTest::keyClick(w.Text13, Qt::Key_Tab);
    activate(&f);
    ASSERT_NO_FATAL_FAILURE(textView(f));
    cvtest::typeLastLine(f, u";typed note"_s);
    QTest::keyClick(f.Text1, Qt::Key_F2);
    settle();
    ASSERT_TRUE(f.session.SessionScript.contains(u";typed note"_s));
    activate(&w);
    EXPECT_EQ(w.Command10->text(), u"Apply"_s);
    EXPECT_EQ(w.Text13->text(), u"5"_s);
    QTest::mouseClick(w.Command10, Qt::LeftButton);
    settle();
    closeWindow(w);
    const QStringList lines = f.session.SessionScript.split(u"\r\n"_s);
    EXPECT_EQ(lines.filter(u"0x10000002"_s).size(), 1) << f.session.SessionScript.toStdString();
    EXPECT_TRUE(lines.filter(u"0x10000002"_s).value(0).contains(u",5,0,0"_s)) << f.session.SessionScript.toStdString();
    EXPECT_TRUE(lines.contains(d1));
}

} // namespace
