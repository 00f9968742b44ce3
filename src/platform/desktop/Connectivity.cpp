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
        prepare();
        const QNetworkInformation *info = QNetworkInformation::instance();
        return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
    }
    // The backends make threads of their own as they load (the system bus's,
    // the GLib worker), and GLib ends the program when it cannot.
    void prepare() override
    {
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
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
