#include "sis/common/PhonePath.h"

#include <QStringList>

namespace sis {

bool hasPhoneDrive(const QString &target)
{
    if (target.size() < 3 || target.mid(1, 2) != QStringLiteral(":\\"))
        return false;
    const QChar d = target.at(0);
    return d == u'!' || (d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z');
}

PhoneTargetFault phoneFileTargetFault(const QString &target)
{
    if (!hasPhoneDrive(target))
        return PhoneTargetFault::NoDrive;
    const QStringList parts = target.mid(3).split(u'\\');
    // The last part is the file's name; every part before it a folder.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts.at(i).isEmpty())
            return PhoneTargetFault::EmptyFolder;
        if (parts.at(i) == QLatin1String(".."))
            return PhoneTargetFault::ParentFolder;
    }
    if (parts.back().isEmpty())
        return PhoneTargetFault::NoFileName;
    if (parts.back() == QLatin1String(".."))
        return PhoneTargetFault::ParentFolder;
    return PhoneTargetFault::None;
}

} // namespace sis
