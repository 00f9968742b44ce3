/*
 * Exercises the preferences window in its two faces, Configurations and Font Setting, with
 * GoogleTest and real Qt widgets. Most tests give the window a faked main window through static
 * host pointers and hooks, act on its controls, then compare three places: the widgets, the
 * settings in memory and the settings store. Later tests use the real main window to show that
 * choices survive a restart and reach the entry tree. Host and hooks are set before the window is
 * first created, and a closed window is really gone once its deferred delete has been sent.
 */
#include "ScreenShot.h"
#include "preferences/ui/Form2.h"

#include "packaging/ui/BuildCommands.h"

#include "mainwindow/MainState.h"
#include "mainwindow/ui/Form1.h"
#include "mainwindow/ui/TabStrip.h"
#include "platform/RegistryStore.h"
#include "platform/files/FileWriterFault.h"
#include "platform/UserInteraction.h"
#include "platform/windowdir/WindowDirectory.h"
#include "session/SessionState.h"
#include "shell/MainSettings.h"
#include "shell/Module1.h"
#include "shell/SettingsTable.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "UserEvents.h"

#include <QApplication>

#include <cerrno>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

using namespace preferences;

namespace {

std::optional<QString> stored(const QString &section, const QString &key)
{
    return RegistryStore::currentUser().queryValue(QStringLiteral("Software\\VelmoraTech\\Corvane\\") + section
                                                   + QLatin1Char('\\') + key + QLatin1Char('\\'));
}

// The main window's values and views, faked.
struct Fixture : ::testing::Test {
    // Form2::host holds the addresses of these five members, so the fixture must outlive the
    // window. TearDown unloads the window before they are destroyed.
    shell::MainSettings settings;
    mainwindow::MainState state;
    session::SessionState session;
    QTreeWidget tree;
    QPlainTextEdit text;
    int form3Shown = 0;
    int form3Closed = 0;
    bool form3Visible = false;

    void SetUp() override
    {
        // The settings are loaded before the host is set, so a window created in a test body
        // already finds filled values behind its pointers.
        settings = shell::loadMainSettings(shell::storeReader(), {15000, 12000}, QStringLiteral("Sans"));
        Form2::host = {&settings, &state, &session, &tree, &text};
        Form2::hooks = {};
        // The hook reads the member at call time, so a test can open or close the pretended entry
        // editor at any point. The close hook below counts the call and clears the flag, so the
        // next activation finds the editor closed.
        Form2::hooks.form3Visible = [this] { return form3Visible; };
        Form2::hooks.closeForm3 = [this] { ++form3Closed; form3Visible = false; };
        Form2::hooks.associate.openWithApp = [] { return QString(); };
        Form2::hooks.associate.associate = [](auto &&...) { return 0; };
        Form2::hooks.associate.notify = [] {};
        Form2::hooks.createShortcut = [] {};
        // The trailing slash matters: tests append a file name such as built_log.txt straight to
        // this folder.
        Module1::WindowsFolder = cvtest::testDir() + QStringLiteral("/win/");
        QDir().mkpath(Module1::WindowsFolder);
        // The keys the start-up reads before the window opens.
        for (const SettingDef &d : SettingsTable())
            Module1::ReadSetting(kSettingsApp, d.section, d.key, d.defaultValue);
        // These six keys are read one by one with an empty string as the default, unlike the table
        // loop above, where each entry brings its own default.
        for (const char *k : {"RepName", "RepExt", "extpath", "defaultname", "undo", "loadform"})
            Module1::ReadSetting(kSettingsApp, QStringLiteral("general"), QString::fromLatin1(k), QString());
    }
    // The window goes first because it works on the host's objects; clearing the pointers before
    // that would leave a live window without them. Form1's two hooks are static and outlive the
    // test, and ChangeFont may hold a lambda that refers to a local variable of a finished test
    // body, so both are reset here.
    void TearDown() override
    {
        Form2::unload();
        Form2::host = {};
        Form2::hooks = {};
        Form1::hooks.ChangeFont = nullptr;
        Form1::hooks.Form2OkEnabled = nullptr;
    }
    // sendEvent delivers synchronously, so the activation handling has finished when this returns
    // and the test can check its results at once, without depending on a window manager.
    void activate(Form2 &f)
    {
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(&f, &e);
    }
};

} // namespace

