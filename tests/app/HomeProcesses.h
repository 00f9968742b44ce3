#pragma once
// The processes started with this test's own home (each test has its own,
// which the programs it starts and what they start pass on): what a program
// left running, or its agents still at work, whatever they were forked from.

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace cvtest {

// Those of these programs (by their file's name) running now, but the
// processes given, as "pid program". A program forked but not yet run
// counts as the program it was forked from.
inline QStringList processesOfThisHome(const QStringList &programs, const QList<qint64> &except = {})
{
    const QByteArray home = "HOME=" + qgetenv("HOME");
    QStringList out;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number || except.contains(id))
            continue;
        // A process gone meanwhile, or ended and not yet reaped, reads as empty.
        if (!readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/environ")).split('\0').contains(home))
            continue;
        // A program file replaced since it started reads "name (deleted)".
        const QString program = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
        if (programs.contains(QFileInfo(program).fileName().section(QLatin1Char(' '), 0, 0)))
            out << pid + QLatin1Char(' ') + program;
    }
    return out;
}

} // namespace cvtest
