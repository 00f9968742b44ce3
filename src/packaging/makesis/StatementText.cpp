#include "packaging/makesis/StatementText.h"

#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/LanguageTables.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace makesis {


// The UID an embedded SIS statement names: the number in its last "(".
std::optional<qint64> embeddedUid(const QString &statement)
{
    const qsizetype paren = statement.lastIndexOf(u'(');
    if (paren < 0)
        return std::nullopt;
    return number(QStringView(statement).mid(paren));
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