// Loads the window twice with different state in between. The combo and list counts must be the
// same both times, which would fail if a second load added its rows to those of the first.
TEST_F(Fixture, LoadFillsEveryFaceAndNeverDoublesRows)
{
    {
        Form2 &f = Form2::instance();
        EXPECT_EQ(f.Combo3->count(), 9);
        EXPECT_EQ(f.Combo4->count(), 3);
        // No row is selected, yet the combo shows a prompt as its text. Index and text have to be
        // checked separately here.
        EXPECT_EQ(f.Combo4->currentIndex(), -1);
        EXPECT_EQ(f.Combo4->currentText(), QStringLiteral("Select Language Name"));
        EXPECT_TRUE(f.Option3->isChecked());
        EXPECT_TRUE(f.Option1->isChecked());
        EXPECT_TRUE(f.Frame28->isVisibleTo(f.Frame28->parentWidget()));
        EXPECT_EQ(f.ListView8->topLevelItemCount(), 2);
        // The second column shows the extension with its last two characters replaced by xx: rsc
        // becomes rxx, and resource further down becomes resourxx.
        EXPECT_EQ(f.ListView8->topLevelItem(0)->text(1), QStringLiteral("rxx"));
        EXPECT_EQ(f.TreeView1->topLevelItemCount(), 4);
        EXPECT_EQ(f.XTab2->tabCount(), 3);
        EXPECT_EQ(f.XTab2->caption(1), QStringLiteral("Symbian9.x Extraction"));
        EXPECT_EQ(f.Text10->text(), QStringLiteral("bin"));
        EXPECT_TRUE(f.Check9->isChecked() && f.Check17->isChecked() && f.Check4->isChecked());
        EXPECT_EQ(f.XTab2->activeTextColor(), TabStrip::fromColorRef(33023));
        f.openConfigurations();
        f.close();
        QApplication::processEvents();
        // processEvents does not deliver deferred deletes when no event loop is running, so they
        // are sent explicitly. The reference f is dangling from here on, which is why it lives in
        // an inner block.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(Form2::isLoaded());
    // The style is counted from one while the combo counts from zero, so style 3 must select index
    // 2. Two extensions are given so that the list again has two rows.
    state.SourceNameStyle = 3;
    state.SourceExtensions = {"ab", "resource"};
    Form2 &f = Form2::instance();
    EXPECT_EQ(f.Combo3->count(), 9);
    EXPECT_EQ(f.Combo4->count(), 3);
    EXPECT_EQ(f.Combo4->currentIndex(), 2);
    EXPECT_TRUE(f.Option4->isChecked());
    EXPECT_TRUE(f.Option2->isChecked());
    EXPECT_EQ(f.ListView8->topLevelItemCount(), 2);
    EXPECT_EQ(f.ListView8->topLevelItem(1)->text(1), QStringLiteral("resourxx"));
    // Counts the headings plus their direct children. The total of 43 matters because node(n)
    // addresses rows by a running number, and the tests below use numbers up to 43.
    int nodes = 0;
    for (int i = 0; i < f.TreeView1->topLevelItemCount(); ++i)
        nodes += 1 + f.TreeView1->topLevelItem(i)->childCount();
    EXPECT_EQ(nodes, 43);
}

// Covers what an activation does: it closes an open entry editor after one message, picks the
// start tab, and takes over the session's platform and file count. The second activation then has
// to follow a changed platform.
TEST_F(Fixture, ActivationClosesTheEntryEditorOnceAndRefreshes)
{
    Form2 &f = Form2::instance();
    ScriptedInteraction ui;
    form3Visible = true;
    session.TargetPlatform = 1;
    session.ExtractableFileCount = 7;
    Form2::Form2StartTab = 2;
    settings.treeFont.bold = true;
    settings.treeFont.italic = true;
    // A stored size of 0 is no usable font size. The Size row is then expected to show the point
    // size the tree widget really has.
    settings.treeFont.size = 0;
    // The message re-activates the window: no second message, no loop.
    ui.messageAnswers.push_back(MsgAnswer::Ok);
    // This replaces the fixture's hook and sends a nested activation from inside the query. If the
    // window asked the hook again during that nested pass, the calls would recurse without end, so
    // reaching the next line already proves the guard.
    Form2::hooks.form3Visible = [&] {
        activate(f);
        return form3Visible;
    };
    activate(f);
    EXPECT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.at(0).text,
              QStringLiteral("Entry Editor Window need to be closed for some configuration changes"));
    EXPECT_EQ(form3Closed, 1);
    // Platform 1 gives four tabs and platform 0, set below, gives three. The current tab comes
    // from Form2StartTab.
    EXPECT_EQ(f.XTab1->tabCount(), 4);
    EXPECT_EQ(f.XTab1->currentTab(), 2);
    EXPECT_EQ(Form2::SavedExtractableFlag, 7);
    EXPECT_FALSE(f.Text29->isHidden());
    EXPECT_EQ(f.node(31)->text(0), QStringLiteral("Style: Bold Italic"));
    EXPECT_EQ(f.node(34)->text(0), QStringLiteral("Size: ") + QString::number(tree.font().pointSizeF()));

    session.TargetPlatform = 0;
    activate(f);
    // The close hook cleared form3Visible, so this activation has nothing to close and the message
    // count stays at one.
    EXPECT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(f.XTab1->tabCount(), 3);
    EXPECT_FALSE(f.Frame58->isHidden());
    EXPECT_TRUE(f.Text29->isHidden());
}

