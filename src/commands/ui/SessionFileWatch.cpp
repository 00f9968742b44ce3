#include "commands/ui/SessionFileWatch.h"

#include "commands/MenuRules.h"
#include "commands/ui/SessionCommands.h"
#include "mainwindow/ui/Form1.h"
#include "platform/UserInteraction.h"
#include "platform/ui/WidgetInteraction.h"
#include "session/FileOnDisk.h"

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

void showUnsaved(Form1 &f)
{
    f.markSessionTab(true);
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
        if (f.openPath(session::OpenEntry::RecentFiles, path) == session::OpenOutcome::Opened)
            return;
        f.session.IsSessionSaved = saved;
    }
    // Kept: what the window shows is no longer what the file holds.
    f.session.IsSessionSaved = false;
    showUnsaved(f);
}

} // namespace sessioncommands
