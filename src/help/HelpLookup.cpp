/*
 * Finds the help resource file on disk and maps topic ids to pages inside it. The file must be
 * registered before PageFor is asked, since until then no page exists and every id falls back to
 * 1.
 */
#include "help/HelpLookup.h"

#include <QFileInfo>

namespace help {

namespace {

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QString HelpFilePath(const QString &programFolder, const QString &installFolder, const FileExists &exists)
{
    const FileExists isFile = exists ? exists : [](const QString &p) { return QFileInfo(p).isFile(); };
    const QString own = joined(programFolder, kHelpFileName);
    if (isFile(own))
        return own;
    const QString installed = joined(installFolder, kHelpFileName);
    // An empty install folder would join to a path at the file system root, so it is never probed.
    if (!installFolder.isEmpty() && isFile(installed))
        return installed;
    return QString();
}

QString PagePath(int contextId)
{
    return QStringLiteral(":") + kResourceRoot + QStringLiteral("/help/%1.html").arg(contextId);
}

QString PageUrl(int contextId)
{
    return QStringLiteral("qrc") + PagePath(contextId);
}

int PageFor(int contextId)
{
    return QFileInfo::exists(PagePath(contextId)) ? contextId : 1;
}

} // namespace help
