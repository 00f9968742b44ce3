#pragma once
// What every statement parser is given and what it gives back.
//
// Positions are 1-based, as the PKG grammar counts them: position p is the
// QString index p - 1. Reading outside the text gives the null character (or
// the empty text), never an error.

#include "pkg/parsers/PositionSet.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <vector>

namespace cv::parsers {

// The text under compilation (a whole script, or a condition block's body)
// with the indexes the parsers share. The compiler builds one per text and
// hands it to every parser call, so that per-call costs stay proportional to
// the statement, not to the script. The text is expected with CR LF line
// ends; the compiler converts before compiling.
//
// Quoted texts. A double-quoted text that closes on its own line is opaque:
// the characters between its quotes belong to the text, none of them opens
// a statement, separates names, brackets a group or starts a comment. Which
// quote closes which depends on where reading begins, so the parsers read a
// statement through the opaque view of its position (opaqueView), which
// pairs the quotes from the first one at or after that position and hides
// the syntax characters of every pair that closes on its line. A quote whose
// partner stands on a later line hides nothing: the text reads as written.
class ScriptText
{
public:
    // What an opaque view shows in place of a hidden character.
    static constexpr QChar kHidden = QChar(0xE000);

    ScriptText() = default;
    explicit ScriptText(const QString &text);

    // The text the parsers read: as written, or for an opaque view with the
    // hidden characters replaced by kHidden.
    const QString &text() const { return m_text; }
    int length() const { return int(m_text.size()); }

    // Character at 1-based position; QChar() (null) outside 1..length().
    QChar at(int pos) const
    {
        return (pos >= 1 && pos <= length()) ? m_text.at(pos - 1) : QChar();
    }

    // Text from position `from` through position `to` (both 1-based,
    // inclusive), clipped to the text; empty when to < from.
    QString range(int from, int to) const;
    QStringView rangeView(int from, int to) const;

    // The same range as written, hidden characters included: what a parser
    // returns and stores.
    QString writtenRange(int from, int to) const { return writtenView(from, to).toString(); }
    QStringView writtenView(int from, int to) const;
    // The written characters of the hidden positions from `from` through
    // `to`, in order.
    QString hiddenWithin(int from, int to) const;

    // The view that reads the quoted texts from the first quote at or after
    // `position`; nullptr when that view hides nothing at or after it.
    const ScriptText *opaqueView(int position) const;
    // Whether every quoted text that a reading from `from` opens at or
    // before `to` closes on its line.
    bool quotesCloseWithin(int from, int to) const;
    // Whether no quoted text that a reading from `from` opens at or before
    // `to` takes in, up to its closing quote or `to`, the start of a line
    // that begins a statement: an unclosed quote never carries a statement
    // into the statements after it.
    bool quotesBoundedWithin(int from, int to) const;
    // The first character at or after `from` of a line that begins with a
    // statement character, "(0x" or a condition keyword (blanks and TABs
    // before it aside); 0 when there is none.
    int nextStatementLine(int from) const;
    // The character at `pos` as written (an opaque view hides some).
    QChar writtenAt(int pos) const
    {
        return (pos >= 1 && pos <= length()) ? m_lines->written.at(pos - 1) : QChar();
    }

    // 1-based position of the CR of the last CR LF pair lying wholly within
    // the first `pos` characters; 0 when there is none.
    int lastLineBreakWithin(int pos) const;
    // 1-based position of the CR of the first CR LF pair at or after `pos`;
    // 0 when there is none.
    int nextLineBreak(int pos) const;
    // 1-based position of the last ";" within the first `pos` characters
    // that no quoted text of its line holds; 0 when there is none.
    int lastSemicolonWithin(int pos) const;

    // The comment guard: true when the character at `pos` stands after a
    // ";" on its own line (and that line is not the text's first line). A
    // ";" inside a quoted text of the line, its quotes paired from the
    // line's start, starts no comment.
    bool isInsideComment(int pos) const;
    // Whether the ";" at `pos` stands inside such a quoted text.
    bool isQuotedSemicolon(int pos) const;

    // 1-based position of the first character of the line holding `pos`
    // (lines as ScriptLines reads them).
    int lineStartOf(int pos) const;
    // 1-based number of the line holding `pos` (lines as ScriptLines reads them).
    int lineNumberOf(int pos) const;
    // 1-based position of the last character of the line holding `pos`,
    // before its CR or LF (the text's length on the last line).
    int lineEndOf(int pos) const;

