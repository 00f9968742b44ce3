// The header faces of Form2 offscreen: preparation, tab switch with its
// guards and compile wait, the close request and closing, keyboard toggles,
// help, the "Input" dialog calls, and screenshots of every face.
#include "preferences/ui/Form2.h"

#include "dialogs/InputRows.h"
#include "header/HeaderEditor.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/MainState.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/UserInteraction.h"
#include "ScreenShot.h"
#include "../core/FixtureScripts.h"
#include "session/SessionState.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"
#include "TestSupport.h"
#include "UserEvents.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QMap>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every line gets CRLF behind it, the last one included, so a statement can be looked up whole
// after splitting at CRLF. An empty list would give a lone CRLF, not an empty script; open()
// therefore tests for emptiness first.
QString script(const QStringList &lines)
{
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

// Two languages, so every statement with one text per language carries two. Many expected numbers
// follow from this: two rows in the language lists, and six columns in the dependency list, four
// fixed ones plus one name per language.
const QStringList kNineScript{u"&EN,FR"_s,
                              u"#{\"App\",\"Appli\"}, (0x10000001),1,2,3,TYPE=SISAPP"_s,
                              u"[0x20001856],0,0,0,{\"NokiaE60ProductID\",\"NokiaE60ProductID\"}"_s,
                              u"(0x10001234),1,0,0,{\"Lib\",\"Lib FR\"}"_s,
                              u"%{\"Acme\",\"Acme SA\"}"_s,
                              u":\"Acme\""_s,
                              u"=\"logo.png\", \"image/png\", \"\""_s};
// One language and no vendor, localized vendor or logo line, with the product UID in round instead
// of square brackets. It is the counterpart for sessions with TargetPlatform 0.
const QStringList kOlderScript{u"&EN"_s, u"#{\"App\"}, (0x10000001),1,2,3"_s,
                               u"(0x101F6F88),0,0,0,{\"Series60ProductID\"}"_s,
                               u"(0x10001234),1,0,0,{\"Lib\"}"_s};

// Runs Form2 without a main window. The form works on the members here through Form2::host, and
// what it would ask of the main window goes through Form2::hooks, which only record the call or,
// for compile, really do the work on the fixture's own session.
struct Fixture : ::testing::Test {
    shell::MainSettings settings;
    mainwindow::MainState state;
    session::SessionState session;
    QTreeWidget tree;
    QPlainTextEdit text;
    cv::compiler::ScriptCompiler compiler;
    session::SessionEnvironment env;
    ScriptedInteraction ui;
    // One log for several hooks, so a test can check their order as well as their number. Both
    // undo hooks write the same word, so the log does not tell which of the two was called.
    QStringList calls;
    // The answer of the busy hook. A test sets it to true to hold the compile wait or to have a
    // close refused.
    bool busy = false;
    struct Input { int mode; QString caption; };
    QList<Input> inputs;
    // Plays the user's typing in the "Input" dialog by changing its rows. While it is empty the
    // dialog call is recorded and the rows stay as they were.
    std::function<void(dialogs::RowList &)> typeInDialog;

    void SetUp() override
    {
        env.compiler = &compiler;
        settings.DefaultPackageName = u"Unnamed"_s;
        // The host takes plain addresses of fixture members. They must outlive the form, which is
        // why TearDown unloads the form before it empties the host.
        Form2::host = {&settings, &state, &session, &tree, &text};
        Form2::hooks = {};
        Form2::hooks.saveUndo = [this] { calls << u"saveUndo"_s; };
        Form2::hooks.saveUndoAfter = [this](const session::SessionState &) { calls << u"saveUndo"_s; };
        // A real compile of the session's script back into the same session, so state and tree
        // follow the script as tests expect. A failing ASSERT leaves only this lambda; the test
        // itself runs on.
        Form2::hooks.compile = [this] {
            calls << u"compile"_s;
            ASSERT_TRUE(session::compileInto(session, session.SessionScript, env));
        };
        Form2::hooks.busy = [this] { return busy; };
        Form2::hooks.showMainWindow = [this] { calls << u"showMain"_s; };
        Form2::hooks.enableMenu = [this](const QString &m) { calls << m; };
        Form2::hooks.closeSession = [this] { calls << u"closeSession"_s; };
        Form2::hooks.inputDialog = [this](int mode, const QString &caption, dialogs::RowList &rows) {
            inputs << Input{mode, caption};
            if (typeInDialog)
                typeInDialog(rows);
        };
    }
    void TearDown() override
    {
        // The form goes first, while host and hooks are still set. The static page and start tab
        // outlive a form and would otherwise carry over into the next test.
        Form2::unload();
        Form2::host = {};
        Form2::hooks = {};
        Form2::Form2Page = 0;
        Form2::Form2StartTab = 0;
    }
    // Opens a header page on a compiled script. The platform is set before the compile, since the
    // script is read for that platform; with no lines the session keeps what it holds. The
    // activation event is sent by hand so that the tab strip can be used at once.
    Form2 &open(int platform, const QStringList &lines, int page)
    {
        session.TargetPlatform = platform;
        if (!lines.isEmpty())
            EXPECT_TRUE(session::compileInto(session, script(lines), env));
        Form2 &f = Form2::instance();
        f.OpenHeaderPage(page);
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(&f, &e);
        return f;
    }
    // Sends press and release straight to the widget, whether it has the focus or not. Only Space
    // carries a text, so another key given to a line edit fires its key handling without changing
    // the content.
    static void key(QWidget *w, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? u" "_s : QString());
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, k == Qt::Key_Space ? u" "_s : QString());
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
    // Like open(), but takes the script text as it stands and adds no line ends, which suits whole
    // files.
    Form2 &openScript(int platform, const QString &text, int page)
    {
        session.TargetPlatform = platform;
        EXPECT_TRUE(session::compileInto(session, text, env));
        Form2 &f = Form2::instance();
        f.OpenHeaderPage(page);
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(&f, &e);
        return f;
    }
    // The user's click on a tab of the header strip; the Prerequisites tab
    // shows its page once the compile wait has seen the compile end.
    static void clickTab(Form2 &f, int tab)
    {
        QTabBar *bar = f.XTab1->bar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        // The timer's slot is called directly instead of waiting for the timer. This shows the
        // page only while busy is false; with busy true the strip stays disabled.
        if (tab == 2)
            f.Timer1_Timer();
    }
    // The row is scrolled into view first, because a rectangle outside the visible part would put
    // the click beside the list. The point is in viewport coordinates, so the clicks must go to
    // viewport() and not to the tree itself.
    static QPoint rowCentre(QTreeWidget *l, int row)
    {
        QTreeWidgetItem *item = l->topLevelItem(row);
        l->scrollToItem(item);
        return l->visualItemRect(item).center();
    }
    static void clickRow(QTreeWidget *l, int row)
    {
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rowCentre(l, row));
    }
    static void doubleClickRow(QTreeWidget *l, int row)
    {
        cvtest::doubleClick(l->viewport(), rowCentre(l, row));
    }
    // Compares the whole text, case included, and gives -1 when no row has it. Callers that can
    // meet a missing row must test for that before clicking.
    static int rowOf(QTreeWidget *l, int column, const QString &text)
    {
        for (int r = 0; r < l->topLevelItemCount(); ++r)
            if (l->topLevelItem(r)->text(column) == text)
                return r;
        return -1;
    }
    // Everything selected, the text typed over it, then Enter.
    static void typeOver(QLineEdit *box, const QString &text)
    {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        // The keys arrive one by one, so the box reports an edit after each character and its
        // filter also sees half-typed values. setText() would report no edit by the user at all.
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // The close request must be accepted before the form is unloaded. The caller's reference is of
    // no use afterwards; the form has to be fetched again through Form2::instance().
    void closeAndUnload(Form2 &f)
    {
        EXPECT_TRUE(f.close());
        Form2::unload();
    }
    // Sends only the release, without a press before it, for controls that act on the release.
    static void release(QWidget *w, QPoint at = {2, 2})
    {
        QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

} // namespace

// Opens each header page in turn for both platforms, with the form unloaded and the session
// emptied in between, so no value can be left over from the page before.
TEST_F(Fixture, PreparationShowsEachHeaderFaceWithTheSessionsValues)
{
    // Pages count from 1 and tabs from 0, so page 3 belongs to tab 2. The pointer to member lets
    // the table name a frame before there is a form; f.*p.frame finds it in the open one.
    const struct { int page; QFrame *Form2::*frame; const char *caption; } pages[] = {
        {1, &Form2::Frame1, "Package Info"},
        {2, &Form2::Frame3, "Package Name"},
        {3, &Form2::Frame5, "Prerequisites"},
        {4, &Form2::Frame24, "Vendor and Logo"},
    };
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        Form2 &f = open(1, kNineScript, p.page);
        // Just one of the six frames may be visible. Frame6 and Frame14 belong to no row of the
        // table, so they must be hidden on all four pages.
        for (QFrame *frame : {f.Frame1, f.Frame3, f.Frame5, f.Frame24, f.Frame6, f.Frame14})
            EXPECT_EQ(frame->isVisible(), frame == f.*p.frame) << frame->objectName().toStdString();
        EXPECT_EQ(f.windowTitle(), QString::fromLatin1(p.caption));
        EXPECT_EQ(f.XTab1->currentTab(), p.page - 1);
        EXPECT_TRUE(f.XTab1->isVisible());
        EXPECT_EQ(f.XTab1->tabCount(), 4);
        EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString(); // opening compiles nothing
        // The preparation's values.
        EXPECT_EQ(f.Combo8->count(), 2);
        EXPECT_EQ(f.Combo8->itemText(1), u"RSA Algorithm"_s);
        EXPECT_EQ(f.Text12->text(), u"0x00000000"_s);
        EXPECT_EQ(f.Text13->text(), u"0"_s);
        EXPECT_EQ(f.Text5->text(), u"0x10000001"_s);
        EXPECT_EQ(f.Text4->text(), u".sisx"_s);
        EXPECT_EQ(f.Text6->text(), u"0x20001856"_s);
        // The row follows from the product UID of the script: 0x20001856 is row 2, as 0x20001858
        // is row 3 in a later test.
        EXPECT_EQ(f.Combo1->currentIndex(), 2);
        EXPECT_EQ(f.Combo2->currentText(), u"Contains the application"_s);
        EXPECT_TRUE(f.Check2->isChecked());
        EXPECT_FALSE(f.Text7->isEnabled());
        // A child of a hidden frame counts as not visible, so the box is really tested only on
        // page 1; on the other pages the second half makes the condition true.
        EXPECT_TRUE(f.Text29->isVisible() || !f.Frame1->isVisible());
        // The password box is there for Symbian 9 sessions too.
        EXPECT_TRUE(f.Text9->isVisible() || !f.Frame1->isVisible());
        EXPECT_EQ(f.ListView1->topLevelItemCount(), 2);
        EXPECT_EQ(f.ListView1->topLevelItem(1)->text(0), u"Appli"_s);
        EXPECT_EQ(f.ListView2->topLevelItemCount(), 91);
        ASSERT_EQ(f.ListView3->topLevelItemCount(), 1);
        // Names start at column 4, one column per language in script order: 4 is English, 5 is
        // French, and a third language would take 6.
        EXPECT_EQ(f.ListView3->topLevelItem(0)->text(5), u"Lib FR"_s);
        EXPECT_EQ(f.ListView3->headerItem()->text(4), u"Name (British English)"_s);
        EXPECT_EQ(f.Text35->text(), u"Acme"_s);
        EXPECT_EQ(f.ListView7->topLevelItem(1)->text(0), u"Acme SA"_s);
        EXPECT_EQ(f.Text32->text(), u"image/png"_s);
        EXPECT_EQ(f.Combo3->currentText(), u"png image"_s);
        cvtest::shot(&f, u"header-face-%1-symbian9"_s.arg(p.page));
        Form2::unload();
        // Assigning an empty state keeps the object at its address, so the pointer in Form2::host
        // stays valid.
        session = {};
    }
    for (const auto &p : pages) {
        Form2 &f = open(0, kOlderScript, p.page);
        EXPECT_EQ(f.XTab1->tabCount(), 3);
        EXPECT_FALSE(f.Text29->isVisible());
        EXPECT_EQ(f.Combo2->count(), 6);
        EXPECT_EQ(f.Combo1->currentIndex(), 0);
        if (p.page == 4) {
            // An older session's strip has no fourth tab; given one, choosing
            // it shows the face disabled.
            {
                // With signals blocked, adding the tab and going back to tab 0 starts no page
                // change. The step back is needed because choosing the tab already shown does
                // nothing; the call after the block is then a real change to tab 3.
                const QSignalBlocker block(f.XTab1);
                f.XTab1->setTabCount(4);
                f.XTab1->setCaption(3, u"Vendor / Logo"_s);
                f.XTab1->setCurrentTab(0);
            }
            f.XTab1->setCurrentTab(3);
            EXPECT_FALSE(f.Frame24->isEnabled());
            EXPECT_EQ(f.windowTitle(), u"Vendor / Logo (Series60 3rd edition only)"_s);
        }
        cvtest::shot(&f, u"header-face-%1-older"_s.arg(p.page));
        Form2::unload();
        session = {};
    }
}

