#include "OutputSet.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bmconv {

namespace {

QString cannotWrite(const QString &target, const QString &reason)
{
    return QStringLiteral("Error: cannot write %1: %2").arg(target, reason);
}

} // namespace

OutputSet::OutputSet(QStringList targets) : m_targets(std::move(targets)) {}

OutputSet::~OutputSet()
{
    for (const QString &t : m_temporaries)
        if (!t.isEmpty())
            QFile::remove(t);
}

bool OutputSet::prepare(QString *why)
{
    for (const QString &target : std::as_const(m_targets)) {
        const QFileInfo info(target);
        if (info.isDir()) {
            *why = cannotWrite(target, QStringLiteral("it is a folder"));
            return false;
        }
        // A new file of a name nobody else chose, made here and never
        // through a link (NewOnly fails on any existing name).
        QFile f;
        bool made = false;
        for (int attempt = 0; attempt < 16 && !made; ++attempt) {
            f.setFileName(QStringLiteral("%1.%2.tmp").arg(target).arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                                      QLatin1Char('0')));
            made = f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
            if (!made && !QFileInfo::exists(f.fileName()))
                break;
        }
        if (!made) {
            *why = cannotWrite(target, f.errorString());
            return false;
        }
        m_temporaries.push_back(f.fileName());
        if (info.exists())
            f.setPermissions(info.permissions());
        f.close();
    }
    return true;
}

bool OutputSet::write(qsizetype i, const QByteArray &bytes, QString *why)
{
    QFile f(m_temporaries[size_t(i)]);
    if (!f.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Truncate)
        || f.write(bytes) != bytes.size() || !f.flush()) {
        *why = cannotWrite(m_targets[i], f.errorString());
        return false;
    }
    f.close();
    if (f.error() != QFileDevice::NoError) {
        *why = cannotWrite(m_targets[i], f.errorString());
        return false;
    }
    return true;
}

bool OutputSet::commit(QString *why)
{
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        // rename() replaces the target in one step, as QSaveFile does.
        if (std::rename(QFile::encodeName(m_temporaries[size_t(i)]).constData(),
                        QFile::encodeName(m_targets[i]).constData())
            != 0) {
            *why = cannotWrite(m_targets[i], QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_temporaries[size_t(i)].clear();
    }
    return true;
}

} // namespace bmconv
