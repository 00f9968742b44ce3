/*
 * Turns the stored naming settings into lists and back, derives the source extension shown beside
 * each target extension, and collects the values the naming controls open with. preparePage0() and
 * addExtension() both take a row's second column from derivedSourceExtension(), so listed and
 * newly added rows follow one rule. The functions keep no state and write nothing to the store.
 */
#include "preferences/Naming.h"

#include "shell/MainSettings.h"

namespace preferences {

QStringList parseRepExt(const QString &text)
{
    return shell::splitSourceExtensions(text);
}

QString joinRepExt(const QStringList &extensions)
{
    return extensions.join(QLatin1Char('\\'));
}

int sourceNameStyleFrom(const QString &text)
{
    return shell::toWholeNumber(text).value_or(0);
}

QString derivedSourceExtension(const QString &extension)
{
    // "rsc" gives "r" + "xx" = "rxx", and "jpeg" gives "jpxx"; a two-letter "db" keeps both
    // letters and gives "dbxx".
    const QString stem = extension.size() <= 2 ? extension : extension.left(extension.size() - 2);
    return stem + QStringLiteral("xx");
}

ExtensionRow extensionRow(const QString &extension)
{
    return {extension, derivedSourceExtension(extension)};
}

bool addExtension(QList<ExtensionRow> &rows, const QString &typed)
{
    const QString wanted = typed.trimmed().toLower();
    for (const ExtensionRow &r : rows)
        if (r.target.trimmed().toLower() == wanted)
            return false;
    // The target keeps the text as typed, while the comparison and the derived column use it
    // trimmed: " RSC" is refused when "rsc" is listed.
    rows.append({typed, derivedSourceExtension(typed.trimmed())});
    return true;
}

QString namingExample(int comboRow)
{
    switch (comboRow) {
    case 0: return QStringLiteral("eg. My File_01.???");
    case 1: return QStringLiteral("eg. My File_EN.???");
    case 2: return QStringLiteral("eg. My File_EngLish.???");
    default: return QString();
    }
}

QString filterExtensionText(const QString &text)
{
    QString t = text;
    for (;;) {
        QString next = t;
        for (const QChar c : {u'/', u'|', u'\\', u'*', u'?', u'<', u'>', u'"'})
            next.remove(c);
        next.remove(QLatin1Char('.'));
        if (next == t)
            return t;
        t = next;
    }
}

Page0 preparePage0(int buildLogLimit, int sourceNameStyle, const QStringList &sourceExtensions)
{
    Page0 p;
    p.buildLogEntries = kBuildLogEntries;
    // indexOf() gives -1 for a limit that is not in the list, so the box then has no choice; 51200
    // gives row 1.
    p.buildLogIndex = kBuildLogLimits.indexOf(buildLogLimit);
    if (sourceNameStyle < 1) {
        p.userName = false;
    } else {
        // Styles count from 1 and rows from 0: style 2 chooses row 1.
        p.userName = true;
        // A hand-edited style above 3 names no row.
        p.nameRow = sourceNameStyle <= 3 ? sourceNameStyle - 1 : -1;
    }
    if (!sourceExtensions.isEmpty()) {
        for (const QString &e : sourceExtensions)
            p.rows.append(extensionRow(e));
        p.userExtensions = true;
    } else {
        p.rows = {extensionRow(QStringLiteral("rsc")), extensionRow(QStringLiteral("txt"))};
        p.userExtensions = false;
    }
    return p;
}

} // namespace preferences