// Follows one visit to the Prerequisites tab through its stages: the edit goes into the session
// state, the tab change writes it into the script and compiles, and the page appears only when the
// timer finds nothing running any more.
TEST_F(Fixture, PrerequisitesTabRegeneratesCompilesAndWaits)
{
    Form2 &f = open(1, kNineScript, 1);
    f.Text5->setText(u"0x2000ABCD"_s);
    // setText() does not emit textEdited, so the signal is sent by hand to reach the handler that
    // stores the UID.
    emit f.Text5->textEdited(f.Text5->text());
    EXPECT_EQ(session.state.AppUid, u"0x2000ABCD"_s);

    // The tab already shown does nothing.
    f.XTab1->setCurrentTab(0);
    EXPECT_TRUE(calls.isEmpty());

    // Set before the tab is chosen, so that the state between the compile call and the page's
    // appearance can be looked at.
    busy = true;
    f.XTab1->setCurrentTab(2);
    // The undo step follows the compile that changed the script.
    EXPECT_EQ(calls, (QStringList{u"compile"_s, u"saveUndo"_s}));
    EXPECT_TRUE(session.SessionScript.contains(u"(0x2000ABCD)"_s));
    // The strip is locked during the wait, so no other tab can be chosen before the page is filled
    // from the compiled session. The title already names the new page.
    EXPECT_FALSE(f.XTab1->isEnabled());
    EXPECT_FALSE(f.Frame5->isVisible());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Label29->text(), u"Compiling please wait... "_s);
    EXPECT_EQ(f.windowTitle(), u"Prerequisites"_s);
    // The wait holds while a compile or build runs, then shows the page.
    f.Frame14->show();
    cvtest::shot(&f, u"header-busy-panel"_s);
    // A tick while busy leaves everything as it is. The next one, with busy false, unlocks the
    // strip, shows Frame5, hides the panel and stops the timer.
    f.Timer1_Timer();
    EXPECT_FALSE(f.XTab1->isEnabled());
    busy = false;
    f.Timer1_Timer();
    EXPECT_TRUE(f.XTab1->isEnabled());
    EXPECT_TRUE(f.Frame5->isVisible());
    EXPECT_FALSE(f.Frame14->isVisible());
    EXPECT_FALSE(f.Timer1->isActive());
    ASSERT_EQ(f.ListView3->topLevelItemCount(), 1);

    // Package Name, a language added, Prerequisites again: compiled again,
    // the new language is a name column.
    f.XTab1->setCurrentTab(1);
    f.ListView2->setCurrentItem(f.ListView2->findItems(u"German"_s, Qt::MatchExactly).value(0));
    f.Command8->click();
    f.XTab1->setCurrentTab(2);
    EXPECT_EQ(calls.count(u"compile"_s), 2);
    // The third language has index 2, so its name stands in column 4 + 2 = 6.
    EXPECT_EQ(f.ListView3->headerItem()->text(6), u"Name (German)"_s);
    // And removed again: the column goes.
    f.XTab1->setCurrentTab(1);
    // Row 2 is the German one just added behind English and French. Without it the list is back to
    // 4 + 2 = 6 columns.
    f.ListView1->setCurrentItem(f.ListView1->topLevelItem(2));
    f.Command7->click();
    f.XTab1->setCurrentTab(2);
    EXPECT_EQ(f.ListView3->columnCount(), 6);
}

