#pragma once
// makesis's reading of a statement's text, after the compile took the
// statement: its quoted texts, numbers, groups and fields, and what a file
// statement says. Shared by the build of either format.
//
//   const FileStatement f = fileStatement(QStringLiteral("\"a.txt\"-\"!:\\a.txt\", FR, RI"), false);
//   // f.sources == {"a.txt"}, f.target == "!:\\a.txt", f.options.kind == FileKind::Run

#include "packaging/makesis/BuildLimits.h"
#include "packaging/makesis/PackageBuilder.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace makesis {

using cv::compiler::EntryKind;

// The double-quoted texts of a statement, in order.
QStringList quotedTexts(QStringView s);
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
QStringList splitTop(QStringView s, QChar sep);
// A number as written: decimal or 0x hex, brackets around it ignored;
// nullopt when it is none.
std::optional<qint64> number(QStringView word);
// The UID an embedded SIS statement names: the number in its last "(".
std::optional<qint64> embeddedUid(const QString &statement);
// The names of a {...} group: one per top-level comma.
QStringList groupNames(QStringView group);
// What stands inside the first {...} group; `after`: where the text after
// it begins (the end when there is none).
QStringView insideBraces(QStringView s, qsizetype *after = nullptr);
// &EN,FR(1024),260: the language number of each item.
std::vector<std::optional<qint64>> languageNumbers(const QString &statement);
// !({"a","b"},{"c","d"}): the names of each option, per language.
std::vector<QStringList> optionGroups(const QString &statement);
bool holdsTooManyOptions(const QString &statement);
// The key=value pairs of +(k=v,...); nullopt when one is not written so.
std::optional<std::vector<std::pair<qint64, qint64>>> keyValuePairs(const QString &statement);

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
DependencyFields dependencyFields(const QString &statement);

// The key, certificate and password a signature line names.
SignatureRequest signatureRequest(const QString &statement, const QString &pkgFolder, int line);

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

// "src"-"target", options  or  {"a" "b"}-"target", options
struct FileStatement
{
    QStringList sources;
    QString target;
    FileOptions options;
    bool ok = false;
};
FileStatement fileStatement(const QString &s, bool languageDependent);

// What a node of the tree is as a file: a file statement at all, one with
// a source per language, an embedded package.
struct FileNode
{
    bool file = false;
    bool languageDependent = false;
    bool embedded = false;
};
FileNode fileNode(EntryKind kind);
// Whether a node takes a record of the older format.
bool isLegacyRecord(EntryKind kind);

// "<what> <value> does not fit its field (<range>)".
QString fieldMessage(qint64 value, FieldWidth width, const QString &what);

} // namespace makesis
