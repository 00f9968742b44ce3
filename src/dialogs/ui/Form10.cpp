// Form10: the text viewer.
#include "dialogs/ui/DialogParts.h"
#include "dialogs/ui/Form10.h"
#include "help/ui/HelpWindow.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {
// The viewer that Open reuses. QPointer turns null when the window is deleted, so the next Open
// builds a new one.
QPointer<Form10> g_form;
} // namespace

Form10::Form10()
{
    setObjectName(QStringLiteral("Form10"));
    setAttribute(Qt::WA_DeleteOnClose);
    // It shows scripts the SIS Explorer rebuilt: that window's page.
    AddHelpKey(this, [] { return help::ExplorerTopic; });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(408, 328); // 6120 x 4920 twips
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(8, 8, 392, 274);
    Text1->setReadOnly(true); // selectable and copyable, never changed
    // Has to follow setReadOnly, which sets the interaction flags itself.
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFrameShape(QFrame::NoFrame);
    Text1->setFont(QFont(QStringLiteral("Tahoma"), 8));
    Text1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: blue; }"));
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Centred across the window: (408 - 100) / 2 is 154.
    Command1->setGeometry(154, 292, 100, 26);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
}

// Reuses an existing viewer by replacing its text and caption. The returned reference is good only
// as long as the window, which is deleted on close, so callers must not keep it.
Form10 &Form10::Open(const QString &text, const QString &caption)
{
    if (!g_form)
        g_form = new Form10;
    Form10 &f = *g_form;
    f.Text1->setPlainText(text);
    dialogs::ui::centreOnScreen(f);
    f.setWindowTitle(caption);
    f.show();
    f.raise();
    return f;
}

Form10 *Form10::loaded()
{
    return g_form;
}

// Deletes the window at once instead of going through close; g_form becomes null by itself, and
// with no viewer nothing happens.
void Form10::Unload()
{
    if (g_form)
        delete g_form.data();
}