TEST_F(Fixture, KeyboardTogglesReachTheOptionsAndTheSignature)
{
    Form2 &f = open(1, kNineScript, 1);
    key(f.Check1, Qt::Key_Space);
    EXPECT_TRUE(session.state.HeaderOptions.contains(u"SHUTDOWNAPPS"_s));
    // This box works the other way round: it is checked while the script has no such option, and
    // clearing it is what puts NOCOMPRESS into the header options.
    key(f.Check2, Qt::Key_Space);
    EXPECT_TRUE(session.state.HeaderOptions.contains(u"NOCOMPRESS"_s));
    // Checking the box adds one pending signature and opens its fields, and checking it off takes
    // both back, so the count goes from 0 to 1 and to 0 again.
    key(f.Check3, Qt::Key_Space);
    EXPECT_EQ(session.state.SignatureCount, 1);
    EXPECT_TRUE(session.held.IsSignaturePending);
    EXPECT_TRUE(f.Text7->isEnabled());
    key(f.Check3, Qt::Key_Space);
    EXPECT_EQ(session.state.SignatureCount, 0);
    EXPECT_FALSE(f.Text7->isEnabled());
}

// Goes through the reasons for which a close is refused, one at a time, and then through a close
// that is accepted. Each reason has to be removed before the next is set up, or the earlier guard
// would answer first.
TEST_F(Fixture, CloseRequestGuards)
{
    Form2 &f = open(1, kNineScript, 3);
    // "Sign SIS" without an algorithm: refused on the Package Info page.
    f.Check3->click();
    f.Combo8->setCurrentIndex(-1);
    EXPECT_FALSE(f.close());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, u"Please select Signing Algorithm"_s);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Exclamation);
    // The window was opened on page 3; the refusal brings the user to the page where the missing
    // choice is made.
    EXPECT_TRUE(f.Frame1->isVisible());
    EXPECT_EQ(f.XTab1->currentTab(), 0);
    f.Combo8->setCurrentIndex(0);

    // A batch extraction: Cancel keeps the window, OK stops the extraction.
    state.IsExtracting = state.IsBatchExtracting = true;
    Form2::SavedExtractableFlag = 5;
    // A different number from the saved one, so that the check after the refused close shows the
    // count being put back from 9 to 5.
    session.ExtractableFileCount = 9;
    ui.messageAnswers = {MsgAnswer::Cancel};
    EXPECT_FALSE(f.close());
    EXPECT_EQ(ui.messages.last().text, u"Files extraction inprogress.  Do you want to exit?"_s);
    EXPECT_EQ(session.ExtractableFileCount, 5);

    // Busy: refused without a message.
    state.IsExtracting = state.IsBatchExtracting = false;
    busy = true;
    // The number of messages before the close, to prove that this refusal is silent.
    const auto shown = ui.messages.size();
    EXPECT_FALSE(f.close());
    EXPECT_EQ(ui.messages.size(), shown);
    busy = false;

    state.IsExtracting = state.IsBatchExtracting = true;
    ui.messageAnswers = {MsgAnswer::Ok};
    // The log is emptied so that the comparison below covers the steps of this close alone.
    calls.clear();
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(state.IsExtracting || state.IsBatchExtracting);
    // The closing steps in their order, once.
    EXPECT_EQ(calls, (QStringList{u"showMain"_s, u"mnExplor"_s, u"compile"_s, u"saveUndo"_s}));
    EXPECT_FALSE(session.IsSessionSaved);
    EXPECT_TRUE(session.SessionScript.contains(u"*\""_s)); // the signature went in with the close
}