// Follows edits from the controls through OK into three targets: the store, the settings in
// memory, and the state and session objects. The first half also checks the corrections made while
// text is being entered.
TEST_F(Fixture, OkStoresAndUpdatesMemory)
{
    Form2 &f = Form2::instance();
    f.openConfigurations();
    EXPECT_EQ(f.ListView5->topLevelItemCount(), 15);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Configurations"));
    EXPECT_FALSE(f.Frame6->isHidden());
    EXPECT_TRUE(f.Frame19->isHidden());
    EXPECT_TRUE(f.XTab1->isHidden()); // the set-up shows it; the Configurations opener hides it again
    // Row 0 of this list is the language filter, checked below as filter\language in the store and
    // IsLanguageCompiled in memory. The header filter is left alone to show that one row does not
    // affect another.
    f.ListView5->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    f.Check7->setChecked(false);
    f.Text23->setText(QStringLiteral("My.Package(2)"));
    // The dot and both parentheses are dropped from the typed name. The cursor must then stand at
    // 10, the length of the corrected text, so that typing can go on at its end.
    EXPECT_EQ(f.Text23->text(), QStringLiteral("MyPackage2"));
    EXPECT_EQ(f.Text23->cursorPosition(), 10);
    // 300 is above the upper limit and is cut to 255 in the field itself, so OK later stores a
    // value already in range.
    f.Text24->setText(QStringLiteral("300"));
    EXPECT_EQ(f.Text24->text(), QStringLiteral("255"));
    // Outer blanks are trimmed and .sis is appended, while the blanks and parentheses inside the
    // path stay, unlike in the package name above.
    f.Text28->setText(QStringLiteral(" /out/My App (v2)/game "));
    EXPECT_EQ(f.Text28->text(), QStringLiteral("/out/My App (v2)/game.sis"));
    // Index 3 is stored as 4 because the store counts from one. In memory the same choice becomes
    // a limit of 102400, which is 100 times 1024.
    f.Combo5->setCurrentIndex(3);
    f.Option4->setChecked(true);
    f.Combo4->setCurrentIndex(0);
    EXPECT_EQ(f.Label4->text(), QStringLiteral("eg. My File_01.???"));
    f.Option2->setChecked(true);
    // A leading dot is dropped, so the list and the store hold bare extensions.
    f.Text11->setText(QStringLiteral(".mbm"));
    EXPECT_EQ(f.Text11->text(), QStringLiteral("mbm"));
    f.Command15_Click();
    // The same extension in capitals must count as a duplicate. The list ends with three rows,
    // rsc, txt and mbm, and not four.
    f.Text11->setText(QStringLiteral("MBM"));
    f.Command15_Click();
    EXPECT_EQ(f.ListView8->topLevelItemCount(), 3);
    f.Command19->click();
    // OK only schedules the deletion of the window. Sending the deferred deletes finishes it, and
    // f must not be used afterwards.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form2::isLoaded());
    EXPECT_EQ(stored("general", "defaultname"), QStringLiteral("MyPackage2"));
    EXPECT_EQ(stored("general", "undo"), QStringLiteral("255"));
    EXPECT_EQ(stored("general", "builtlog"), QStringLiteral("4"));
    EXPECT_EQ(stored("general", "RepName"), QStringLiteral("1"));
    // The extensions are joined with a backslash into one stored value, while the state object
    // below keeps them as a list.
    EXPECT_EQ(stored("general", "RepExt"), QStringLiteral("rsc\\txt\\mbm"));
    EXPECT_EQ(stored("filter", "language"), QStringLiteral("False"));
    EXPECT_FALSE(settings.filters.IsLanguageCompiled);
    EXPECT_TRUE(settings.filters.IsHeaderCompiled);
    EXPECT_FALSE(settings.IsDragEnabled);
    EXPECT_EQ(settings.UndoLimit, 255);
    EXPECT_EQ(settings.BuildLogLimit, 102400);
    EXPECT_EQ(session.OutputSisPath, QStringLiteral("/out/My App (v2)/game.sis"));
    EXPECT_EQ(state.SourceNameStyle, 1);
    EXPECT_EQ(state.SourceExtensions, (QStringList{"rsc", "txt", "mbm"}));
}

// The name combo can be edited. Typed text is kept as it stands but leaves the index at -1, and
// the example label is emptied because no naming style is chosen any more.
TEST_F(Fixture, TypingIntoTheNameListChoosesNoRow)
{
    Form2 &f = Form2::instance();
    f.openConfigurations();
    f.Option4->setChecked(true);
    EXPECT_TRUE(f.Frame28->isHidden());
    f.Combo4->setCurrentIndex(1);
    EXPECT_EQ(f.Label4->text(), QStringLiteral("eg. My File_EN.???"));
    f.Combo4->setEditText(QStringLiteral("Acronym"));
    EXPECT_EQ(f.Combo4->currentIndex(), -1);
    EXPECT_EQ(f.Combo4->currentText(), QStringLiteral("Acronym"));
    EXPECT_EQ(f.Label4->text(), QString());
    f.Option1->setChecked(true);
    EXPECT_FALSE(f.Frame30->isHidden());
}

// The main window reports through this hook whether OK may be pressed. Since instance() creates
// the window on first use, the hook has to check for a loaded window first, or a mere poll would
// bring one into being.
TEST_F(Fixture, OkFollowsTheMainWindowsPoll)
{
    InstallPreferencesHooks();
    Form1::hooks.Form2OkEnabled(false); // no window yet: nothing is created
    EXPECT_FALSE(Form2::isLoaded());
    Form2 &f = Form2::instance();
    Form1::hooks.Form2OkEnabled(false);
    EXPECT_FALSE(f.Command19->isEnabled());
    Form1::hooks.Form2OkEnabled(true);
    EXPECT_TRUE(f.Command19->isEnabled());
}

