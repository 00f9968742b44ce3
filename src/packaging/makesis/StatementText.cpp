#include "packaging/makesis/StatementText.h"

#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/LanguageTables.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace makesis {


// The double-quoted texts of a statement, in order.
QStringList quotedTexts(QStringView s)
{
    QStringList out;
    qsizetype i = 0;
    while ((i = s.indexOf(u'"', i)) >= 0) {
        const qsizetype close = s.indexOf(u'"', i + 1);
        if (close < 0)
            break;
        out << s.mid(i + 1, close - i - 1).toString();
        i = close + 1;
    }
    return out;
}

// Splits at the separator outside quotes, braces and parentheses.
QStringList splitTop(QStringView s, QChar sep)
{
    QStringList out;
    forEachTop(s, sep, [&](QStringView part) {
        out << part.toString();
        return true;
    });
    return out;
}

// The part of s after its first top-level {...} group (or after pos 0).
static qsizetype closeOfGroup(QStringView s, qsizetype open, QChar o, QChar c)
{
    bool quote = false;
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        if (s[i] == u'"')
            quote = !quote;
        else if (!quote && s[i] == o)
            ++depth;
        else if (!quote && s[i] == c && --depth == 0)
            return i;
    }
    return -1;
}

// A view, not a copy, is cut at each bracket: a run of 400,000 brackets
// costs one pass, not one copy of the rest per bracket.
std::optional<qint64> number(QStringView word)
{
    word = word.trimmed();
    while (word.startsWith(u'(') || word.startsWith(u'['))
        word = word.mid(1).trimmed();
    while (word.endsWith(u')') || word.endsWith(u']'))
        word.chop(1);
    word = word.trimmed();
    bool negative = false;
    if (word.startsWith(u'-')) {
        negative = true;
        word = word.mid(1);
    }
    const bool hex = word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QStringView digits = hex ? word.mid(2) : word;
    bool ok = false;
    qulonglong u = digits.toULongLong(&ok, hex ? 16 : 10);
    if (!ok) {
        // More digits than 64 bits hold: a value no field takes, kept out of
        // reach of every field rather than read as nothing or wrapped.
        const bool allDigits = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
            return c.unicode() < 128 && (hex ? isxdigit(c.toLatin1()) : isdigit(c.toLatin1()));
        });
        if (!allDigits)
            return std::nullopt;
        u = std::numeric_limits<qulonglong>::max();
    }
    const qint64 v = u > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                         : qint64(u);
    return negative ? -v : v;
}

// The UID an embedded SIS statement names: the number in its last "(".
std::optional<qint64> embeddedUid(const QString &statement)
{
    const qsizetype paren = statement.lastIndexOf(u'(');
    if (paren < 0)
        return std::nullopt;
    return number(QStringView(statement).mid(paren));
}

// A package name: quoted pieces and <n> character codes run together.
static QString nameText(QStringView s)
{
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] == u'"') {
            const qsizetype close = s.indexOf(u'"', i + 1);
            if (close < 0)
                break;
            out += s.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (s[i] == u'<') {
            const qsizetype close = s.indexOf(u'>', i);
            if (close < 0)
                break;
            if (const auto n = number(s.mid(i + 1, close - i - 1).toString()); n && *n >= 0 && *n <= 0x10FFFF)
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&*n), 1).left(*n > 0xFFFF ? 2 : 1);
            i = close + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The names of a {...} group: one per top-level comma.
QStringList groupNames(QStringView group)
{
    QStringList out;
    for (const QString &item : splitTop(group, u','))
        out << nameText(item);
    return out;
}

QStringView insideBraces(QStringView s, qsizetype *after)
{
    const qsizetype open = s.indexOf(u'{');
    const qsizetype close = open < 0 ? -1 : closeOfGroup(s, open, u'{', u'}');
    if (open < 0 || close < 0) {
        if (after)
            *after = s.size();
        return {};
    }
    if (after)
        *after = close + 1;
    return s.mid(open + 1, close - open - 1);
}

