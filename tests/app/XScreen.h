#pragma once
// An X server of a test's own (Xvfb) and a user's hands on it (xdotool):
// there the program's dialogs and message boxes are real windows that
// open, take clicks and keys, and close, as they do for a person. No window
// manager runs unless a test starts one: a click gives its window the focus.

#include "Patience.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cerrno>
#include <unistd.h>

#include <memory>

namespace cvtest {

class XScreen
{
public:
    ~XScreen()
    {
        if (m_windowManager) {
            m_windowManager->kill();
            m_windowManager->waitForFinished(kPatienceMs);
        }
        if (m_server) {
            m_server->kill();
            m_server->waitForFinished(kPatienceMs);
        }
    }

    // Whether Xvfb and xdotool are installed.
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }

    // Starts a server on a free display; false when none came up.
    bool start()
    {
        const int first = 300 + int(getpid() % 500);
        for (int n = first; n < first + 40; ++n) {
            // A display is taken while the server its lock names runs; a
            // killed server's lock and socket are the new server's to take.
            if (displayTaken(n))
                continue;
            auto server = std::make_unique<QProcess>();
            server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            server->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                                   QStringLiteral("0"), QStringLiteral("1280x900x24"),
                                                   QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                   // A program started just as the last client (an
                                                   // xdotool run) left would meet a server in its reset.
                                                   QStringLiteral("-noreset")});
            if (!server->waitForStarted(kPatienceMs))
                return false;
            QDeadlineTimer ready(kPatienceMs);
            while (!ready.hasExpired() && server->state() == QProcess::Running
                   && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                QThread::msleep(50);
            if (server->state() == QProcess::Running) {
                m_server = std::move(server);
                m_display = QStringLiteral(":%1").arg(n);
                return true;
            }
        }
        return false;
    }

    QString display() const { return m_display; }

    static bool displayTaken(int n)
    {
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
        if (!lock.exists())
            return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n));
        if (!lock.open(QIODevice::ReadOnly))
            return true;
        bool ok = false;
        const qint64 pid = lock.read(64).trimmed().toLongLong(&ok);
        return !ok || pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
    }

    // Starts a window manager (openbox) on this server, which activates
    // windows as they show, as on a desktop; false when none is installed or
    // it did not come up.
    bool startWindowManager()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return false;
        m_windowManager = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager->setProcessEnvironment(env);
        m_windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager->setStandardOutputFile(QProcess::nullDevice());
        m_windowManager->start(QStringLiteral("openbox"), {});
        if (!m_windowManager->waitForStarted(kPatienceMs))
            return false;
        // It manages the screen once it answers for the desktops.
        const auto managing = [this] {
            QProcess p;
            p.setProcessEnvironment(m_windowManager->processEnvironment());
            p.start(QStringLiteral("xdotool"), {QStringLiteral("get_num_desktops")});
            return p.waitForFinished(kPatienceMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        QDeadlineTimer ready(kPatienceMs);
        while (!ready.hasExpired() && m_windowManager->state() == QProcess::Running && !managing())
            QThread::msleep(50);
        return m_windowManager->state() == QProcess::Running && managing();
    }

    // The environment of a program shown on this server, boxes answered by
    // whoever sits at it.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("CORVANE_NONINTERACTIVE"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    // The shown windows captioned exactly so, oldest first.
    QStringList windows(const QString &caption) const
    {
        return shownNamed(QLatin1Char('^') + caption + QLatin1Char('$'));
    }
    // Whether the window is still shown (a box answered is hidden, or gone).
    bool isShown(const QString &window) const { return shownNamed(QString()).contains(window); }

    // The window that has the keyboard's focus ("" when none of a client).
    QString focused() const { return xdotool({QStringLiteral("getwindowfocus")}); }

    // Gives the window the focus and waits until it has it: a key sent
    // before goes to the window that had it (a box's answer typed into the
    // window below, or lost). A click gives it on a desktop and where no
    // window manager runs; made again while the focus has not come. False
    // when the window went, or the focus did not come within the suite's
    // patience.
    bool focus(const QString &window, QPoint clickAt) const
    {
        return giveFocus(window, [&] { return click(window, clickAt); });
    }
    // The same without a click (where a click would press a control): the
    // focus set as a program sets it.
    bool focusDirectly(const QString &window) const
    {
        return giveFocus(window, [&] {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            return true;
        });
    }
    // Gives the focus by `give` until the window has it, within the
    // suite's patience; false when the window went or `give` failed.
    template <typename Give>
    bool giveFocus(const QString &window, Give give) const
    {
        QDeadlineTimer patience(kPatienceMs);
        while (!patience.hasExpired()) {
            // A click where a window was would land on the one below.
            if (!isShown(window) || !give())
                return false;
            QDeadlineTimer again(1000);
            for (; !again.hasExpired(); QThread::msleep(20))
                if (focused() == window)
                    return true;
        }
        return false;
    }

    // A window's place and size on the screen.
    QRect geometry(const QString &window) const
    {
        QRect r;
        const QStringList lines = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                r.moveLeft(value.toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                r.moveTop(value.toInt());
            else if (line.startsWith(QLatin1String("WIDTH=")))
                r.setWidth(value.toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                r.setHeight(value.toInt());
        }
        return r;
    }

    // A left click at this point of the window; false (no click) when the
    // window is gone: the point would be the screen's.
    bool click(const QString &window, QPoint at) const
    {
        const QRect r = geometry(window);
        if (r.isEmpty())
            return false;
        const QPoint p = r.topLeft() + at;
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
        return true;
    }

    // A key pressed in the window: a click in it first gives it the focus.
    // False (nothing pressed) when the window never got the focus.
    bool key(const QString &window, QPoint clickAt, const QString &key) const
    {
        if (!focus(window, clickAt))
            return false;
        xdotool({QStringLiteral("key"), key});
        return true;
    }

    QString xdotool(const QStringList &args) const { return run(args).out; }

private:
    struct Run
    {
        QString out;
        bool xError = false; // died of an X error: what it said is not all
    };
    // The shown windows whose names match the pattern, oldest first. A
    // search that meets a window as it goes dies of the X error with part
    // of the list said (or none of it): searched again.
    QStringList shownNamed(const QString &pattern) const
    {
        const QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 pattern};
        QDeadlineTimer patience(kPatienceMs);
        Run r = run(search);
        while (r.xError && !patience.hasExpired())
            r = run(search);
        return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    Run run(const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(kPatienceMs);
        return {QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(),
                p.readAllStandardError().contains("X Error of failed request")};
    }

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QString m_display;
};

} // namespace cvtest
