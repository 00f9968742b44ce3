#include "platform/UserInteraction.h"

#include <gtest/gtest.h>

TEST(UserInteraction, DefaultAnswerIsTheDefaultButton)
{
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
    testing::internal::CaptureStderr();
    const MsgAnswer a = MsgBox(QStringLiteral("Save changes?"), MsgButtons::YesNoCancel, MsgIcon::Question,
                               QStringLiteral("Corvane"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, MsgAnswer::No);
    EXPECT_NE(err.find("Corvane: Save changes?"), std::string::npos) << err;

    testing::internal::CaptureStderr();
    FileDialogRequest fr;
    fr.title = QStringLiteral("Open");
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
        EXPECT_EQ(MsgBox(QStringLiteral("three"), MsgButtons::YesNo, MsgIcon::None, QString(), 1), MsgAnswer::No);
        EXPECT_EQ(InputBox(QStringLiteral("?")), std::nullopt);
        ASSERT_EQ(s.messages.size(), 3);
        EXPECT_EQ(s.messages[1].text, QStringLiteral("two"));
        EXPECT_EQ(&UserInteraction::instance(), &s);
    }
    EXPECT_NE(dynamic_cast<NonInteractiveInteraction *>(&UserInteraction::instance()), nullptr);
}

TEST(UserInteraction, KnowsWhenNoPersonCanAnswer)
{
    struct Case { const char *nonInteractive, *qpa, *display, *wayland; bool none; };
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
    qputenv("CORVANE_NONINTERACTIVE", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}
