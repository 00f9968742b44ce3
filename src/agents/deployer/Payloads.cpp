#include "agents/deployer/Payloads.h"

#include <QDir>
#include <QFile>

namespace payloads {

std::optional<QByteArray> load(const QString &type)
{
    QFile f(QStringLiteral(":/payloads/") + type.toUpper());
    if (type.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QStringList available()
{
    return QDir(QStringLiteral(":/payloads")).entryList(QDir::Files);
}

} // namespace payloads
