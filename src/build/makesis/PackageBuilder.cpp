#include "build/makesis/PackageBuilder.h"

#include "build/makesis/BlockBalance.h"
#include "build/makesis/BuildLimits.h"
#include "build/makesis/MakesisCondition.h"
#include "build/makesis/TargetRule.h"
#include "platform/MemoryReuse.h"
#include "platform/TextCodec.h"
#include "platform/files/FileStamp.h"
#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/LanguageTables.h"
#include "sis/common/Deflate.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxParser.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <span>

#include <fcntl.h>
#include <unistd.h>

namespace makesis {

namespace {

using cv::compiler::EntryKind;
namespace lw = sis::legacy::writer;

// The errors in line order, the first kMaxKeptErrors of them.
void keepFirstErrors(BuildOutput &out)
{
    std::stable_sort(out.errors.begin(), out.errors.end(),
                     [](const BuildError &a, const BuildError &b) { return a.line < b.line; });
    if (out.errors.size() > kMaxKeptErrors)
        out.errors.resize(kMaxKeptErrors);
}

constexpr quint32 kSisxUid1 = 0x10201A7A;

// The capability set an executable's own image header declares, as a
// Symbian 9 file description stores it: the header's two words at 0x88,
// a zero upper word left out. Only an EKA2 EXE or DLL image (UID1
// 0x1000007A or 0x10000079, "EPOC" at 0x10) declares any; an image that
// declares none, like every other file, gets no capability field.
std::optional<QByteArray> imageCapabilities(const QByteArray &file)
{
    constexpr qint64 kCapabilities = 0x88;
    if (file.size() < kCapabilities + 8)
        return std::nullopt;
    const quint32 uid1 = sisx::word32(file, 0);
    if ((uid1 != 0x1000007A && uid1 != 0x10000079) || file.mid(0x10, 4) != QByteArrayLiteral("EPOC"))
        return std::nullopt;
    const quint32 low = sisx::word32(file, kCapabilities);
    const quint32 high = sisx::word32(file, kCapabilities + 4);
    if (low == 0 && high == 0)
        return std::nullopt;
    return file.mid(kCapabilities, high == 0 ? 4 : 8);
}

// ---- statement text ---------------------------------------------------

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

// Calls `piece` with each part of s between the separators outside
// quotes, braces and parentheses, trimmed; false from it ends the walk.
template <typename Piece>
void forEachTop(QStringView s, QChar sep, Piece piece)
{
    int depth = 0;
    bool quote = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"')
            quote = !quote;
        else if (!quote && (c == u'{' || c == u'(' || c == u'['))
            ++depth;
        else if (!quote && (c == u'}' || c == u')' || c == u']'))
            --depth;
        else if (!quote && depth == 0 && c == sep) {
            if (!piece(s.mid(from, i - from).trimmed()))
                return;
            from = i + 1;
        }
    }
    piece(s.mid(from).trimmed());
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
qsizetype closeOfGroup(QStringView s, qsizetype open, QChar o, QChar c)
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
QString nameText(QStringView s)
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

QStringView insideBraces(QStringView s, qsizetype *after = nullptr)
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
std::optional<QStringView> optionListBody(const QString &statement)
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

// (0xUID), major, minor, build[~major, minor, build], {"name", ...}
struct DependencyFields
{
    quint32 uid = 0;
    qint64 uidValue = 0; // as written, for the check that it fits
    qint64 major = 0, minor = 0, build = 0;
    // The upper end of a version range, when the statement gives one.
    std::optional<std::array<qint64, 3>> to;
    QStringList names;
};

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
QString signaturePassword(const QString &statement)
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

enum class FileKind { Install, Text, Run, Null, Mime };

struct FileOptions
{
    FileKind kind = FileKind::Install;
    QString mime;
    int textOption = 0;   // 0 TC, 1 TS, 2 TA, 3 TE
    int runWhen = 0;      // 0 none given, 1 RI, 2 RR, 3 RB
    bool runSendEnd = false;
    bool runWaitEnd = false;
    QString bad;          // an option no makesis knows
};

FileOptions fileOptions(const QStringList &words)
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

quint32 sisxOperation(FileKind k)
{
    switch (k) {
    case FileKind::Text: return 4;
    case FileKind::Run:
    case FileKind::Mime: return 2;
    case FileKind::Null: return 8;
    default: return 1;
    }
}

quint32 sisxOptions(const FileOptions &o)
{
    if (o.kind == FileKind::Text) {
        static const quint32 text[] = {0, 0x400, 0x800, 0x1000};
        return text[o.textOption];
    }
    if (o.kind != FileKind::Run && o.kind != FileKind::Mime)
        return 0;
    quint32 v = o.kind == FileKind::Mime ? 0x08 : 0;
    static const quint32 when[] = {0, 0x02, 0x04, 0x06};
    if (o.kind == FileKind::Run)
        v |= when[o.runWhen];
    if (o.runWaitEnd)
        v |= 0x10;
    if (o.runSendEnd)
        v |= 0x20;
    return v;
}

quint32 legacyKind(FileKind k)
{
    switch (k) {
    case FileKind::Text: return 1;
    case FileKind::Run: return 3;
    case FileKind::Null: return 4;
    case FileKind::Mime: return 5;
    default: return 0;
    }
}

quint32 legacyDetails(const FileOptions &o)
{
    if (o.kind == FileKind::Text)
        return quint32(o.textOption);
    if (o.kind != FileKind::Run && o.kind != FileKind::Mime)
        return 0;
    quint32 v = o.kind == FileKind::Run && o.runWhen > 0 ? quint32(o.runWhen - 1) : 0;
    if (o.runWaitEnd)
        v |= 0x200;
    else if (o.runSendEnd)
        v |= 0x100;
    return v;
}

// "src"-"target", options  or  {"a" "b"}-"target", options
struct FileStatement
{
    QStringList sources;
    QString target;
    FileOptions options;
    bool ok = false;
};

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

// What a node of the tree is as a file: a file statement at all, one with
// a source per language, an embedded package.
struct FileNode
{
    bool file = false;
    bool languageDependent = false;
    bool embedded = false;
};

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

// The nodes of a stored Symbian 9 condition, as the reader counts them.
qint64 expressionNodes(const sisx::Expression &e)
{
    qint64 n = 1;
    for (const sisx::Expression &c : e.children)
        n += expressionNodes(c);
    return n;
}

// The condition nodes a Symbian 9 node of the script is stored with: an
// IF's or ELSEIF's condition, an ELSE's "NOT 0", a language-dependent
// file's test of each language (`copies`). A condition that does not parse
// is refused later, with its line, and counts nothing here.
qint64 storedConditionNodes(EntryKind kind, const QString &statement, qint64 copies)
{
    switch (kind) {
    case EntryKind::If:
    case EntryKind::ElseIf: {
        const ConditionParse p = parseCondition(conditionOfLine(statement), 1);
        return p.ok ? expressionNodes(toSisx(p.root)) : 0;
    }
    case EntryKind::Else:
        return expressionNodes(sisx::writer::negate(sisx::writer::number(0)));
    default:
        break;
    }
    const FileNode f = fileNode(kind);
    if (!f.languageDependent || f.embedded || fileStatement(statement, true).options.kind == FileKind::Null)
        return 0;
    return copies * expressionNodes(sisx::writer::languageIs(0));
}

QString fieldMessage(qint64 value, FieldWidth width, const QString &what)
{
    // A number of more digits than 64 bits hold is not repeated.
    const bool shown = value != std::numeric_limits<qint64>::max() && value != -std::numeric_limits<qint64>::max();
    return QStringLiteral("%1%2 does not fit its field (%3)")
        .arg(what, shown ? QStringLiteral(" ") + QString::number(value) : QString(), fieldRange(width));
}

// What the reader counts over a whole file.
struct ReaderCounts
{
    qint64 controllers = 0, files = 0, expressionNodes = 0;
};

void countExpression(const sisx::Expression &e, ReaderCounts &r)
{
    r.expressionNodes += expressionNodes(e);
}

void countController(const sisx::Controller &c, ReaderCounts &r);

void countBlock(const sisx::InstallBlock &b, ReaderCounts &r);

void countIf(const sisx::IfBlock &i, ReaderCounts &r)
{
    countExpression(i.condition, r);
    countBlock(i.body, r);
    for (const sisx::ElseIfBranch &br : i.elseIfs) {
        countExpression(br.condition, r);
        countBlock(br.body, r);
    }
}

void countBlock(const sisx::InstallBlock &b, ReaderCounts &r)
{
    r.files += qint64(b.files.size());
    for (const sisx::Controller &c : b.controllers)
        countController(c, r);
    for (const sisx::IfBlock &i : b.ifs)
        countIf(i, r);
}

void countController(const sisx::Controller &c, ReaderCounts &r)
{
    ++r.controllers;
    if (c.logo)
        ++r.files;
    countBlock(c.install, r);
}

// ---- the builder --------------------------------------------------------

// Why a line is not taken. A header, dependency or embedded package whose
// UID is wider than 32 bits is no statement the compiler takes either, but
// the one fault is the UID: that is said.
QString notUnderstood(QStringView line)
{
    const QStringView t = line.trimmed();
    const bool uidStatement = t.startsWith(u'#') || t.startsWith(u'(') || t.startsWith(u'[') || t.startsWith(u'@');
    const qsizetype open = t.indexOf(u'(', t.startsWith(u'#') ? std::max<qsizetype>(t.indexOf(u'}'), 0) : 0);
    const qsizetype close = open < 0 ? -1 : t.indexOf(u')', open);
    if (uidStatement && close > open) {
        const QString written = t.mid(open + 1, close - open - 1).trimmed().toString();
        if (const auto uid = number(written); uid && !fitsField(*uid, FieldWidth::Unsigned32))
            return QStringLiteral("the UID %1 does not fit its field (%2)")
                .arg(written, fieldRange(FieldWidth::Unsigned32));
    }
    return QStringLiteral("this line is no statement makesis understands");
}

// A node as the compile made it: kind, statement (in the build's nodeText)
// and parent.
using Node = cv::compiler::BuildNode;

class Builder
{
public:
    Builder(const BuildInput &in, BuildOutput &out) : in(in), out(out) {}
    void run();

private:
    void error(int node, const QString &message) { addError({lineOf(node), message}); }
    // A script of a million faulty lines keeps the first errors only (by
    // line: the list is cut back whenever it doubles), and counts the rest.
    void addError(BuildError e)
    {
        ++out.errorCount;
        out.errors.push_back(std::move(e));
        if (out.errors.size() >= 2 * kMaxKeptErrors)
            keepFirstErrors(out);
    }
    // The first line from the node's own on that holds the word: a statement
    // can run over several lines, and an error in one word is best shown
    // where that word is.
    int lineHolding(int node, const QString &word) const
    {
        const int from = lineOf(node);
        qsizetype next = from > 0 && from <= sourceLines.count() ? sourceLines.startOf(from - 1) : 0;
        for (int l = std::max(from, 1); from > 0 && l <= sourceLines.count() && l < from + 50; ++l)
            if (sourceLines.next(next).contains(word, Qt::CaseInsensitive))
                return l;
        return from;
    }
    int lineOf(int node) const { return node >= 1 && node <= nodeCount() ? nodes[std::size_t(node - 1)].line : 0; }

