/*
 * Turns text typed into or loaded for the condition page into what its controls accept, holding no
 * state of its own. The number filters judge a text by the chosen attribute row, so the row has to
 * be set before a text is filtered. Input that does not fit is replaced by a default and not
 * reported.
 */
#include "entryeditor/conditions/ConditionFields.h"

#include "pkg/compiler/ScriptCompiler.h"

#include <QRegularExpression>

namespace entryeditor::conditions {

int FinAttributeIndex(QString &text, int length, const QStringList &rows)
{
    // The text is trimmed before the first characters are taken, so the length counts from the
    // first character that is not blank.
    text = text.trimmed();
    text.replace(u'(', u' ').replace(u')', u' ');
    if (length < 0)
        return 0;
    const QString key = text.left(length).trimmed();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

bool enclosedWhole(const QString &t)
{
    if (t.size() < 2 || !t.startsWith(u'(') || !t.endsWith(u')'))
        return false;
    // The first "(" has to stay open until the last character: in "(A) = (1)" the depth is back at
    // 0 at position 2 of 9 characters, which gives false.
    int depth = 0;
    bool quoted = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')' && --depth == 0)
            return i == t.size() - 1;
    }
    return false;
}

bool isNumericText(const QString &text)
{
    // Digits may stand on just one side of the point, so "5." and ".5" both pass, while a lone "."
    // or a sign without digits does not.
    static const QRegularExpression number(
        QStringLiteral("^ *[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)? *$"));
    return number.match(text).hasMatch();
}

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

Filtered filterNumber(const QString &text, int attributeRow)
{
    // A path keeps every character as typed: a phone path may hold
    // brackets, commas, apostrophes and the like, and its blanks (trimmed
    // at every key, the blank before the next word would go). The
    // statement trims the path and refuses a double quote.
    if (attributeRow == ExistsRow)
        return {text, 0};
    QString t = text;
    cv::compiler::RepText(t);
    Filtered out{t.trimmed(), 0};
    if (attributeRow == OptionRow || out.text.isEmpty())
        return out;
    // A bare "0x" passes unchanged because the loop has no digit to check, which lets the prefix
    // be typed first. The limit of 10 leaves room for eight digits after it.
    if (out.text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        out.limit = 10;
        for (int i = 2; i < out.text.size(); ++i)
            if (!isHexDigit(out.text.at(i))) {
                out.text = QStringLiteral("0x00000000");
                break;
            }
        return out;
    }
    if (!isNumericText(out.text))
        out.text = QStringLiteral("0");
    return out;
}

Filtered filterValue(const QString &text, int attributeRow)
{
    Filtered out = filterNumber(text, attributeRow);
    if (attributeRow == OptionRow) {
        out.limit = 0;
        // Row 45 takes any text from the number filter, so "07", "0" and "0x5" all arrive here and
        // become "1".
        if (out.text.startsWith(u'0'))
            out.text = QStringLiteral("1");
    }
    return out;
}

Filtered filterOptionNumber(const QString &text)
{
    QString t = text;
    cv::compiler::RepText(t);
    // A blank text stays as it is, so the box can be emptied while typing.
    if (!t.trimmed().isEmpty() && !isNumericText(t))
        t = QStringLiteral("1");
    return {t, 0};
}

FieldRowLayout fieldRowFor(int attributeRow, const FieldRowLayout &current)
{
    FieldRowLayout l = current;
    switch (attributeRow) {
    case OptionRow:
    case ExistsRow:
        // Frame35 now spans 0 to 2295 and so covers both other frames, leaving the value alone in
        // view.
        l.Text4Width = 2055;
        l.Frame35Left = 0;
        l.Frame35Width = 2295;
        break;
    case OptionCompareRow:
        l.Text4Width = 975;
        l.Frame35Left = 2400;
        l.Frame35Width = 1215;
        l.Combo4Width = 1095;
        l.Frame34Left = 960;
        l.Frame34Width = 1335;
        break;
    case AppCapRow:
    case DevCapRow:
        break;
    // Frame34 starts at 0 here and hides Frame33; a negative row also ends in this layout.
    default:
        l.Text4Width = 975;
        l.Frame35Left = 2400;
        l.Frame35Width = 1215;
        l.Combo4Width = 2055;
        l.Frame34Left = 0;
        l.Frame34Width = 2295;
        break;
    }
    return l;
}

} // namespace entryeditor::conditions
