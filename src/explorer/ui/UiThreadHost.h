#pragma once
// An extraction host for runs on a worker thread: every question and
// message is answered on the thread of a context object (the window's),
// while the worker waits for the answer.

#include "explorer/Extraction.h"
#include "platform/ui/WidgetInteraction.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

class UiThreadHost : public explorer::ExtractionHost
{
public:
    // context must outlive the run. The questions and boxes belong to the
    // asking window (the context itself when it is a window), whichever
    // window is the active one when they come.
    explicit UiThreadHost(QObject *context, QWidget *askingWindow = nullptr)
        : m_context(context), m_asking(askingWindow ? askingWindow : qobject_cast<QWidget *>(context))
    {
    }

    // Runs f on the context's thread and waits for it.
    template<typename F>
    void onUi(F f)
    {
        if (QThread::currentThread() == m_context->thread())
            f();
        else
            QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
    }

    // Runs f on the context's thread as the asking window's.
    template<typename F>
    void asked(F f)
    {
        onUi([&] {
            const WidgetInteraction::AskingWindow asking(m_asking);
            f();
        });
    }

    MsgAnswer message(const QString &text, MsgIcon icon, MsgButtons buttons) override
    {
        MsgAnswer a = MsgAnswer::Ok;
        asked([&] { a = ExtractionHost::message(text, icon, buttons); });
        return a;
    }
    explorer::ReplaceReply askReplace(const explorer::ReplacePrompt &p) override
    {
        explorer::ReplaceReply r;
        asked([&] { r = ExtractionHost::askReplace(p); });
        return r;
    }
    QString saveAsPath(const QString &name) override
    {
        QString r;
        asked([&] { r = ExtractionHost::saveAsPath(name); });
        return r;
    }
    void openWithAssociatedApp(const QString &path) override
    {
        onUi([&] { ExtractionHost::openWithAssociatedApp(path); });
    }
    void showResult(const QString &h, const QString &l, const QString &f) override
    {
        asked([&] { ExtractionHost::showResult(h, l, f); });
    }

protected:
    QObject *m_context;
    QPointer<QWidget> m_asking;
};
