/*
 * Finds a script's header statements by the first character of each line, so that they can be
 * compared or carried into another script. Everything rests on headerSpans, which records where
 * the first line of each kind lies. The numbers headerKind returns index both that array and the
 * lists of headerStatements, so they must stay below kHeaderKinds and keep their order.
 */
#include "header/HeaderLine.h"

#include <algorithm>
#include <array>

namespace header {

namespace {

constexpr int kHeaderKinds = 7;

// The kind (index into headerStatements) of a line, -1 when none.
int headerKind(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty())
        return -1;
    switch (t.at(0).unicode()) {
    case '&': return 0;
    case '#': return 1;
    case '(':
    // Dependency statements open with a bracket too, so only a line containing productid counts.
    case '[': return t.contains(u"productid", Qt::CaseInsensitive) ? 2 : -1;
    case '*': return 3;
    case ':': return 4;
    case '%': return 5;
    case '=': return 6;
    default: return -1;
    }
}

struct Span
{
    // The length leaves out the line break: "&EN\r\n" at 0 gives length 3 and next 5.
    qsizetype start = -1, length = 0, next = 0; // next: past the line break
};

// The first line of each kind.
std::array<Span, kHeaderKinds> headerSpans(const QString &script)
{
    std::array<Span, kHeaderKinds> spans;
    qsizetype start = 0;
    while (start < script.size()) {
        qsizetype end = script.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? script.size() : end + 1;
        if (end < 0)
            end = script.size();
        qsizetype lineEnd = end;
        if (lineEnd > start && script.at(lineEnd - 1) == QLatin1Char('\r'))
            --lineEnd;
        const int kind = headerKind(QStringView(script).mid(start, lineEnd - start));
        if (kind >= 0 && spans[kind].start < 0)
            spans[kind] = {start, lineEnd - start, next};
        start = next;
    }
    return spans;
}

} // namespace

bool sameStatement(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QStringList headerStatements(const QString &script)
{
    QStringList out;
    // A line that was found is never blank, so an empty entry means the script lacks that kind.
    for (const Span &s : headerSpans(script))
        out << (s.start < 0 ? QString() : script.mid(s.start, s.length));
    return out;
}

bool headerStatementsDiffer(const QString &a, const QString &b)
{
    const QStringList x = headerStatements(a), y = headerStatements(b);
    for (int k = 0; k < kHeaderKinds; ++k)
        if (!sameStatement(x.at(k), y.at(k)))
            return true;
    return false;
}

QString withHeaderStatementsOf(const QString &script, const QString &from)
{
    const std::array<Span, kHeaderKinds> spans = headerSpans(script);
    const QStringList wanted = headerStatements(from);
    // From the end of the script, so that the spans before stay valid.
    std::array<int, kHeaderKinds> order;
    for (int k = 0; k < kHeaderKinds; ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return spans[a].start > spans[b].start; });
    QString out = script;
    for (int k : order) {
        const Span &s = spans[k];
        // A kind missing from script is not added, and a line differing only in case or outer
        // blanks stays as written.
        if (s.start < 0 || sameStatement(out.mid(s.start, s.length), wanted.at(k)))
            continue;
        // Removal takes the line break along, leaving no blank line; replacement keeps the
        // script's own break.
        if (wanted.at(k).isEmpty())
            out.remove(s.start, s.next - s.start);
        else
            out.replace(s.start, s.length, wanted.at(k));
    }
    return out;
}

QString packageHeaderLine(const QString &script)
{
    // Index 1 is the # kind; the list has an entry for each kind even for an empty script.
    return headerStatements(script).at(1);
}

} // namespace header
