#include "session/RefusedLines.h"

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

} // namespace session