// A configurations face has no header edits to write, so its close shows the main window and
// enables the menu but neither compiles nor takes an undo step. The script and the saved mark must
// come out untouched.
TEST_F(Fixture, ClosingAConfigurationsFaceLeavesTheSessionAsItWas)
{
    session.SessionScript = u"&EN\r\n"_s;
    Form2 &f = Form2::instance();
    f.openConfigurations();
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(session.IsSessionSaved);
    EXPECT_EQ(session.SessionScript, u"&EN\r\n"_s);
    EXPECT_EQ(calls, (QStringList{u"showMain"_s, u"mnExplor"_s}));
}

TEST_F(Fixture, HelpAndInputDialogs)
{
    Form2 &f = open(1, kNineScript, 1);
    // A static of the whole program, set only for the help call and emptied straight after, so
    // that other tests do not see it.
    Module1::InstallFolder = cvtest::binDir(); // where the help file is built
    RecordingHelpViewer help;
    release(f.Label12);
    Module1::InstallFolder.clear();
    ASSERT_EQ(help.requests.size(), 1);
    EXPECT_EQ(help.requests[0].contextId, 91);

    // Dialog rows count from 1, one per language, so cell (1, 0) is the first language's text.
    typeInDialog = [](dialogs::RowList &rows) { rows.setCell(1, 0, u"Typed \"name\""_s); };
    f.ListView1->setCurrentItem(f.ListView1->topLevelItem(0));
    emit f.ListView1->itemDoubleClicked(f.ListView1->topLevelItem(0), 0);
    f.ListView7->setCurrentItem(f.ListView7->topLevelItem(0));
    emit f.ListView7->itemDoubleClicked(f.ListView7->topLevelItem(0), 0);
    // The French row is clicked and named in the caption, yet the dialog holds the rows of all
    // languages. The typed text still goes to row 1 of the dialog, so it is the list's first row
    // that changes.
    f.ListView4->setCurrentItem(f.ListView4->topLevelItem(1));
    emit f.ListView4->itemDoubleClicked(f.ListView4->topLevelItem(1), 0);
    ASSERT_EQ(inputs.size(), 3);
    EXPECT_EQ(inputs[0].mode, 1);
    EXPECT_EQ(inputs[0].caption, u"Input Application's Name for British English language"_s);
    EXPECT_EQ(inputs[1].mode, 3);
    EXPECT_EQ(inputs[1].caption, u"Input Localized Vendor Name for British English language"_s);
    EXPECT_EQ(inputs[2].mode, 2);
    EXPECT_EQ(inputs[2].caption, u"Input Name for French language"_s);
    EXPECT_EQ(f.ListView1->topLevelItem(0)->text(0), u"Typed \"name\""_s);
    EXPECT_EQ(f.ListView7->topLevelItem(0)->text(0), u"Typed name"_s); // a quote would end the text
    EXPECT_EQ(f.ListView4->topLevelItem(0)->text(0), u"Typed \"name\""_s);

    // An emptied package name becomes "Undefined" when the list loses the focus.
    typeInDialog = [](dialogs::RowList &rows) { rows.setCell(1, 0, QString()); };
    // The empty name stays in the list until the focus leaves it; only the FocusOut event sent
    // below turns it into "Undefined".
    emit f.ListView1->itemDoubleClicked(f.ListView1->topLevelItem(0), 0);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(f.ListView1, &out);
    EXPECT_EQ(f.ListView1->topLevelItem(0)->text(0), u"Undefined"_s);
}

