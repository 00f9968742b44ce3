#pragma once
// The process-wide instance of an injectable service: the built-in one, or
// an instance installed over it (by a test, or by the widget layer). Safe to
// read from any thread.

#include <atomic>

namespace desktop {

template <class Service>
class Override
{
public:
    Service &get(Service &builtIn) const
    {
        Service *installed = m_installed.load();
        return installed ? *installed : builtIn;
    }
    // Installs `service` (nullptr: the built-in one again); returns the one
    // installed before.
    Service *exchange(Service *service) { return m_installed.exchange(service); }

private:
    std::atomic<Service *> m_installed{nullptr};
};

} // namespace desktop
