#pragma once
// The opener of programs with windows: QDesktopServices, which knows the
// desktop's own ways (portals included).

#include "platform/desktop/UrlOpener.h"

namespace desktop {

class DesktopServicesOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};

// Installs the QDesktopServices opener for the rest of the run.
void installDesktopServicesOpener();

} // namespace desktop
