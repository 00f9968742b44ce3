#include "header/PlatformSwitch.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace header {

using namespace Qt::StringLiterals;

namespace {

PlatformPlan effectsOf(int platform)
{
    PlatformPlan p;
    p.targetPlatform = platform == 0 ? 0 : 1;
    p.platformCaption = p.targetPlatform == 0 ? u"    Series60 1st and 2nd Edition"_s : u"        Series60 3rd Edition"_s;
    p.extractMenusEnabled = p.targetPlatform == 0;
    p.hideExtractButton = p.targetPlatform == 1;
    return p;
}

void removeIn(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(name);
    if (QFile::exists(path))
        QFile::remove(path);
}

} // namespace

PlatformPlan planPlatformOk(int chosen, int current, bool form2Visible, const QString &form2Caption)
{
    PlatformPlan p = effectsOf(chosen);
    p.changing = p.targetPlatform != (current == 0 ? 0 : 1);
    static const QStringList headerCaptions{u"Package Info"_s, u"Package Name"_s, u"Prerequisites"_s,
                                            u"Vendor and Logo"_s, u"Vendor / Logo (Series60 3rd edition only)"_s};
    p.closeHeader = p.changing && form2Visible && headerCaptions.contains(form2Caption);
    if (p.closeHeader)
        p.closeHeaderMessage = form2Caption + u" window need to be closed due to platform change"_s;
    p.resetExtractableCount = true;
    p.autoFill = p.changing;
    p.layOut = true;
    return p;
}

PlatformPlan planUpdateInfo(int targetPlatform)
{
    return effectsOf(targetPlatform);
}

QString makesisToolPath(const QString &toolFolder)
{
    return QDir(toolFolder).filePath(u"makesis"_s);
}

void deleteMakesisTool(const QString &toolFolder)
{
    if (!toolFolder.isEmpty() && QFile::exists(makesisToolPath(toolFolder)))
        QFile::remove(makesisToolPath(toolFolder));
}

void deleteWorkFiles(const QString &toolFolder)
{
    removeIn(toolFolder, u"pi.tmp"_s);
    removeIn(toolFolder, u"ci.tmp"_s);
}

} // namespace header
