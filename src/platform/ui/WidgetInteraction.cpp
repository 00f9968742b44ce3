/*
 * Answers the program's questions with modal Qt dialogs, or passes them to the non-interactive
 * fallback when no box may be shown. Each request method asks showsBoxes() first, builds its
 * dialog on the window ownerWindow() picks at that moment, and turns the result into the request's
 * own answer type. The main window and the asking window are shared by the whole process through
 * weak pointers, so a destroyed window drops out of the choice by itself.
 */
#include "platform/ui/WidgetInteraction.h"

#include "platform/EndSignals.h"
#include "platform/ui/BoxKeys.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// The switch has no default label, so a compiler can warn when a new answer is left unmapped; the
// return after it serves only values outside the enumeration.
QMessageBox::StandardButton standardOf(MsgAnswer a)
{
    switch (a) {
    case MsgAnswer::Ok: return QMessageBox::Ok;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Abort: return QMessageBox::Abort;
    case MsgAnswer::Retry: return QMessageBox::Retry;
    case MsgAnswer::Ignore: return QMessageBox::Ignore;
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

QPointer<QWidget> &mainWindow()
{
    static QPointer<QWidget> w;
    return w;
}

QPointer<QWidget> &askingWindow()
{
    static QPointer<QWidget> w;
    return w;
}

// A shown window a box may stay above: not a splash, About window, popup or
// tool tip (frameless windows close on their own or at a click).
bool canOwn(const QWidget *w)
{
    if (!w || !w->isVisible() || !w->isWindow())
        return false;
    const Qt::WindowFlags f = w->windowFlags();
    const Qt::WindowType type = w->windowType();
    return !(f & Qt::FramelessWindowHint) && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

} // namespace

// Every candidate has to pass canOwn(), which also rejects null: an asking window that is hidden
// or already destroyed is passed over and the search goes on to the active window.
QWidget *WidgetInteraction::ownerWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget(); canOwn(modal))
        return modal;
    for (QWidget *w : {askingWindow().data(), QApplication::activeWindow(), mainWindow().data()})
        if (canOwn(w))
            return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (canOwn(w))
            return w;
    return nullptr;
}

void WidgetInteraction::setMainWindow(QWidget *window)
{
    mainWindow() = window;
}

// Scopes nest and must end in reverse order. With one for A and then one for B, boxes belong to B,
// then to A again when the inner scope ends. If A was destroyed meanwhile, the weak m_previous
// restores null.
WidgetInteraction::AskingWindow::AskingWindow(QWidget *window)
    : m_previous(askingWindow().data())
{
    askingWindow() = window;
}

WidgetInteraction::AskingWindow::~AskingWindow()
{
    askingWindow() = m_previous;
}

WidgetInteraction::WidgetInteraction(Mode mode)
    : m_mode(mode)
{
}

// The first two tests come before the mode because they bind AlwaysShow too: widgets need a
// QApplication, and a box would hold up a program that is ending. AlwaysShow skips only the tests
// for a person and for the platform.
bool WidgetInteraction::showsBoxes() const
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // An ending program waits for nobody.
    if (platform::endRequested())
        return false;
    if (m_mode == Mode::AlwaysShow)
        return true;
    if (UserInteraction::noPersonCanAnswer())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

MsgAnswer WidgetInteraction::message(const MessageRequest &request)
{
    if (!showsBoxes())
        return m_fallback.message(request);
    QMessageBox box(iconOf(request.icon), request.title, request.text, QMessageBox::NoButton,
                    ownerWindow());
    // The two lists run in parallel: the button at index i stands for the answer at index i, which
    // is how the clicked button is translated back below.
    const QList<MsgAnswer> answers = answersOf(request.buttons);
    QList<QAbstractButton *> buttons;
    for (MsgAnswer a : answers)
        buttons.append(box.addButton(standardOf(a)));
    // An index out of range picks the first button: with two buttons, both -1 and 2 give button 0.
    // There must be at least one answer for this to hold.
    box.setDefaultButton(static_cast<QPushButton *>(buttons.at(
        request.defaultButton >= 0 && request.defaultButton < buttons.size() ? request.defaultButton : 0)));
    // Escape and the close button mean Cancel where there is one, and OK on
    // a box that has only OK.
    if (answers.contains(MsgAnswer::Cancel))
        box.setEscapeButton(buttons.at(answers.indexOf(MsgAnswer::Cancel)));
    else if (answers.size() == 1)
        box.setEscapeButton(buttons.first());
    box.exec();
    // The index is -1 when the box ended without one of these buttons being clicked.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    if (chosen >= 0)
        return answers.at(chosen);
    return answers.contains(MsgAnswer::Cancel) ? MsgAnswer::Cancel : defaultAnswer(request);
}

