#pragma once
// An extraction host for runs on a worker thread: every question and
// message is answered on the thread of a context object (the window's),
// while the worker waits for the answer.

#include "explorer/Extraction.h"

#include <QObject>
#include <QThread>

class UiThreadHost : public explorer::ExtractionHost
{
public:
    // context must outlive the run.
    explicit UiThreadHost(QObject *context) : m_context(context) {}

    // Runs f on the context's thread and waits for it.
    template<typename F>
    void onUi(F f)
    {
        if (QThread::currentThread() == m_context->thread())
            f();
        else
            QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
    }

    MsgAnswer message(const QString &text, MsgIcon icon, MsgButtons buttons) override
    {
        MsgAnswer a = MsgAnswer::Ok;
        onUi([&] { a = ExtractionHost::message(text, icon, buttons); });
        return a;
    }
    explorer::ReplaceReply askReplace(const explorer::ReplacePrompt &p) override
    {
        explorer::ReplaceReply r;
        onUi([&] { r = ExtractionHost::askReplace(p); });
        return r;
    }
    QString saveAsPath(const QString &name) override
    {
        QString r;
        onUi([&] { r = ExtractionHost::saveAsPath(name); });
        return r;
    }
    void openWithAssociatedApp(const QString &path) override
    {
        onUi([&] { ExtractionHost::openWithAssociatedApp(path); });
    }
    void showResult(const QString &h, const QString &l, const QString &f) override
    {
        onUi([&] { ExtractionHost::showResult(h, l, f); });
    }

protected:
    QObject *m_context;
};