TEST_F(Fixture, TypedProductUidSelectsItsRow)
{
    Form2 &f = open(0, kOlderScript, 1);
    f.Text6->setText(u"0x101ff525"_s);
    // The key brings no text, so the box still holds what setText() put there; the key event makes
    // the form read it. The UID is then written in capitals, found as row 38 of the product list,
    // and its full statement is stored.
    key(f.Text6, Qt::Key_5);
    EXPECT_EQ(f.Combo1->currentIndex(), 38);
    EXPECT_EQ(f.Text6->text(), u"0x101FF525"_s);
    EXPECT_EQ(session.state.ProductIdStatement, u"(0x101FF525),0,0,0,{\"Panasonic X700ProductID\"}"_s);
}

// A new dependency reaches the session in two steps: the button appends its statement to the
// script and the list at once, while the compiled state learns of it only through the compile that
// the close makes.
TEST_F(Fixture, AddNewThenClosingBringsTheDependencyIntoTheSession)
{
    Form2 &f = open(1, kNineScript, 3);
    f.Text12->setText(u"0x10000099"_s);
    emit f.Text12->textEdited(f.Text12->text());
    typeInDialog = [](dialogs::RowList &rows) {
        rows.setCell(1, 0, u"Dep"_s);
        // One row for each of the two languages, which together give the two names of the new
        // statement.
        rows.setCell(2, 0, u"Dep FR"_s);
    };
    f.ListView4->setCurrentItem(f.ListView4->topLevelItem(0));
    emit f.ListView4->itemDoubleClicked(f.ListView4->topLevelItem(0), 0);
    f.Command10->click();
    EXPECT_EQ(f.ListView3->topLevelItemCount(), 2);
    EXPECT_EQ(f.Text12->text(), u"0x00000000"_s);
    EXPECT_TRUE(session.SessionScript.endsWith(u"(0x10000099),0,0,0, {\"Dep\",\"Dep FR\"}\r\n"_s));
    EXPECT_EQ(session.state.DependencyCount, 1); // the tree only after the next compile
    EXPECT_TRUE(f.close());
    EXPECT_EQ(session.state.DependencyCount, 2);

    // Opening a header face again resets the Prerequisites boxes.
    Form2::unload();
    Form2 &again = Form2::instance();
    // A value put in before the page is opened, to show that OpenHeaderPage() itself resets the
    // box.
    again.Text12->setText(u"0x1"_s);
    again.OpenHeaderPage(3);
    EXPECT_EQ(again.Text12->text(), u"0x00000000"_s);
    EXPECT_EQ(again.ListView3->topLevelItemCount(), 2);
}