// With the user naming option on and no row selected, OK must show one message, switch to tab 1
// and leave the store as it was. The unchanged undo value shows that the check comes before the
// writing.
TEST_F(Fixture, OkValidationKeepsTheWindowOnTheNamingTab)
{
    ScriptedInteraction ui;
    Form2 &f = Form2::instance();
    f.openConfigurations();
    f.Option4->setChecked(true);
    f.Combo4->setCurrentIndex(-1);
    // The question mark stands in for a missing value, so "absent before and after" also compares
    // as equal.
    const QString before = stored("general", "undo").value_or("?");
    f.Command19_Click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.at(0).text, QStringLiteral("Please Select Language Name"));
    EXPECT_TRUE(Form2::isLoaded());
    EXPECT_EQ(f.ShownConfigurationsTab, 1);
    EXPECT_FALSE(f.Picture702->isHidden());
    EXPECT_EQ(stored("general", "undo").value_or("?"), before);
}

// The folder button stores its result at once, so Cancel does not take it back. Other edits wait
// for OK: the cleared Check7 is lost and drag stays True in the store.
TEST_F(Fixture, CancelAndCloseBoxWriteNothingButTheBrowserWriteStays)
{
    ScriptedInteraction ui;
    FileDialogAnswer chosen;
    chosen.accepted = true;
    chosen.paths = {QStringLiteral("/data/extract")};
    ui.fileAnswers.push_back(chosen);
    Form2 &f = Form2::instance();
    f.openConfigurations();
    f.Command25_Click();
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_EQ(ui.fileDialogs.at(0).title, QStringLiteral("Select the folder to save the extracted file"));
    // The chosen folder gets a trailing slash, both in the field and in the store.
    EXPECT_EQ(f.Text25->text(), QStringLiteral("/data/extract/"));
    f.Check7->setChecked(false);
    f.Command20->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form2::isLoaded());
    EXPECT_EQ(stored("general", "extpath"), QStringLiteral("/data/extract/"));
    EXPECT_EQ(stored("general", "drag"), QStringLiteral("True"));

    // The root folder is not stored; the close box writes nothing either.
    FileDialogAnswer root;
    root.accepted = true;
    root.paths = {QStringLiteral("/")};
    ui.fileAnswers.push_back(root);
    Form2 &g = Form2::instance();
    g.openConfigurations();
    g.Command25_Click();
    // The root folder was accepted in the dialog, yet the store still holds the folder chosen in
    // the first round.
    EXPECT_EQ(stored("general", "extpath"), QStringLiteral("/data/extract/"));
    g.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Form2::isLoaded());

    // A refused close keeps the window.
    Form2::hooks.queryUnload = [] { return false; };
    Form2 &h = Form2::instance();
    h.openConfigurations();
    h.close();
    EXPECT_TRUE(Form2::isLoaded());
}

// Clearing empties the log in memory in both cases but touches the log file only when there is
// one: the first click must not create it, and the second reduces the old content to a single line
// break.
TEST_F(Fixture, ClearLogAndAssociate)
{
    ScriptedInteraction ui;
    Form2 &f = Form2::instance();
    f.openConfigurations();
    state.BuildLogText = QStringLiteral("log");
    f.Command18_Click();
    EXPECT_TRUE(state.BuildLogText.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Module1::WindowsFolder + QStringLiteral("built_log.txt")));
    ASSERT_TRUE(cvtest::writeFile(Module1::WindowsFolder + QStringLiteral("built_log.txt"), "old log"));
    f.Command18_Click();
    EXPECT_EQ(cvtest::readFile(Module1::WindowsFolder + QStringLiteral("built_log.txt")), QByteArray("\r\n"));

    int calls = 0;
    // The generic lambda accepts whatever arguments the hook is called with and returns 0, which
    // counts as success here. Two calls are followed by one message that names both file types.
    Form2::hooks.associate.associate = [&](auto &&...) { ++calls; return 0; };
    f.Command12_Click();
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.at(0).text, QStringLiteral("SIS files (.sis and .sisx) are ready associated to Corvane."));
}

