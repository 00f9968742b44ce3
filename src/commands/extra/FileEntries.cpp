/*
 * Composes the PKG statement that copies or embeds a given file, and adds paths to a batch list.
 * AddFileEntry chooses the target folder from the file's extension and from whether the platform
 * is 0. SIS files take a separate route, where data read from the file itself decides whether it
 * fits the session. An empty string tells the caller that no statement could be made.
 */
#include "commands/extra/FileEntries.h"

#include "sis/common/FileData.h"

namespace commands {

namespace {

// Without a "/" lastIndexOf gives -1, so mid starts at 0 and the whole text is the name.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString extensionOf(const QString &name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
}

QString copyTo(const QString &path, const QString &target)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside the path is not taken
    // for a placeholder.
    return QStringLiteral("\"%1\"-\"%2\",FILE").arg(path, target);
}

// The embedded-SIS statement when the file's format suits the session.
QString embeddedSis(const QString &path, int platform)
{
    const QString head = sis::extractFileData(path, 1, 4).trimmed();
    if (head.isEmpty())
        return QString();
    QString uid;
    // Must agree with the platform at the end: true fits only a platform other than 0, false only
    // platform 0.
    bool symbian9 = true;
    // The leading value decides where the UID is read: position 9 or 25 for the two known values,
    // while any other value is itself the UID.
    if (head == QLatin1String("10201A7A"))
        uid = sis::extractFileData(path, 9, 4);
    else if (head == QLatin1String("0000000D"))
        uid = sis::extractFileData(path, 25, 4);
    else {
        symbian9 = false;
        uid = head;
    }
    // A file too short for its UID cannot be embedded.
    if (uid.isEmpty() || symbian9 != (platform != 0))
        return QString();
    return QStringLiteral("@\"%1\",(0x%2) ").arg(path, uid);
}

} // namespace

QString packageNameOf(const QString &outputSisPath)
{
    // The later of the two separators wins, so "out\a/my.app.sis" gives "my".
    const QString name = outputSisPath.mid(
        std::max(outputSisPath.lastIndexOf(QLatin1Char('/')), outputSisPath.lastIndexOf(QLatin1Char('\\'))) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString AddFileEntry(const QString &path, const FileEntryContext &ctx)
{
    // Tested before anything else because every statement below puts the path between double
    // quotes.
    if (path.contains(QLatin1Char('"')) || path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')))
        return QString();
    const QString n = fileNameOf(path);
    const QString e = extensionOf(n);
    const QString a = packageNameOf(ctx.OutputSisPath);
    if (e == QLatin1String("txt"))
        return QStringLiteral("\"%1\"-\"\", FT").arg(path);
    if (ctx.TargetPlatform != 0) {
        if (e.startsWith(QLatin1Char('r')) || e == QLatin1String("mif") || e == QLatin1String("mbm")
            || e == QLatin1String("aif"))
            return copyTo(path, QStringLiteral("!:\\resource\\apps\\") + n);
        if (e == QLatin1String("exe") || e == QLatin1String("dll"))
            return copyTo(path, QStringLiteral("!:\\sys\\bin\\") + n);
        if (e == QLatin1String("sis") || e == QLatin1String("sisx"))
            return embeddedSis(path, ctx.TargetPlatform);
        // Drops the "0x" in front: "0xA0001234" becomes "a0001234".
        const QString u = ctx.AppUid.mid(2, 8).toLower();
        return copyTo(path, QStringLiteral("!:\\private\\%1\\%2\\%3").arg(u, a, n));
    }
    if (e == QLatin1String("dll"))
        return copyTo(path, QStringLiteral("!:\\System\\Libs\\") + n);
    if (e == QLatin1String("exe"))
        return copyTo(path, QStringLiteral("!:\\System\\Programs\\") + n);
    if (e == QLatin1String("class"))
        return copyTo(path, QStringLiteral("!:\\System\\Java\\classes\\") + n);
    if (e == QLatin1String("jar"))
        return copyTo(path, QStringLiteral("!:\\System\\Java\\ext\\") + n);
    if (e == QLatin1String("sis"))
        return embeddedSis(path, ctx.TargetPlatform);
    return copyTo(path, QStringLiteral("!:\\System\\Apps\\%1\\%2").arg(a, n));
}

bool OpenMultiFiles(QList<BatchRow> &rows, const QStringList &paths)
{
    if (paths.size() == 1) {
        rows.append({paths.first(), QString()});
        return true;
    }
    for (const QString &p : paths) {
        const bool listed = std::any_of(rows.cbegin(), rows.cend(), [&p](const BatchRow &r) { return r.path == p; });
        if (!listed)
            rows.append({p, QString()});
    }
    // Reports on the paths given, not the rows added: a list of files already present still gives
    // true.
    return !paths.isEmpty();
}

} // namespace commands
