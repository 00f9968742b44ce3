// Replace prompt and extraction result window (Form14).
#include "explorer/ui/Form14.h"

#include "mainwindow/MainLayout.h"
#include "mainwindow/ui/FittingFont.h"
#include "platform/Sound.h"
#include "platform/UserInteraction.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/ui/WidgetInteraction.h"
#include "shell/Module1.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

namespace {

// The window now inside showModal(), not owned here. It is set just before exec() and cleared
// afterwards or by the destructor, so loaded() gives nullptr for a Form14 that was built but not
// shown.
Form14 *g_shown = nullptr;

// At 96 dots per inch a pixel is 15 twips (1440 / 96), so the window's 6495 by 3765 twips become
// 433 by 251 pixels.
int px(double twips)
{
    return mainwindow::twipsToPixels(twips, 96.0);
}

QRect twips(double left, double top, double width, double height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// Hands the same widget back, so creating, naming and placing it fit in one expression. The
// rectangle is relative to the widget's parent, not to the window.
template<typename W>
W *place(W *w, const char *name, const QRect &r)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(r);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QRect &r, const QString &text = {})
{
    auto *l = place(new QLabel(text, parent), name, r);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(r.width() > 0);
    return l;
}

// Takes its corner in twips but its size from the text. The size is measured once, here, so the
// parent's font must already be set.
QLabel *autoLabel(QWidget *parent, const char *name, double left, double top, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(px(left), px(top));
    l->adjustSize();
    return l;
}

QPushButton *button(QWidget *parent, const char *name, const QRect &r, const QString &caption)
{
    auto *b = place(new QPushButton(caption, parent), name, r);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter would then click
    // one. Turned off, a stray Enter does not answer the prompt.
    b->setAutoDefault(false);
    return b;
}

QLabel *pictureBox(QWidget *parent, const char *name, const QRect &r)
{
    auto *l = place(new QLabel(parent), name, r);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The existing file's icon, or the default picture when it has none.
QPixmap fileIcon(const QString &path, const QPixmap &fallback)
{
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    // Two things can fail: there may be no icon at all, or an icon that yields no pixmap. Both end
    // as a null pixmap and so in the fallback.
    const QPixmap p = icon.isNull() ? QPixmap() : icon.pixmap(32, 32);
    return p.isNull() ? fallback : p;
}

// A label keeps its lines: a line wider than the label is drawn in a
// smaller font (down to 6 points) rather than wrapped into the next label.
void fitLines(QLabel *l)
{
    // Starts from the parent's font, not the label's own, so a size reduced for an earlier text
    // does not carry over. The text and the width must be set before this call.
    l->setFont(fittingFont(l->parentWidget()->font(), l->text().split(QLatin1Char('\n')), l->width(), 6.0, 0.25));
}

void playSound(const char *name)
{
    // The name is joined straight onto ToolFolder, so the separator has to come from the folder's
    // own end.
    sound::PlayWave(Module1::ToolFolder + QLatin1String(name));
}

// The installed dialogs: Form14 where someone can answer, the message
// boxes (and so the user-interaction instance's answer) where nobody can.
class Form14Dialogs : public explorer::ExtractionDialogs
{
public:
    bool alwaysShow = false;

    explorer::ReplaceReply askReplace(const explorer::ReplacePrompt &prompt) override
    {
        if (!showsWindows())
            return m_boxes.askReplace(prompt);
        return Form14::AskReplace(prompt);
    }
    void showResult(const explorer::ResultFace &face) override
    {
        if (!showsWindows())
            return m_boxes.showResult(face);
        Form14::ShowResult(face);
    }

private:
    // Evaluated for every question and result, so a change in whether a person can answer takes
    // effect with the next call.
    bool showsWindows() const { return alwaysShow || !UserInteraction::noPersonCanAnswer(); }
    explorer::MessageBoxDialogs m_boxes;
};

} // namespace

Form14::Form14(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form14"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Corvane"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    // Set before any child exists: the children inherit it, and autoLabel() measures its text with
    // it.
    setFont(f);
    setFixedSize(px(6495), px(3765));
    // Load: no window icon.
    setWindowIcon(QIcon());

    // The result face first, so that the prompt face covers it.
    Frame1 = place(new QGroupBox(this), "Frame1", twips(120, 120, 6255, 3015));
    Label1 = label(Frame1, "Label1", twips(120, 240, 6015, 495));
    Text1 = place(new QPlainTextEdit(Frame1), "Text1", twips(120, 840, 6015, 2055));
    Text1->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines wrap: the reason at the end of a file not written stays in
    // view, and the list scrolls one way only.
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long path may hold no space to break at, so a line may also break inside a word.
    Text1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QPalette pal = Text1->palette();
    // The read-only list takes the button colour as its background, so it does not look like a
    // field to type in.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    Text1->setPalette(pal);
    Command2 = button(this, "Command2", twips(1800, 3240, 1215, 345), QStringLiteral("View File"));
    Command1 = button(this, "Command1", twips(3480, 3240, 1215, 345), QStringLiteral("Close"));
    // Lies outside the 6495 twips of the window and is hidden as well. It only carries the folder
    // from fillResult() to Command2_Click().
    Text2 = place(new QLineEdit(this), "Text2", twips(7440, 960, 1215, 285));
    Text2->hide();
    Picture4 = pictureBox(this, "Picture4", twips(360, 960, 495, 500));
    // fillPrompt() reads this pixmap back as the fallback icon, so it has to be set although the
    // label stays hidden.
    Picture4->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    Picture4->hide();

    Picture1 = place(new QWidget(this), "Picture1", twips(0, 0, 6495, 3735));
    // A plain child widget paints no background of its own. Without this the result face would
    // show through the prompt face.
    Picture1->setAutoFillBackground(true);
    Frame2 = place(new QGroupBox(Picture1), "Frame2", twips(120, 120, 6255, 3015));
    // Frame2's children are placed in the window's twips, less the frame's corner.
    const auto inFrame = [](double left, double top, double width, double height) {
        return twips(left - 120, top - 120, width, height);
    };
    Picture5 = pictureBox(Frame2, "Picture5", inFrame(240, 240, 495, 495));
    Picture5->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    Label2 = label(Frame2, "Label2", inFrame(840, 240, 5055, 615));
    // Undoes the wrapping label() switched on: fillPrompt() shrinks this label's font instead.
    Label2->setWordWrap(false);
    // These coordinates are already relative to Frame2, unlike those given to inFrame. The 720
    // here lines up with Label2, whose 840 becomes 840 - 120 = 720.
    Label3 = autoLabel(Frame2, "Label3", 720, 600, QStringLiteral("Would you like to replace the existing file"));
    Picture2 = pictureBox(Frame2, "Picture2", inFrame(840, 1080, 495, 500));
    Label5 = label(Frame2, "Label5", inFrame(1380, 1080, 4815, 495));
    Label4 = autoLabel(Frame2, "Label4", 720, 1510, QStringLiteral("with this one?"));
    Picture3 = pictureBox(Frame2, "Picture3", inFrame(840, 1920, 495, 500));
    Label6 = label(Frame2, "Label6", inFrame(1380, 1920, 4815, 495));
    Picture6 = place(new QWidget(Frame2), "Picture6", inFrame(4680, 2520, 1455, 375));
    // Placed relative to Picture6, which lies inside Frame2, so neither the window's corner nor
    // the frame's is subtracted.
    Command7 = button(Picture6, "Command7", twips(240, 0, 1215, 345), QStringLiteral("Save As..."));
    Command3 = button(Picture1, "Command3", twips(240, 3240, 1215, 345), QStringLiteral("&Yes"));
    Command4 = button(Picture1, "Command4", twips(1680, 3240, 1215, 345), QStringLiteral("Yes to all"));
    Command5 = button(Picture1, "Command5", twips(3600, 3240, 1215, 345), QStringLiteral("&No"));
    Command6 = button(Picture1, "Command6", twips(5040, 3240, 1215, 345), QStringLiteral("No to all"));

    connect(Command1, &QPushButton::clicked, this, &Form14::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form14::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form14::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form14::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Form14::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &Form14::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &Form14::Command7_Click);
}

Form14::~Form14()
{
    // Keeps loaded() from returning a destroyed window. The comparison leaves the pointer alone
    // when another Form14 has taken it over.
    if (g_shown == this)
        g_shown = nullptr;
}

Form14 *Form14::loaded()
{
    return g_shown;
}

void Form14::fillPrompt(const explorer::ReplacePrompt &prompt)
{
    setWindowTitle(prompt.caption);
    Label2->setText(explorer::displayText(prompt.nameLine));
    fitLines(Label2);
    Label5->setText(explorer::displayText(prompt.existingLine));
    Label6->setText(explorer::displayText(prompt.newLine));
    // Both pictures show the icon looked up for the existing path; the new file gets no lookup of
    // its own.
    const QPixmap icon = fileIcon(prompt.path, Picture4->pixmap());
    Picture2->setPixmap(icon);
    Picture3->setPixmap(icon);
    // The starting name for "Save As...": the proposed path, or the existing file's own path when
    // none was proposed.
    cd1FileName = prompt.saveAsPath.isEmpty() ? prompt.path : prompt.saveAsPath;
    Picture1->show();
    Picture1->raise();
}

void Form14::fillResult(const explorer::ResultFace &face)
{
    Label1->setText(face.header);
    Text1->setPlainText(explorer::displayText(face.list));
    Text2->setText(face.folder);
    // The result face shows under the prompt face; the caption is the design one.
    Picture1->hide();
    setWindowTitle(QStringLiteral("Corvane"));
}

void Form14::showModal()
{
    // Centred over its owner (or the active window when it has none).
    QWidget *owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // Half the window's size is taken from the owner's centre. With the centre at (500, 400) and a
    // window of 433 by 251, the corner goes to (284, 275). Without an owner the position is left
    // to the system.
    if (owner && owner != this)
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    g_shown = this;
    QPointer<Form14> guard(this);
    // Queued because exec() blocks: the call is delivered by the event loop that exec() starts.
    // The hook is tested again on delivery, since it may have been unset meanwhile, and the guard
    // covers a window already destroyed.
    if (onShown)
        QMetaObject::invokeMethod(this, [guard] {
            if (guard && onShown)
                onShown(*guard);
        }, Qt::QueuedConnection);
    exec();
    // A result window opened during exec() may have replaced the pointer, so it is cleared only
    // while it still names this window.
    if (g_shown == this)
        g_shown = nullptr;
}

explorer::ReplaceReply Form14::AskReplace(const explorer::ReplacePrompt &prompt)
{
    // Owned by the window that asks, so that it stands over that window.
    Form14 f(WidgetInteraction::ownerWindow());
    f.fillPrompt(prompt);
    // Played before showModal(), which does not return until the window is gone.
    playSound("excl.wav");
    f.showModal();
    return f.reply();
}

void Form14::ShowResult(const explorer::ResultFace &face)
{
    playSound("err.wav");
    // close() only asks the older window's event loop to end. Its exec() is further down the call
    // stack, so its showModal() returns after this call has finished. A prompt closed this way has
    // recorded no answer.
    if (Form14 *shown = loaded(); shown && shown->isVisible())
        shown->close();
    Form14 f(WidgetInteraction::ownerWindow());
    f.fillResult(face);
    f.showModal();
}

// Shared end of the answering buttons. accept() ends the exec() in showModal(), after which
// AskReplace() reads m_reply. The path stays empty for every answer but SaveAs.
void Form14::answer(explorer::ReplaceAnswer a, const QString &saveAsPath)
{
    m_answered = true;
    m_reply.answer = a;
    m_reply.saveAsPath = saveAsPath;
    accept();
}

void Form14::Command1_Click()
{
    // Closes without going through answer(), so m_answered stays false.
    close();
}

void Form14::Command2_Click()
{
    // The folder may be gone: whatever the file manager makes of it. A
    // desktop with nothing to open it with says so here, not on standard
    // error where no user sees it.
    const QUrl url = QUrl::fromLocalFile(Text2->text());
    desktop::UrlOpener &opener = desktop::UrlOpener::instance();
    // An empty string means no obstacle was found, and only then is the folder opened. A failed
    // start fills the same string, so one message below serves both cases.
    QString why = opener.missingOpener(url);
    if (why.isEmpty() && !opener.open(url))
        why = QStringLiteral("the desktop's opener could not be started");
    // Both values go into one arg() call, which replaces them in a single pass, so a "%2" within a
    // folder name is not taken for a placeholder.
    if (!why.isEmpty())
        MsgBox(QStringLiteral("Cannot open %1: %2").arg(Text2->text(), why), MsgButtons::Ok, MsgIcon::Exclamation,
               QStringLiteral("Corvane"));
}

void Form14::Command3_Click()
{
    answer(explorer::ReplaceAnswer::Yes);
}

void Form14::Command4_Click()
{
    // The window only reports the choice. It is gone after one answer, so remembering "to all" for
    // later files falls to the caller.
    answer(explorer::ReplaceAnswer::YesToAll);
}

void Form14::Command5_Click()
{
    answer(explorer::ReplaceAnswer::No);
}

void Form14::Command6_Click()
{
    answer(explorer::ReplaceAnswer::NoToAll);
}

void Form14::Command7_Click()
{
    // Cancelled: no answer, the prompt stays open.
    const FileDialogAnswer a = UserInteraction::instance().fileDialog(explorer::saveAsRequest(cd1FileName));
    // The list is tested before first(), which must not be called on an empty list.
    if (a.accepted && !a.paths.isEmpty() && !a.paths.first().isEmpty())
        answer(explorer::ReplaceAnswer::SaveAs, a.paths.first());
}

void InstallReplaceDialog(bool evenWithoutAPerson)
{
    // Static because setInstance() is given its address, which must outlive this function. A
    // second call reuses the same object and changes only the flag.
    static Form14Dialogs dialogs;
    dialogs.alwaysShow = evenWithoutAPerson;
    explorer::ExtractionDialogs::setInstance(&dialogs);
}
