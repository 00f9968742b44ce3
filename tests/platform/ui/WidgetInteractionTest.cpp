#include "platform/ui/WidgetInteraction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

TEST(WidgetInteraction, AnswersAtOnceWhenNoPersonCanAnswer)
{
    installWidgetInteraction();
    ASSERT_FALSE(static_cast<WidgetInteraction &>(UserInteraction::instance()).showsBoxes());
    testing::internal::CaptureStderr();
    const MsgAnswer a = MsgBox(QStringLiteral("Unrecognised command"), MsgButtons::Ok, MsgIcon::Exclamation,
                               QStringLiteral("Ambrik"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, MsgAnswer::Ok);
    EXPECT_NE(err.find("Ambrik: Unrecognised command"), std::string::npos) << err;
    UserInteraction::setInstance(nullptr);
}

TEST(WidgetInteraction, ShownBoxHasTheRequestedButtonsAndReturnsTheClickedOne)
{
    struct Case { MsgButtons buttons; int defaultButton; QMessageBox::StandardButton click; MsgAnswer answer; };
    const Case cases[] = {
        {MsgButtons::YesNo, 1, QMessageBox::Yes, MsgAnswer::Yes},
        {MsgButtons::YesNoCancel, 0, QMessageBox::Cancel, MsgAnswer::Cancel},
        {MsgButtons::AbortRetryIgnore, 0, QMessageBox::Ignore, MsgAnswer::Ignore},
        {MsgButtons::RetryCancel, 0, QMessageBox::Retry, MsgAnswer::Retry},
        {MsgButtons::OkCancel, 1, QMessageBox::Ok, MsgAnswer::Ok},
    };
    WidgetInteraction shown(WidgetInteraction::Mode::AlwaysShow);
    for (const Case &c : cases) {
        QString title, text;
        int buttonCount = 0;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                title = box->windowTitle();
                text = box->text();
                buttonCount = int(box->buttons().size());
                defaultButton = box->standardButton(box->defaultButton());
                box->button(c.click)->click();
            }
        });
        MessageRequest r{QStringLiteral("Question?"), c.buttons, MsgIcon::Question, QStringLiteral("Corvane"),
                         c.defaultButton};
        EXPECT_EQ(shown.message(r), c.answer);
        EXPECT_EQ(title, QStringLiteral("Corvane"));
        EXPECT_EQ(text, QStringLiteral("Question?"));
        EXPECT_EQ(buttonCount, UserInteraction::answersOf(c.buttons).size());
        const MsgAnswer expectedDefault = UserInteraction::answersOf(c.buttons).at(c.defaultButton);
        EXPECT_EQ(int(defaultButton), int(expectedDefault == MsgAnswer::Yes      ? QMessageBox::Yes
                                          : expectedDefault == MsgAnswer::No     ? QMessageBox::No
                                          : expectedDefault == MsgAnswer::Ok     ? QMessageBox::Ok
                                          : expectedDefault == MsgAnswer::Cancel ? QMessageBox::Cancel
                                          : expectedDefault == MsgAnswer::Abort  ? QMessageBox::Abort
                                          : expectedDefault == MsgAnswer::Retry  ? QMessageBox::Retry
                                                                                 : QMessageBox::Ignore));
    }
}