    bool fits(int node, qint64 value, FieldWidth width, const QString &what);
    bool dependencyFits(int node, const DependencyFields &f, FieldWidth version, FieldWidth build);
    bool checkShape();
    // The children of each node, found once the compile is done.
    void findChildren();
    void checkBlocks();
    void readHeader();
    std::optional<QByteArray> readSource(int node, const QString &source);
    bool listedAsBefore(const QString &path, const fileid::Stamp &listed);
    bool sourceFits(int node, const QString &source, qint64 size);
    bool checkName(int node, const QString &name);
    bool checkTarget(int node, PhoneTargetKind kind, const QString &target);
    bool checkTarget(int node, const FileStatement &f);

    // Symbian 9
    void buildSisx();
    void sisxBlock(std::span<const int> items, QByteArray &into);
    void sisxCondition(const sisx::Expression &e, QByteArray &into);
    void sisxFile(const Node &n, sisx::InstallBlock &block);
    void sisxEmbedded(const Node &n, sisx::InstallBlock &block);
    bool checkReaderCounts(const sisx::Controller &c);
    // older format
    void buildLegacy();
    // The records of the items in script order: a condition line by its
    // node (a number above 0), any other record by -(its place in
    // `records`).
    void legacyRecords(std::span<const int> items, std::vector<int> &order, std::vector<lw::Record> &records);
    lw::Record legacyRecord(int entry, const std::vector<lw::Record> &records) const;
    void legacyFile(const Node &n, std::vector<lw::Record> &records);

    std::optional<CondNode> condition(const Node &n);
    void packed() { ++out.fileCount; if (in.progress) in.progress(out.fileCount, totalFiles); }
    // What only the walk over the tree reads (a few bytes a node), let go
    // before the package is written; the nodes and their statements stay.
    void releaseWalk()
    {
        childStart = {};
        childList = {};
        blocks = {};
    }

    const BuildInput &in;
    BuildOutput &out;
    bool v9 = false;
    // The compile's nodes, node i at i - 1, and what the build finds out
    // for each: how many condition blocks stand around it (up to one past
    // the bound) and its children, node i's (0: the root's) at childList
    // from childStart[i] up to childStart[i + 1]. A few bytes a node: a
    // script of condition lines is mostly nodes.
    std::vector<Node> nodes;
    QString nodeText; // their statements
    QString statementOf(const Node &n) const { return nodeText.mid(n.start, n.length); }
    std::vector<quint8> blocks;
    std::vector<int> childStart, childList;
    int nodeCount() const { return int(nodes.size()); }
    const Node &node(int i) const { return nodes[std::size_t(i - 1)]; }
    int indexOf(const Node &n) const { return int(&n - nodes.data()) + 1; }
    std::span<const int> children(int i) const
    {
        return std::span<const int>(childList).subspan(std::size_t(childStart[std::size_t(i)]),
                                                       std::size_t(childStart[std::size_t(i) + 1] - childStart[std::size_t(i)]));
    }
    ScriptLines sourceLines; // of in.text
    int totalFiles = 0;
    quint64 legacySourceBytes = 0; // every source read so far, for the older format's 32-bit sizes
    // Each source as first listed, by its name and by the file it is: a
    // source read again is read as that version or not at all.
    std::map<QString, fileid::Stamp> listedNames;
    std::map<std::pair<quint64, quint64>, fileid::Stamp> listedFiles;

    // Header values.
    std::vector<quint32> languages;
    QStringList names;
    quint32 uid = 0;
    qint64 major = 0, minor = 0, build = 0;
    QStringList headerOptions;
    QString type = QStringLiteral("SA");
    bool unicodeNames = false, noCompress = false, shutdown = false;
    int headerNode = 0;
    // A header line was refused with a message of its own: the header is
    // not missing as well.
    bool headerLineRefused = false;

