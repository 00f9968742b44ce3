/*
 * Builds an empty, captioned window and registers it in the window directory.
 */
#include "shell/ui/Placeholders.h"

#include "platform/windowdir/ui/WidgetWindows.h"
#include "shell/ui/WindowIcons.h"

PlaceholderWindow::PlaceholderWindow(const QString &caption)
{
    // Closing deletes the object, so create it with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    resize(640, 480);
    Module1::SetWindowIcons(this, QStringLiteral("CV"), true);
    windowdir::WidgetWindows::instance().registerWindow(this, QStringLiteral("ThunderRT6FormDC"));
}
