// Form5: the Find and Replace dialog ("Find").
#include "dialogs/ui/Form5.h"

#include "mainwindow/CaretMap.h"
#include "dialogs/ui/DialogParts.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/ui/WidgetInteraction.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>

using dialogs::ui::button;

namespace {

QPointer<Form5> g_form;

QLineEdit *field(QWidget *parent, const char *frame, const char *name, int top)
{
    auto *g = new QGroupBox(QLatin1String(frame), parent);
    g->setGeometry(8, top, 232, 48);
    auto *e = new QLineEdit(g);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(8, 18, 216, 22);
    return e;
}

// The view's selection in text offsets (a break counts two).
dialogs::TextSelection selectionOf(QPlainTextEdit *view)
{
    const QTextCursor c = view->textCursor();
    QTextDocument *doc = view->document();
    const int a = c.selectionStart(), b = c.selectionEnd();
    const int start = mainwindow::valueOffset(a, doc->findBlock(a).blockNumber());
    const int end = mainwindow::valueOffset(b, doc->findBlock(b).blockNumber());
    return {start, end - start};
}

} // namespace

Form5 &Form5::instance()
{
    if (!g_form)
        g_form = new Form5;
    return *g_form;
}

Form5 *Form5::loaded()
{
    return g_form;
}

Form5::Form5() : QDialog(&Form1::instance())
{
    setObjectName(QStringLiteral("Form5"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Find"));
    // The menus' page describes Find... with the text view.
    AddHelpKey(this, [] { return help::kMenusTopic; });
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(360, 136); // 5400 x 2040 twips
    // Translucent where a compositor draws it; opaque otherwise.
    setWindowOpacity(220.0 / 255.0);

    Text4 = field(this, "Find What", "Text4", 4);
    Text5 = field(this, "Replace With", "Text5", 56);
    Check1 = new QCheckBox(QStringLiteral("Match Case"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(12, 110, 160, 20);
    Command1 = button(this, "Command1", "Find Next", QRect(250, 8, 102, 26));
    Command2 = button(this, "Command2", "Replace", QRect(250, 38, 102, 26));
    Command3 = button(this, "Command3", "Replace All", QRect(250, 68, 102, 26));
    Command4 = button(this, "Command4", "Cancel", QRect(250, 98, 102, 26));
    connect(Command1, &QPushButton::clicked, this, &Form5::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form5::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form5::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form5::Command4_Click);

    // The text view keeps showing its selection while the dialog has the
    // focus.
    QPlainTextEdit *view = Form1::instance().Text1;
    QPalette p = view->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(p);
}

void Form5::run(dialogs::FindResult (*command)(const dialogs::FindInput &, int &, dialogs::FindState &))
{
    Form1 &main = Form1::instance();
    QPlainTextEdit *view = main.Text1;
    const QString value = main.textValue();
    const dialogs::FindInput in{value, selectionOf(view), {Text4->text(), Text5->text(), Check1->isChecked()}};
    const dialogs::FindResult r = command(in, main.state.FindPosition, kept);
    if (r.textChanged) {
        // One edit of the view, so that its undo takes it back at once.
        QTextCursor all(view->document());
        all.select(QTextCursor::Document);
        all.insertText(mainwindow::toViewText(r.text));
    }
    const QString now = r.textChanged ? r.text : value;
    if (r.selection != in.selection || r.textChanged) {
        QTextCursor c = view->textCursor();
        c.setPosition(mainwindow::viewPosition(now, r.selection.start));
        c.setPosition(mainwindow::viewPosition(now, r.selection.start + r.selection.length), QTextCursor::KeepAnchor);
        view->setTextCursor(c);
    }
    if (r.messages.isEmpty())
        return;
    {
        const WidgetInteraction::AskingWindow asking(this);
        for (const dialogs::FindMessage &m : r.messages)
            MsgBox(m.text, MsgButtons::Ok, m.icon, QStringLiteral("Corvane"));
    }
    // A closed box leaves the keyboard to whatever window the window manager
    // picks (often the main window, whose selected hit the next keys would
    // overwrite): the dialog takes it back.
    showInFront(this);
}

void Form5::Command1_Click()
{
    run(dialogs::findNext);
}

void Form5::Command2_Click()
{
    run(dialogs::replace);
}

void Form5::Command3_Click()
{
    run(dialogs::replaceAll);
}

void Form5::Command4_Click()
{
    close();
}

void mnFind_Click()
{
    Form5 &f = Form5::instance();
    dialogs::ui::showCentred(f);
}
