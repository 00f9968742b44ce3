#include "platform/desktop/Connectivity.h"

#include <QNetworkInformation>

#include "platform/desktop/Override.h"

namespace desktop {

namespace {

Override<Connectivity> g_instance;

class SystemConnectivity : public Connectivity
{
public:
    bool isOnline() override
    {
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        const QNetworkInformation *info = QNetworkInformation::instance();
        return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
    }
};

} // namespace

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
