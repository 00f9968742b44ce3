#include "session/RefusedLines.h"

#include <QFileInfo>

namespace session {

namespace {

QString comparable(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out += c.toCaseFolded();
    return out;
}

} // namespace

QStringList refusedLines(const QString &written, const QString &compiled)
{
    const QString kept = comparable(compiled);
    QStringList refused;
    qsizetype from = 0;
    const QString lines = QString(written).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    for (const QString &line : lines.split(u'\n')) {
        QString key = comparable(line);
        if (key.isEmpty())
            continue;
        // A line with a pair of quotes is compared up to its last quote.
        if (key.count(u'"') >= 2)
            key.truncate(key.lastIndexOf(u'"') + 1);
        const qsizetype at = kept.indexOf(key, from);
        if (at < 0) {
            refused << line;
            continue;
        }
        from = at + key.size();
    }
    return refused;
}

QString refusedAtOpenMessage(const QString &path, const QStringList &lines)
{
    const int shown = 10;
    QStringList list = lines.mid(0, shown);
    if (lines.size() > shown)
        list << QStringLiteral("... and %1 more").arg(lines.size() - shown);
    return QFileInfo(path).fileName()
        + QStringLiteral(" holds statements the session cannot hold as written; they are left out of the "
                         "session, and saving it writes the file without them:\r\n\r\n")
        + list.join(QStringLiteral("\r\n"));
}

} // namespace session
