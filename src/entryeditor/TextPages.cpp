#include "entryeditor/TextPages.h"

#include "sis/common/PhonePath.h"

namespace entryeditor {

PageBuild buildRemoveStatement(const QString &path)
{
    if (!sis::hasPhoneDrive(path))
        return refuse(QStringLiteral("Please specify file or folder to remove"));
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
