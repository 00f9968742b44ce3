/*
 * Trims spaces off a target name and completes its extension by platform.
 */
#include "packaging/SisTargetName.h"


namespace build {

QString normalizeSisTargetName(const QString &name, int targetPlatform)
{
    QString n = name;
    while (n.startsWith(u' '))
        n.remove(0, 1);
    while (n.endsWith(u' '))
        n.chop(1);
    // Tested after trimming, or "a.sis " would become "a.sis .sis".
    if (!n.endsWith(QLatin1String(".sis"), Qt::CaseInsensitive) && !n.endsWith(QLatin1String(".sisx"), Qt::CaseInsensitive))
        n += targetPlatform == 1 ? QStringLiteral(".sisx") : QStringLiteral(".sis");
    return n;
}

} // namespace build