// &EN,FR(1024),260: the language number of each item (a dialect's own
// number when given); nullopt for an unknown code.
std::vector<std::optional<qint64>> languageNumbers(const QString &statement)
{
    std::vector<std::optional<qint64>> out;
    for (QString item : splitTop(QStringView(statement).mid(statement.indexOf(u'&') + 1), u',')) {
        item = item.trimmed();
        std::optional<qint64> v;
        if (const qsizetype paren = item.indexOf(u'('); paren >= 0) {
            if (const auto dialect = number(item.mid(paren)); dialect && *dialect >= 0)
                v = *dialect;
        } else if (const auto num = number(item); num && *num >= 0) {
            v = *num;
        } else if (!item.isEmpty()) {
            // Each code names one number (numbers without a code are
            // written as numbers).
            for (int k = 1; k <= 98 && !v; ++k)
                if (cv::parsers::languageNumberCode(k).compare(item, Qt::CaseInsensitive) == 0)
                    v = k;
        }
        out.push_back(v);
    }
    return out;
}

// What stands between an option list's "(" and its last ")"; nullopt
// when it has no such pair.
static std::optional<QStringView> optionListBody(const QString &statement)
{
    const qsizetype open = statement.indexOf(u'(');
    const qsizetype close = statement.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return std::nullopt;
    return QStringView(statement).mid(open + 1, close - open - 1);
}

// !({"a","b"},{"c","d"}): the names of each option, per language.
std::vector<QStringList> optionGroups(const QString &statement)
{
    std::vector<QStringList> out;
    if (const std::optional<QStringView> body = optionListBody(statement))
        forEachTop(*body, u',', [&](QStringView group) {
            out.push_back(groupNames(insideBraces(group)));
            return true;
        });
    return out;
}

// Whether an option list holds more options than a condition can name,
// counted without a list of them: a line of millions of options would cost
// hundreds of bytes each.
bool holdsTooManyOptions(const QString &statement)
{
    qsizetype options = 0;
    if (const std::optional<QStringView> body = optionListBody(statement))
        forEachTop(*body, u',', [&](QStringView) { return ++options <= maxOptions(); });
    return options > maxOptions();
}

// The key=value pairs of +(k=v,...); nullopt when one is not written so.
std::optional<std::vector<std::pair<qint64, qint64>>> keyValuePairs(const QString &statement)
{
    std::vector<std::pair<qint64, qint64>> out;
    const qsizetype open = statement.indexOf(u'(');
    const qsizetype close = statement.lastIndexOf(u')');
    if (open < 0 || close < open)
        return out;
    for (const QString &pair : splitTop(QStringView(statement).mid(open + 1, close - open - 1), u',')) {
        const QStringList kv = pair.split(u'=');
        const auto k = number(kv.value(0)), v = number(kv.value(1));
        if (kv.size() != 2 || !k || !v)
            return std::nullopt;
        out.push_back({*k, *v});
    }
    return out;
}


DependencyFields dependencyFields(const QString &statement)
{
    const QStringList f = splitTop(statement, u',');
    DependencyFields d;
    d.uidValue = number(f.value(0)).value_or(0);
    d.uid = quint32(d.uidValue);
    d.major = number(f.value(1)).value_or(0);
    d.minor = number(f.value(2)).value_or(0);
    const QString build = f.value(3);
    const qsizetype tilde = build.indexOf(u'~');
    d.build = number(tilde < 0 ? build : build.left(tilde)).value_or(0);
    if (tilde >= 0)
        d.to = std::array<qint64, 3>{number(build.mid(tilde + 1)).value_or(0), number(f.value(4)).value_or(0),
                                     number(f.value(5)).value_or(0)};
    d.names = groupNames(insideBraces(statement));
    return d;
}

// The password of a signature statement: *"key","certificate",KEY="password".
// Only a KEY option after the two names counts (the names themselves often
// hold "key").
static QString signaturePassword(const QString &statement)
{
    qsizetype at = 0;
    for (int quote = 0; quote < 4 && at >= 0; ++quote)
        at = statement.indexOf(u'"', quote == 0 ? 0 : at + 1);
    if (at < 0)
        return {};
    QStringView rest = QStringView(statement).mid(at + 1).trimmed();
    if (!rest.startsWith(u','))
        return {};
    rest = rest.mid(1).trimmed();
    if (!rest.startsWith(QLatin1String("KEY"), Qt::CaseInsensitive))
        return {};
    rest = rest.mid(3).trimmed();
    if (!rest.startsWith(u'='))
        return {};
    return quotedTexts(rest.mid(1)).value(0);
}

SignatureRequest signatureRequest(const QString &statement, const QString &pkgFolder, int line)
{
    const QStringList q = quotedTexts(statement);
    SignatureRequest s;
    s.line = line;
    s.keyPath = resolveSource(pkgFolder, q.value(0));
    s.certificatePath = resolveSource(pkgFolder, q.value(1));
    s.password = signaturePassword(statement);
    return s;
}

