/*
 * Asks xdg-mime for a type's default application and follows the returned id through
 * findDesktopEntry to the raw Exec value, blocking the caller while the program runs.
 */
#include "platform/desktop/MimeApps.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/ProgramLauncher.h"

#include <QFile>

namespace desktop {

QString defaultApplication(const QString &mimeType)
{
    if (mimeType.isEmpty())
        return {};
    const RunResult r = ProgramLauncher::instance().run(
        {QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType}, {}}, 10000);
    if (!r.finished || r.exitCode != 0)
        return {};
    const QString id = QString::fromUtf8(r.output).section(QLatin1Char('\n'), 0, 0).trimmed();
    return id.endsWith(QLatin1String(".desktop")) ? id : QString();
}

std::optional<QString> defaultApplicationExec(const QString &mimeType)
{
    // An empty id needs no check of its own: findDesktopEntry answers it with an empty path.
    const QString file = findDesktopEntry(defaultApplication(mimeType));
    if (file.isEmpty())
        return std::nullopt;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first mebibyte is read; an Exec line beyond it counts as missing.
    return desktopEntryValue(f.read(1 << 20), QStringLiteral("Exec"));
}

} // namespace desktop
