/*
 * Turns a text into a list of strings, one for each line that ScriptLines counts in it.
 */
#include "packaging/makesis/PackageBuilder.h"

#include <QStringList>

namespace makesis {

QStringList normalizeLines(const QString &text)
{
    const ScriptLines lines(text);
    QStringList out;
    qsizetype from = 0;
    for (int i = 0; i < lines.count(); ++i)
        out << lines.next(from).toString();
    return out;
}

} // namespace makesis
