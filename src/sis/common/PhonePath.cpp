#include "sis/common/PhonePath.h"

namespace sis {

bool hasPhoneDrive(const QString &target)
{
    if (target.size() < 3 || target.mid(1, 2) != QStringLiteral(":\\"))
        return false;
    const QChar d = target.at(0);
    return d == u'!' || (d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z');
}

} // namespace sis
