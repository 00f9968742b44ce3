#include "header/ProductLine.h"

#include "header/HeaderTables.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace header {

using namespace Qt::StringLiterals;

namespace {

const QString kUndefined = u"UndefinedProductID"_s;

// The first product-ID name: between the first `{"` and the next quote.
QString firstName(const QString &statement)
{
    const qsizetype open = statement.indexOf(u"{\""_s);
    if (open < 0)
        return {};
    const qsizetype close = statement.indexOf(u'"', open + 2);
    if (close < 0)
        return {};
    return statement.mid(open + 2, close - open - 2);
}

// Every occurrence of the text between the first `open` and the `close`
// after it becomes `uid`.
QString renewBetween(const QString &statement, QChar open, QChar close, const QString &uid)
{
    const qsizetype a = statement.indexOf(open);
    if (a < 0)
        return statement;
    const qsizetype b = statement.indexOf(close, a + 1);
    if (b < 0)
        return statement;
    return replaceNoCase(statement, statement.mid(a + 1, b - a - 1), uid);
}

void takeRowUid(ProductLine &line)
{
    line.text6 = uidOf(devicePlatformRows(line.targetPlatform).at(line.row));
    line.productUid = line.text6;
}

bool rowChosen(const ProductLine &line)
{
    return line.row >= 0 && line.row < devicePlatformRows(line.targetPlatform).size();
}

} // namespace

QString replaceNoCase(const QString &text, const QString &before, const QString &after)
{
    if (before.isEmpty())
        return text;
    QString out = text;
    out.replace(before, after, Qt::CaseInsensitive);
    return out;
}

void updatePlatform(ProductLine &line)
{
    if (!line.text6.startsWith(u"0x"_s, Qt::CaseInsensitive))
        line.text6 = defaultProductUid(line.targetPlatform);
    line.productUid = line.text6;

    const int found = findDevicePlatformRow(line.targetPlatform, line.productUid);
    if (found >= 0) {
        line.row = found;
        line.comboText = shownText(devicePlatformRows(line.targetPlatform).at(found));
        updatePlatform2(line);
    } else {
        line.row = -1;
        line.comboText = kUndefined;
    }
    if (rowChosen(line))
        takeRowUid(line);

    QString s = line.statement;
    const QString old = s.isEmpty() ? QString() : firstName(s);
    s = replaceNoCase(s, old, rowChosen(line) ? devicePlatformRows(line.targetPlatform).at(line.row).productIdName
                                             : kUndefined);
    s = renewBetween(s, u'(', u')', line.productUid);
    // A Symbian 9 line keeps its UID in square brackets: a typed UID that
    // names no row must reach it too.
    s = renewBetween(s, u'[', u']', line.productUid);
    while (s.contains(u", "_s))
        s.replace(u", "_s, u","_s);
    line.statement = substituteVersionFields(s, line.fields);
}

void updatePlatform2(ProductLine &line)
{
    if (!rowChosen(line))
        return;
    const DevicePlatformRow &r = devicePlatformRows(line.targetPlatform).at(line.row);
    takeRowUid(line);

    QString s = line.statement;
    const QString old = s.isEmpty() ? QString() : firstName(s);
    if (!s.isEmpty()) {
        // One quoted name per language keeps the statement; half the quote
        // count is rounded to the even neighbour.
        const double half = std::nearbyint(double(s.count(u'"')) / 2.0);
        if (int(half) != line.languageCount)
            s.clear();
    }
    s = replaceNoCase(s, old, r.productIdName);
    s = renewBetween(s, u'(', u')', line.productUid);
    // A Symbian 9 line's UID sits in square brackets, with or without
    // blanks around it.
    s = renewBetween(s, u'[', u']', line.productUid);
    if (!s.isEmpty()) {
        line.statement = s;
        return;
    }
    const bool nine = line.targetPlatform != 0;
    QStringList names;
    for (int i = 0; i < std::max(line.languageCount, 1); ++i)
        names << u'"' + r.productIdName + u'"';
    line.statement = (nine ? u"["_s : u"("_s) + line.productUid + (nine ? u"],"_s : u"),"_s) + line.fields[0]
        + u',' + line.fields[1] + u',' + line.fields[2] + u",{"_s + names.join(u", "_s) + u'}';
}

QString substituteVersionFields(const QString &statement, const QString fields[3])
{
    // The comma that opens the name list: before the last "{" that has one.
    qsizetype nameComma = -1;
    for (qsizetype brace = statement.lastIndexOf(u'{'); brace >= 0 && nameComma < 0;
         brace = brace > 0 ? statement.lastIndexOf(u'{', brace - 1) : -1) {
        qsizetype p = brace - 1;
        while (p >= 0 && (statement.at(p) == u' ' || statement.at(p) == u'\r' || statement.at(p) == u'\n'))
            --p;
        if (p >= 0 && statement.at(p) == u',')
            nameComma = p;
    }
    const qsizetype c1 = statement.indexOf(u',');
    const qsizetype c2 = c1 < 0 ? -1 : statement.indexOf(u',', c1 + 1);
    const qsizetype c3 = c2 < 0 ? -1 : statement.indexOf(u',', c2 + 1);
    if (c3 < 0 || nameComma <= c3)
        return statement;

    // Each field from its comma to the next boundary; replacing back to
    // front keeps the earlier positions valid for values of any length.
    QString s = statement;
    s.replace(c3 + 1, nameComma - c3 - 1, fields[2]);
    s.replace(c2 + 1, c3 - c2 - 1, fields[1]);
    s.replace(c1 + 1, c2 - c1 - 1, fields[0]);
    return s;
}

} // namespace header
