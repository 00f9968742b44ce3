#pragma once
// Helpers of the tests where windows of two programs meet: the test's event
// loop run while another thread (standing in for another program) works or
// until a condition holds, and a command box that records what it receives.

#include "platform/windowdir/WindowDirectory.h"

#include "Patience.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <functional>
#include <future>

namespace cvtest {

// Runs the event loop until done() holds or ms have passed (scaled where
// the sanitizers slow the program down); done()'s result. Only a guard
// against a hang: the default is far above any wait's usual time.
inline bool spinUntil(const std::function<bool()> &done, int ms = 60000)
{
    const int limit = patience(ms);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs work on another thread while this thread serves the event loop, as a
// sender in another process would while the owner idles.
template <typename F>
auto fromOtherThread(F work)
{
    auto future = std::async(std::launch::async, work);
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

// How many connections to the process's listening socket are made and
// not yet closed, taken by the process or still waiting in the listening
// queue (a connection carries the listening socket's address); -1 when it
// has none.
inline int connectionsTo(qint64 pid)
{
    QSet<QByteArray> own; // the inodes of the process's sockets
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget();
        if (link.contains(QLatin1String("socket:[")))
            own.insert(link.section(QLatin1Char('['), 1).chopped(1).toLatin1());
    }
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = table.readAll().split('\n');
    QByteArray listening;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Num RefCount Protocol Flags Type St Inode Path; 00010000: listening
        if (f.size() >= 8 && f[3] == "00010000" && own.contains(f[6]))
            listening = f[7];
    }
    if (listening.isEmpty())
        return -1;
    int n = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        n += f.size() >= 8 && f[7] == listening;
    }
    return n - 1;
}

// A main window captioned caption with its hidden "Command" frame and text
// box, published in dir; every text set into the box is recorded.
struct CommandBox : windowdir::WindowEndpoint
{
    windowdir::WindowDirectory *dir = nullptr;
    windowdir::WindowHandle main, frame, handle;
    QStringList received;

    void publish(windowdir::WindowDirectory *directory, const QString &caption)
    {
        using windowdir::WindowRole;
        dir = directory;
        windowdir::WindowDirectory::Batch batch(dir);
        main = dir->publish({}, WindowRole::Main, QStringLiteral("ThunderRT6FormDC"), caption, true, nullptr);
        frame = dir->publish(main, WindowRole::Other, QStringLiteral("ThunderRT6Frame"), QStringLiteral("Command"),
                             false, nullptr);
        handle = dir->publish(frame, WindowRole::Other, QStringLiteral("ThunderRT6TextBox"), QString(), false, this);
    }
    QString current() const { return received.isEmpty() ? QString() : received.last(); }

    void setText(const QString &text) override
    {
        received << text;
        dir->setWindowText(handle, text);
    }
    QString text() const override { return current(); }
};

} // namespace cvtest
