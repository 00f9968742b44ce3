#pragma once
// The physical lines of a PKG text, as the compile and makesis both read
// them: CR LF, a lone LF and a lone CR each end a line (the compile
// converts all three to CR LF, so its line n is the text's line n). The
// open names a refused line by this count, makesis its errors, and the
// parsers' ScriptText finds its lines by it, so that all of them point at
// the same line of a file.
//
//   const ScriptLines lines(text);
//   qsizetype from = 0;
//   for (int i = 0; i < lines.count(); ++i) {
//       QStringView lineBreak;
//       const QStringView line = lines.next(from, &lineBreak);
//       ...
//   }

#include <QStringView>

#include <vector>

namespace cv::parsers {

// Found again from the start kept for every 64th line: a view per line
// would cost many times the size of a script of blank lines. The text must
// outlive it.
class ScriptLines
{
public:
    explicit ScriptLines(QStringView text = {});
    int count() const { return m_count; }
    // Line `index` (0-based, < count()), without its line break.
    QStringView line(int index) const;
    // Where line `index` (0-based, < count()) starts in the text.
    qsizetype startOf(int index) const;
    // The line that starts at `from`, without its line break (given in
    // `lineBreak` as written, empty after the last line); `from` moves to
    // the next line's start, past the text's end after the last line.
    QStringView next(qsizetype &from, QStringView *lineBreak = nullptr) const { return next(m_text, from, lineBreak); }
    // The same over any text, for one walk from its start to its end (while
    // `from` <= its size) without an index of its lines.
    static QStringView next(QStringView text, qsizetype &from, QStringView *lineBreak = nullptr);

private:
    static constexpr int kEvery = 64;
    QStringView m_text;
    std::vector<qsizetype> m_starts; // of lines 0, kEvery, 2 kEvery, ...
    int m_count = 0;
};

} // namespace cv::parsers
