#include "shell/ui/WindowIcons.h"

#include "agents/deployer/Payloads.h"

#include <QPixmap>
#include <QWidget>

namespace Module1 {

QIcon ProgramIcon(const QString &resName)
{
    // The icon file first (it carries the big and the small size), then a
    // picture of the same name.
    QIcon icon;
    for (const QString &type : {resName, resName + QStringLiteral("PNG")}) {
        if (const std::optional<QByteArray> bytes = payloads::load(type)) {
            QPixmap pixmap;
            if (pixmap.loadFromData(*bytes))
                icon.addPixmap(pixmap);
        }
        if (!icon.isNull())
            break;
    }
    return icon;
}

void SetWindowIcons(QWidget *window, const QString &resName, bool withOwner)
{
    if (!window)
        return;
    const QIcon icon = ProgramIcon(resName);
    if (withOwner) {
        // The top owner: up the chain of owning windows to one without owner.
        QWidget *top = window->window();
        while (top->parentWidget())
            top = top->parentWidget()->window();
        if (top != window)
            top->setWindowIcon(icon);
    }
    window->setWindowIcon(icon);
}

} // namespace Module1
