/*
 * Checks how questions are answered when nobody is there, and how a save dialog completes the
 * chosen file name. MsgBox, InputBox and FileDialog go through one process-wide UserInteraction
 * instance. A ScriptedInteraction takes that place while it lives, hands out its queued answers in
 * order and records the messages, so the extension rules can be tested without a window.
 * Environment variables decide whether a person can answer at all, and they are shared by the
 * whole process.
 */
#include "platform/UserInteraction.h"

#include <gtest/gtest.h>

TEST(UserInteraction, DefaultAnswerIsTheDefaultButton)
{
    // defaultButton counts from 0 in the order the buttons are named: in YesNoCancel 2 is Cancel,
    // in AbortRetryIgnore 1 is Retry.
    struct Case { MsgButtons buttons; int defaultButton; MsgAnswer answer; };
    const Case cases[] = {
        {MsgButtons::Ok, 0, MsgAnswer::Ok},
        {MsgButtons::YesNo, 0, MsgAnswer::Yes},
        {MsgButtons::YesNo, 1, MsgAnswer::No},
        {MsgButtons::YesNoCancel, 2, MsgAnswer::Cancel},
        {MsgButtons::AbortRetryIgnore, 1, MsgAnswer::Retry},
        {MsgButtons::RetryCancel, 0, MsgAnswer::Retry},
        {MsgButtons::OkCancel, 5, MsgAnswer::Ok}, // out of range: the first button
    };
    for (const Case &c : cases) {
        MessageRequest r;
        r.buttons = c.buttons;
        r.defaultButton = c.defaultButton;
        EXPECT_EQ(UserInteraction::defaultAnswer(r), c.answer);
    }
}

