/*
 * Builds the form's widget tree, registers the form and both child widgets with WidgetWindows
 * under fixed class names, and turns a close event into closed(), which main connects to the
 * application's quit.
 */
#include "agents/robot/ui/QuillonForm.h"

#include "platform/windowdir/ui/WidgetWindows.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <limits>

namespace robot {

QuillonForm::QuillonForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quillon"));
    Frame1 = new QGroupBox(QStringLiteral("Command"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Text3 = new QLineEdit(Frame1);
    Text3->setObjectName(QStringLiteral("Text3"));
    // QLineEdit cuts text at 32767 characters by default; the raised limit keeps longer text
    // whole.
    Text3->setMaxLength(std::numeric_limits<int>::max());
    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(Text3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);

    windowdir::WidgetWindows &windows = windowdir::WidgetWindows::instance();
    windows.registerWindow(this, QStringLiteral("ThunderRT6FormDC"), windowdir::WindowRole::Main);
    windows.registerChild(Frame1, QStringLiteral("ThunderRT6Frame"));
    windows.registerChild(Text3, QStringLiteral("ThunderRT6TextBox"));
}

void QuillonForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Accepting the event only hides the form: main switches off quitting on the last closed
    // window, so this signal is what ends the program.
    emit closed();
}

} // namespace robot
