/*
 * Swaps "/" for "\" in a copy, leaving the caller's name unchanged.
 */
#include "packaging/makesis/TargetRule.h"

namespace makesis {

QString storedSourceName(const QString &source)
{
    return QString(source).replace(u'/', u'\\');
}

} // namespace makesis