TEST(UserInteraction, NonInteractiveBoxWritesToStderrAndAnswersAtOnce)
{
    // Only one stderr capture can be open at a time, so GetCapturedStderr must close this one
    // before the next starts.
    testing::internal::CaptureStderr();
    const MsgAnswer a = MsgBox(QStringLiteral("Save changes?"), MsgButtons::YesNoCancel, MsgIcon::Question,
                               QStringLiteral("Corvane"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, MsgAnswer::No);
    EXPECT_NE(err.find("Corvane: Save changes?"), std::string::npos) << err;

    testing::internal::CaptureStderr();
    FileDialogRequest fr;
    fr.title = QStringLiteral("Open");
    // With nobody to answer, a file dialog counts as cancelled, while an input box gives back the
    // value it was offered.
    EXPECT_FALSE(FileDialog(fr).accepted);
    EXPECT_EQ(InputBox(QStringLiteral("Name"), QString(), QStringLiteral("x")), QStringLiteral("x"));
    testing::internal::GetCapturedStderr();
}

TEST(UserInteraction, ScriptedInstanceAnswersInOrderAndUninstallsItself)
{
    {
        ScriptedInteraction s;
        s.messageAnswers = {MsgAnswer::Cancel, MsgAnswer::Yes};
        s.inputAnswers = {std::nullopt};
        EXPECT_EQ(MsgBox(QStringLiteral("one"), MsgButtons::YesNoCancel), MsgAnswer::Cancel);
        EXPECT_EQ(MsgBox(QStringLiteral("two"), MsgButtons::YesNo), MsgAnswer::Yes);
        // Both queued answers are used up by now, so the default button decides: 1 of YesNo is No.
        EXPECT_EQ(MsgBox(QStringLiteral("three"), MsgButtons::YesNo, MsgIcon::None, QString(), 1), MsgAnswer::No);
        EXPECT_EQ(InputBox(QStringLiteral("?")), std::nullopt);
        ASSERT_EQ(s.messages.size(), 3);
        EXPECT_EQ(s.messages[1].text, QStringLiteral("two"));
        EXPECT_EQ(&UserInteraction::instance(), &s);
    }
    // The scripted object is destroyed here, so the instance must no longer refer to it; the one
    // that answers by itself is back.
    EXPECT_NE(dynamic_cast<NonInteractiveInteraction *>(&UserInteraction::instance()), nullptr);
}

TEST(UserInteraction, KnowsWhenNoPersonCanAnswer)
{
    struct Case { const char *nonInteractive, *qpa, *display, *wayland; bool none; };
    // A 1 in the first variable wins over a working display, while 0 counts as unset. A platform
    // name may carry options after a colon: minimal:enable_fonts still counts as minimal. With
    // DISPLAY and WAYLAND_DISPLAY both empty there is nowhere to show a window; one of them is
    // enough.
    const Case cases[] = {
        {"1", "xcb", ":0", "", true},
        {"", "offscreen", ":0", "", true},
        {"", "minimal:enable_fonts", ":0", "", true},
        {"", "", "", "", true},
        {"", "xcb", ":0", "", false},
        {"", "", "", "wayland-0", false},
        {"0", "", ":1", "", false},
    };
    for (const Case &c : cases) {
        qputenv("CORVANE_NONINTERACTIVE", c.nonInteractive);
        qputenv("QT_QPA_PLATFORM", c.qpa);
        qputenv("DISPLAY", c.display);
        qputenv("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(UserInteraction::noPersonCanAnswer(), c.none)
            << c.nonInteractive << "|" << c.qpa << "|" << c.display << "|" << c.wayland;
    }
    // Leaves the process non-interactive, offscreen and without a display for tests that run later
    // in it.
    qputenv("CORVANE_NONINTERACTIVE", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}

TEST(UserInteraction, ASaveDialogGivesANameTheChosenTypesExtensionUnlessItEndsInOne)
{
    const QString session = QStringLiteral("Corvane Package File (.cpf) (*.cpf);;Corvane Session File (.csd) (*.csd);;"
                                           "PKG File (.pkg) (*.pkg);;Text Files (*.txt)");
    // row is the index of the type picked in the filter, initial the name the request carries,
    // chosen the path picked and given the path the caller gets. Row 2 of session is *.pkg, so
    // /d/session1 becomes /d/session1.pkg. /d/my.sis ends in no type of that filter and becomes
    // /d/my.sis.pkg, just as the .3 of "game v1.3" stays part of the name. The dot in the folder
    // /d.x does not count either.
    struct Case { QString filter; int row; QString initial; QString chosen; QString given; };
    const Case cases[] = {
        {session, 2, QStringLiteral("Unnamed"), QStringLiteral("/d/session1"), QStringLiteral("/d/session1.pkg")},
        {session, 0, QString(), QStringLiteral("/d/session1"), QStringLiteral("/d/session1.cpf")},
        {session, 3, QString(), QStringLiteral("/d/notes"), QStringLiteral("/d/notes.txt")},
        // A type the dialog offers keeps a name as typed (it is written as
        // that type); a dot alone gets the chosen one.
        {session, 2, QString(), QStringLiteral("/d/my.pkg"), QStringLiteral("/d/my.pkg")},
        {session, 2, QString(), QStringLiteral("/d/my.PKG"), QStringLiteral("/d/my.PKG")},
        {session, 2, QString(), QStringLiteral("/d/my.cpf"), QStringLiteral("/d/my.cpf")},
        {session, 0, QString(), QStringLiteral("/d/my.Txt"), QStringLiteral("/d/my.Txt")},
        {session, 3, QString(), QStringLiteral("/d/my.csd"), QStringLiteral("/d/my.csd")},
        {session, 2, QString(), QStringLiteral("/d/my.sis"), QStringLiteral("/d/my.sis.pkg")},
        {session, 0, QString(), QStringLiteral("/d/game v1.3"), QStringLiteral("/d/game v1.3.cpf")},
        {session, 2, QString(), QStringLiteral("/d/game v1.2"), QStringLiteral("/d/game v1.2.pkg")},
        {session, 1, QString(), QStringLiteral("/d/MyApp 2.0"), QStringLiteral("/d/MyApp 2.0.csd")},
        {session, 2, QString(), QStringLiteral("/d.x/plain"), QStringLiteral("/d.x/plain.pkg")},
        {QStringLiteral("SIS File (.sis,.sisx) (*.sis *.sisx)"), 0, QStringLiteral("/o/app.sisx"),
         QStringLiteral("/o/MyApp 2.0"), QStringLiteral("/o/MyApp 2.0.sisx")},
        {QStringLiteral("SIS File (.sis,.sisx) (*.sis *.sisx)"), 0, QStringLiteral("/o/app.sisx"),
         QStringLiteral("/o/game.sis"), QStringLiteral("/o/game.sis")},
        {QStringLiteral("SIS File (.sis) (*.sis)"), 0, QStringLiteral("/o/app.sis"), QStringLiteral("/o/game.sisx"),
         QStringLiteral("/o/game.sisx.sis")},
        {QStringLiteral("Key File (.key) (*.key)"), 0, QString(), QStringLiteral("/k/mine.v2"),
         QStringLiteral("/k/mine.v2.key")},
        {QStringLiteral("Certificate Request File (.p10) (*.p10)"), 0, QString(), QStringLiteral("/k/req 1.0"),
         QStringLiteral("/k/req 1.0.p10")},
        // Of two patterns, the one the initial name carries, else the first.
        {QStringLiteral("SIS File (.sis,.sisx) (*.sis *.sisx)"), 0, QStringLiteral("/o/app.sisx"),
         QStringLiteral("/o/game"), QStringLiteral("/o/game.sisx")},
        {QStringLiteral("SIS File (.sis,.sisx) (*.sis *.sisx)"), 0, QStringLiteral("app"), QStringLiteral("/o/game"),
         QStringLiteral("/o/game.sis")},
        {QStringLiteral("Multi Bitmap file (*.[mM][bB][mM])"), 0, QString(), QStringLiteral("/b/set"),
         QStringLiteral("/b/set.mbm")},
        {QStringLiteral("Multi Bitmap File (*.mbm)"), 0, QString(), QStringLiteral("/b/set 1.5"),
         QStringLiteral("/b/set 1.5.mbm")},
        {QStringLiteral("Multi Bitmap File (*.mbm)"), 0, QString(), QStringLiteral("/b/set.MBM"),
         QStringLiteral("/b/set.MBM")},
        // A row of any file adds nothing; nor does a row the filter lacks.
        {QStringLiteral("Any File (*)"), 0, QString(), QStringLiteral("/x/readme"), QStringLiteral("/x/readme")},
        {QStringLiteral("Key File (*.key *.KEY)"), 4, QString(), QStringLiteral("/k/mine"), QStringLiteral("/k/mine")},
    };
    for (const Case &c : cases) {
        ScriptedInteraction ui;
        // No message answer is queued, as the replace question comes only when the final name
        // exists already.
        ui.fileAnswers.push_back({true, {c.chosen}, c.row});
        FileDialogRequest r;
        r.mode = FileDialogRequest::Mode::Save;
        r.filter = c.filter;
        r.fileName = c.initial;
        EXPECT_EQ(FileDialog(r).paths, QStringList{c.given}) << qPrintable(c.chosen) << " " << c.row;
    }
    // A dialog that writes one kind of file whatever the name says: the
    // name's own extension gives way to the type's.
    const struct { const char *chosen; const char *given; } sis[] = {
        {"/o/Game.txt", "/o/Game.sis"},   {"/o/Game", "/o/Game.sis"},         {"/o/Game.SISX", "/o/Game.SISX"},
        {"/o/Game.", "/o/Game.sis"},      {"/o/a.b/Game", "/o/a.b/Game.sis"}, {"/o/Game.tar.gz", "/o/Game.tar.sis"},
        {"/o/MyApp 2.0", "/o/MyApp 2.sis"},
    };
    for (const auto &c : sis) {
        ScriptedInteraction ui;
        ui.fileAnswers.push_back({true, {QString::fromUtf8(c.chosen)}, 0});
        FileDialogRequest r;
        r.mode = FileDialogRequest::Mode::Save;
        r.filter = QStringLiteral("SIS File (.sis,.sisx) (*.sis *.sisx)");
        // This name ends in .sisx, yet /o/Game gets .sis, the first pattern: with
        // replacesOtherType set, the initial name does not choose between the patterns as it does
        // above.
        r.fileName = QStringLiteral("Child.sisx");
        // Only the last extension gives way: Game.tar.gz becomes Game.tar.sis, and the .0 of
        // "MyApp 2.0" is taken for one too. An extension the filter offers stays, even in capitals
        // like .SISX.
        r.replacesOtherType = true;
        EXPECT_EQ(FileDialog(r).paths, QStringList{QString::fromUtf8(c.given)}) << c.chosen;
    }
    // Open dialogs and cancelled ones answer as given.
    ScriptedInteraction ui;
    ui.fileAnswers.push_back({true, {QStringLiteral("/d/session1")}, 2});
    // Answers are used front first: the open dialog takes the accepted one, the save dialog this
    // cancelled one.
    ui.fileAnswers.push_back({false, {QStringLiteral("/d/session1")}, 2});
    FileDialogRequest open;
    open.filter = session;
    EXPECT_EQ(FileDialog(open).paths, QStringList{QStringLiteral("/d/session1")});
    open.mode = FileDialogRequest::Mode::Save;
    // A cancelled dialog still hands back its paths, so callers must look at accepted and not at
    // an empty list.
    EXPECT_EQ(FileDialog(open).paths, QStringList{QStringLiteral("/d/session1")});
}
