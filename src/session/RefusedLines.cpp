#include "session/RefusedLines.h"

#include "pkg/parsers/ScriptLines.h"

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
    // The lines as the compile and makesis read them.
    for (qsizetype next = 0; next <= written.size();) {
        const QStringView line = cv::parsers::ScriptLines::next(written, next);
        QString key = comparable(line);
        if (key.isEmpty())
            continue;
        // A line with a pair of quotes is compared up to its last quote.
        if (key.count(u'"') >= 2)
            key.truncate(key.lastIndexOf(u'"') + 1);
        const qsizetype at = kept.indexOf(key, from);
        if (at < 0) {
            refused << line.toString();
            continue;
        }
        from = at + key.size();
    }
    return refused;
}

} // namespace session