std::optional<QString> WidgetInteraction::input(const InputRequest &request)
{
    if (!showsBoxes())
        return m_fallback.input(request);
    bool ok = false;
    const QString text = QInputDialog::getText(ownerWindow(), request.title, request.prompt,
                                               QLineEdit::Normal, request.defaultText, &ok);
    // Cancel gives no value, while OK on an empty line gives an empty string, so a caller can tell
    // them apart.
    if (!ok)
        return std::nullopt;
    return text;
}

FileDialogAnswer WidgetInteraction::fileDialog(const FileDialogRequest &request)
{
    if (!showsBoxes())
        return m_fallback.fileDialog(request);
    QFileDialog dialog(ownerWindow(), request.title, request.folder, request.filter);
    const QStringList filters = dialog.nameFilters();
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters.at(request.filterIndex));
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    switch (request.mode) {
    case FileDialogRequest::Mode::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Mode::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogRequest::Mode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The replace question comes after the type's extension is added
        // (finishSaveAnswer), about the name that is written.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        // Reads the selected filter, so it has to come after selectNameFilter() above.
        dialog.setDefaultSuffix(typeExtension(request.filter, int(filters.indexOf(dialog.selectedNameFilter())),
                                              request.fileName));
        // Keeps the suffix in step when the user changes the type. Capturing by reference works
        // because the dialog and the request both outlive exec(), which runs inside this call.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &request](const QString &f) {
            dialog.setDefaultSuffix(typeExtension(request.filter, int(dialog.nameFilters().indexOf(f)),
                                                  request.fileName));
        });
        break;
    case FileDialogRequest::Mode::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    FileDialogAnswer answer;
    answer.filterIndex = request.filterIndex;
    if (dialog.exec() != QDialog::Accepted)
        return answer;
    answer.accepted = true;
    answer.paths = dialog.selectedFiles();
    answer.filterIndex = int(filters.indexOf(dialog.selectedNameFilter()));
    // Accepted answers of every mode pass through here, not just those of Save.
    return finishSaveAnswer(*this, request, answer);
}

ColourAnswer WidgetInteraction::colourDialog(const ColourRequest &request)
{
    if (!showsBoxes())
        return m_fallback.colourDialog(request);
    QColor initial = Qt::white;
    if (request.initialColour) {
        // Red sits in the lowest byte: 0xFF8000 is red 0, green 128, blue 255, and packs back to
        // the same number below. The top byte is ignored on the way in and zero on the way out.
        const quint32 c = quint32(*request.initialColour);
        initial = QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    const QColor chosen = QColorDialog::getColor(initial, ownerWindow());
    if (!chosen.isValid())
        return {};
    return {true, qint32(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16))};
}

FontAnswer WidgetInteraction::fontDialog(const FontRequest &request)
{
    if (!showsBoxes())
        return m_fallback.fontDialog(request);
    // Starts from the application font, so an empty family or a size of zero or less keeps that
    // font's own value. Sizes are fractional, so 8.25 is not rounded to a whole point here.
    QFont initial = QApplication::font();
    if (!request.family.isEmpty())
        initial.setFamily(request.family);
    if (request.pointSize > 0)
        initial.setPointSizeF(request.pointSize);
    initial.setBold(request.bold);
    initial.setItalic(request.italic);
    initial.setUnderline(request.underline);
    initial.setStrikeOut(request.strikethrough);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, ownerWindow());
    if (!ok)
        return {};
    FontAnswer a;
    a.accepted = true;
    a.family = chosen.family();
    a.pointSize = chosen.pointSizeF();
    a.bold = chosen.bold();
    a.italic = chosen.italic();
    a.underline = chosen.underline();
    a.strikethrough = chosen.strikeOut();
    return a;
}

void installWidgetInteraction()
{
    static WidgetInteraction instance;
    // The static object outlives this call, and a repeated call sets the same instance again.
    UserInteraction::setInstance(&instance);
    // Every box and question, this layer's or a window's own, answers only
    // to keys pressed while it shows.
    BoxKeys::install();
}
