/*
 * Puts the shared phone-target check's verdict into words a message can show, and rewrites a
 * source path's separators for storage; neither function keeps state.
 */
#include "build/makesis/TargetRule.h"

#include "sis/common/PhonePath.h"

namespace makesis {

QString targetFault(const QString &target, bool mayNameFolder)
{
    using sis::PhoneTargetFault;
    // A null record's target needs only the drive; a file target the whole rule.
    PhoneTargetFault fault = sis::phoneFileTargetFault(target);
    // With mayNameFolder each fault but NoDrive is dropped, so an empty or ".." folder also gives
    // "".
    if (mayNameFolder && fault != PhoneTargetFault::NoDrive)
        fault = PhoneTargetFault::None;
    switch (fault) {
    case PhoneTargetFault::None: return {};
    case PhoneTargetFault::NoDrive: return QStringLiteral("the target file names no drive (a letter or !, then :\\)");
    case PhoneTargetFault::EmptyFolder: return QStringLiteral("the target file has a folder without a name (\\\\)");
    case PhoneTargetFault::ParentFolder: return QStringLiteral("the target file names a \"..\" folder");
    case PhoneTargetFault::NoFileName:
        return QStringLiteral("the target names a folder, not a file: end it with the file's name");
    }
    return {};
}

QString storedSourceName(const QString &source)
{
    // replace() edits in place, so it works on a copy: "a/b.txt" gives "a\b.txt" and source stays
    // as it was.
    return QString(source).replace(u'/', u'\\');
}

} // namespace makesis
