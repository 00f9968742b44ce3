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

// A wildcard ("*", "?") names the files that match it: a removed file's
// last name may hold one, no other name.
PhoneTargetFault nameFault(const QString &name, bool wildcards)
{
    if (name.isEmpty())
        return PhoneTargetFault::EmptyFolder;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return PhoneTargetFault::DotName;
    for (QChar c : name)
        if (refusedInName(c) && !(wildcards && (c == u'*' || c == u'?')))
            return PhoneTargetFault::BadCharacter;
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return PhoneTargetFault::BadNameEnd;
    return PhoneTargetFault::None;
}

// Checks every name after the drive; a last name left empty (a target
// ending in "\") is the caller's to judge.
PhoneTargetFault pathFault(const QString &target, bool wildcardLastName, bool *endsInFolder)
{
    if (!hasPhoneDrive(target))
        return PhoneTargetFault::NoDrive;
    // Checked before the target is taken apart: a path of megabytes is
    // refused as it stands.
    if (target.size() > kMaxPhoneTargetLength)
        return PhoneTargetFault::TooLong;
    const QStringList parts = target.mid(3).split(u'\\');
    *endsInFolder = parts.back().isEmpty();
    const qsizetype last = parts.size() - 1;
    for (qsizetype i = 0; i < last + (*endsInFolder ? 0 : 1); ++i)
        if (const PhoneTargetFault f = nameFault(parts.at(i), wildcardLastName && i == last);
            f != PhoneTargetFault::None)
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

PhoneTargetFault phoneTargetFault(PhoneTargetKind kind, const QString &target)
{
    if (kind == PhoneTargetKind::ShownFile && target.isEmpty())
        return PhoneTargetFault::None;
    const bool removed = kind == PhoneTargetKind::RemovedFile;
    bool endsInFolder = false;
    if (const PhoneTargetFault f = pathFault(target, removed, &endsInFolder); f != PhoneTargetFault::None)
        return f;
    if (!endsInFolder)
        return PhoneTargetFault::None;
    // A removed folder is named by its path; "!:\" alone names the whole
    // drive, no folder of the package's.
    return removed && target.size() > 3 ? PhoneTargetFault::None : PhoneTargetFault::NoFileName;
}

} // namespace sis
