#pragma once
// Whether the computer is online, for the update check. Only a network that
// the system reports as disconnected counts as offline: an unknown state,
// or a local network only, lets the fetch itself decide.

namespace desktop {

class Connectivity
{
public:
    virtual ~Connectivity() = default;
    virtual bool isOnline() = 0;
    // Sets up now what the answer needs, threads included, so that a later
    // question makes none (a thread that cannot be made then, the address
    // space taken by a large package, would end the program).
    virtual void prepare() {}

    // The process-wide instance (never null): the system's network
    // information. Needs a Qt application object.
    static Connectivity &instance();
    // Installs an instance the caller keeps alive; nullptr restores the
    // system's. Returns the previous instance.
    static Connectivity *setInstance(Connectivity *connectivity);
};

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
