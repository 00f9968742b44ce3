#pragma once
// Whether the computer is online, for the update check. Only a network that
// the system reports as disconnected counts as offline: an unknown state
// lets the fetch itself decide.
//
// The answer is the kernel's own view of the network interfaces, read from
// sysfs: it makes no thread and asks no bus (the network-information
// back-ends made threads as they loaded, and the system bus's start waited
// for ever when its thread could not be made, as under an address-space
// limit taken by a large package).

#include <QString>

namespace desktop {

class Connectivity
{
public:
    virtual ~Connectivity() = default;
    virtual bool isOnline() = 0;

    // The process-wide instance (never null): the system's interfaces.
    static Connectivity &instance();
    // Installs an instance the caller keeps alive; nullptr restores the
    // system's. Returns the previous instance.
    static Connectivity *setInstance(Connectivity *connectivity);
};

// The judgement on a folder laid out as /sys/class/net (one folder per
// interface, each with its "operstate"): disconnected when no interface but
// loopback is up or of unknown state (virtual links that never report one)
// or of a state that cannot be read. A folder that cannot be listed tells
// nothing: not disconnected.
bool interfacesReportDisconnected(const QString &netFolder);

// For tests: answers `online`; installs itself for its lifetime.
class FixedConnectivity : public Connectivity
{
public:
    explicit FixedConnectivity(bool isOnline);
    ~FixedConnectivity() override;
    bool isOnline() override { return online; }
    bool online;

private:
    Connectivity *m_previous;
};

} // namespace desktop
