#pragma once
// How a statement's parts read once the compile took it: its quoted texts,
// numbers, groups and fields, the file options, the language codes and the
// key=value pairs. One grammar for the open, which leaves out a line whose
// statement does not read so, and for makesis, which builds from what it
// reads here; neither keeps a statement the other would read otherwise.
//
//   const FileStatement f = fileStatement(QStringLiteral("\"a.txt\"-\"!:\\a.txt\", FR, RI"), false);
//   // f.sources == {"a.txt"}, f.target == "!:\\a.txt", f.options.kind == FileKind::Run

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace cv::parsers {

// Whether every quote of a statement has its partner: a quote left open
// inside a statement leaves its parts unknown, whatever the rest reads as.
bool quotesPair(QStringView s);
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
// The names of a {...} group: one per top-level comma.
QStringList groupNames(QStringView group);
// What stands inside the first {...} group; `after`: where the text after
// it begins (the end when there is none).
QStringView insideBraces(QStringView s, qsizetype *after = nullptr);
// The number a language code names (EN 1, FR 2, ...); nullopt for a code
// no table holds.
std::optional<qint64> languageNumber(QStringView code);
// &EN,FR(1024),260: the language number of each item (a dialect's own
// number when given); nullopt for an unknown code.
std::vector<std::optional<qint64>> languageNumbers(const QString &statement);
// The key=value pairs of +(k=v,...); nullopt when one is not written so.
std::optional<std::vector<std::pair<qint64, qint64>>> keyValuePairs(const QString &statement);

// #{"name", ...},(0xUID),major,minor,build[,options]: its fields after the
// names, as written (the first is the UID's).
QStringList headerFields(const QString &statement);
// Why a header's UID and version do not read: "" when the UID, the major
// and minor version and the build number are each a number.
QString headerVersionFault(const QString &statement);

enum class FileKind { Install, Text, Run, Null, Mime };

struct FileOptions
{
    FileKind kind = FileKind::Install;
    QString mime;
    int textOption = 0;   // 0 TC, 1 TS, 2 TA, 3 TE
    int runWhen = 0;      // 0 none given, 1 RI, 2 RR, 3 RB
    bool runSendEnd = false;
    bool runWaitEnd = false;
    QString bad;          // an option the table does not hold
};

// "src"-"target", options  or  {"a" "b"}-"target", options
struct FileStatement
{
    QStringList sources;
    QString target;
    FileOptions options;
    bool ok = false; // the source, the "-" and the target read, every quote paired
};
FileStatement fileStatement(const QString &s, bool languageDependent);

} // namespace cv::parsers
