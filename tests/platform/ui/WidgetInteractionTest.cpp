/*
 * Checks how message boxes and file dialogs get their answers, once with no box shown and
 * otherwise with real Qt widgets on screen. A shown dialog blocks its caller in a nested event
 * loop, so each such test queues a zero-delay timer before the call. The timer finds the visible
 * dialog among the top-level widgets and works it as a user would. What it saw comes back through
 * captured locals, checked after the call returns.
 */
#include "platform/ui/WidgetInteraction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(WidgetInteraction, AnswersAtOnceWhenNoPersonCanAnswer)
{
    installWidgetInteraction();
    // Stops here if boxes would be shown, since MsgBox below would then wait for a click that
    // nobody makes.
    ASSERT_FALSE(static_cast<WidgetInteraction &>(UserInteraction::instance()).showsBoxes());
    testing::internal::CaptureStderr();
    const MsgAnswer a = MsgBox(QStringLiteral("Unrecognised command"), MsgButtons::Ok, MsgIcon::Exclamation,
                               QStringLiteral("Ambrik"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, MsgAnswer::Ok);
    EXPECT_NE(err.find("Ambrik: Unrecognised command"), std::string::npos) << err;
    // The instance is shared by the whole process, so it is taken out again before other tests
    // run.
    UserInteraction::setInstance(nullptr);
}

TEST(WidgetInteraction, ShownBoxHasTheRequestedButtonsAndReturnsTheClickedOne)
{
    // defaultButton is an index into answersOf(buttons), not a button: 1 with YesNo means the
    // second answer in that list.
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
        // Must be queued before message() blocks; it fires once, inside the box's own event loop,
        // and the captured locals outlive it.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                title = box->windowTitle();
                text = box->text();
                buttonCount = int(box->buttons().size());
                defaultButton = box->standardButton(box->defaultButton());
                // The click ends the box, so its title, text and buttons are read first.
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
        // Turns the expected answer into its Qt button. Whatever matches no branch counts as
        // Ignore, so a further kind of answer needs a branch of its own.
        EXPECT_EQ(int(defaultButton), int(expectedDefault == MsgAnswer::Yes      ? QMessageBox::Yes
                                          : expectedDefault == MsgAnswer::No     ? QMessageBox::No
                                          : expectedDefault == MsgAnswer::Ok     ? QMessageBox::Ok
                                          : expectedDefault == MsgAnswer::Cancel ? QMessageBox::Cancel
                                          : expectedDefault == MsgAnswer::Abort  ? QMessageBox::Abort
                                          : expectedDefault == MsgAnswer::Retry  ? QMessageBox::Retry
                                                                                 : QMessageBox::Ignore));
    }
}

namespace {

// inherits() goes by the meta-object's class name, so subclasses match too; null when no such
// window is visible.
QWidget *shownTopLevel(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits(className) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// The real save dialog: a name typed without an extension takes the chosen
// type's, and the question about an existing file asks about that name.
TEST(WidgetInteraction, TheSaveDialogGivesATypedNameTheChosenTypesExtension)
{
    QTemporaryDir dir;
    WidgetInteraction shown(WidgetInteraction::Mode::AlwaysShow);
    FileDialogRequest r;
    r.mode = FileDialogRequest::Mode::Save;
    r.title = QStringLiteral("Save Session File As");
    r.folder = dir.path();
    r.filter = QStringLiteral("Corvane Package File (.cpf) (*.cpf);;Corvane Session File (.csd) (*.csd);;"
                              "PKG File (.pkg) (*.pkg);;Text Files (*.txt)");
    r.fileName = QStringLiteral("Unnamed");
    QString question;
    // The user picks the PKG row by keys, types the name and presses Enter;
    // a question that comes is answered No and the dialog is cancelled.
    auto typeAndEnter = [&question] {
        auto *d = qobject_cast<QFileDialog *>(shownTopLevel("QFileDialog"));
        ASSERT_NE(d, nullptr);
        auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(name, nullptr);
        types->setFocus();
        // Two steps down from row 0 (cpf) pass row 1 (csd) and reach row 2 (pkg).
        QTest::keyClick(types, Qt::Key_Down);
        QTest::keyClick(types, Qt::Key_Down);
        EXPECT_EQ(types->currentIndex(), 2);
        name->setFocus();
        // Selected so that the typed name replaces the suggested "Unnamed" instead of adding to
        // it.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("session1"));
        // Queued before Return because a question would block inside that key click. When none
        // comes, the timer finds no box and question stays empty.
        QTimer::singleShot(0, [&question] {
            if (auto *box = qobject_cast<QMessageBox *>(shownTopLevel("QMessageBox"))) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        QTest::keyClick(name, Qt::Key_Return);
        // After a No the save dialog is still open, and rejecting it lets fileDialog() return; an
        // accepted one is already hidden.
        if (d->isVisible())
            d->reject();
    };
    QTimer::singleShot(0, typeAndEnter);
    FileDialogAnswer a = shown.fileDialog(r);
    ASSERT_TRUE(a.accepted);
    EXPECT_EQ(a.paths, QStringList{dir.filePath(QStringLiteral("session1.pkg"))});
    EXPECT_EQ(a.filterIndex, 2);
    EXPECT_TRUE(question.isEmpty());

    // The file now there: the dialog asks about it before it answers.
    QFile existing(dir.filePath(QStringLiteral("session1.pkg")));
    // Opening for writing creates the file, and an empty one is enough to raise the question.
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QTimer::singleShot(0, typeAndEnter);
    a = shown.fileDialog(r);
    EXPECT_FALSE(a.accepted);
    // Only "session1" was typed, so the full name here shows that the extension was added before
    // the check for an existing file.
    EXPECT_TRUE(question.contains(QStringLiteral("session1.pkg"))) << qPrintable(question);
}
