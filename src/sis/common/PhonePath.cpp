#include "sis/common/PhonePath.h"

#include <QStringList>

namespace sis {

namespace {

// Characters the phone's file system refuses in a name: the wildcards, the
// drive and path marks and the shell's redirections. (A double quote never
// gets this far: PKG text cannot hold one in a target.)
bool refusedInName(QChar c)
{
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return true;
    switch (c.unicode()) {
    case u'*': case u'?': case u':': case u'<': case u'>': case u'|': case u'/':
        return true;
    default:
        return false;
    }
}

PhoneTargetFault nameFault(const QString &name)
{
    if (name.isEmpty())
        return PhoneTargetFault::EmptyFolder;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return PhoneTargetFault::DotName;
    for (QChar c : name)
        if (refusedInName(c))
            return PhoneTargetFault::BadCharacter;
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return PhoneTargetFault::BadNameEnd;
    return PhoneTargetFault::None;
}

// Checks every name after the drive; a last name left empty (a target
// ending in "\") is the caller's to judge.
PhoneTargetFault pathFault(const QString &target, bool *endsInFolder)
{
    if (!hasPhoneDrive(target))
        return PhoneTargetFault::NoDrive;
    // Checked before the target is taken apart: a path of megabytes is
    // refused as it stands.
    if (target.size() > kMaxPhoneTargetLength)
        return PhoneTargetFault::TooLong;
    const QStringList parts = target.mid(3).split(u'\\');
    *endsInFolder = parts.back().isEmpty();
    for (qsizetype i = 0; i + (*endsInFolder ? 1 : 0) < parts.size(); ++i)
        if (const PhoneTargetFault f = nameFault(parts.at(i)); f != PhoneTargetFault::None)
            return f;
    return PhoneTargetFault::None;
}

} // namespace

bool hasPhoneDrive(const QString &target)
{
    if (target.size() < 3 || target.mid(1, 2) != QStringLiteral(":\\"))
        return false;
    const QChar d = target.at(0);
    return d == u'!' || (d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z');
}

PhoneTargetFault phoneFileTargetFault(const QString &target)
{
    bool endsInFolder = false;
    const PhoneTargetFault f = pathFault(target, &endsInFolder);
    if (f != PhoneTargetFault::None)
        return f;
    return endsInFolder ? PhoneTargetFault::NoFileName : PhoneTargetFault::None;
}

PhoneTargetFault phoneRemovedTargetFault(const QString &target)
{
    bool endsInFolder = false;
    const PhoneTargetFault f = pathFault(target, &endsInFolder);
    if (f != PhoneTargetFault::None)
        return f;
    // "!:\" alone names the whole drive, no folder of the package's.
    return target.size() == 3 ? PhoneTargetFault::NoFileName : PhoneTargetFault::None;
}

} // namespace sis
