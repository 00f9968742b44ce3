#pragma once
// What every statement parser is given and what it gives back.
//
// Positions are 1-based, as the PKG grammar counts them: position p is the
// QString index p - 1. Reading outside the text gives the null character (or
// the empty text), never an error.

#include <QChar>
#include <QString>
#include <QStringView>
#include <vector>

namespace cv::parsers {

// The text under compilation (a whole script, or a condition block's body)
// with the indexes the parsers share. The compiler builds one per text and
// hands it to every parser call, so that per-call costs stay proportional to
// the statement, not to the script. The text is expected with CR LF line
// ends; the compiler converts before compiling.
class ScriptText
{
public:
    ScriptText() = default;
    explicit ScriptText(const QString &text);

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

    // 1-based position of the CR of the last CR LF pair lying wholly within
    // the first `pos` characters; 0 when there is none.
    int lastLineBreakWithin(int pos) const;
    // 1-based position of the last ";" within the first `pos` characters;
    // 0 when there is none.
    int lastSemicolonWithin(int pos) const;

    // The comment guard: true when the character at `pos` stands after a
    // ";" on its own line (and that line is not the text's first line).
    bool isInsideComment(int pos) const;

    // 1-based position of the first character of the line holding `pos`
    // (lines end at LF).
    int lineStartOf(int pos) const;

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
    int nextSolid(int pos) const
    {
        return (pos >= 1 && pos <= length()) ? m_nextSolid[size_t(pos)] : 0;
    }
    int prevSolid(int pos) const
    {
        return (pos >= 1 && pos <= length()) ? m_prevSolid[size_t(pos)] : 0;
    }

private:
    static int slot(QChar c);
    QString m_text;
    std::vector<int> m_crlf;       // positions of the CR of each CR LF pair
    std::vector<int> m_semicolons; // positions of every ";"
    std::vector<int> m_lineFeeds;  // positions of every LF
    std::vector<std::vector<int>> m_charPositions; // per indexed character
    std::vector<int> m_nextSolid; // by 1-based position
    std::vector<int> m_prevSolid;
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

    bool accepted() const { return !statement.isEmpty(); }

    static ParseResult refused() { return {}; }
    static ParseResult accept(const QString &text, int endPosition)
    {
        return ParseResult{text, endPosition};
    }
};

} // namespace cv::parsers
