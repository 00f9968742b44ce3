/*
 * Turns header text into box values and back by cutting strings, with no state kept between calls.
 * The version and UID filters lean on the compiler's RepText and on allHex, and answer bad input
 * with a fixed default instead of an error. Options pass through readHeaderOptions into
 * OptionBoxes and out again through saveSisOption, both reading the type table of the given
 * platform. Product and dependency statements are cut at commas and at their last opening brace,
 * then cleaned by cleanField; composeDependency writes a row in a form splitDependency can read
 * again.
 */
#include "header/HeaderFields.h"

#include "packaging/SisTargetName.h"
#include "header/HeaderTables.h"
#include "pkg/compiler/ScriptCompiler.h"

namespace header {

using namespace Qt::StringLiterals;

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Empty text passes, which is why filterVersion tests for emptiness itself. The UID filters skip
// their prefix before asking, since its x is no hexadecimal digit.
bool allHex(QStringView text, QStringView alsoAllowed = {})
{
    for (QChar c : text) {
        if (!isHexDigit(c) && !alsoAllowed.contains(c))
            return false;
    }
    return true;
}

QString removeBrackets(QString text)
{
    for (QChar c : {u'(', u')', u'{', u'}', u'#'})
        text.remove(c);
    return text;
}

// The cleaning shared by the product line's parts and the dependency fields:
// line breaks out, then brackets and "#", blanks trimmed, quotes out.
QString cleanField(QString text, bool dropTrailingComma)
{
    text.remove(u"\r\n"_s);
    // The blanks must go before the comma test: the build part of "0, {" arrives as "0, " and has
    // to end as "0".
    if (dropTrailingComma) {
        text = text.trimmed();
        if (text.endsWith(u','))
            text.chop(1);
    }
    text = removeBrackets(text).trimmed();
    // Quotes go after the trimming, so blanks inside them survive: {" A"} ends as A with its
    // leading blank.
    text.remove(u'"');
    return text;
}

bool hasPrefix0x(const QString &text)
{
    return text.startsWith(u"0x"_s, Qt::CaseInsensitive);
}

} // namespace

QString filterPunctuation(const QString &text)
{
    QString t = text;
    return cv::compiler::RepText(t);
}

QString filterVersion(const QString &text)
{
    QString t = filterPunctuation(text);
    for (QChar c : {u' ', u'\r', u'\n', u'\t'})
        t.remove(c);
    // An emptied box gives 0 too: the header statement needs a number in
    // each of its version places.
    return !t.isEmpty() && allHex(t) ? t : u"0"_s;
}

QString filterAppUid(const QString &text)
{
    const QString t = filterPunctuation(text);
    if (!hasPrefix0x(t) || !allHex(QStringView(t).mid(2)))
        return u"0x01000000"_s;
    return t;
}

QString filterSisFile(const QString &text, int targetPlatform)
{
    return build::normalizeSisTargetName(text, targetPlatform);
}

QString filterQuotedBox(const QString &text)
{
    QString t = text;
    t.remove(u'"');
    return t;
}

QString filterDependencyUid(const QString &text)
{
    const QString t = filterPunctuation(text);
    if (!hasPrefix0x(t))
        return u"0x01000000"_s;
    if (!allHex(QStringView(t).mid(2)))
        return u"0x00000000"_s;
    return t;
}

QString filterDependencyVersion(const QString &text)
{
    const QString t = filterPunctuation(text);
    return allHex(t, u"-") ? t : u"0"_s;
}

OptionBoxes readHeaderOptions(const QStringList &options, int targetPlatform, OptionBoxes start)
{
    OptionBoxes boxes = start;
    const auto &types = packageTypes(targetPlatform);
    for (QString option : options) {
        // Inner blanks go as well and the case is folded, so "type = pa" is compared, and if need
        // be kept, as "TYPE=PA".
        for (QChar c : {u'\r', u'\n', u'\t', u' '})
            option.remove(c);
        option = option.trimmed().toUpper();

        for (const HeaderOption &h : headerOptions()) {
            // Matching is by substring and the loop does not stop at a hit, so one entry can set
            // several boxes.
            if (!option.contains(h.entry) && !option.contains(h.shortForm))
                continue;
            switch (h.box) {
            case HeaderOptionBox::Unicode: boxes.unicode = true; break;
            case HeaderOptionBox::CloseApp: boxes.closeApp = true; break;
            // This keyword stands for no compression, so finding it clears a box that is ticked by
            // default.
            case HeaderOptionBox::Compress: boxes.compress = false; break;
            }
        }

        int row = -1;
        // There is no break here: when several rows match, the last one wins.
        for (int r = 0; r < types.size(); ++r) {
            if (option.contains(types[r].shortForm) || option.contains(types[r].entry))
                row = r;
        }
        if (row >= 0) {
            boxes.typeRow = row;
            // A chosen row and a kept type exclude each other; the last type entry among the
            // options decides.
            boxes.keptType.clear();
        } else if (option.startsWith(u"TYPE="_s)) {
            // A type these rows do not offer (an older-platform type in a
            // Symbian 9 header, or a preinstalled package's PA / PP) stays
            // what it is; turning it into an application would change the
            // package at the next regeneration.
            boxes.typeRow = -1;
            boxes.keptType = option;
        }
    }
    return boxes;
}