// Runs the font tree through cancelled dialogs, accepted colours and fonts, and Restore. Choices
// go straight into the settings and onto the faked views, without OK.
TEST_F(Fixture, TreeDoubleClicksWithAnswersAndCancel)
{
    ScriptedInteraction ui;
    Form2 &f = Form2::instance();
    f.openFontSetting();
    // The handler works on the current item, so the row has to be made current before the handler
    // is called directly.
    auto dbl = [&](int node) {
        f.TreeView1->setCurrentItem(f.node(node));
        f.TreeView1_DblClick();
    };
    // This is a copy by value, because the window changes the fixture's settings in place.
    const shell::MainSettings before = settings;

    // Cancel everywhere: nothing changes.
    for (int n : {1, 2, 25, 30, 37, 41, 43})
        dbl(n);
    EXPECT_EQ(settings.colours, before.colours);
    EXPECT_EQ(settings.TextFontColor, before.TextFontColor);
    EXPECT_EQ(settings.treeFont.name, before.treeFont.name);
    EXPECT_EQ(settings.SystemFontName, before.SystemFontName);
    // No answers are queued, so each dialog counts as cancelled. Seven double clicks open three
    // colour and three font dialogs; the remaining row is a heading.
    EXPECT_EQ(ui.colourDialogs.size(), 3);
    EXPECT_EQ(ui.fontDialogs.size(), 3); // the headings open nothing

    // Colours are stored as decimal numbers with red in the lowest byte and blue in the third.
    // 16711680 is 255 times 65536 and therefore pure blue, while the 255 used further down is pure
    // red.
    ui.colourAnswers.push_back({true, 16711680});
    dbl(2);
    EXPECT_EQ(settings.colour(QStringLiteral("CommentColor")), QStringLiteral("16711680"));
    EXPECT_EQ(f.node(2)->background(0).color(), QColor(0, 0, 255));

    ui.colourAnswers.push_back({true, 255});
    dbl(41);
    EXPECT_EQ(settings.TextFontColor, QStringLiteral("255"));
    EXPECT_EQ(text.palette().color(QPalette::Text), QColor(255, 0, 0));

    FontAnswer tf;
    tf.accepted = true;
    tf.family = QStringLiteral("DejaVu Serif");
    tf.pointSize = 8.5;
    tf.bold = tf.italic = true;
    ui.fontAnswers.push_back(tf);
    dbl(33);
    // Halves are rounded to the even number when the size goes into the settings: 8.5 becomes 8
    // here and 9.5 becomes 10 below. The tree widget itself keeps the exact 8.5.
    EXPECT_EQ(settings.treeFont.size, 8);
    EXPECT_DOUBLE_EQ(tree.font().pointSizeF(), 8.5);
    EXPECT_EQ(f.node(31)->text(0), QStringLiteral("Style: Bold Italic"));
    EXPECT_EQ(f.node(34)->text(0), QStringLiteral("Size: 8"));

    tf.pointSize = 9.5;
    tf.bold = false;
    ui.fontAnswers.push_back(tf);
    dbl(40);
    EXPECT_EQ(settings.textFont.size, 10);
    EXPECT_EQ(f.node(37)->text(0), QStringLiteral("Style: Italic"));

    int fontChanges = 0;
    // The lambda refers to a local counter, so the static hook must be cleared before the test
    // body's variables are forgotten; TearDown does that. Choosing the system font calls it once,
    // and Restore calls it a second time.
    Form1::hooks.ChangeFont = [&] { ++fontChanges; };
    tf.pointSize = 12;
    tf.bold = true;
    ui.fontAnswers.push_back(tf);
    dbl(43);
    EXPECT_EQ(settings.SystemFontName, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fontChanges, 1);
    EXPECT_EQ(f.node(43)->text(0), QStringLiteral("Family: DejaVu Serif"));

    // Restore writes nothing and shows the built-in values.
    const auto storedComment = stored("fontcolor", "CommentColor");
    f.Command22_Click();
    EXPECT_EQ(settings.colour(QStringLiteral("CommentColor")), QStringLiteral("6737151"));
    EXPECT_EQ(f.node(30)->text(0), QStringLiteral("Family: Tahoma"));
    EXPECT_EQ(f.node(31)->text(0), QStringLiteral("Style: Regular"));
    EXPECT_EQ(f.node(34)->text(0), QStringLiteral("Size: 8"));
    EXPECT_EQ(f.node(43)->text(0), QStringLiteral("Family: Tahoma"));
    EXPECT_EQ(fontChanges, 2);
    EXPECT_EQ(stored("fontcolor", "CommentColor"), storedComment);

    // A hand-edited colour that is no number paints nothing.
    settings.colours[0].second = QStringLiteral("blue");
    // There is nothing to compare here. The step passes when the refresh gets through a colour
    // text that cannot be turned into a number.
    f.RefreshFontTree();

    f.TreeView1_MouseMove();
    EXPECT_EQ(f.TreeView1->toolTip(), QStringLiteral("Double click here to change setup"));
    EXPECT_EQ(f.node(28)->data(0, Qt::UserRole).toString(), QStringLiteral("capabilities"));
}

// Takes pictures without comparing them. Events are processed before each shot so that layout and
// painting have caught up with the last change.
TEST_F(Fixture, Screenshots)
{
    Form2 &f = Form2::instance();
    f.openConfigurations();
    for (int tab = 0; tab < 3; ++tab) {
        f.XTab2->setCurrentTab(tab);
        QApplication::processEvents();
        cvtest::shot(&f, QStringLiteral("configurations-%1").arg(tab));
    }
    f.Option4->setChecked(true);
    f.Option2->setChecked(true);
    f.XTab2->setCurrentTab(1);
    QApplication::processEvents();
    cvtest::shot(&f, "configurations-1-user");
    f.openFontSetting();
    activate(f);
    QApplication::processEvents();
    cvtest::shot(&f, "font-setting");
    f.TreeView1->scrollToBottom();
    QApplication::processEvents();
    cvtest::shot(&f, "font-setting-end");
}

