#include "header/HeaderLine.h"

namespace header {

namespace {

// Start and length of the header line in `script`; start -1 when none.
std::pair<qsizetype, qsizetype> headerLineSpan(const QString &script)
{
    qsizetype start = 0;
    while (start <= script.size()) {
        qsizetype end = script.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = script.size();
        qsizetype lineEnd = end;
        if (lineEnd > start && script.at(lineEnd - 1) == QLatin1Char('\r'))
            --lineEnd;
        qsizetype i = start;
        while (i < lineEnd && (script.at(i) == QLatin1Char(' ') || script.at(i) == QLatin1Char('\t')))
            ++i;
        if (i < lineEnd && script.at(i) == QLatin1Char('#'))
            return {start, lineEnd - start};
        if (end >= script.size())
            break;
        start = end + 1;
    }
    return {-1, 0};
}

} // namespace

QString packageHeaderLine(const QString &script)
{
    const auto [start, length] = headerLineSpan(script);
    return start < 0 ? QString() : script.mid(start, length);
}

QString withPackageHeaderLine(const QString &script, const QString &line)
{
    const auto [start, length] = headerLineSpan(script);
    if (start < 0)
        return script;
    QString out = script;
    out.replace(start, length, line);
    return out;
}

bool headerLinesDiffer(const QString &a, const QString &b)
{
    return packageHeaderLine(a).trimmed().compare(packageHeaderLine(b).trimmed(), Qt::CaseInsensitive) != 0;
}

} // namespace header