    // The characters the partner scans look for: closing and opening
    // brackets, quote, comma and the statement characters.
    static bool isIndexed(QChar c);
    // 1-based position of the first `c` at or after `from`; 0 when none.
    // Binary search for an indexed character, a plain search otherwise.
    int nextOf(QChar c, int from) const;
    // How many `c` stand from `from` through `to` (inclusive, clipped).
    int countOf(QChar c, int from, int to) const;

    // The nearest position after (before) `pos` holding a character other
    // than white space (blank, TAB, CR, LF); 0 when none. What a text with
    // its white space removed puts next to the character at `pos`.
    int nextSolid(int pos) const;
    int prevSolid(int pos) const;

private:
    // What a view shares with the text it shows: white space and line
    // breaks are never hidden.
    struct Lines
    {
        QString written;
        // The first character of each line break as ScriptLines reads them,
        // and of those written CR LF.
        PositionSet breaks;
        PositionSet pairBreaks;
        PositionSet semicolons; // every ";" outside the quoted texts of its line
        PositionSet quotedSemicolons;
        PositionSet quotes;
        // By the parity of their index among the quotes: the quotes that
        // open a pair that does not close on its line.
        PositionSet unclosedPairs[2];
        PositionSet statementLines; // first character of each line that begins a statement
        // The runs of white space of kLongWhiteRun characters or more, by
        // their first and last 1-based positions: nextSolid and prevSolid
        // step over a shorter run and jump over a longer one, at a cost
        // far below an index by position.
        std::vector<std::pair<int, int>> longWhiteRuns;
    };
    static constexpr int kLongWhiteRun = 16;
    // The long white run holding pos (first and last position); nullptr
    // when none.
    const std::pair<int, int> *longWhiteRunAt(int pos) const;
    // An opaque view of `written`, the text as written.
    ScriptText(std::shared_ptr<const Lines> lines, const QString &masked, const ScriptText &written);
    void indexCharacters();
    const PositionSet &positionsOf(int slot) const; // of an indexed character
    // The opaque view of a parity, made when first asked for: a script
    // whose statements all open at quotes of one parity never needs the
    // other's copy of the text.
    const ScriptText *viewOf(int parity) const;
    size_t firstQuoteFrom(int from) const; // index into quotes; quotes.size() when none
    bool closesOnItsLine(size_t quoteIndex) const;
    int breakLength(int at) const;        // of the line break starting at `at`: 1 or 2
    int firstBreakFrom(int pos) const;    // first CR or LF at or after pos; 0 when none
    int lastBreakEndWithin(int pos) const; // last character of the last line break ending at or before pos; 0 when none
    static int slot(QChar c);

    QString m_text;
    std::shared_ptr<const Lines> m_lines = std::make_shared<Lines>();
    // Per indexed character (none: no position); a view shares the lists
    // of the characters it hides nowhere.
    std::array<std::shared_ptr<const PositionSet>, 16> m_charPositions;
    PositionSet m_hidden; // hidden positions (views)
    // By the parity of the first quote; made on demand (viewOf).
    mutable std::shared_ptr<const ScriptText> m_views[2];
    mutable bool m_viewMade[2] = {false, false};
};

// The arguments of one parser call.
struct ParseContext
{
    const ScriptText &script;
    // 1-based position of the statement's leading character.
    int position = 0;
    // 0: pre-Symbian 9 session; 1: Symbian 9 session (selects the option-word
    // shortening). The dependency parser treats every non-zero value as 1.
    int TargetPlatform = 0;
    // Nodes in the entry tree at the moment of the call; the languages parser
    // records EntryNodeCount + 1 as `LanguageNodeIndex`.
    int EntryNodeCount = 0;

    const QString &text() const { return script.text(); }
};

// The outcome of one parser call.
struct ParseResult
{
    // The statement text as the kind defines it; empty: refused (silently).
    QString statement;
    // Position of the statement's last character; the caller resumes at the
    // next one. Left at 0 by the languages parser (the caller then walks on
    // from the "&" itself). Meaningless when refused.
    int ParseEndPosition = 0;
    // The languages parser's own: the last position of its statement, over
    // which the caller walks itself. A line that begins up to there goes on
    // the list (&EN, then FR on the next line), not a line of its own.
    int walkedOverTo = 0;

    bool accepted() const { return !statement.isEmpty(); }

    static ParseResult refused() { return {}; }
    static ParseResult accept(const QString &text, int endPosition)
    {
        return ParseResult{text, endPosition};
    }
};

} // namespace cv::parsers
