#include "commands/ui/SessionFileWatch.h"

#include "commands/MenuRules.h"
#include "commands/ui/SessionCommands.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/ui/WidgetInteraction.h"
#include "session/FileOnDisk.h"
#include "session/OpenByType.h"

#include <QFileInfo>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace sessioncommands {

namespace {

class ActivationWatch : public QObject
{
public:
    explicit ActivationWatch(Form1 &form) : QObject(&form), m_form(&form) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // After the activation is handled: a box closing also activates the
        // window, and its command is still running then.
        // The type first, and the window compared as the plain object this
        // watch belongs to: the filter also sees the events of the window's
        // own destruction, when it is no Form1 any more.
        if (event->type() == QEvent::WindowActivate && watched == parent() && !m_queued) {
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                m_queued = false;
                if (m_form)
                    checkSessionFile(*m_form);
            });
        }
        return false;
    }

private:
    QPointer<Form1> m_form;
    bool m_queued = false;
};

bool inTheMiddleOfSomething(const Form1 &f)
{
    return QApplication::activeModalWidget() || f.isBusy();
}

// Why a reload that opened nothing and said nothing could not read the
// file; "" when the open said it already or the user chose not to go on.
QString notReloadedReason(const QString &path, session::OpenOutcome outcome)
{
    using session::OpenOutcome;
    if (outcome == OpenOutcome::Cancelled || outcome == OpenOutcome::SaveFailed)
        return {};
    const QFileInfo info(path);
    if (outcome == OpenOutcome::NothingToOpen || !info.isFile()) {
        if (!info.exists())
            return QStringLiteral("it is no longer there; the session is kept as it was");
        return QStringLiteral("it is no longer a file (%1); the session is kept as it was")
            .arg(info.isDir() ? QStringLiteral("a folder is there") : QStringLiteral("something else is there"));
    }
    if (outcome == OpenOutcome::Failed && Form1::instance().lastOpenFailure().isEmpty())
        return QStringLiteral("it could not be read as a session; the session is kept as it was");
    return {};
}

void showUnsaved(Form1 &f)
{
    f.showSessionMark();
    f.applyCommandState(commands::fileMenuState(menuInputs(f)));
}

} // namespace

void watchSessionFile(Form1 &form)
{
    form.installEventFilter(new ActivationWatch(form));
}

void checkSessionFile(Form1 &f)
{
    static bool asking = false;
    if (asking || inTheMiddleOfSomething(f))
        return;
    switch (session::noticeOutsideChange(f.session)) {
    case session::OutsideChange::None:
        return;
    case session::OutsideChange::Gone:
        showUnsaved(f);
        return;
    case session::OutsideChange::Changed:
        break;
    }
    const QString path = f.session.SessionFilePath;
    asking = true;
    MsgAnswer a;
    {
        const WidgetInteraction::AskingWindow owner(&f);
        a = MsgBox(session::reloadQuestion(path), MsgButtons::YesNo, MsgIcon::Exclamation, QStringLiteral("Corvane"),
                   1);
    }
    asking = false;
    if (a == MsgAnswer::Yes) {
        // Reloading gives up this session's edits: the open asks nothing
        // more about them.
        const bool saved = f.session.IsSessionSaved;
        f.session.IsSessionSaved = true;
        const session::OpenOutcome outcome = f.openPath(session::OpenEntry::RecentFiles, path);
        if (outcome == session::OpenOutcome::Opened)
            return;
        f.session.IsSessionSaved = saved;
        // The session stays as it was; a reload that read nothing says why
        // (the open says it of a file it could not read or take).
        if (const QString why = notReloadedReason(path, outcome); !why.isEmpty())
            MsgBox(session::namedRefusal(path, why), MsgButtons::Ok, MsgIcon::Critical, QStringLiteral("Corvane"));
    }
    // Kept: what the window shows is no longer what the file holds.
    f.session.IsSessionSaved = false;
    showUnsaved(f);
}

} // namespace sessioncommands
