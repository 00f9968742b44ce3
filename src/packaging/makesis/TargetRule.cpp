#include "packaging/makesis/TargetRule.h"

namespace makesis {

QString targetFault(PhoneTargetKind kind, const QString &target)
{
    using sis::PhoneTargetFault;
    switch (sis::phoneTargetFault(kind, target)) {
    case PhoneTargetFault::None: return {};
    case PhoneTargetFault::NoDrive: return QStringLiteral("the target file names no drive (a letter or !, then :\\)");
    case PhoneTargetFault::TooLong:
        return QStringLiteral("the target file is longer than the phone takes (%1 characters)")
            .arg(sis::kMaxPhoneTargetLength);
    case PhoneTargetFault::EmptyFolder: return QStringLiteral("the target file has a folder without a name (\\\\)");
    case PhoneTargetFault::DotName: return QStringLiteral("the target file names a \".\" or \"..\" folder");
    case PhoneTargetFault::BadCharacter:
        return QStringLiteral("the target file has a name with a character the phone refuses (* ? : < > | / or a control character)");
    case PhoneTargetFault::BadNameEnd: return QStringLiteral("the target file has a name ending in a dot or a blank");
    case PhoneTargetFault::NoFileName:
        return kind == PhoneTargetKind::RemovedFile ? QStringLiteral("the target names a whole drive: name the file or folder to remove")
                             : QStringLiteral("the target names a folder, not a file: end it with the file's name");
    }
    return {};
}

QString storedSourceName(const QString &source)
{
    return QString(source).replace(u'/', u'\\');
}

} // namespace makesis
