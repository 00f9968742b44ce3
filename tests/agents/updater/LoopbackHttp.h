#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that the tests start themselves,
// served by the test's own event loop. Each path answers as scripted: a
// status with a body, a redirect, a body cut short under a longer
// Content-Length, headers and then silence, or a body a byte at a time.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace cvtest {

struct HttpAnswer
{
    int status = 200;
    QByteArray body;
    QByteArray location;      // sent as Location (a redirect)
    qint64 sendOnly = -1;     // send this much of the body, then close
    bool stall = false;       // send the headers and part of the body, then nothing
    bool noLength = false;    // no Content-Length: the body ends with the connection
    int delayMs = 0;          // the answer starts this late
    int trickleMs = 0;        // the body one byte at a time, this far apart
};

class LoopbackHttp
{
public:
    LoopbackHttp()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                accept(s);
        });
    }
    ~LoopbackHttp()
    {
        for (const QPointer<QTcpSocket> &s : m_sockets)
            if (s)
                s->abort();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void answer(const QString &path, const HttpAnswer &a) { m_answers[path] = a; }
    // The paths asked for, in order.
    QStringList requests;

private:
    void accept(QTcpSocket *s)
    {
        m_sockets << s;
        auto *buffer = new QByteArray;
        QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
            delete buffer;
            s->deleteLater();
        });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->remove(0, end + 4);
            const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
            requests << path;
            HttpAnswer a;
            a.status = 404;
            a.body = "not here";
            a = m_answers.value(path, a);
            QPointer<QTcpSocket> guard(s);
            QTimer::singleShot(a.delayMs, s, [guard, a] {
                if (guard)
                    respond(guard, a);
            });
        });
    }

    static void respond(QTcpSocket *s, const HttpAnswer &a)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nConnection: close\r\n";
        if (!a.location.isEmpty())
            head += "Location: " + a.location + "\r\n";
        if (!a.noLength)
            head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        head += "Content-Type: application/octet-stream\r\n\r\n";
        s->write(head);
        if (a.trickleMs > 0) {
            auto *drip = new QTimer(s);
            QObject::connect(drip, &QTimer::timeout, s, [s, drip, body = a.body, sent = qsizetype(0)]() mutable {
                if (sent < body.size())
                    s->write(body.mid(sent++, 1));
                else
                    drip->stop();
            });
            drip->start(a.trickleMs);
            return;
        }
        if (a.stall) {
            s->write(a.body.left(a.body.size() / 2));
            return; // the connection stays open and silent
        }
        s->write(a.sendOnly >= 0 ? a.body.left(a.sendOnly) : a.body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, HttpAnswer> m_answers;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace cvtest
