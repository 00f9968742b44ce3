// Form7: the Project Properties dialog.
#include "dialogs/ui/DialogParts.h"
#include "dialogs/ui/Form7.h"

#include "help/ui/HelpWindow.h"
#include "mainwindow/ui/Form1.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// Empties itself when the dialog is destroyed, which WA_DeleteOnClose brings about on closing, so
// no stale pointer remains. Open() then builds a new dialog, filled from the session again.
QPointer<Form7> g_form;

// The frame spans the dialog's width with a margin of 8 on each side: 8 + 315 + 8 = 331.
QGroupBox *frame(QWidget *parent, const char *caption, int top, int height)
{
    auto *g = new QGroupBox(QLatin1String(caption), parent);
    g->setGeometry(8, top, 315, height);
    return g;
}

// The control belongs to its frame and is deleted with it. Width 299 is the frame's 315 less 8 on
// each side, and top 18 keeps clear of the caption. A given height must fit below that: the
// description's 92 ends at 110 in a frame of 118.
template <typename W>
W *inside(QGroupBox *g, const char *name, int height = 22)
{
    auto *w = new W(g);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(8, 18, 299, height);
    return w;
}

// The target the dialog shows: the session's own, else the build's.
QString shownTarget(const session::SessionState &s)
{
    // Command3_Click compares with this same value, so a build path shown as the fallback does not
    // count as an edit.
    return s.TargetSisFile.isEmpty() ? s.OutputSisPath : s.TargetSisFile;
}

} // namespace

// Creates the controls first and fills them last, because Form_Load writes through the pointers
// set here.
Form7::Form7()
{
    setObjectName(QStringLiteral("Form7"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Project Properties"));
    AddHelpKey(this, [] { return help::ProjectPropertiesTopic; });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // At 15 twips to the pixel, 4965 / 15 = 331 and 7050 / 15 = 470.
    setFixedSize(331, 470); // 4965 x 7050 twips

    Text1 = inside<QLineEdit>(frame(this, "Project Name", 4, 48), "Text1");
    Text2 = inside<QPlainTextEdit>(frame(this, "Description", 54, 118), "Text2", 92);
    Text3 = inside<QLineEdit>(frame(this, "Owner", 174, 48), "Text3");
    Text4 = inside<QLineEdit>(frame(this, "Target SIS File", 224, 48), "Text4");
    Label9 = inside<QLabel>(frame(this, "UID", 274, 40), "Label9", 16);
    Label6 = inside<QLabel>(frame(this, "Last Built", 316, 40), "Label6", 16);
    Label8 = inside<QLabel>(frame(this, "Generator", 358, 40), "Label8", 16);
    Label10 = inside<QLabel>(frame(this, "Product Platform", 400, 40), "Label10", 16);
    // The description stops at 4000 characters; line breaks stay.
    connect(Text2, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = Text2->toPlainText();
        if (t.size() > kDescriptionLimit) {
            QTextCursor c = Text2->textCursor();
            const int at = c.position();
            // Emits textChanged again from inside this handler. The nested call finds the text at
            // the limit and does nothing, so the recursion ends there.
            Text2->setPlainText(t.left(kDescriptionLimit));
            c = Text2->textCursor();
            // setPlainText moves the cursor to the start, so its old place is restored, held
            // within the shortened text: 4500 becomes 4000.
            c.setPosition(qMin(at, kDescriptionLimit));
            Text2->setTextCursor(c);
        }
    });

    Command3 = new QPushButton(QStringLiteral("OK"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(116, 444, 100, 24);
    Command1 = new QPushButton(QStringLiteral("Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(223, 444, 100, 24);
    connect(Command3, &QPushButton::clicked, this, &Form7::Command3_Click);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    Form_Load();
}

void Form7::Form_Load()
{
    const Form1 &main = Form1::instance();
    const session::SessionState &s = main.session;
    Text1->setText(s.ProjectName);
    Text2->setPlainText(s.ProjectDescription);
    Text3->setText(s.ProjectOwner);
    Text4->setText(shownTarget(s));
    // The UID the header statement gave the session.
    Label9->setText(s.state.AppUid);
    Label6->setText(s.LastBuilt);
    Label8->setText(QStringLiteral("Corvane version ") + QString::number(s.FileSoftMajor) + QLatin1Char('.') +
                    QString::number(s.FileSoftMinor));
    Label10->setText(s.PlatformCaption);
}

// The edit box returns line breaks as LF, so they are turned into CR LF before the comparison.
// Otherwise an untouched description of several lines, stored with CR LF, would count as changed.
void Form7::Command3_Click()
{
    // Taken as typed: no trimming, no check of the path.
    session::SessionState &s = Form1::instance().session;
    // Breaks as the session files write them (CR LF).
    const QString description = Text2->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // OK on what the dialog showed changes nothing: the session stays as it
    // was (and unmarked).
    const bool changed = s.ProjectName != Text1->text() || s.ProjectDescription != description
                         || s.ProjectOwner != Text3->text() || shownTarget(s) != Text4->text();
    if (changed) {
        s.ProjectName = Text1->text();
        s.ProjectDescription = description;
        s.ProjectOwner = Text3->text();
        s.TargetSisFile = Text4->text();
        // Both targets take the text. If only TargetSisFile did, emptying the box would bring the
        // old OutputSisPath back through shownTarget.
        s.OutputSisPath = Text4->text();
        Form1::instance().markSessionChanged();
    }
    close();
}

Form7 &Form7::Open()
{
    // An open dialog is reused with whatever has been typed in it, since Form_Load runs only from
    // the constructor.
    if (!g_form)
        g_form = new Form7;
    Form7 &f = *g_form;
    dialogs::ui::showCentred(f);
    return f;
}

Form7 *Form7::loaded()
{
    return g_form;
}