TEST_F(Fixture, PageZeroPreparation)
{
    // Each limit in the settings selects the row with that value. One that is not offered, such as
    // 1234, selects no row, so the index is -1.
    const struct { int limit; int row; } limits[] = {{25600, 0}, {51200, 1}, {512000, 5}, {1234, -1}};
    for (const auto &l : limits) {
        settings.BuildLogLimit = l.limit;
        state.SourceExtensions = {u"rsc"_s, u"ab"_s};
        Form2 &f = Form2::instance();
        f.SetUpForm2(0);
        EXPECT_EQ(f.Combo5->count(), 6);
        EXPECT_EQ(f.Combo5->currentIndex(), l.row);
        ASSERT_EQ(f.ListView8->topLevelItemCount(), 2);
        // In these two cases a three-letter extension keeps its first letter and a two-letter one
        // stays whole before the "xx".
        EXPECT_EQ(f.ListView8->topLevelItem(0)->text(1), u"rxx"_s);
        EXPECT_EQ(f.ListView8->topLevelItem(1)->text(1), u"abxx"_s);
        EXPECT_TRUE(f.Option2->isChecked());
        // isVisibleTo() asks whether the strip would show if the form did, so the check does not
        // depend on the form being shown.
        EXPECT_TRUE(f.XTab1->isVisibleTo(&f));
        Form2::unload();
    }
}

namespace {

// Has a statement of every sort that the language test follows, options and language-dependent
// files among them. The test compares the regenerated script with the compiled one character by
// character, so a line written here in another form than the editor's own would make it fail.
const QStringList kLanguageScript{u"&EN,FR"_s,
                                  u"#{\"App\",\"Appli\"}, (0x10000001),1,2,3,TYPE=SISAPP"_s,
                                  u"%{\"Acme\",\"Acme SA\"}"_s,
                                  u":\"Acme\""_s,
                                  u"=\"logo.png\", \"image/png\", \"\""_s,
                                  u"[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}"_s,
                                  u"(0x10001234),1,0,0,{\"Lib\",\"Lib FR\"}"_s,
                                  u"!({\"One\",\"Un\"},{\"Two\",\"Deux\"})"_s,
                                  u"{\"a_en.txt\" \"a_fr.txt\"}-\"!:\\data\\a.txt\""_s};

// Counts the nodes of the tree by kind. A kind that does not occur has no key, so two equal maps
// mean that no statement was lost or added, though not that texts or order are the same.
QMap<cv::compiler::EntryKind, int> kindCounts(const cv::compiler::EntryTree &tree)
{
    QMap<cv::compiler::EntryKind, int> counts;
    for (const auto &n : tree.nodes())
        ++counts[n.kind];
    return counts;
}

} // namespace

