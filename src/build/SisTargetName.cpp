/*
 * Completes SIS target names and tells whether two paths mean one file, first by spelling, then
 * with links resolved.
 */
#include "build/SisTargetName.h"

#include <QDir>
#include <QFileInfo>

namespace build {

QString normalizeSisTargetName(const QString &name, int targetPlatform)
{
    QString n = name;
    while (n.startsWith(u' '))
        n.remove(0, 1);
    while (n.endsWith(u' '))
        n.chop(1);
    // On platform 1 "app" becomes "app.sisx", but "app.sis" stays as it is.
    if (!n.endsWith(QLatin1String(".sis"), Qt::CaseInsensitive) && !n.endsWith(QLatin1String(".sisx"), Qt::CaseInsensitive))
        n += targetPlatform == 1 ? QStringLiteral(".sisx") : QStringLiteral(".sis");
    return n;
}

bool isSameTarget(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo x(a), y(b);
    if (QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath()))
        return true;
    const QString cx = x.canonicalFilePath(), cy = y.canonicalFilePath();
    // A missing file has an empty canonical path; two missing files must not match.
    return !cx.isEmpty() && cx == cy;
}

} // namespace build
