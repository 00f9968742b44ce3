#include "build/makesis/PackageBuilder.h"

#include "pkg/compiler/ScriptCompiler.h"
#include "pkg/parsers/PositionSet.h"
#include "pkg/parsers/StatementTables.h"

#include <QStringList>

namespace makesis {

namespace {

// The text without blanks, TABs and line breaks, in lower case: how a
// statement compares with the lines it came from, whatever the compiler did
// to its spacing.
QString compact(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            out += c.toLower();
    return out;
}

QString shortened(const QString &line)
{
    using cv::parsers::ShorteningRows;
    QString s = line;
    for (ShorteningRows g : {ShorteningRows::File, ShorteningRows::Text, ShorteningRows::RemovedFile,
                             ShorteningRows::Header})
        s = cv::parsers::applySymbian9Shortening(s, g);
    return s;
}

bool isCompactedAway(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// compact(line) against `rest` without making the compacted copy (a line
// can be the whole file): its length and how much of it `rest` begins with.
struct CompactMatch
{
    qsizetype length = 0;
    qsizetype common = 0;
};
CompactMatch compactMatch(QStringView line, QStringView rest)
{
    CompactMatch m;
    bool matching = true;
    for (QChar c : line) {
        if (isCompactedAway(c))
            continue;
        if (matching && m.length < rest.size() && rest[m.length] == c.toLower())
            ++m.common;
        else
            matching = false;
        ++m.length;
    }
    return m;
}

// Whether the Symbian 9 shortening can change the line: it holds one of
// the long forms (a wider case folding than the shortening's own, so
// never a line it would change).
bool mayShorten(QStringView line)
{
    for (const cv::parsers::ShorteningRow &row : cv::parsers::Symbian9ShorteningTable())
        if (line.contains(row.longForm, Qt::CaseInsensitive))
            return true;
    return false;
}

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

QStringList normalizeLines(const QString &text)
{
    const ScriptLines lines(text);
    QStringList out;
    qsizetype from = 0;
    for (int i = 0; i < lines.count(); ++i)
        out << lines.next(from).toString();
    return out;
}

std::vector<int> linesNoNodeHolds(const ScriptLines &lines, const std::vector<cv::compiler::BuildNode> &buildNodes,
                                  const QString &nodeText, const cv::parsers::PositionSet &droppedComments,
                                  int targetPlatform)
{
    std::vector<int> out;
    const int nodes = int(buildNodes.size());
    QString all;
    // The compacted statements are parts of the script: their starts fit
    // an int.
    std::vector<int> starts;
    starts.reserve(std::size_t(nodes) + 1);
    for (const cv::compiler::BuildNode &n : buildNodes) {
        starts.push_back(int(all.size()));
        all += compact(QStringView(nodeText).mid(n.start, n.length));
    }
    starts.push_back(int(all.size()));
    // Node boundaries by position, for "does this match end at a boundary".
    auto nodeAt = [&](qsizetype pos) {
        // first node whose start is >= pos
        return int(std::lower_bound(starts.begin(), starts.end() - 1, pos) - starts.begin());
    };
    auto isBoundary = [&](qsizetype pos) {
        return std::binary_search(starts.begin(), starts.end(), pos);
    };

    qsizetype p = 0;
    qsizetype lineFrom = 0;
    for (int i = 0; i < lines.count(); ++i) {
        const qsizetype lineStart = lineFrom;
        QStringView line = lines.next(lineFrom);
        // A comment the compile took without a node: the line up to it is
        // matched, as the line with the comment's node after the statements
        // was.
        if (const int dropped = droppedComments.first(int(lineStart) + 1);
            dropped > 0 && dropped - 1 - lineStart < line.size())
            line = line.left(dropped - 1 - lineStart);
        const qsizetype lineLength = compactMatch(line, {}).length;
        if (lineLength == 0)
            continue;
        // The Symbian 9 shortening of the line, when it differs.
        QString shortenedLine;
        if (targetPlatform == 1 && mayShorten(line)) {
            shortenedLine = compact(shortened(line.toString()));
            const CompactMatch same = compactMatch(line, shortenedLine);
            if (same.length == shortenedLine.size() && same.common == same.length)
                shortenedLine.clear();
        }
        // How much of the statements' text this line gives, from pos on:
        // the whole line, or a part that ends exactly where a statement
        // ends (the compiler keeps only part of some lines).
        auto take = [&](qsizetype pos) -> qsizetype {
            qsizetype best = 0;
            const QStringView rest = QStringView(all).mid(pos);
            auto consider = [&](qsizetype m, qsizetype length) {
                if (m == length || (m > 0 && isBoundary(pos + m)))
                    best = std::max(best, m);
            };
            const CompactMatch whole = compactMatch(line, rest);
            consider(whole.common, whole.length);
            if (!shortenedLine.isEmpty())
                consider(commonPrefix(shortenedLine, rest), shortenedLine.size());
            return best;
        };
        qsizetype got = take(p);
        if (got == 0 && isBoundary(p)) {
            // A statement the compiler added (a languages line before a
            // header that had none) stands before this line's statement.
            const int k = nodeAt(p);
            if (k < nodes && take(starts[std::size_t(k) + 1]) > 0) {
                p = starts[std::size_t(k) + 1];
                got = take(p);
            }
        }
        if (got == 0)
            out.push_back(i + 1);
        else
            p += got;
    }
    return out;
}

} // namespace makesis