// A real double click on a row opens the "Input" dialog on that row in every
// list of the header pages, the package names included (the release between
// the two clicks redraws the lists).
TEST_F(Fixture, ADoubleClickOnARowOpensTheInputDialogInEveryList)
{
    Form2 &f = open(1, kNineScript, 2);
    doubleClickRow(f.ListView1, 1);
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs[0].mode, 1);
    EXPECT_EQ(inputs[0].caption, u"Input Application's Name for French language"_s);
    cvtest::shot(&f, u"header-package-name-input"_s);

    // Tabs count from 0, so 3 is the vendor page and 2, further down, the Prerequisites page with
    // its compile wait.
    clickTab(f, 3);
    ASSERT_TRUE(f.Frame24->isVisible());
    doubleClickRow(f.ListView7, 0);
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs[1].mode, 3);

    clickTab(f, 2);
    ASSERT_TRUE(f.Frame5->isVisible());
    doubleClickRow(f.ListView4, 1);
    ASSERT_EQ(inputs.size(), 3);
    EXPECT_EQ(inputs[2].mode, 2);
    EXPECT_EQ(inputs[2].caption, u"Input Name for French language"_s);
}

// Typing a whole UID or file name over the box's text: the filter stores a
// clean value at every change but leaves the typing alone; the box shows
// the cleaned text once the user leaves it.
TEST_F(Fixture, TypedUidsAndFileNamesStayAsTyped)
{
    Form2 &f = open(1, kNineScript, 1);
    typeOver(f.Text5, u"0xE0001234"_s);
    EXPECT_EQ(f.Text5->text(), u"0xE0001234"_s);
    EXPECT_EQ(session.state.AppUid, u"0xE0001234"_s);
    // What the rules refuse is still refused, once the user is done.
    typeOver(f.Text5, u"E0001234"_s);
    // Without the "0x" the same digits are not accepted, and the box and the session both fall
    // back to 0x01000000.
    EXPECT_EQ(f.Text5->text(), u"0x01000000"_s);
    EXPECT_EQ(session.state.AppUid, u"0x01000000"_s);

    // An extension that is already there stays, capitals included; only a name without one gets
    // ".sisx". The same text must reach the session's output path.
    const struct { const char *typed, *kept; } names[] = {
        {"/some/folder/Hello.sisx", "/some/folder/Hello.sisx"},
        {"/some/folder/Hello.SISX", "/some/folder/Hello.SISX"},
        {"/some/folder/Hello.sis", "/some/folder/Hello.sis"},
        {"/some/folder/Hello", "/some/folder/Hello.sisx"},
    };
    for (const auto &n : names) {
        typeOver(f.Text4, QString::fromLatin1(n.typed));
        EXPECT_EQ(f.Text4->text(), QString::fromLatin1(n.kept)) << n.typed;
        EXPECT_EQ(session.OutputSisPath, QString::fromLatin1(n.kept)) << n.typed;
    }

    // The product UID typed whole selects its row.
    typeOver(f.Text6, u"0x20001858"_s);
    EXPECT_EQ(f.Combo1->currentIndex(), 3);
    EXPECT_EQ(session.state.ProductUid, u"0x20001858"_s);
    // A pasted UID is one change.
    f.Text5->selectAll();
    f.Text5->insert(u"0x2000ABCD"_s);
    QTest::keyClick(f.Text5, Qt::Key_Return);
    EXPECT_EQ(session.state.AppUid, u"0x2000ABCD"_s);
}

