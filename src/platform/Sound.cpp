#include "platform/Sound.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

namespace sound {

namespace {

// The player started last, told apart from a later process that reuses its
// number by the start time the kernel records for it.
qint64 g_lastPid = 0;
QByteArray g_lastStart;

QByteArray startTimeOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    const qsizetype paren = stat.lastIndexOf(')');
    if (paren < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(paren + 2).split(' ');
    // Field 22 of the line is the start time; the list starts at field 3.
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

void stopLast()
{
    if (g_lastPid > 0 && !g_lastStart.isEmpty() && startTimeOf(g_lastPid) == g_lastStart)
        ::kill(pid_t(g_lastPid), SIGTERM);
    g_lastPid = 0;
    g_lastStart.clear();
}

} // namespace

QString findPlayer()
{
    for (const char *name : {"pw-play", "paplay", "aplay"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

bool PlayWave(const QString &wavPath)
{
    if (!QFileInfo(wavPath).isFile())
        return false;
    const QString player = findPlayer();
    if (player.isEmpty())
        return false;
    stopLast();
    QStringList args;
    if (QFileInfo(player).fileName() == QLatin1String("aplay"))
        args << QStringLiteral("-q");
    args << wavPath;
    // Started detached: the player is reaped by whoever adopts it, never
    // left as a zombie of ours, and nothing here waits for it.
    QProcess p;
    p.setProgram(player);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!p.startDetached(&pid))
        return false;
    g_lastPid = pid;
    g_lastStart = startTimeOf(pid);
    return true;
}

} // namespace sound
