#include "platform/ui/WidgetInteraction.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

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

} // namespace

WidgetInteraction::WidgetInteraction(Mode mode)
    : m_mode(mode)
{
}

bool WidgetInteraction::showsBoxes() const
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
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
                    QApplication::activeWindow());
    const QList<MsgAnswer> answers = answersOf(request.buttons);
    QList<QAbstractButton *> buttons;
    for (MsgAnswer a : answers)
        buttons.append(box.addButton(standardOf(a)));
    box.setDefaultButton(static_cast<QPushButton *>(buttons.at(
        request.defaultButton >= 0 && request.defaultButton < buttons.size() ? request.defaultButton : 0)));
    // Escape and the close button mean Cancel where there is one, and OK on
    // a box that has only OK.
    if (answers.contains(MsgAnswer::Cancel))
        box.setEscapeButton(buttons.at(answers.indexOf(MsgAnswer::Cancel)));
    else if (answers.size() == 1)
        box.setEscapeButton(buttons.first());
    box.exec();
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
    const QString text = QInputDialog::getText(QApplication::activeWindow(), request.title, request.prompt,
                                               QLineEdit::Normal, request.defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

FileDialogAnswer WidgetInteraction::fileDialog(const FileDialogRequest &request)
{
    if (!showsBoxes())
        return m_fallback.fileDialog(request);
    QFileDialog dialog(QApplication::activeWindow(), request.title, request.folder, request.filter);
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
    return answer;
}

void installWidgetInteraction()
{
    static WidgetInteraction instance;
    UserInteraction::setInstance(&instance);
}