// A language added on the Package Name page and the Prerequisites tab chosen:
// the statements holding one text per language take the new language (its
// text copied from the first language's) instead of leaving the script;
// removed again, the script comes back as it was.
TEST_F(Fixture, AddingOrRemovingALanguageKeepsEveryStatement)
{
    Form2 &f = open(1, kLanguageScript, 2);
    const QString before = session.SessionScript;
    // Taken before the first change, as the measure for each later compile: adding or removing a
    // language may change texts but not the number of statements of a kind.
    const auto kinds = kindCounts(session.tree);

    clickRow(f.ListView2, rowOf(f.ListView2, 0, u"Danish"_s));
    QTest::mouseClick(f.Command8, Qt::LeftButton);
    ASSERT_EQ(f.ListView1->topLevelItemCount(), 3);
    clickTab(f, 2);
    EXPECT_EQ(kindCounts(session.tree), kinds) << session.SessionScript.toStdString();
    const QStringList lines = session.SessionScript.split(u"\r\n"_s);
    EXPECT_TRUE(lines.contains(u"&EN,FR,DA"_s));
    EXPECT_TRUE(lines.contains(u"(0x10001234),1,0,0,{\"Lib\",\"Lib FR\",\"Lib\"}"_s));
    EXPECT_TRUE(lines.contains(u"!({\"One\",\"Un\",\"One\"},{\"Two\",\"Deux\",\"Two\"})"_s));
    EXPECT_TRUE(lines.contains(u"{\"a_en.txt\" \"a_fr.txt\" \"a_en.txt\"}-\"!:\\data\\a.txt\""_s));
    EXPECT_TRUE(lines.contains(u"%{\"Acme\",\"Acme SA\",\"Vendor DA\"}"_s)); // the vendor page's own rule
    EXPECT_EQ(f.ListView3->headerItem()->text(6), u"Name (Danish)"_s);

    clickTab(f, 1);
    // Row 2 is Danish, the language just added; taking it away must give back the compiled script
    // to the character.
    clickRow(f.ListView1, 2);
    QTest::mouseClick(f.Command7, Qt::LeftButton);
    clickTab(f, 2);
    EXPECT_EQ(kindCounts(session.tree), kinds);
    EXPECT_EQ(session.SessionScript, before);

    // Removing the first language: every statement stays, with French texts.
    clickTab(f, 1);
    // Now the language the others are copied from goes. Each list loses its first text, so
    // {"One","Un"} becomes {"Un"}. No tab is chosen this time: the close regenerates and compiles
    // the script.
    clickRow(f.ListView1, 0);
    QTest::mouseClick(f.Command7, Qt::LeftButton);
    closeAndUnload(f);
    EXPECT_EQ(kindCounts(session.tree), kinds);
    EXPECT_TRUE(session.SessionScript.contains(u"!({\"Un\"},{\"Deux\"})"_s)) << session.SessionScript.toStdString();
}

// Every fixture script: the header editor opened and closed ten times, its
// tabs chosen on the way, changes the script only the first time, when the
// Prerequisites tab regenerates it (the header options in their long form,
// a product line where there was none); a language added and removed
// again, and the script is that same script.
TEST_F(Fixture, EveryFixtureComesBackTheSameFromTheHeaderEditor)
{
    CV_REQUIRE_FIXTURES();
    forEachFixturePkg([this](const QString &, int platform, const QString &text) {
        // All scripts run inside one test, so SetUp does not come between them and the session has
        // to be emptied here.
        session = {};
        Form2 &opened = openScript(platform, text, 1);
        const QString compiled = session.SessionScript;
        clickTab(opened, 1);
        EXPECT_EQ(session.SessionScript, compiled) << "Package Name regenerates nothing";
        clickTab(opened, 2);
        closeAndUnload(opened);
        // The text after the first pass is the yardstick from here on, not the compiled one, since
        // that pass may rewrite the header. Nine more passes and the language change must all end
        // in this text.
        const QString first = session.SessionScript;
        const auto kinds = kindCounts(session.tree);
        ASSERT_FALSE(first.isEmpty());

        for (int round = 2; round <= 10; ++round) {
            Form2 &f = Form2::instance();
            // Changes the start page from round to round: with four pages rounds 2 to 5 open 3, 4,
            // 1 and 2, with three pages rounds 2 to 4 open 3, 1 and 2.
            f.OpenHeaderPage(1 + round % (platform == 0 ? 3 : 4));
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(&f, &activate);
            for (int tab = 0; tab < f.XTab1->tabCount(); ++tab)
                clickTab(f, tab);
            closeAndUnload(f);
            EXPECT_EQ(session.SessionScript, first) << "round " << round;
        }

        Form2 &f = Form2::instance();
        f.OpenHeaderPage(2);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&f, &activate);
        int row = -1;
        // Albanian is the second choice for a script where Danish is not on offer. The assertion
        // after the loop stops this script if neither has a row, before a click on row -1.
        for (const QString language : {u"Danish"_s, u"Albanian"_s})
            if ((row = rowOf(f.ListView2, 0, language)) >= 0)
                break;
        ASSERT_GE(row, 0);
        clickRow(f.ListView2, row);
        QTest::mouseClick(f.Command8, Qt::LeftButton);
        clickTab(f, 2);
        EXPECT_EQ(kindCounts(session.tree), kinds) << session.SessionScript.toStdString();
        clickTab(f, 1);
        // The added language stands last, so this removes it and leaves the script's own languages
        // alone.
        clickRow(f.ListView1, f.ListView1->topLevelItemCount() - 1);
        QTest::mouseClick(f.Command7, Qt::LeftButton);
        closeAndUnload(f);
        EXPECT_EQ(session.SessionScript, first);
    });
}
