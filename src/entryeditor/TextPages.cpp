#include "entryeditor/TextPages.h"

#include "entryeditor/CopyPage.h"
#include "sis/common/PhonePath.h"

namespace entryeditor {

PageBuild buildRemoveStatement(const QString &path)
{
    // The phone's rule for a removed file's target (a folder, or files by
    // a wildcard name, allowed); a path without a drive, or the drive
    // alone, names nothing to remove.
    const sis::PhoneTargetFault fault = sis::phoneTargetFault(sis::PhoneTargetKind::RemovedFile, path);
    if (fault == sis::PhoneTargetFault::NoDrive || fault == sis::PhoneTargetFault::NoFileName)
        return refuse(QStringLiteral("Please specify file or folder to remove"));
    if (const QString why = targetRefusal(fault); !why.isEmpty())
        return refuse(why);
    return {QStringLiteral("\"\"-") + quoted(path) + QStringLiteral(",FILENULL    "), QString()};
}

CommentBuild buildCommentStatement(const QString &box)
{
    CommentBuild c;
    c.box = box;
    c.box.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    c.box.replace(QLatin1Char('\n'), QStringLiteral("\n;"));
    if (c.box.isEmpty()) {
        c.build = refuse(QStringLiteral("Please write any comment"));
        return c;
    }
    QString text = c.box;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    c.build.statement = QLatin1Char(';') + text + QStringLiteral("    ");
    return c;
}

} // namespace entryeditor
