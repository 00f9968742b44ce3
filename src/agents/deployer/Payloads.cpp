#include "agents/deployer/Payloads.h"

#include <QDir>
#include <QFile>

// At file scope: the resource's initialiser is declared where it is called.
static bool registerPayloads()
{
    Q_INIT_RESOURCE(ambrik_payloads);
    return true;
}

namespace payloads {

namespace {
void ensureRegistered()
{
    [[maybe_unused]] static const bool registered = registerPayloads();
}
} // namespace

std::optional<QByteArray> load(const QString &type)
{
    ensureRegistered();
    QFile f(QStringLiteral(":/payloads/") + type.toUpper());
    if (type.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QStringList available()
{
    ensureRegistered();
    return QDir(QStringLiteral(":/payloads")).entryList(QDir::Files);
}

} // namespace payloads
