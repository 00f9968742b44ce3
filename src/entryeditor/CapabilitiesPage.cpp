/*
 * Composes the capability statement from key and value rows and reduces typed text to a whole
 * number the statement can carry. The builder joins rows as they stand, so the filter has to run
 * on the boxes beforehand.
 */
#include "entryeditor/CapabilitiesPage.h"

#include "pkg/compiler/ScriptCompiler.h"

#include <QRegularExpression>
#include <QStringList>

namespace entryeditor {

PageBuild buildCapabilitiesStatement(const QVector<KeyValueRow> &rows, int targetPlatform)
{
    if (rows.isEmpty())
        return refuse(targetPlatform == 1 ? QStringLiteral("Please specify the properties value")
                                          : QStringLiteral("Please specify the capaility pair value"));
    QStringList pairs;
    for (const KeyValueRow &r : rows)
        pairs << r.key + QLatin1Char('=') + r.value;
    return {QStringLiteral("+(") + pairs.join(QLatin1Char(',')) + QLatin1Char(')'), QString()};
}

QString capabilityNumberFilter(const QString &text)
{
    QString s = text;
    cv::compiler::RepText(s);
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    // An empty text or a lone "-" fails here too and becomes "0".
    if (!whole.match(s).hasMatch())
        return QStringLiteral("0");
    bool ok = false;
    // Longer texts skip the conversion and leave ok false, so they also end as "0".
    const qlonglong n = s.size() > 18 ? 0 : s.toLongLong(&ok);
    if (!ok || n > 2147483647LL)
        return QStringLiteral("0");
    return s;
}

} // namespace entryeditor
