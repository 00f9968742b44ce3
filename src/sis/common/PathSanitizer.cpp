/*
 * Turns names into relative local paths: they are split at either separator, parts that could
 * climb are dropped and refused characters replaced. sanitizeRelativePath and sanitizeComponent
 * share cleanPart, so both replace the same characters. safeLocalPath chains the steps, first the
 * sanitised name, then the join, then liesUnder on the joined path, all as text without reading
 * the disk.
 */
#include "sis/common/PathSanitizer.h"

#include <QDir>
#include <QStringList>

namespace sis {

namespace {

QString cleanPart(const QString &part)
{
    QString out;
    out.reserve(part.size());
    for (QChar c : part) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || c == QLatin1Char(':'))
            out += QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

} // namespace

QString sanitizeRelativePath(const QString &name)
{
    QStringList kept;
    QString part;
    // Ends the part gathered so far. A ".." is dropped, not resolved, so "a\..\b" gives "a/b" and
    // not "b".
    auto flush = [&] {
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."))
            kept << cleanPart(part);
        part.clear();
    };
    for (QChar c : name) {
        if (isSeparator(c))
            flush();
        else
            part += c;
    }
    flush();
    if (kept.isEmpty())
        return {};
    QString out = kept.join(QLatin1Char('/'));
    if (!name.isEmpty() && isSeparator(name.back()))
        out += QLatin1Char('/');
    return out;
}

QString withoutDrivePart(const QString &path)
{
    const qsizetype n = path.size();
    // A path too short to have the character passes that test, so "C" and "C:" count as drive
    // parts while "ab" fails on its second character.
    const bool driveShaped = (n < 2 || path[1] == QLatin1Char(':')) && (n < 3 || isSeparator(path[2]));
    if (driveShaped)
        return n <= 3 ? QString() : path.mid(3);
    qsizetype i = 0;
    while (i < n && isSeparator(path[i]))
        ++i;
    return path.mid(i);
}

QString sanitizeComponent(const QString &name)
{
    QString out = cleanPart(name);
    for (QChar &c : out) {
        if (isSeparator(c))
            c = QLatin1Char('_');
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

bool liesUnder(const QString &root, const QString &path)
{
    if (root.isEmpty())
        return false;
    QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(path);
    // Without the final "/" a path "/out2/x" would count as lying under "/out".
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return p.startsWith(r) && p.size() > r.size();
}

QString safeLocalPath(const QString &root, const QString &name)
{
    const QString rel = sanitizeRelativePath(name);
    if (rel.isEmpty() || root.isEmpty())
        return {};
    QString r = root;
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    const QString joined = r + rel;
    return liesUnder(r, joined) ? joined : QString();
}

} // namespace sis