QStringList saveSisOption(const OptionBoxes &boxes, int targetPlatform)
{
    QStringList out;
    for (const HeaderOption &h : headerOptions()) {
        bool ticked = false;
        switch (h.box) {
        case HeaderOptionBox::Unicode: ticked = boxes.unicode; break;
        case HeaderOptionBox::CloseApp: ticked = boxes.closeApp; break;
        case HeaderOptionBox::Compress: ticked = boxes.compress; break;
        }
        // An option with writtenWhenTicked false is written for a clear box, so one test serves
        // both kinds.
        if (ticked == h.writtenWhenTicked)
            out << h.entry;
    }
    const auto &types = packageTypes(targetPlatform);
    // A row outside this platform's table counts as none chosen. The last branch needs a table
    // with at least one type.
    if (boxes.typeRow >= 0 && boxes.typeRow < types.size())
        out << types[boxes.typeRow].entry;
    else if (!boxes.keptType.isEmpty())
        out << boxes.keptType;
    else
        out << types.first().entry;
    return out;
}

// Walks the statement comma by comma, each part keeping its comma.
// (0x101F6F88),0,0,0,{"Series60ProductID"} gives "(0x101F6F88),", three times "0," and the brace
// group; parts 1 to 3 become the version 0, 0, 0, and the UID in part 0 is not returned.
std::optional<ProductVersion> cutProductStatement(const QString &statement)
{
    QStringList parts;
    const int lastBrace = statement.lastIndexOf(u'{');
    qsizetype pos = 0;
    while (pos < statement.size()) {
        const qsizetype comma = statement.indexOf(u',', pos);
        if (comma < 0) {
            parts << statement.mid(pos);
            break;
        }
        qsizetype end = comma;
        if (parts.size() + 1 == 4) {
            // The fourth part runs up to the names' brace; with no brace
            // after the scan position the cutting could not move on.
            if (lastBrace <= pos)
                return std::nullopt;
            // Ends just before the brace, so the next part begins with it, and further commas
            // ahead of the brace stay in this part.
            end = lastBrace - 1;
        }
        parts << statement.mid(pos, end - pos + 1);
        pos = end + 1;
    }
    if (parts.size() < 5)
        return std::nullopt;

    auto clean = [&](int i) {
        QString p = parts[i];
        // Part 3 can hold commas of its own, so it loses only a trailing one, in cleanField.
        if (i != 3)
            p.remove(u',');
        return cleanField(p, i == 3);
    };
    ProductVersion v{clean(1), clean(2), clean(3)};
    if (v.build.isEmpty())
        v.build = u"0"_s;
    return v;
}

// For (0x101F7961),1,0,0,{"A","B"} the first three commas give UID, major and minor, the text up
// to the brace gives the build, and the rest splits into names: 0x101F7961, 1, 0, 0, A, B.
QStringList splitDependency(const QString &statement)
{
    const QString s = QString(statement).remove(u';');
    QStringList raw;
    qsizetype pos = 0;
    bool rest = true;
    for (int i = 0; i < 3; ++i) {
        const qsizetype comma = s.indexOf(u',', pos);
        if (comma < 0) {
            raw << s.mid(pos);
            rest = false;
            break;
        }
        raw << s.mid(pos, comma - pos);
        pos = comma + 1;
    }
    if (rest) {
        const qsizetype brace = s.lastIndexOf(u'{');
        // Without a brace after the third comma, the build is simply the first piece of the split
        // below.
        if (brace >= pos) {
            raw << s.mid(pos, brace - pos);
            pos = brace;
        }
        raw << s.mid(pos).split(u',');
    }
    if (raw.size() > 200)
        raw.resize(200);

    QStringList fields;
    for (int i = 0; i < raw.size(); ++i)
        fields << cleanField(raw[i], i == 3);
    return fields;
}

QList<DependencyRow> dependencyRows(const QStringList &statements, int nameColumns)
{
    QList<DependencyRow> rows;
    for (const QString &statement : statements) {
        const QStringList f = splitDependency(statement);
        if (f.size() < 5)
            continue;
        DependencyRow row{statement, f[0], f[1], f[2], f[3], {}};
        // Missing names become empty cells and surplus ones get no cell, though row.statement
        // still holds the full text.
        for (int k = 0; k < nameColumns; ++k)
            row.names << (4 + k < f.size() ? f[4 + k] : QString());
        rows << row;
    }
    return rows;
}

QString composeDependency(const DependencyRow &row, int languageCount)
{
    // A count of 0 still writes one name, and names the row lacks are written as empty quotes to
    // keep one text per language.
    const int count = languageCount < 2 ? 1 : languageCount;
    QStringList quoted;
    for (int k = 0; k < count; ++k)
        quoted << u'"' + (k < row.names.size() ? row.names[k] : QString()) + u'"';
    return u"("_s + row.uid + u"),"_s + row.major + u',' + row.minor + u',' + row.build
        + u", {"_s + quoted.join(u',') + u'}';
}

} // namespace header