    sisx::writer::Package sisxPackage;
    // What the reader counts over the blocks written so far.
    ReaderCounts written;
    lw::Package legacyPackage;
};

enum class DiskRead { Read, Unreadable, Changed };

// A source from the disk: a regular file only (a pipe or a device would
// block or never end), read in one buffer of the size it was listed with.
// The file read must be the one listed, as listed, to the end of its read:
// one replaced, cut, grown or written meanwhile is Changed, never packed as
// whatever part of it the read met. Throws std::bad_alloc when the buffer
// cannot be had.
DiskRead readDiskFile(const QString &path, const fileid::Stamp &listed, QByteArray &bytes,
                      const std::function<void(const QString &)> &whileReading, QString &why)
{
    const auto failed = [&why](int err) {
        why = QString::fromLocal8Bit(std::strerror(err));
        return DiskRead::Unreadable;
    };
    // A look that fails is no change of the file: it is said as it is.
    const auto compare = [&](const fileid::Stamp &now) {
        if (now.lookError) {
            failed(now.lookError);
            why = QStringLiteral("cannot look at it: ") + why;
            return DiskRead::Unreadable;
        }
        return now == listed ? DiskRead::Read : DiskRead::Changed;
    };
    // O_NONBLOCK: a pipe put in the file's place must not hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(errno);
    // Closed on every way out, a buffer that cannot be had included.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (const DiskRead d = compare(fileid::stampOfOpen(fd)); d != DiskRead::Read)
        return d;
    if (whileReading)
        whileReading(path);
    bytes = QByteArray(qsizetype(listed.size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < listed.size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(listed.size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        if (n == 0)
            return DiskRead::Changed; // cut
        got += n;
    }
    char more = 0;
    ssize_t after = 0;
    do
        after = ::read(fd, &more, 1);
    while (after < 0 && errno == EINTR);
    if (after < 0)
        return failed(errno);
    if (after != 0)
        return DiskRead::Changed;
    if (const DiskRead d = compare(fileid::stampOfOpen(fd)); d != DiskRead::Read)
        return d;
    return compare(fileid::stampOf(path));
}

QString changedWhileReadMessage(const QString &source)
{
    return QStringLiteral("source changed while read: \"%1\"").arg(source);
}

// A source named twice, or by two spellings, must be the same version at
// each read: the package would hold two versions of one file.
bool Builder::listedAsBefore(const QString &path, const fileid::Stamp &listed)
{
    const auto byName = listedNames.try_emplace(path, listed);
    const auto byFile = listedFiles.try_emplace({listed.device, listed.inode}, listed);
    return byName.first->second == listed && byFile.first->second == listed;
}

bool Builder::sourceFits(int node, const QString &source, qint64 size)
{
    if (v9)
        return true;
    // The older format stores each file's length, offset and the installed
    // space in 32-bit fields.
    constexpr quint64 kField = std::numeric_limits<quint32>::max();
    if (quint64(size) > kField) {
        error(node, QStringLiteral("the source file \"%1\" is larger than an older-format package holds (4 GiB)")
                        .arg(source));
        return false;
    }
    legacySourceBytes += quint64(size);
    if (legacySourceBytes > kField) {
        error(node, QStringLiteral("the files of the package are larger together than an older-format package "
                                   "holds (4 GiB)"));
        return false;
    }
    return true;
}

std::optional<QByteArray> Builder::readSource(int node, const QString &source)
{
    if (source.isEmpty()) {
        error(node, QStringLiteral("a source file name is missing"));
        return std::nullopt;
    }
    const QString path = resolveSource(in.pkgFolder, source);
    out.sources << path;
    // The listing: which file the source is and its size, checked before
    // anything is read.
    std::optional<qint64> size;
    fileid::Stamp listed;
    if (!in.readFile) {
        listed = fileid::stampOf(path);
        if (listed.lookError) {
            error(node, QStringLiteral("cannot look at the source file \"%1\": %2")
                            .arg(source, QString::fromLocal8Bit(std::strerror(listed.lookError))));
            return std::nullopt;
        }
        if (listed.present) {
            if (!listedAsBefore(path, listed)) {
                error(node, changedWhileReadMessage(source));
                return std::nullopt;
            }
            size = listed.size;
        }
    }
    if (in.fileSize)
        size = in.fileSize(path);
    if (size && !sourceFits(node, source, *size))
        return std::nullopt;
    std::optional<QByteArray> bytes;
    QString unreadable;
    try {
        if (in.readFile) {
            bytes = in.readFile(path);
        } else if (listed.present) {
            QByteArray read;
            switch (readDiskFile(path, listed, read, in.whileReading, unreadable)) {
            case DiskRead::Read:
                bytes = std::move(read);
                break;
            case DiskRead::Changed:
                error(node, changedWhileReadMessage(source));
                return std::nullopt;
            case DiskRead::Unreadable:
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        error(node, QStringLiteral("the source file \"%1\" does not fit in memory").arg(source));
        return std::nullopt;
    }
    if (!bytes) {
        error(node, unreadable.isEmpty() ? QStringLiteral("cannot read the source file \"%1\"").arg(source)
                                         : QStringLiteral("cannot read the source file \"%1\": %2").arg(source, unreadable));
        return std::nullopt;
    }
    if (!size && !sourceFits(node, source, bytes->size()))
        return std::nullopt;
    return bytes;
}

bool Builder::checkName(int node, const QString &name)
{
    if (v9 || unicodeNames)
        return true;
    bool ok = true;
    cp1252::encode(name, &ok);
    if (!ok)
        error(node, QStringLiteral("a name holds characters the 8-bit code page cannot store; add IU to the header"));
    return ok;
}

// Every target a statement names goes through the phone's rule for its
// kind: a file lands only where its target names a drive and a file; a
// null record may name a folder or files by a wildcard name; a text shown
// during installation and the logo may have none.
bool Builder::checkTarget(int node, PhoneTargetKind kind, const QString &target)
{
    if (target.isEmpty() && kind != PhoneTargetKind::ShownFile) {
        error(node, QStringLiteral("the target file name is missing"));
        return false;
    }
    if (const QString fault = targetFault(kind, target); !fault.isEmpty()) {
        error(node, fault);
        return false;
    }
    return true;
}

bool Builder::checkTarget(int node, const FileStatement &f)
{
    const PhoneTargetKind kind = f.options.kind == FileKind::Null ? PhoneTargetKind::RemovedFile
        : f.options.kind == FileKind::Text                        ? PhoneTargetKind::ShownFile
                                                                  : PhoneTargetKind::File;
    return checkTarget(node, kind, f.target);
}

std::optional<CondNode> Builder::condition(const Node &n)
{
    ConditionParse p = parseCondition(conditionOfLine(statementOf(n)), v9 ? 1 : 0);
    if (!p.ok) {
        error(indexOf(n), p.message);
        return std::nullopt;
    }
    return std::move(p.root);
}

bool Builder::fits(int node, qint64 value, FieldWidth width, const QString &what)
{
    if (fitsField(value, width))
        return true;
    error(node, fieldMessage(value, width, what));
    return false;
}

bool Builder::dependencyFits(int node, const DependencyFields &f, FieldWidth version, FieldWidth buildWidth)
{
    if (!fits(node, f.uidValue, FieldWidth::Unsigned32, QStringLiteral("the dependency's UID")))
        return false;
    std::vector<qint64> versions{f.major, f.minor};
    std::vector<qint64> builds{f.build};
    if (f.to) {
        versions.insert(versions.end(), {(*f.to)[0], (*f.to)[1]});
        builds.push_back((*f.to)[2]);
    }
    for (qint64 v : versions)
        if (!fits(node, v, version, QStringLiteral("the dependency's version")))
            return false;
    for (qint64 b : builds)
        if (!fits(node, b, buildWidth, QStringLiteral("the dependency's build number")))
            return false;
    return true;
}

// Checked on the tree before anything walks it: how deep condition blocks
// stand inside one another (each walk recurses once per block), and the
// older format's count of records, one per condition line, option list
// and file statement.
bool Builder::checkShape()
{
    using K = EntryKind;
    qint64 records = 0;
    // A Symbian 9 package's file descriptions and packages, as far as the
    // script alone tells, counted before any source is read: a script past
    // the readers' bounds costs no packing.
    const sisx::ParseLimits limits;
    qint64 descriptions = 0, packages = 1;
    blocks.assign(nodes.size(), 0);
    for (int i = 1; i <= nodeCount(); ++i) {
        const Node &n = node(i);
        if (v9) {
            const FileNode f = fileNode(n.kind);
            const qint64 copies = f.languageDependent ? qint64(languages.size()) : 1;
            if (n.kind == K::Logo)
                ++descriptions;
            else if (f.file && !f.embedded)
                descriptions += copies;
            else if (f.embedded)
                packages += copies;
            const char *what = descriptions > limits.maxFileDescriptions ? "file descriptions"
                : packages > limits.maxControllers                       ? "packages"
                                                                         : nullptr;
            if (what) {
                error(int(i), QStringLiteral("the package holds more %1 than the SIS readers take (%2)")
                                  .arg(QLatin1String(what))
                                  .arg(descriptions > limits.maxFileDescriptions ? limits.maxFileDescriptions
                                                                                 : limits.maxControllers));
                return false;
            }
        }
        const K around = n.parent > 0 ? node(n.parent).kind : K::Other;
        int depth = n.parent > 0 ? blocks[std::size_t(n.parent - 1)] : 0;
        if (around == K::If || around == K::ElseIf || around == K::Else)
            ++depth;
        // The loop ends at the first block past the bound: no count held
        // goes far past it.
        blocks[std::size_t(i - 1)] = quint8(std::min(depth, 255));
        const FileNode f = fileNode(n.kind);
        const bool condition = n.kind == K::If || n.kind == K::ElseIf || n.kind == K::Else;
        // A Symbian 9 file keeps a language-dependent file in a block of its own.
        if ((condition || (v9 && f.languageDependent && !f.embedded)) && depth + 1 > maxBlockDepth()) {
            error(int(i), QStringLiteral("conditions are nested more than %1 deep").arg(maxBlockDepth()));
            return false;
        }
        if (!v9 && isLegacyRecord(n.kind)
            && !fits(int(i), ++records, FieldWidth::Unsigned16, QStringLiteral("the number of records")))
            return false;
    }
    return true;
}

// One rule for both formats: a block that does not balance would move the
// statements after it in or out of a condition.
void Builder::checkBlocks()
{
    for (const BlockFault &f : unbalancedBlocks(nodes))
        error(f.node, f.message);
}

void Builder::findChildren()
{
    // Counted, summed to where each node's children end, then placed from
    // the last node back: each start moves down to its first child.
    childStart.assign(nodes.size() + 2, 0);
    for (const Node &n : nodes)
        ++childStart[std::size_t(n.parent)];
    for (std::size_t i = 1; i < childStart.size(); ++i)
        childStart[i] += childStart[i - 1];
    childList.assign(nodes.size(), 0);
    for (int i = nodeCount(); i >= 1; --i)
        childList[std::size_t(--childStart[std::size_t(node(i).parent)])] = i;
}

void Builder::readHeader()
{
    for (const Node &n : nodes) {
        if (n.kind == EntryKind::Languages && languages.empty()) {
            for (const std::optional<qint64> &v : languageNumbers(statementOf(n))) {
                if (!v)
                    error(indexOf(n), QStringLiteral("unknown language code"));
                else if (fits(indexOf(n), *v, v9 ? FieldWidth::Unsigned32 : FieldWidth::Unsigned16,
                              QStringLiteral("the language")))
                    languages.push_back(quint32(*v));
            }
            if (!v9)
                fits(indexOf(n), qint64(languages.size()), FieldWidth::Unsigned16, QStringLiteral("the number of languages"));
        } else if (n.kind == EntryKind::Header && headerNode == 0) {
            headerNode = indexOf(n);
            const QString statement = statementOf(n);
            qsizetype after = 0;
            names = groupNames(insideBraces(statement, &after));
            QStringList fields = splitTop(QStringView(statement).mid(after), u',');
            if (!fields.isEmpty() && fields.front().isEmpty())
                fields.removeFirst();
            const auto uidValue = fields.size() > 0 ? number(fields[0]) : std::nullopt;
            if (!uidValue) {
                error(indexOf(n), QStringLiteral("the package UID is missing"));
                continue;
            }
            if (!fits(indexOf(n), *uidValue, FieldWidth::Unsigned32, QStringLiteral("the package UID")))
                continue;
            uid = quint32(*uidValue);
            major = fields.size() > 1 ? number(fields[1]).value_or(0) : 0;
            minor = fields.size() > 2 ? number(fields[2]).value_or(0) : 0;
            build = fields.size() > 3 ? number(fields[3]).value_or(0) : 0;
            const FieldWidth version = v9 ? FieldWidth::Signed32 : FieldWidth::Unsigned16;
            fits(indexOf(n), major, version, QStringLiteral("the major version"));
            fits(indexOf(n), minor, version, QStringLiteral("the minor version"));
            fits(indexOf(n), build, v9 ? FieldWidth::Signed32 : FieldWidth::Unsigned32, QStringLiteral("the build number"));
            for (int k = 4; k < fields.size(); ++k) {
                const QString w = fields[k].trimmed().toUpper().remove(u' ');
                if (w.startsWith(QLatin1String("TYPE=")))
                    type = w.mid(5);
                else if (w == QLatin1String("IU") || w == QLatin1String("IUNICODE"))
                    unicodeNames = true;
                else if (w == QLatin1String("NC") || w == QLatin1String("NOCOMPRESS"))
                    noCompress = true;
                else if (w == QLatin1String("SH") || w == QLatin1String("SHUTDOWNAPPS"))
                    shutdown = true;
            }
        }
    }
    if (headerNode == 0 && !headerLineRefused)
        addError({0, QStringLiteral("the package header is missing")});
    if (languages.empty())
        languages.push_back(1);
    if (headerNode != 0 && names.size() != qsizetype(languages.size()))
        error(headerNode, QStringLiteral("the number of package names does not match the number of languages"));
}

void Builder::run()
{
    v9 = in.targetPlatform == 1;
    sourceLines = ScriptLines(in.text);
    std::vector<int> unaccepted;
    {
        // The compile's tree and indexes go before the build: a long
        // script's nodes are held once, here.
        cv::compiler::CompileInput ci;
        ci.script = in.text;
        ci.TargetPlatform = v9 ? 1 : 0;
        ci.forBuild = true;
        // The readers' bounds on file descriptions, packages and condition
        // nodes, counted as the compile makes each node: a script past them
        // is refused at that line without parsing the rest (the counts after
        // the compile below find the same line for a script within memory).
        const sisx::ParseLimits limits;
        qint64 descriptions = 0, packages = 1, conditionNodes = 0, records = 0;
        const char *past = nullptr;
        int pastBound = 0;
        bool recordsPast = false;
        if (v9) {
            ci.nodeMade = [&](EntryKind kind, const QString &statement) {
                const FileNode f = fileNode(kind);
                const qint64 copies
                    = f.languageDependent ? std::max<qint64>(quotedTexts(insideBraces(statement)).size(), 1) : 1;
                if (kind == EntryKind::Logo)
                    ++descriptions;
                else if (f.file && !f.embedded)
                    descriptions += copies;
                else if (f.embedded)
                    packages += copies;
                conditionNodes += storedConditionNodes(kind, statement, copies);
                const struct { qint64 count; int bound; const char *what; } counts[] = {
                    {descriptions, limits.maxFileDescriptions, "file descriptions"},
                    {packages, limits.maxControllers, "packages"},
                    {conditionNodes, limits.maxExpressionNodes, "condition nodes"},
                };
                for (const auto &c : counts)
                    if (c.count > c.bound) {
                        past = c.what;
                        pastBound = c.bound;
                        return false;
                    }
                return true;
            };
        } else {
            // The older format's count of records, as the compile makes
            // each node: a script of more records than 16 bits count is
            // refused at the first one past them (a condition line, an
            // option list or a file) without parsing the rest.
            ci.nodeMade = [&](EntryKind kind, const QString &) {
                if (!isLegacyRecord(kind))
                    return true;
                recordsPast = !fitsField(++records, FieldWidth::Unsigned16);
                return !recordsPast;
            };
        }
        // An option list of more options than a condition names is refused
        // at its line, in both formats, before a list of them is made.
        bool optionsPast = false;
        ci.nodeMade = [&, counted = std::move(ci.nodeMade)](EntryKind kind, const QString &statement) {
            optionsPast = kind == EntryKind::OptionList && holdsTooManyOptions(statement);
            return !optionsPast && counted(kind, statement);
        };
        // A pass without the refused lines counts from nothing again.
        ci.passStarts = [&] { descriptions = 0, packages = 1, conditionNodes = 0, records = 0; };
        cv::compiler::ScriptCompiler compiler;
        cv::compiler::CompileResult r = compiler.compile(ci);
        if (optionsPast && r.stoppedAtLine > 0) {
            addError({r.stoppedAtLine, QStringLiteral("the option list holds more options than a condition can name (%1)")
                                           .arg(maxOptions())});
            return;
        }
        if (past && r.stoppedAtLine > 0) {
            addError({r.stoppedAtLine, QStringLiteral("the package holds more %1 than the SIS readers take (%2)")
                                           .arg(QLatin1String(past))
                                           .arg(pastBound)});
            return;
        }
        if (recordsPast && r.stoppedAtLine > 0) {
            addError({r.stoppedAtLine, fieldMessage(records, FieldWidth::Unsigned16, QStringLiteral("the number of records"))});
            return;
        }
        nodes = std::move(r.buildNodes);
        nodeText = std::move(r.buildText);
        // The lines the compile left out, as an open names them.
        unaccepted = std::move(r.buildRefusedLines);
    }
    findChildren();
    for (int l : unaccepted) {
        const QStringView line = sourceLines.line(l - 1);
        headerLineRefused |= line.trimmed().startsWith(u'#');
        addError({l, notUnderstood(line)});
    }
    int optionLists = 0;
    for (const Node &n : nodes) {
        // The total counts what is packed: a language-dependent statement
        // packs each of its sources.
        const FileNode f = fileNode(n.kind);
        if (f.languageDependent)
            totalFiles += int(quotedTexts(insideBraces(statementOf(n))).size());
        else if (f.file && n.kind != EntryKind::RemovedFile)
            ++totalFiles;
        // Conditions name options by their number in the package: a second
        // list would renumber or shadow the first one's.
        if (n.kind == EntryKind::OptionList && ++optionLists == 2)
            error(indexOf(n), QStringLiteral("a package has only one option list"));
        if (n.kind == EntryKind::Signature)
            out.signatureLines.push_back(signatureRequest(statementOf(n), in.pkgFolder, lineOf(indexOf(n))));
        if (n.kind == EntryKind::Other) {
            headerLineRefused |= QStringView(statementOf(n)).trimmed().startsWith(u'#');
            error(indexOf(n), notUnderstood(statementOf(n)));
        }
    }
    checkBlocks();
    readHeader();
    if (!out.errors.empty() || !checkShape())
        return;
    if (v9)
        buildSisx();
    else
        buildLegacy();
    if (!out.errors.empty())
        out.sis.clear();
}

// ---- Symbian 9 ------------------------------------------------------------

void Builder::buildSisx()
{
    using namespace sisx;
    sisx::writer::Package &pkg = sisxPackage;
    Controller &c = pkg.controller;
    c.info.uid = uid;
    c.info.names = names;
    c.info.version = Version{qint32(major), qint32(minor), qint32(build)};
    const QDateTime now = in.builtAt ? in.builtAt->toUTC() : QDateTime::currentDateTimeUtc();
    c.info.year = now.date().year();
    c.info.month = now.date().month() - 1;
    c.info.day = now.date().day();
    c.info.hours = now.time().hour();
    c.info.minutes = now.time().minute();
    c.info.seconds = now.time().second();
    static const char *const types[] = {"SA", "SP", "PU", "PA", "PP"};
    static const char *const longTypes[] = {"SISAPP", "SISPATCH", "PARTIALUPGRADE", "PREINSTALLEDAPP",
                                            "PREINSTALLEDPATCH"};
    c.info.installType = 0;
    for (int k = 0; k < 5; ++k)
        if (type == QLatin1String(types[k]) || type == QLatin1String(longTypes[k]))
            c.info.installType = quint8(k);
    c.info.installFlags = shutdown ? 0x01 : 0;
    c.languages = languages;
    pkg.unit(0);

    bool localizedVendors = false;
    for (const Node &n : nodes) {
        switch (n.kind) {
        case EntryKind::LocalizedVendor: {
            // Names that are all empty are no names: a package without
            // localized vendor names is read back as one empty name per
            // language, and is stored again as it was.
            const QStringList names = groupNames(insideBraces(statementOf(n)));
            localizedVendors = true;
            c.info.vendorNames.clear();
            if (std::any_of(names.begin(), names.end(), [](const QString &v) { return !v.isEmpty(); }))
                c.info.vendorNames = names;
            break;
        }
        case EntryKind::UniqueVendor:
            c.info.uniqueVendor = quotedTexts(statementOf(n)).value(0);
            break;
        case EntryKind::OptionList:
            for (const QStringList &names : optionGroups(statementOf(n)))
                c.options.push_back(names);
            break;
        case EntryKind::Dependency:
        case EntryKind::ProductId: {
            const DependencyFields f = dependencyFields(statementOf(n));
            if (!dependencyFits(indexOf(n), f, FieldWidth::Signed32, FieldWidth::Signed32))
                break;
            Dependency d;
            d.uid = f.uid;
            d.from = Version{qint32(f.major), qint32(f.minor), qint32(f.build)};
            if (f.to)
                d.to = Version{qint32((*f.to)[0]), qint32((*f.to)[1]), qint32((*f.to)[2])};
            d.names = f.names;
            (statementOf(n).trimmed().startsWith(u'[') ? c.targetDevices : c.dependencies).push_back(d);
            break;
        }
        case EntryKind::Properties:
        case EntryKind::Capabilities:
            if (const auto pairs = keyValuePairs(statementOf(n)))
                for (const auto &[k, v] : *pairs) {
                    if (fits(indexOf(n), k, FieldWidth::Word32, QStringLiteral("the property key"))
                        && fits(indexOf(n), v, FieldWidth::Word32, QStringLiteral("the property value")))
                        c.properties.push_back({qint32(k), qint32(v)});
                }
            else
                error(indexOf(n), QStringLiteral("a property is not written as key=value"));
            break;
        case EntryKind::Logo: {
            const QStringList q = quotedTexts(statementOf(n));
            if (!checkTarget(indexOf(n), PhoneTargetKind::ShownFile, q.value(2)))
                break;
            if (const auto bytes = readSource(indexOf(n), q.value(0))) {
                Logo logo;
                sisx::InstallBlock scratch;
                logo.file = sisx::writer::addFile(scratch, pkg.unit(0), q.value(2), *bytes, 1, 0, !noCompress);
                logo.file.mime = q.value(1);
                c.logo = logo;
            }
            break;
        }
        default:
            break;
        }
    }
    if (!localizedVendors)
        for (std::size_t k = 0; k < languages.size(); ++k)
            c.info.vendorNames << c.info.uniqueVendor;
    // The controller is written as the script is walked: its install block
    // is never held as a model of a node each. Its buffer has room for a
    // little more than the nodes' bytes take (a condition line's about 64,
    // and up to about seven a character of its condition: sixteen a term of
    // "1 OR 1 OR ..."; a file's description about as much), so that it is
    // not copied as it grows: pages it does not fill are never touched. What
    // the compile and the checks freed (the compile's copy of the text and
    // its indexes, the lists' buffers outgrown) goes back first: this one
    // buffer could not reuse it, and a script of condition lines would
    // otherwise cost it beside the package.
    platform::giveBackFreedMemory();
    QByteArray controller;
    controller.reserve(qsizetype(nodes.size()) * 64 + nodeText.size() * 8 + 4096);
    const sisx::writer::OpenField field = sisx::writer::openField(controller, TController);
    sisx::writer::appendControllerHead(controller, c);
    sisxBlock(children(0), controller);
    sisx::writer::appendControllerTail(controller, c);
    sisx::writer::closeField(controller, field);
    if (!out.errors.empty() || !checkReaderCounts(c))
        return;
    releaseWalk();
    if (in.stub) {
        out.sis = std::move(controller);
        return;
    }
    out.sis = sisx::writer::encodeSisx(pkg, controller);
}

void Builder::sisxCondition(const sisx::Expression &e, QByteArray &into)
{
    written.expressionNodes += expressionNodes(e);
    sisx::writer::appendExpression(into, e);
}

// The block's field, written onto the end of `into` as its items are
// walked: each If element as it is met, with its body and branches inside
// it; the block's files and packages, found on the way, are put in front of
// them at the end. No node of a script of condition lines is kept beyond
// its own bytes.
void Builder::sisxBlock(std::span<const int> items, QByteArray &into)
{
    namespace w = sisx::writer;
    const w::OpenField field = w::openField(into, sisx::TInstallBlock);
    const qsizetype head = into.size();
    const w::OpenField ifs = w::openArray(into, sisx::TIf);
    sisx::InstallBlock block; // its files and packages
    // The If element open, and its array of ElseIf branches.
    std::optional<w::OpenField> open, branches;
    const auto closeIf = [&] {
        if (!open)
            return;
        w::closeField(into, *branches);
        w::closeField(into, *open);
        open.reset();
        branches.reset();
    };
    for (int i : items) {
        const Node &n = node(i);
        switch (n.kind) {
        case EntryKind::If:
            if (auto c = condition(n)) {
                closeIf();
                open = w::openElement(into);
                sisxCondition(toSisx(*c), into);
                sisxBlock(children(indexOf(n)), into);
                branches = w::openArray(into, sisx::TElseIf);
            }
            break;
        case EntryKind::ElseIf:
        case EntryKind::Else: {
            if (!open) {
                error(indexOf(n), QStringLiteral("ELSEIF or ELSE without IF"));
                break;
            }
            sisx::Expression c;
            if (n.kind == EntryKind::Else) {
                c = sisx::writer::negate(sisx::writer::number(0));
            } else if (auto parsed = condition(n)) {
                c = toSisx(*parsed);
            } else {
                break;
            }
            const w::OpenField branch = w::openElement(into);
            sisxCondition(c, into);
            sisxBlock(children(indexOf(n)), into);
            w::closeField(into, branch);
            break;
        }
        case EntryKind::EndIf:
            closeIf();
            break;
        case EntryKind::EmbeddedSis:
        case EntryKind::LangEmbeddedSis:
            sisxEmbedded(n, block);
            break;
        default:
            sisxFile(n, block);
            // A language-dependent file's block of its own.
            for (const sisx::IfBlock &b : block.ifs) {
                closeIf();
                countIf(b, written);
                const w::OpenField e = w::openElement(into);
                w::appendIfValue(into, b);
                w::closeField(into, e);
            }
            block.ifs.clear();
            break;
        }
    }
    closeIf();
    w::closeField(into, ifs);
    written.files += qint64(block.files.size());
    for (const sisx::Controller &c : block.controllers)
        countController(c, written);
    QByteArray filesAndPackages;
    w::appendFilesAndControllers(filesAndPackages, block);
    into.insert(head, filesAndPackages);
    w::closeField(into, field);
}

void Builder::sisxFile(const Node &n, sisx::InstallBlock &block)
{
    const FileNode kind = fileNode(n.kind);
    if (!kind.file || kind.embedded)
        return;
    const bool languageDependent = kind.languageDependent;
    const FileStatement f = fileStatement(statementOf(n), languageDependent);
    if (!f.ok) {
        error(indexOf(n), QStringLiteral("the file statement cannot be read"));
        return;
    }
    if (!f.options.bad.isEmpty()) {
        addError({lineHolding(indexOf(n), f.options.bad), QStringLiteral("unknown file option")});
        return;
    }
    // A plain language-dependent file is stored with operation 0, as real
    // packages carry it inside their language blocks.
    const quint32 op = languageDependent && f.options.kind == FileKind::Install ? 0 : sisxOperation(f.options.kind);
    const quint32 options = sisxOptions(f.options);
    if (!checkTarget(indexOf(n), f))
        return;
    if (f.options.kind == FileKind::Null) {
        sisx::FileDescription d;
        d.target = f.target;
        d.operation = op;
        d.hash = QByteArray::fromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        block.files.push_back(d);
        return;
    }
    if (languageDependent && f.sources.size() != qsizetype(languages.size())) {
        error(indexOf(n), QStringLiteral("the number of source files does not match the number of languages"));
        return;
    }
    auto add = [&](sisx::InstallBlock &into, const QString &source) {
        const auto bytes = readSource(indexOf(n), source);
        if (!bytes)
            return;
        sisx::writer::DataUnit &unit = sisxPackage.unit(0);
        sisx::FileDescription &d = sisx::writer::addFile(into, unit, f.target, *bytes, op, options, !noCompress);
        d.mime = f.options.mime;
        if (const std::optional<QByteArray> caps = imageCapabilities(*bytes)) {
            d.hasCapabilities = true;
            d.capabilityBytes = *caps;
            d.capabilities = sisx::word32(*caps, 0);
        }
        packed();
    };
    if (!languageDependent) {
        add(block, f.sources.front());
        return;
    }
    sisx::IfBlock lb = sisx::writer::languageBlock(languages);
    add(lb.body, f.sources[0]);
    for (std::size_t k = 1; k < languages.size(); ++k)
        add(lb.elseIfs[k - 1].body, f.sources[qsizetype(k)]);
    block.ifs.push_back(std::move(lb));
}

// The controller and data units of a Symbian 9 SIS file, as stored.
struct EmbeddedSisx
{
    sisx::Controller controller;
    std::vector<sisx::writer::DataUnit> units;
};

// What a deflated field inflates to. Its stated size is checked before
// anything is allocated: against the cap, and against what its stored
// bytes can give at all (deflate makes at most 1032 bytes of one), so
// that a few hostile bytes stating gigabytes cost nothing.
std::optional<QByteArray> inflateAll(const QByteArray &stored, quint64 size, quint64 cap)
{
    constexpr quint64 kMaxDeflateRatio = 1032;
    if (size > cap || size > quint64(stored.size()) * kMaxDeflateRatio || size > (quint64(1) << 31))
        return std::nullopt;
    QByteArray out(qsizetype(size), '\0');
    uLongf len = uLongf(size);
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(stored.constData()),
                   uLong(stored.size())) != Z_OK || len != size)
        return std::nullopt;
    return out;
}

// A Compressed field's value at [value, end): algorithm, size, data. What
// it holds may not pass the cap.
std::optional<sisx::writer::FileData> compressedValue(const QByteArray &b, qint64 value, qint64 end,
                                                      quint64 cap = std::numeric_limits<quint64>::max())
{
    if (end - value < 12)
        return std::nullopt;
    const quint32 algorithm = sisx::word32(b, value);
    const quint64 size = sisx::word64(b, value + 4);
    if (quint64(end - value - 12) > cap)
        return std::nullopt;
    const QByteArray stored = b.mid(value + 12, end - value - 12);
    sisx::writer::FileData f;
    if (algorithm == 0) {
        f.deflate = false;
        f.bytes = stored;
        return f;
    }
    const auto raw = inflateAll(stored, size, cap);
    if (!raw)
        return std::nullopt;
    f.deflate = true;
    f.bytes = *raw;
    f.storedBytes = stored;
    return f;
}

// Why the reader the explorer uses refuses an embedded Symbian 9 file, or
// reads its data area only in part ("" when it reads it whole).
QString sisxReadFault(const QByteArray &bytes)
{
    sisx::SisxReadInput r;
    r.bytes = bytes;
    r.filePath = QStringLiteral("/embedded.sis");
    r.explore = true;
    r.outputRoot = QStringLiteral("/");
    r.checkFileData = true;
    const sisx::SisxReadResult got = sisx::readSisx(r);
    if (got.outcome == sisx::SisxOutcome::Read && !got.dataAreaDamaged)
        return {};
    if (!got.damage.isEmpty())
        return got.damage;
    if (!got.warnings.isEmpty())
        return got.warnings.front();
    return QStringLiteral("our reader cannot read it");
}

std::optional<EmbeddedSisx> readEmbeddedSisx(const QByteArray &b)
{
    using sisx::FieldHeader;
    if (sisx::word32(b, 0) != kSisxUid1)
        return std::nullopt;
    FieldHeader contents;
    if (!sisx::readFieldHeader(b, 16, b.size(), contents) || contents.type != sisx::TContents)
        return std::nullopt;
    EmbeddedSisx e;
    bool haveController = false;
    qint64 pos = contents.value;
    while (pos < contents.valueEnd) {
        FieldHeader h;
        if (!sisx::readFieldHeader(b, pos, contents.valueEnd, h))
            return std::nullopt;
        if (h.type == sisx::TCompressed && !haveController) {
            // The readers' cap on a controller.
            const auto raw = compressedValue(b, h.value, h.valueEnd, sisx::kMaxControllerSize);
            FieldHeader ch;
            if (!raw || !sisx::readFieldHeader(raw->bytes, 0, raw->bytes.size(), ch) || ch.type != sisx::TController)
                return std::nullopt;
            sisx::ParseError err;
            if (!sisx::parseController(raw->bytes, ch.value, ch.valueEnd, e.controller, err))
                return std::nullopt;
            haveController = true;
        } else if (h.type == sisx::TData) {
            // Array of DataUnit, each an array of FileData elements holding a
            // Compressed field.
            FieldHeader units;
            if (!sisx::readFieldHeader(b, h.value, h.valueEnd, units) || units.type != sisx::TArray)
                return std::nullopt;
            qint64 u = units.value + 4;
            while (u < units.valueEnd) {
                FieldHeader unit;
                if (!sisx::readElementHeader(b, u, units.valueEnd, unit))
                    return std::nullopt;
                sisx::writer::DataUnit du;
                FieldHeader files;
                if (unit.valueEnd > unit.value) {
                    if (!sisx::readFieldHeader(b, unit.value, unit.valueEnd, files) || files.type != sisx::TArray)
                        return std::nullopt;
                    qint64 f = files.value + 4;
                    while (f < files.valueEnd) {
                        FieldHeader fe, cf;
                        if (!sisx::readElementHeader(b, f, files.valueEnd, fe)
                            || !sisx::readFieldHeader(b, fe.value, fe.valueEnd, cf))
                            return std::nullopt;
                        const auto data = compressedValue(b, cf.value, cf.valueEnd);
                        if (!data)
                            return std::nullopt;
                        du.files.push_back(*data);
                        f = sisx::align4(fe.valueEnd);
                    }
                }
                e.units.push_back(std::move(du));
                u = sisx::align4(unit.valueEnd);
            }
        }
        pos = sisx::align4(h.valueEnd);
    }
    if (!haveController)
        return std::nullopt;
    return e;
}

// How deep condition blocks and embedded packages reach below a block (the
// reader bounded both when it read an embedded package).
void reachOf(const sisx::InstallBlock &b, int ifs, int embeds, int &maxIfs, int &maxEmbeds)
{
    maxIfs = std::max(maxIfs, ifs);
    maxEmbeds = std::max(maxEmbeds, embeds);
    for (const sisx::Controller &c : b.controllers)
        reachOf(c.install, ifs, embeds + 1, maxIfs, maxEmbeds);
    for (const sisx::IfBlock &i : b.ifs) {
        reachOf(i.body, ifs + 1, embeds, maxIfs, maxEmbeds);
        for (const sisx::ElseIfBranch &br : i.elseIfs)
            reachOf(br.body, ifs + 1, embeds, maxIfs, maxEmbeds);
    }
}

// The reader's bounds on a whole file, checked on the controller as built
// (its nesting is already bounded, so the count's walk is too).
bool Builder::checkReaderCounts(const sisx::Controller &c)
{
    // The blocks were counted as they were written.
    ReaderCounts r = written;
    countController(c, r);
    const sisx::ParseLimits limits;
    const struct { qint64 count; int limit; const char *what; } checks[] = {
        {r.controllers, limits.maxControllers, "packages"},
        {r.files, limits.maxFileDescriptions, "file descriptions"},
        {r.expressionNodes, limits.maxExpressionNodes, "condition nodes"},
    };
    for (const auto &check : checks) {
        if (check.count > check.limit) {
            addError({0, QStringLiteral("the package holds more %1 than the SIS readers take (%2)")
                                         .arg(QLatin1String(check.what))
                                         .arg(check.limit)});
            return false;
        }
    }
    return true;
}

void Builder::sisxEmbedded(const Node &n, sisx::InstallBlock &block)
{
    const QStringList sources = quotedTexts(n.kind == EntryKind::LangEmbeddedSis
                                                ? insideBraces(statementOf(n))
                                                : QStringView(statementOf(n)));
    const std::optional<qint64> expected = embeddedUid(statementOf(n));
    if (sources.isEmpty() || !expected) {
        error(indexOf(n), QStringLiteral("the embedded SIS statement needs a file and a UID"));
        return;
    }
    if (!fits(indexOf(n), *expected, FieldWidth::Unsigned32, QStringLiteral("the embedded SIS file's UID")))
        return;
    for (const QString &source : sources) {
        const auto bytes = readSource(indexOf(n), source);
        if (!bytes)
            return;
        auto e = readEmbeddedSisx(*bytes);
        // A Symbian 9 file our reader refuses is said to be damaged, and why
        // (data that does not inflate, say), not to be some other file.
        const QString why = sisxReadFault(*bytes);
        if (!e && (why.isEmpty() || sisx::word32(*bytes, 0) != kSisxUid1)) {
            error(indexOf(n), QStringLiteral("the embedded file \"%1\" is no Symbian 9 SIS file").arg(source));
            return;
        }
        if (!why.isEmpty()) {
            error(indexOf(n), QStringLiteral("the embedded SIS file \"%1\" is damaged: %2").arg(source, why));
            return;
        }
        if (e->controller.info.uid != quint32(*expected)) {
            error(indexOf(n), QStringLiteral("the embedded SIS file's UID differs from the statement's"));
            return;
        }
        // The reader counts condition blocks across packages, and packages
        // inside packages from the main one (1) down.
        int ifs = 0, embeds = 0;
        reachOf(e->controller.install, 0, 0, ifs, embeds);
        if (blocks[std::size_t(indexOf(n) - 1)] + ifs > maxBlockDepth()) {
            error(indexOf(n), QStringLiteral("the embedded SIS file's conditions would stand more than %1 deep")
                               .arg(maxBlockDepth()));
            return;
        }
        if (2 + embeds > sisx::kMaxEmbeddingDepth) {
            error(indexOf(n), QStringLiteral("the embedded SIS file's packages would be embedded more than %1 deep")
                               .arg(sisx::kMaxEmbeddingDepth));
            return;
        }
        // Data indexes of embedded controllers count from their parent's.
        e->controller.dataIndex = quint32(sisxPackage.data.size());
        for (auto &u : e->units)
            sisxPackage.data.push_back(std::move(u));
        block.controllers.push_back(std::move(e->controller));
        packed();
    }
}

// ---- older format -----------------------------------------------------------

// Everything kept per language (and the options of a list) is stored in
// the reverse order of the script, as the records are.
template <typename T>
T reversed(T list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

void Builder::buildLegacy()
{
    lw::Package &p = legacyPackage;
    p.release = 6;
    p.uid1 = uid;
    p.options = quint16((unicodeNames ? 0x0001 : 0) | (noCompress ? 0x0008 : 0) | (shutdown ? 0x0010 : 0));
    static const char *const types[] = {"SA", "SY", "SO", "SC", "SP", "SU"};
    static const char *const longTypes[] = {"SISAPP", "SISSYSTEM", "SISOPTION", "SISCONFIG", "SISPATCH", "SISUPGRADE"};
    p.type = 0;
    for (int k = 0; k < 6; ++k)
        if (type == QLatin1String(types[k]) || type == QLatin1String(longTypes[k]))
            p.type = quint16(k);
    p.major = quint16(major);
    p.minor = quint16(minor);
    p.variant = quint32(build);
    p.languages.clear();
    for (quint32 l : languages)
        p.languages.push_back(quint16(l));
    p.languages = reversed(p.languages);
    p.componentNames = reversed(names);
    for (const QString &name : names)
        checkName(headerNode, name);

    // Counted as written, so that each refused line names its own count.
    qint64 dependencies = 0;
    for (const Node &n : nodes) {
        if (n.kind == EntryKind::Dependency || n.kind == EntryKind::ProductId) {
            const DependencyFields f = dependencyFields(statementOf(n));
            if (!fits(indexOf(n), ++dependencies, FieldWidth::Unsigned16, QStringLiteral("the number of dependencies"))
                || !dependencyFits(indexOf(n), f, FieldWidth::Unsigned16, FieldWidth::Unsigned32))
                continue;
            lw::Requisite r;
            r.uid = f.uid;
            r.major = quint16(f.major);
            r.minor = quint16(f.minor);
            r.variant = quint32(f.build);
            r.names = reversed(f.names);
            for (const QString &name : r.names)
                checkName(indexOf(n), name);
            p.requisites.push_back(r);
        } else if (n.kind == EntryKind::Capabilities || n.kind == EntryKind::Properties) {
            if (const auto pairs = keyValuePairs(statementOf(n)))
                for (const auto &[k, v] : *pairs) {
                    if (fits(indexOf(n), k, FieldWidth::Word32, QStringLiteral("the capability key"))
                        && fits(indexOf(n), v, FieldWidth::Word32, QStringLiteral("the capability value"))
                        && fits(indexOf(n), qint64(p.capabilities.size()) + 1, FieldWidth::Unsigned16,
                                QStringLiteral("the number of capabilities")))
                        p.capabilities.push_back({quint32(k), quint32(v)});
                    else
                        break;
                }
            else
                error(indexOf(n), QStringLiteral("a capability is not written as key=value"));
        } else if (n.kind == EntryKind::Signature && out.signature) {
            // One signature block only: a second line would be dropped
            // without a word, its key never checked.
            error(indexOf(n), QStringLiteral("a package takes one signature line; the one on line %1 is taken")
                               .arg(out.signature->line));
        } else if (n.kind == EntryKind::Signature && !in.stub) {
            // A stub is never signed: its signature field stays 0 rather
            // than point at a block that is not written.
            out.signature = signatureRequest(statementOf(n), in.pkgFolder, lineOf(indexOf(n)));
        }
    }

    // A condition line's record is made again as the writer comes to it,
    // from its node: held, it would take the room of a file's record, many
    // times its line. Room for every other record once (a file line's
    // record holds its data and names: a list copied as it grows would
    // hold them twice).
    std::vector<int> order;
    std::vector<lw::Record> records;
    order.reserve(std::size_t(std::count_if(nodes.begin(), nodes.end(),
                                            [](const Node &n) { return isLegacyRecord(n.kind); })));
    records.reserve(std::size_t(std::count_if(nodes.begin(), nodes.end(), [](const Node &n) {
        return isLegacyRecord(n.kind) && !isConditionKind(n.kind);
    })));
    legacyRecords(children(0), order, records);
    if (!out.errors.empty())
        return;
    releaseWalk();
    // What the compile, the checks and the walk freed goes back before the
    // file is written: its buffer could not reuse it.
    platform::giveBackFreedMemory();
    // Records are stored in the reverse order of the script.
    p.recordSource = lw::Package::RecordSource{
        order.size(), [&](std::size_t i) { return legacyRecord(order[order.size() - 1 - i], records); }};
    quint64 space = 0;
    int fileRecords = 0;
    for (lw::Record &r : records) {
        if (auto *f = std::get_if<lw::FileRecord>(&r)) {
            ++fileRecords;
            for (QByteArray &b : f->blocks) {
                space += quint64(b.size());
                if (in.stub)
                    b.clear();
            }
        }
    }
    if (in.stub) {
        p.installFiles = quint16(fileRecords);
        p.installedSpace = 0;
    } else {
        p.installedSpace = quint32(std::min<quint64>(space, 0xFFFFFFFFu));
    }
    if (out.signature) {
        // The signature field names where the block will start.
        p.signatureOffset = 0;
        const qsizetype size = lw::writeLegacySis(p).size();
        p.signatureOffset = quint32(size);
    }
    out.sis = lw::writeLegacySis(p);
    p.recordSource.reset();
    if (quint64(out.sis.size()) > std::numeric_limits<quint32>::max())
        addError({0, QStringLiteral("the package is larger than an older-format package holds (4 GiB)")});
}

void Builder::legacyRecords(std::span<const int> items, std::vector<int> &order, std::vector<lw::Record> &records)
{
    for (int i : items) {
        const Node &n = node(i);
        switch (n.kind) {
        case EntryKind::If:
        case EntryKind::ElseIf:
            if (condition(n)) {
                order.push_back(i);
                legacyRecords(children(indexOf(n)), order, records);
            }
            break;
        case EntryKind::Else:
            order.push_back(i);
            legacyRecords(children(indexOf(n)), order, records);
            break;
        case EntryKind::EndIf:
            order.push_back(i);
            break;
        case EntryKind::OptionList: {
            lw::OptionList o;
            for (const QStringList &names : reversed(optionGroups(statementOf(n))))
                o.options.push_back(reversed(names));
            for (const QStringList &names : o.options)
                for (const QString &name : names)
                    checkName(indexOf(n), name);
            order.push_back(-int(records.size()));
            records.push_back(o);
            break;
        }
        default: {
            const std::size_t before = records.size();
            legacyFile(n, records);
            if (records.size() > before)
                order.push_back(-int(before));
            break;
        }
        }
    }
}

lw::Record Builder::legacyRecord(int entry, const std::vector<lw::Record> &records) const
{
    if (entry <= 0)
        return records[std::size_t(-entry)];
    const Node &n = node(entry);
    switch (n.kind) {
    case EntryKind::If:
    case EntryKind::ElseIf: {
        // Parsed as the walk found it.
        const ConditionParse c = parseCondition(conditionOfLine(statementOf(n)), 0);
        return lw::Condition{n.kind == EntryKind::ElseIf, toLegacy(c.root)};
    }
    case EntryKind::Else:
        return lw::Else{};
    default:
        return lw::EndIf{};
    }
}

// Why the reader the explorer uses refuses an embedded older-format file
// ("" when it reads it whole): a package the phone would take apart no
// better.
QString legacyReadFault(const QByteArray &bytes)
{
    sis::legacy::ReadOptions o;
    o.SisBaseName = QStringLiteral("embedded");
    o.outputFolder = QStringLiteral("/");
    const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(bytes, o);
    if (r.outcome != sis::legacy::ReadOutcome::Read)
        return r.damageReason.isEmpty() ? QStringLiteral("our reader cannot read it") : r.damageReason;
    // Our reader shows a name outside the file as none; other readers stop
    // there, or read what lies at the pointer.
    if (!r.fieldOutsideFile.isEmpty())
        return r.fieldOutsideFile;
    // The records read whole say nothing of the blocks they point to: each
    // must lie within the file and, compressed, inflate to its stated size.
    for (const sis::legacy::StoredBlockRow &b : r.storedBlocks) {
        if (b.outsideFile)
            return QStringLiteral("the stored data of file record %1 runs past the end of the file").arg(b.index);
        if (r.blocksCompressed && sis::legacy::storesData(b, true)
            && !sis::inflatesTo(QByteArrayView(bytes).sliced(b.offset, b.length), b.uncompress))
            return QStringLiteral("the stored data of file record %1 does not inflate to its stated size").arg(b.index);
    }
    return {};
}

// An older-format SIS file by its header: the format's third UID, and the
// fourth the checksum of the first three.
bool isLegacySis(const QByteArray &bytes)
{
    return bytes.size() >= 16 && sisx::word32(bytes, 8) == sis::legacy::kUid3OldFormat
        && sisx::word32(bytes, 12) == lw::uidChecksum(bytes.left(12));
}

void Builder::legacyFile(const Node &n, std::vector<lw::Record> &records)
{
    const FileNode kind = fileNode(n.kind);
    if (!kind.file)
        return;
    const bool languageDependent = kind.languageDependent;
    const bool embedded = kind.embedded;
    lw::FileRecord r;
    r.multiLanguage = languageDependent;
    QStringList sources;
    if (embedded) {
        sources = quotedTexts(languageDependent ? insideBraces(statementOf(n)) : QStringView(statementOf(n)));
        const std::optional<qint64> expected = embeddedUid(statementOf(n));
        if (sources.isEmpty() || !expected) {
            error(indexOf(n), QStringLiteral("the embedded SIS statement needs a file and a UID"));
            return;
        }
        if (!fits(indexOf(n), *expected, FieldWidth::Unsigned32, QStringLiteral("the embedded SIS file's UID")))
            return;
        r.kind = 2;
        r.details = quint32(*expected);
    } else {
        const FileStatement f = fileStatement(statementOf(n), languageDependent);
        if (!f.ok) {
            error(indexOf(n), QStringLiteral("the file statement cannot be read"));
            return;
        }
        if (!f.options.bad.isEmpty()) {
            addError({lineHolding(indexOf(n), f.options.bad), QStringLiteral("unknown file option")});
            return;
        }
        if (!checkTarget(indexOf(n), f))
            return;
        r.kind = legacyKind(f.options.kind);
        r.details = legacyDetails(f.options);
        r.target = f.target;
        r.mime = f.options.mime;
        sources = f.sources;
        if (!checkName(indexOf(n), r.target))
            return;
    }
    // The blocks are stored last language first, and the readers name the
    // first block after the record's source: the source of that language.
    r.source = storedSourceName(sources.isEmpty() ? QString() : languageDependent ? sources.back() : sources.front());
    if (!checkName(indexOf(n), r.source))
        return;
    if (languageDependent && sources.size() != qsizetype(languages.size())) {
        error(indexOf(n), QStringLiteral("the number of source files does not match the number of languages"));
        return;
    }
    if (r.kind == 4) {
        r.blocks.push_back({});
        records.push_back(std::move(r));
        return;
    }
    for (const QString &source : sources) {
        const auto bytes = readSource(indexOf(n), source);
        if (!bytes)
            return;
        if (embedded && !isLegacySis(*bytes)) {
            error(indexOf(n), QStringLiteral("the embedded file \"%1\" is no SIS file of the older format").arg(source));
            return;
        }
        if (embedded && quint32(sisx::word32(*bytes, 0)) != r.details) {
            error(indexOf(n), QStringLiteral("the embedded SIS file's UID differs from the statement's"));
            return;
        }
        if (embedded) {
            if (const QString why = legacyReadFault(*bytes); !why.isEmpty()) {
                error(indexOf(n), QStringLiteral("the embedded SIS file \"%1\" is damaged: %2").arg(source, why));
                return;
            }
        }
        r.blocks.push_back(*bytes);
        packed();
    }
    r.blocks = reversed(r.blocks);
    records.push_back(std::move(r));
}

// ---- items -------------------------------------------------------------------

QString conditionItem(const CondNode &n)
{
    using K = CondNode::Kind;
    auto hex = [](quint32 v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')); };
    switch (n.kind) {
    case K::Or:
    case K::And:
    case K::Compare: {
        static const char *const ops[] = {"=", "<>", ">", "<", ">=", "<="};
        const QString op = n.kind == K::Or ? QStringLiteral("OR") : n.kind == K::And ? QStringLiteral("AND")
                                                                                     : QLatin1String(ops[n.op]);
        if (n.kind == K::Compare && n.children[0].kind == K::Attribute && n.children[0].value == 0x1000
            && n.children[1].kind == K::Number && n.op == 0)
            return QStringLiteral("LANG=%1").arg(n.children[1].value);
        return QLatin1Char('(') + op + QLatin1Char(' ') + conditionItem(n.children[0]) + QLatin1Char(' ')
               + conditionItem(n.children[1]) + QLatin1Char(')');
    }
    case K::Not:
        if (n.children[0].kind == K::Number && n.children[0].value == 0)
            return QStringLiteral("ELSE");
        return QStringLiteral("(NOT ") + conditionItem(n.children[0]) + QLatin1Char(')');
    case K::Attribute: return QStringLiteral("attr:") + hex(n.value);
    case K::Number: return QStringLiteral("num:") + hex(n.value);
    case K::Option: return QStringLiteral("option:%1").arg(n.value);
    case K::String: return QStringLiteral("str:\"") + n.text + QLatin1Char('"');
    case K::Exists: return QStringLiteral("exists:\"") + n.text.toLower() + QLatin1Char('"');
    case K::AppProp: return QStringLiteral("appprop:") + hex(n.value) + QLatin1Char(',') + hex(n.value2);
    case K::Package: return QStringLiteral("package:") + hex(n.value);
    }
    return {};
}

QString fileItem(const FileStatement &f)
{
    static const char *const kinds[] = {"FF", "FT", "FR", "FN", "FM"};
    QString s = QLatin1String(kinds[int(f.options.kind)]) + QStringLiteral(" \"") + f.target + QLatin1Char('"');
    if (f.options.kind == FileKind::Text)
        s += QStringLiteral(" text=%1").arg(f.options.textOption);
    if (f.options.kind == FileKind::Run)
        s += QStringLiteral(" when=%1").arg(std::max(f.options.runWhen, 1));
    if (f.options.kind == FileKind::Mime)
        s += QStringLiteral(" mime=\"") + f.options.mime + QLatin1Char('"');
    if (f.options.kind == FileKind::Run || f.options.kind == FileKind::Mime)
        s += QStringLiteral(" end=%1").arg(f.options.runWaitEnd ? 2 : f.options.runSendEnd ? 1 : 0);
    return s;
}

} // namespace

QStringList packageItems(const QString &text, int targetPlatform)
{
    cv::compiler::CompileInput ci;
    ci.script = text;
    ci.TargetPlatform = targetPlatform;
    cv::compiler::ScriptCompiler compiler;
    const cv::compiler::CompileResult r = compiler.compile(ci);
    QStringList items;
    std::vector<quint32> languages;
    std::vector<QString> context(std::size_t(r.tree.count()) + 1); // a node's chain of conditions
    std::vector<QString> lastIf(std::size_t(r.tree.count()) + 1);  // per parent: the open IF's condition
    for (int i = 1; i <= r.tree.count(); ++i) {
        const auto &n = r.tree.node(i);
        const QString &s = n.statement;
        const QString ctx = context[std::size_t(n.parent)];
        switch (n.kind) {
        case EntryKind::Languages: {
            QStringList numbers;
            for (const std::optional<qint64> &v : languageNumbers(s)) {
                languages.push_back(quint32(v.value_or(0)));
                numbers << QString::number(v.value_or(0));
            }
            items << QStringLiteral("LANGUAGES ") + numbers.join(u',');
            break;
        }
        case EntryKind::Header: {
            qsizetype after = 0;
            insideBraces(s, &after);
            QStringList fields = splitTop(QStringView(s).mid(after), u',');
            if (!fields.isEmpty() && fields.front().isEmpty())
                fields.removeFirst();
            items << QStringLiteral("UID 0x%1").arg(quint32(number(fields.value(0)).value_or(0)), 8, 16, QLatin1Char('0'));
            break;
        }
        case EntryKind::OptionList: {
            int k = 0;
            for (const QStringList &names : optionGroups(s))
                items << QStringLiteral("OPTION %1 ").arg(++k) + names.join(u'|');
            break;
        }
        case EntryKind::Dependency:
        case EntryKind::ProductId: {
            // A Symbian 9 file keeps each dependency's version range; the
            // older format a requisite's UID only is compared.
            const DependencyFields d = dependencyFields(s);
            QString item = QStringLiteral("%1 0x%2").arg(n.kind == EntryKind::Dependency ? "DEPENDENCY" : "DEVICE")
                               .arg(d.uid, 8, 16, QLatin1Char('0'));
            if (targetPlatform == 1) {
                item += QStringLiteral(" %1.%2.%3").arg(d.major).arg(d.minor).arg(d.build);
                if (d.to)
                    item += QStringLiteral("~%1.%2.%3").arg((*d.to)[0]).arg((*d.to)[1]).arg((*d.to)[2]);
            } else if (n.kind == EntryKind::ProductId) {
                break;
            }
            items << item;
            break;
        }
        case EntryKind::If:
        case EntryKind::ElseIf:
        case EntryKind::Else: {
            QString cond;
            if (n.kind == EntryKind::Else) {
                cond = QStringLiteral("ELSE of ") + lastIf[std::size_t(n.parent)];
            } else {
                QString line = conditionOfLine(s);
                if (const qsizetype semi = line.indexOf(u';'); semi >= 0)
                    line.truncate(semi);
                const ConditionParse p = parseCondition(line, targetPlatform);
                cond = p.ok ? conditionItem(p.root) : QStringLiteral("unreadable: ") + line;
                if (cond == QLatin1String("ELSE"))
                    cond = QStringLiteral("ELSE of ") + lastIf[std::size_t(n.parent)];
                else if (n.kind == EntryKind::If)
                    lastIf[std::size_t(n.parent)] = cond;
            }
            context[std::size_t(i)] = ctx + QStringLiteral(" / ") + cond;
            items << QStringLiteral("CONDITION") + context[std::size_t(i)];
            break;
        }
        case EntryKind::EmbeddedSis:
            items << QStringLiteral("EMBEDDED%1 0x%2").arg(ctx).arg(
                quint32(number(s.mid(s.lastIndexOf(u'('))).value_or(0)), 8, 16, QLatin1Char('0'));
            break;
        case EntryKind::CopyFile: case EntryKind::ExecuteFile: case EntryKind::OpenFile: case EntryKind::ShowText:
        case EntryKind::RemovedFile:
            items << QStringLiteral("FILE") + ctx + QLatin1Char(' ') + fileItem(fileStatement(s, false));
            break;
        case EntryKind::CopyLangFile: case EntryKind::ExecuteLangFile: case EntryKind::OpenLangFile:
        case EntryKind::ShowLangText: {
            const FileStatement f = fileStatement(s, true);
            if (targetPlatform == 1) {
                // Stored as a block on the Language variable.
                for (quint32 l : languages)
                    items << QStringLiteral("FILE%1 / LANG=%2 ").arg(ctx).arg(l) + fileItem(f);
                items << QStringLiteral("CONDITION") + ctx + QStringLiteral(" / LANG=%1").arg(languages.empty() ? 0 : languages.front());
                for (std::size_t k = 1; k < languages.size(); ++k)
                    items << QStringLiteral("CONDITION") + ctx + QStringLiteral(" / LANG=%1").arg(languages[k]);
            } else {
                items << QStringLiteral("FILE%1 sources=%2 ").arg(ctx).arg(f.sources.size()) + fileItem(f);
            }
            break;
        }
        default:
            break;
        }
    }
    items.sort();
    return items;
}

QStringList namedInputs(const BuildInput &in)
{
    cv::compiler::CompileInput ci;
    ci.script = in.text;
    ci.TargetPlatform = in.targetPlatform == 1 ? 1 : 0;
    ci.forBuild = true;
    cv::compiler::ScriptCompiler compiler;
    const cv::compiler::CompileResult r = compiler.compile(ci);
    QStringList named;
    for (const cv::compiler::BuildNode &n : r.buildNodes) {
        const QString statement = r.buildText.mid(n.start, n.length);
        const FileNode kind = fileNode(n.kind);
        QStringList sources;
        if (n.kind == EntryKind::Signature) {
            sources = quotedTexts(statement).mid(0, 2);
        } else if (n.kind == EntryKind::Logo) {
            sources = quotedTexts(statement).mid(0, 1);
        } else if (kind.embedded) {
            sources = quotedTexts(kind.languageDependent ? insideBraces(statement) : QStringView(statement));
        } else if (kind.file) {
            const FileStatement f = fileStatement(statement, kind.languageDependent);
            if (f.options.kind != FileKind::Null)
                sources = f.sources;
        }
        for (const QString &source : sources)
            if (!source.isEmpty())
                named << resolveSource(in.pkgFolder, source);
    }
    named.removeDuplicates();
    return named;
}

QString resolveSource(const QString &pkgFolder, const QString &source)
{
    QString s = source;
    s.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(s) || pkgFolder.isEmpty())
        return s;
    return QDir::cleanPath(pkgFolder + QLatin1Char('/') + s);
}

BuildOutput buildPackage(const BuildInput &in)
{
    BuildOutput out;
    try {
        Builder(in, out).run();
        keepFirstErrors(out);
    } catch (const std::bad_alloc &) {
        // A script, its sources or the package past the memory there is:
        // said, never an abort.
        out = BuildOutput();
        out.errors.push_back({0, QStringLiteral("the package does not fit in memory")});
        out.errorCount = 1;
    }
    return out;
}

QString statementRefusal(cv::compiler::EntryKind kind, const QString &statement, int targetPlatform)
{
    if (kind == EntryKind::If || kind == EntryKind::ElseIf) {
        const ConditionParse p = parseCondition(conditionOfLine(statement), targetPlatform == 1 ? 1 : 0);
        return p.ok ? QString() : p.message;
    }
    const FileNode f = fileNode(kind);
    if (!f.file || f.embedded)
        return {};
    const FileStatement read = fileStatement(statement, f.languageDependent);
    if (!read.ok)
        return QStringLiteral("the file statement cannot be read");
    if (!read.options.bad.isEmpty())
        return QStringLiteral("unknown file option");
    return {};
}

} // namespace makesis