// Puts unusual values into the store and opens the same window twice by the menu command, then
// switches it to the other face. Both rounds must give the same result, with no doubled rows and
// no leftovers from the first.
TEST_F(Fixture, ConfigurationsCommandTwiceAndFontSettingCommand)
{
    auto write = [](const char *key, const char *value) {
        Module1::WriteSetting(kSettingsApp, QStringLiteral("general"), QString::fromLatin1(key), QString::fromLatin1(value));
    };
    // These values test the reading side: "0" clears a check box, while "maybe" and "7" leave
    // theirs checked. An empty extpath is replaced by the default extraction folder, which must
    // also be in the store afterwards.
    write("splash", "0");
    write("drag", "maybe");
    write("recompile", "7");
    write("loadform", "2");
    write("extpath", "");
    session.TargetPlatform = 1;
    settings.filters.IsCommentCompiled = false;
    session.OutputSisPath = QStringLiteral("demo.sisx");

    for (int round = 0; round < 2; ++round) {
        mnCG_Click();
        Form2 &f = Form2::instance();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Configurations"));
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(f.Frame6->isHidden());
        EXPECT_TRUE(f.XTab1->isHidden());
        ASSERT_EQ(f.ListView5->topLevelItemCount(), 15);
        EXPECT_EQ(f.ListView5->topLevelItem(2)->text(0), QStringLiteral("Properties"));
        EXPECT_EQ(f.ListView5->topLevelItem(11)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(f.ListView5->topLevelItem(0)->checkState(0), Qt::Checked);
        EXPECT_EQ(f.Combo6->count(), 3);
        EXPECT_EQ(f.Combo6->currentText(), QStringLiteral("Batch File Tool"));
        EXPECT_FALSE(f.Check6->isChecked());
        EXPECT_TRUE(f.Check7->isChecked());
        EXPECT_TRUE(f.Check8->isChecked());
        EXPECT_EQ(f.Text28->text(), QStringLiteral("demo.sisx"));
        EXPECT_EQ(f.Text25->text(), defaultExtractionFolder());
        // A change on the face is replaced by the stored value the second time.
        f.Check6->setChecked(true);
    }
    EXPECT_EQ(stored("general", "extpath"), defaultExtractionFolder());

    mnFontSetting_Click();
    Form2 &f = Form2::instance();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Font Setting"));
    EXPECT_FALSE(f.Frame19->isHidden());
    EXPECT_TRUE(f.Frame6->isHidden());
    EXPECT_EQ(f.Frame19->pos(), QPoint(0, 0));
    // The header tabs stay under the face: the font tree takes the clicks.
    const QPoint inTree = f.TreeView1->mapTo(&f, f.TreeView1->rect().center());
    // A click inside a tree normally lands on its viewport, which is a child widget, so either the
    // tree or one of its descendants is accepted.
    EXPECT_TRUE(f.TreeView1->isAncestorOf(f.childAt(inTree)) || f.childAt(inTree) == f.TreeView1);
}

// The real main window and the real close: what OK stored and what the Font
// Setting page changed is shown and applied after a start again; Cancel
// leaves the stored values.
TEST(PreferencesRestart, SurviveANormalCloseAndAStart)
{
    windowdir::WindowDirectory::setInstance(nullptr);
    Module1::AgentsDisabled = true;
    // Closing the main window normally ends the program. This replacement lets the test process go
    // on after the close.
    Form1::endProgram = [] { cvtest::stayAfterEnd(); };
    Form1::hooks = {};
    Form1::hooks.commandLine = [] { return QString(); };
    Form2::host = {};
    Form2::hooks = {};
    Form2::hooks.createShortcut = [] {};
    Module1::WindowsFolder = cvtest::testDir() + QStringLiteral("/win/");
    QDir().mkpath(Module1::WindowsFolder);
    ScriptedInteraction ui;
    // Goes through the real close, then unloads the preferences window before the main window and
    // sends the deferred deletes, so that the returned instance is a new one that has to read
    // everything from the store. Pointers to the earlier windows are invalid after this.
    const auto restart = [] {
        Form1::instance().close();
        Form2::unload();
        Form1::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return &Form1::instance();
    };

    Form1::instance();
    Form2 *f = &Form2::instance();
    f->openConfigurations();
    f->ListView5->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    f->Check7->setChecked(false);
    f->Text23->setText(QStringLiteral("MyPackage2"));
    f->Text24->setText(QStringLiteral("120"));
    f->Combo5->setCurrentIndex(3);
    f->Combo6->setCurrentIndex(2);
    // The boxes are inverted, not set to fixed values, so each differs from its starting state
    // whatever the default is. A box that was never stored would fall back and fail the comparison
    // after the restart.
    QCheckBox *const flips[] = {f->Check4, f->Check6, f->Check8, f->Check9, f->Check10, f->Check11,
                                f->Check12, f->Check13, f->Check16, f->Check17};
    QList<bool> flipped;
    for (QCheckBox *c : flips) {
        c->setChecked(!c->isChecked());
        flipped << c->isChecked();
    }
    f->Command19->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // OK destroyed the previous window, so the pointer is fetched again. The lambda below captures
    // f by reference and follows such a change.
    f = &Form2::instance();
    f->openFontSetting();
    const auto dbl = [&](int node) {
        f->TreeView1->setCurrentItem(f->node(node));
        f->TreeView1_DblClick();
    };
    ui.colourAnswers.push_back({true, 16711680});
    dbl(2); // the comment colour
    FontAnswer tf;
    tf.accepted = true;
    tf.family = QStringLiteral("DejaVu Serif");
    tf.pointSize = 11;
    tf.bold = true;
    ui.fontAnswers.push_back(tf);
    dbl(33); // the tree font
    // The window is closed without OK. The colour and the font must still be found after the
    // restart.
    f->close();

    Form1 *m = restart();
    // This reference points into the current main window and dies with it at the next restart, so
    // the checks after that go through m again.
    const shell::MainSettings &s = m->state.settings;
    EXPECT_FALSE(s.filters.IsLanguageCompiled);
    EXPECT_TRUE(s.filters.IsHeaderCompiled);
    EXPECT_FALSE(s.IsDragEnabled);
    EXPECT_EQ(s.DefaultPackageName, QStringLiteral("MyPackage2"));
    EXPECT_EQ(s.UndoLimit, 120);
    EXPECT_EQ(s.BuildLogLimit, 102400);
    EXPECT_EQ(s.colour(QStringLiteral("CommentColor")), QStringLiteral("16711680"));
    EXPECT_EQ(s.treeFont.name, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(s.treeFont.size, 11);
    EXPECT_TRUE(s.treeFont.bold);
    EXPECT_EQ(m->TreeView1->font().pointSize(), 11);
    EXPECT_TRUE(m->TreeView1->font().bold());

    // Shown as set, and Cancel stores nothing.
    f = &Form2::instance();
    f->openConfigurations();
    EXPECT_EQ(f->ListView5->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(f->Check7->isChecked());
    EXPECT_EQ(f->Text23->text(), QStringLiteral("MyPackage2"));
    EXPECT_EQ(f->Text24->text(), QStringLiteral("120"));
    EXPECT_EQ(f->Combo5->currentIndex(), 3);
    EXPECT_EQ(f->Combo6->currentIndex(), 2);
    {
        QCheckBox *const again[] = {f->Check4, f->Check6, f->Check8, f->Check9, f->Check10, f->Check11,
                                    f->Check12, f->Check13, f->Check16, f->Check17};
        // Position i in both arrays must name the same check box. The array is built anew because
        // the widgets of the first window no longer exist.
        for (int i = 0; i < flipped.size(); ++i)
            EXPECT_EQ(again[i]->isChecked(), flipped[i]) << again[i]->objectName().toStdString();
    }
    f->Check7->setChecked(true);
    f->Text23->setText(QStringLiteral("Other"));
    f->Combo5->setCurrentIndex(0);
    // Cancel after three changes; the values checked after the second restart must be those stored
    // by the earlier OK.
    f->Command20->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    m = restart();
    EXPECT_FALSE(m->state.settings.IsDragEnabled);
    EXPECT_EQ(m->state.settings.DefaultPackageName, QStringLiteral("MyPackage2"));
    EXPECT_EQ(m->state.settings.BuildLogLimit, 102400);
    EXPECT_EQ(m->state.settings.treeFont.name, QStringLiteral("DejaVu Serif"));

    Form2::unload();
    Form1::unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Form1::hooks = {};
    Form1::endProgram = nullptr;
    windowdir::WindowDirectory::setInstance(nullptr);
}

namespace {

// Every kind of entry the tree colours, the two marked comment forms
// included.
const QString kEveryKind = QStringLiteral(
    "&EN,FR\r\n"
    "#{\"App-EN\",\"App-FR\"},(0x10000004),1,0,0\r\n"
    "%{\"Vendor-EN\",\"Vendor-FR\"}\r\n"
    ":\"Vendor\"\r\n"
    "=\"logo.mbm\",\"image/x-mbm\",\"!:\\logo.mbm\"\r\n"
    "[0x101F7961],0,0,0,{\"Series60ProductID\",\"Series60ProductID\"}\r\n"
    "(0x10000001),1,0,0,{\"Dep-EN\",\"Dep-FR\"}\r\n"
    "*\"key.key\",\"cert.cer\"\r\n"
    "!({\"Opt1-EN\",\"Opt1-FR\"})\r\n"
    ";a comment\r\n"
    ";{Marked header}\r\n"
    ";[Marked line]\r\n"
    "\"a.txt\"-\"!:\\a.txt\"\r\n"
    "{\"a.en\" \"a.fr\"}-\"!:\\b.txt\"\r\n"
    "\"s.txt\"-\"\",FT,TC\r\n"
    "{\"s.en\" \"s.fr\"}-\"\",FT,TC\r\n"
    "\"o.txt\"-\"!:\\o.txt\",FM,\"text/plain\"\r\n"
    "\"r.exe\"-\"!:\\r.exe\",FR,RI\r\n"
    "{\"r.en\" \"r.fr\"}-\"!:\\r2.exe\",FR,RI\r\n"
    "{\"o.en\" \"o.fr\"}-\"!:\\o2.txt\",FM,\"text/plain\"\r\n"
    "\"\"-\"!:\\gone.txt\",FN\r\n"
    "@\"sub.sis\",(0x10000005)\r\n"
    "{@\"sub.en.sis\" @\"sub.fr.sis\"},(0x10000006)\r\n"
    "+(0=1,1=2)\r\n");

// Adds the preferences window to the real main window's fixture. The base sets up first and tears
// down last, so the preferences window is gone before the main window it belongs to.
class FontColoursInTheTree : public cvtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        cvtest::MainWindowTest::SetUp();
        Form2::host = {};
        Form2::hooks = {};
        Form2::hooks.createShortcut = [] {};
    }
    void TearDown() override
    {
        Form2::unload();
        cvtest::MainWindowTest::TearDown();
        Form2::hooks = {};
    }
    // Each row's text and back colour.
    static QList<std::pair<QColor, QColor>> rowColours(Form1 &f)
    {
        QList<std::pair<QColor, QColor>> out;
        // treeItem counts from one and returns null past the last row, which ends the loop. Entry
        // i of the result therefore belongs to row i + 1.
        for (int i = 1; QTreeWidgetItem *item = f.treeItem(i); ++i)
            out.append({item->foreground(0).color(), item->background(0).color()});
        return out;
    }
};

} // namespace

// Uses the default colours as identity marks. Each default is mapped to its row on the face, every
// such row gets a new colour, and after recompiling, each tree colour that was a known default
// must have become the colour chosen for that row.
TEST_F(FontColoursInTheTree, EachColourChosenOnTheFaceReachesTheTreeAtItsNextCompile)
{
    ScriptedInteraction ui;
    Form1 &f = shown();
    buildui::RegisterBuildCommands(f);
    f.session.TargetPlatform = 1;
    ASSERT_EQ(f.Render(kEveryKind), Form1::RenderStatus::Done);
    const auto before = rowColours(f);

    // A colour of its own for every colour row of the face (the error
    // highlight marks a failed build's line, no kind of entry).
    Form2 &d = Form2::instance();
    d.openFontSetting();
    d.show();
    QApplication::setActiveWindow(&d); // the face's rows painted as it is activated
    cvtest::settleEvents();
    QHash<QRgb, int> rowOfDefault;
    for (int n = 2; n <= 28; ++n) {
        const QRgb was = d.node(n)->background(0).color().rgb();
        // Two face rows with the same default would make the mapping ambiguous, so the test stops
        // here instead of blaming the wrong row later.
        ASSERT_FALSE(rowOfDefault.contains(was)) << n;
        if (n != 25)
            rowOfDefault.insert(was, n);
    }
    QHash<int, QColor> chosen;
    for (int n = 2; n <= 28; ++n) {
        if (n == 25)
            continue;
        QTreeWidgetItem *node = d.node(n);
        // Red equals the row number, so no two chosen colours can be the same. Row 2 gets (2, 253,
        // 102), packed below as 2 + 253 * 256 + 102 * 65536 = 6749442.
        const QColor c(n, 255 - n, 100 + n);
        chosen.insert(n, c);
        ui.colourAnswers.push_back({true, qint32(c.red() | c.green() << 8 | c.blue() << 16)});
        // The double click is a real mouse event at viewport coordinates, so the row has to be
        // scrolled into view before its rectangle is used.
        d.TreeView1->scrollToItem(node);
        cvtest::doubleClick(d.TreeView1->viewport(), d.TreeView1->visualItemRect(node).center());
        EXPECT_EQ(node->background(0).color(), c) << n;
    }
    // Rows 2 to 28 are 27 rows; without row 25 that leaves 26 dialogs.
    ASSERT_EQ(ui.colourDialogs.size(), 26);

    // The next compile (F2) paints every row of a changed kind.
    f.activateWindow();
    QApplication::setActiveWindow(&f);
    f.TreeView1->setFocus();
    QTest::keyClick(f.TreeView1, Qt::Key_F2);
    const auto after = rowColours(f);
    // The two lists are compared by index, which makes sense only while the recompile yields the
    // same number of rows.
    ASSERT_EQ(after.size(), before.size());
    QSet<int> kinds;
    for (qsizetype i = 0; i < before.size(); ++i) {
        for (bool fore : {true, false}) {
            const QColor was = fore ? before[i].first : before[i].second;
            const QColor now = fore ? after[i].first : after[i].second;
            if (!rowOfDefault.contains(was.rgb()))
                continue;
            const int n = rowOfDefault.value(was.rgb());
            // Notes which face rows were actually met in the tree. Colours that are not among the
            // defaults were skipped above.
            kinds.insert(n);
            EXPECT_EQ(now, chosen.value(n)) << "row " << i + 1 << " " << qPrintable(f.treeItem(int(i) + 1)->text(0))
                                            << " colour of face row " << n;
        }
    }
    // Without this check a colour that no entry shows would pass unnoticed, because the loop above
    // compares just what it meets.
    QList<int> missing;
    for (int n = 2; n <= 28; ++n)
        if (n != 25 && !kinds.contains(n))
            missing << n;
    EXPECT_TRUE(missing.isEmpty()) << "face rows no entry showed: " << ::testing::PrintToString(std::vector<int>(missing.begin(), missing.end()));
}

// OK on a settings store that cannot be written (a full disk): the window
// stays open with the changes in it and says which file and why; the store
// keeps what it held.
TEST_F(Fixture, OkOnAStoreThatCannotBeWrittenSaysWhyAndKeepsTheWindow)
{
    ScriptedInteraction ui;
    Form2 &f = Form2::instance();
    f.openConfigurations();
    f.show();
    const std::optional<QString> before = stored("general", "undo");
    f.Text24->setText(QStringLiteral("42"));
    const QString store = RegistryStore::currentUser().filePath();
    // Fails writes to the store's own file with "disk full" and lets other paths through. The
    // lambda refers to the local path, so it must be removed while that is still alive; this
    // happens right after the click, before an assertion can leave the test early.
    fileid::testing::setWriteFault([&](const QString &path) { return path == store ? ENOSPC : 0; });
    QTest::mouseClick(f.Command19, Qt::LeftButton);
    fileid::testing::setWriteFault({});
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("Error Setting String Value!\r\nCannot write %1: No space left on device").arg(store));
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Critical);
    // Had OK closed the window by mistake, its deletion might still be pending. Sending it now
    // makes the following check meaningful.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Form2::isLoaded()) << "the changes went with the window";
    EXPECT_EQ(f.Text24->text(), QStringLiteral("42"));
    EXPECT_EQ(stored("general", "undo"), before);
    // The settings in memory must not run ahead of the store: 42 stays in the field alone.
    EXPECT_NE(settings.UndoLimit, 42);
}
