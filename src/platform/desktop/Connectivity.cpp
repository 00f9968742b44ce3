#include "platform/desktop/Connectivity.h"

#include <QDir>
#include <QFile>

#include "platform/desktop/Override.h"

namespace desktop {

namespace {

Override<Connectivity> g_instance;

class SystemConnectivity : public Connectivity
{
public:
    bool isOnline() override { return !interfacesReportDisconnected(QStringLiteral("/sys/class/net")); }
};

// An interface's state word ("up", "down", "unknown", "dormant", ...).
QByteArray stateOf(const QString &interfaceFolder)
{
    QFile f(interfaceFolder + QStringLiteral("/operstate"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The longest word is "lowerlayerdown": more is not a state.
    return f.read(64).trimmed();
}

} // namespace

bool interfacesReportDisconnected(const QString &netFolder)
{
    const QDir net(netFolder);
    if (!net.exists() || !net.isReadable())
        return false;
    for (const QString &name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (name == QLatin1String("lo"))
            continue;
        const QByteArray state = stateOf(net.filePath(name));
        // A state that cannot be read is not known to be down.
        if (state.isEmpty() || state == "up" || state == "unknown")
            return false;
    }
    return true;
}

Connectivity &Connectivity::instance()
{
    static SystemConnectivity system;
    return g_instance.get(system);
}

Connectivity *Connectivity::setInstance(Connectivity *connectivity)
{
    return g_instance.exchange(connectivity);
}

FixedConnectivity::FixedConnectivity(bool isOnline)
    : online(isOnline)
    , m_previous(Connectivity::setInstance(this))
{
}

FixedConnectivity::~FixedConnectivity()
{
    Connectivity::setInstance(m_previous);
}

} // namespace desktop
