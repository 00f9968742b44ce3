// Form12: the row input dialog ("Input").
#include "dialogs/ui/Form12.h"

#include "dialogs/ui/DialogParts.h"
#include "help/ui/HelpWindow.h"
#include "mainwindow/ui/Form1.h"
#include "pkg/compiler/ScriptCompiler.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using dialogs::RowList;

using dialogs::ui::button;

namespace {

// Empties itself when the dialog is destroyed. The dialog has WA_DeleteOnClose, so after a close
// instance() builds a new one, and loaded() returns null until it does.
QPointer<Form12> g_form;

QLineEdit *box(QWidget *parent, const char *name, const QRect &r)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    return e;
}

} // namespace

Form12 &Form12::instance()
{
    if (!g_form)
        g_form = new Form12;
    return *g_form;
}

Form12 *Form12::loaded()
{
    return g_form;
}

Form12::Form12()
{
    setObjectName(QStringLiteral("Form12"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Input"));
    // F1: the page of the list whose rows it edits.
    AddHelpKey(this, [] {
        // Read when F1 is pressed, not when the dialog is built, because the mode is set by the
        // opener.
        switch (Module1::InputDialogMode) {
        case 3: return int(help::VendorLogoTopic);
        case 4: return 15; // the Option List entry
        case 5: return int(help::PackageInfoTopic);
        default: return int(help::PackageNameTopic);
        }
    });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // 4965 x 1410 twips at 15 twips a pixel.
    setFixedSize(331, 94);

    Text1 = box(this, "Text1", QRect(8, 14, 315, 22));
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(0, 0, 331, 50);
    // Frame1 is created after Text1 and lies over it: Text1 spans y 14 to 36 and the frame y 0 to
    // 50. The filled background is what hides Text1 on the key and value page, so Text1 need not
    // be hidden itself.
    Frame1->setAutoFillBackground(true);
    FrameKey = new QGroupBox(QStringLiteral("Key"), Frame1);
    FrameKey->setObjectName(QStringLiteral("FrameKey"));
    FrameKey->setGeometry(8, 2, 154, 46);
    FrameValue = new QGroupBox(QStringLiteral("Value"), Frame1);
    FrameValue->setObjectName(QStringLiteral("FrameValue"));
    FrameValue->setGeometry(169, 2, 154, 46);
    Text2 = box(FrameKey, "Text2", QRect(6, 18, 142, 22));
    Text3 = box(FrameValue, "Text3", QRect(6, 18, 142, 22));
    Text2->setText(QStringLiteral("0"));
    Text3->setText(QStringLiteral("0"));
    Frame1->hide();

    Command3 = button(this, "Command3", "< Back", QRect(8, 60, 100, 26));
    Command4 = button(this, "Command4", "Next >", QRect(115, 60, 100, 26));
    Command2 = button(this, "Command2", "Cancel", QRect(223, 60, 100, 26));
    connect(Command3, &QPushButton::clicked, this, &Form12::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form12::Command4_Click);
    connect(Command2, &QPushButton::clicked, this, &Form12::Command2_Click);
    // textChanged also fires for setText, so values loaded by setUp or ReadIndex pass through the
    // same filter as typed ones.
    connect(Text2, &QLineEdit::textChanged, this, [this] { filterKeyValue(Text2); });
    connect(Text3, &QLineEdit::textChanged, this, [this] { filterKeyValue(Text3); });
    Text1->installEventFilter(this);

    // Form_Load: the program's font.
    if (Form1::hooks.ChangeFont)
        Form1::hooks.ChangeFont();
}

// Module1::InputDialogMode must be set before this runs, as it decides which boxes are filled. The
// list in input is kept by pointer and written by SaveIndex, so it has to outlive the dialog.
// Without a list, CurrentRow keeps its initial 1 and the key and value boxes keep their 0.
void Form12::setUp(const dialogs::RowInput &input, const QString &text)
{
    m_input = input;
    const int mode = Module1::InputDialogMode;
    Frame1->setVisible(mode == 5);
    if (list())
        CurrentRow = list()->selected;
    if (mode == 4 && m_input.options)
        CurrentOption = m_input.options->selected;
    if (mode == 5) {
        if (list()) {
            Text2->setText(list()->cell(CurrentRow, 0));
            Text3->setText(list()->cell(CurrentRow, 1));
        }
    } else {
        Text1->setText(text);
    }
}

void Form12::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Form_Activate();
}

// Runs at each show and has the last word on the visible page: the opener's keyValuePageShown, if
// given, overrides the choice setUp made from the mode. It changes only what is seen; SaveIndex
// and ReadIndex still go by the mode.
void Form12::Form_Activate()
{
    const bool keyValue =
        m_input.keyValuePageShown ? m_input.keyValuePageShown() : Module1::InputDialogMode == 5;
    Frame1->setVisible(keyValue);
}

// Writes the boxes back to the row at CurrentRow. Modes 1 to 4 store only column 0, because column
// 1 supplies the caption in ReadIndex; mode 5 stores both columns as numbers. Other modes, or no
// list, store nothing.
void Form12::SaveIndex()
{
    RowList *l = list();
    if (!l)
        return;
    CurrentRow = dialogs::wrapRow(CurrentRow, l->count());
    QString t1 = Text1->text();
    // What is stored is filtered, whatever was typed last.
    cv::compiler::RepText(t1);
    switch (Module1::InputDialogMode) {
    case 1:
    case 2:
    case 3:
        l->setCell(CurrentRow, 0, t1);
        break;
    case 4:
        l->setCell(CurrentRow, 0, t1);
        // Called after the cell is set, so that the opener's refresh finds the new text in the
        // list.
        if (m_input.updateListview5)
            m_input.updateListview5();
        break;
    case 5:
        l->setCell(CurrentRow, 0, dialogs::sanitiseNumber(Text2->text()));
        l->setCell(CurrentRow, 1, dialogs::sanitiseNumber(Text3->text()));
        break;
    default:
        break;
    }
}

// Loads the row at CurrentRow into the boxes. The click handlers may have stepped past either end,
// so the index is brought back into range here, before a cell is read.
void Form12::ReadIndex()
{
    RowList *l = list();
    if (!l)
        return;
    switch (Module1::InputDialogMode) {
    case 1:
    case 2:
    case 3:
        CurrentRow = dialogs::wrapRow(CurrentRow, l->count());
        setWindowTitle(dialogs::rowCaption(l->header, l->cell(CurrentRow, 1)));
        Text1->setText(l->cell(CurrentRow, 0));
        Text1->setFocus();
        break;
    case 4: {
        // Without an option list the step is made as if there were a single option. The row goes
        // to stepOption unwrapped, since a step past the rows can concern the option as well.
        const int options = m_input.options ? m_input.options->count() : 1;
        const dialogs::OptionStep s = dialogs::stepOption({CurrentRow, CurrentOption}, l->count(), options);
        CurrentRow = s.row;
        CurrentOption = s.option;
        if (m_input.options)
            m_input.options->selected = CurrentOption;
        // The editor shows the option's labels in the list.
        if (m_input.updateListview4)
            m_input.updateListview4();
        // Caption and text are read only after updateListview4, which changes what the list holds;
        // read earlier, they would belong to the option shown before.
        setWindowTitle(dialogs::optionCaption(CurrentOption, l->cell(CurrentRow, 1)));
        Text1->setText(l->cell(CurrentRow, 0));
        l->selected = CurrentRow;
        Text1->setFocus();
        break;
    }
    case 5:
        CurrentRow = dialogs::wrapRow(CurrentRow, l->count());
        Text2->setText(l->cell(CurrentRow, 0));
        Text3->setText(l->cell(CurrentRow, 1));
        l->selected = CurrentRow;
        Text2->setFocus();
        break;
    default:
        break;
    }
}

// The order matters: the text is stored under the old index before the step. From row 2, SaveIndex
// writes row 2, CurrentRow becomes 1 and ReadIndex loads row 1. Stepping first would write the
// text into the neighbouring row.
void Form12::Command3_Click()
{
    SaveIndex();
    --CurrentRow;
    ReadIndex();
}

void Form12::Command4_Click()
{
    SaveIndex();
    ++CurrentRow;
    ReadIndex();
}

// Closes without SaveIndex, so the text now in the boxes is dropped. Rows already stored by Back
// or Next keep their new values; nothing is rolled back.
void Form12::Command2_Click()
{
    close();
}

bool Form12::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        // Before each key the box holds only what a PKG value may hold.
        QString t = Text1->text();
        if (cv::compiler::RepText(t) != Text1->text())
            Text1->setText(t); // the caret goes to the end
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Command4_Click();
            // The key is consumed. Passed on, Enter would reach QDialog, which clicks its default
            // button, and one press could act twice.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form12::filterKeyValue(QLineEdit *e)
{
    const QString clean = dialogs::sanitiseNumber(e->text());
    // setText fires textChanged and so enters this method again; the comparison ends that
    // recursion once the text is clean. It also spares the caret a jump to the end when nothing
    // had to be removed.
    if (clean != e->text())
        e->setText(clean);
}

// The text argument is only read, to fill Text1. Edits come back through the list in input, not
// through text.
void Module1::ShowInputDialog(QString &text, const dialogs::RowInput &input)
{
    Form12 &f = Form12::instance();
    f.setUp(input, text);
    QPointer<Form12> guard(&f);
    // Centres the dialog on the active window. With that window's centre at (500, 400) and the
    // dialog's 331 x 94, half sizes of 165 and 47 put the corner at (335, 353).
    if (QWidget *owner = QApplication::activeWindow(); owner && owner != &f)
        f.move(owner->geometry().center() - QPoint(f.width() / 2, f.height() / 2));
    // Queued, so that it runs inside the event loop that exec() starts, with the dialog already
    // shown. The guard covers a dialog destroyed before then.
    if (Form12::onShown)
        QMetaObject::invokeMethod(&f, [guard] {
            if (guard && Form12::onShown)
                Form12::onShown(*guard);
        }, Qt::QueuedConnection);
    // Blocks until the dialog closes. WA_DeleteOnClose then destroys it, so f must not be used
    // after this line.
    f.exec();
}
