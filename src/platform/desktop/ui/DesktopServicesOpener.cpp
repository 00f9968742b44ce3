/*
 * Opens valid addresses through QDesktopServices; the installed opener is static because
 * setInstance leaves its lifetime to the caller.
 */
#include "platform/desktop/ui/DesktopServicesOpener.h"

#include <QDesktopServices>

namespace desktop {

bool DesktopServicesOpener::open(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

void installDesktopServicesOpener()
{
    static DesktopServicesOpener opener;
    UrlOpener::setInstance(&opener);
}

} // namespace desktop