// ---- the file statements ------------------------------------------------



static FileOptions fileOptions(const QStringList &words)
{
    FileOptions o;
    static const std::map<QString, int> table = {
        {"FF", 1}, {"FILE", 1}, {"FT", 2}, {"FILETEXT", 2}, {"FR", 3}, {"FILERUN", 3}, {"FN", 4}, {"FILENULL", 4},
        {"FM", 5}, {"FILEMIME", 5}, {"TC", 10}, {"TEXTCONTINUE", 10}, {"TS", 11}, {"TEXTSKIP", 11}, {"TA", 12},
        {"TEXTABORT", 12}, {"TE", 13}, {"TEXTEXIT", 13}, {"RI", 21}, {"RUNINSTALL", 21}, {"RR", 22},
        {"RUNREMOVE", 22}, {"RB", 23}, {"RUNBOTH", 23}, {"RS", 30}, {"RUNSENDEND", 30}, {"RW", 31},
        {"RUNWAITEND", 31}};
    for (const QString &raw : words) {
        const QString w = raw.trimmed();
        if (w.isEmpty())
            continue;
        if (w.startsWith(u'"')) {
            o.mime = quotedTexts(w).value(0);
            continue;
        }
        const auto it = table.find(w.toUpper());
        if (it == table.end()) {
            o.bad = w;
            continue;
        }
        const int v = it->second;
        if (v >= 1 && v <= 5)
            o.kind = FileKind(v - 1);
        else if (v >= 10 && v <= 13)
            o.textOption = v - 10;
        else if (v >= 21 && v <= 23)
            o.runWhen = v - 20;
        else if (v == 30)
            o.runSendEnd = true;
        else if (v == 31)
            o.runWaitEnd = true;
    }
    return o;
}


FileStatement fileStatement(const QString &s, bool languageDependent)
{
    FileStatement f;
    qsizetype after = 0;
    if (languageDependent) {
        f.sources = quotedTexts(insideBraces(s, &after));
    } else {
        const qsizetype open = s.indexOf(u'"');
        const qsizetype close = open < 0 ? -1 : s.indexOf(u'"', open + 1);
        if (close < 0)
            return f;
        f.sources << s.mid(open + 1, close - open - 1);
        after = close + 1;
    }
    const QStringView rest = QStringView(s).mid(after);
    const qsizetype dash = rest.indexOf(u'-');
    const qsizetype open = dash < 0 ? -1 : rest.indexOf(u'"', dash);
    const qsizetype close = open < 0 ? -1 : rest.indexOf(u'"', open + 1);
    if (close < 0)
        return f;
    f.target = rest.mid(open + 1, close - open - 1).toString();
    QStringList words = splitTop(rest.mid(close + 1), u',');
    f.options = fileOptions(words);
    f.ok = true;
    return f;
}


FileNode fileNode(EntryKind kind)
{
    switch (kind) {
    case EntryKind::CopyLangFile: case EntryKind::ExecuteLangFile: case EntryKind::OpenLangFile:
    case EntryKind::ShowLangText:
        return {true, true, false};
    case EntryKind::LangEmbeddedSis:
        return {true, true, true};
    case EntryKind::EmbeddedSis:
        return {true, false, true};
    case EntryKind::CopyFile: case EntryKind::ExecuteFile: case EntryKind::OpenFile: case EntryKind::ShowText:
    case EntryKind::RemovedFile:
        return {true, false, false};
    default:
        return {};
    }
}

// Whether a node takes a record of the older format: each condition line,
// the option list and each file statement do, and their number must fit 16
// bits.
bool isLegacyRecord(EntryKind kind)
{
    return kind == EntryKind::If || kind == EntryKind::ElseIf || kind == EntryKind::Else || kind == EntryKind::EndIf
        || kind == EntryKind::OptionList || fileNode(kind).file;
}

QString fieldMessage(qint64 value, FieldWidth width, const QString &what)
{
    // A number of more digits than 64 bits hold is not repeated.
    const bool shown = value != std::numeric_limits<qint64>::max() && value != -std::numeric_limits<qint64>::max();
    return QStringLiteral("%1%2 does not fit its field (%3)")
        .arg(what, shown ? QStringLiteral(" ") + QString::number(value) : QString(), fieldRange(width));
}

} // namespace makesis
