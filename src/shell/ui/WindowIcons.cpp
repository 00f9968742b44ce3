#include "shell/ui/WindowIcons.h"

#include <QFile>
#include <QWidget>

namespace Module1 {

QIcon ProgramIcon(const QString &resName)
{
    for (const QString &path : {QStringLiteral(":/icons/%1.png"), QStringLiteral(":/icons/%1.ico"),
                                QStringLiteral(":/%1.png")}) {
        const QString file = path.arg(resName);
        if (QFile::exists(file))
            return QIcon(file);
    }
    return {};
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
