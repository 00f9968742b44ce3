#pragma once
// The fixed tables every PKG statement parser shares (statement tokens,
// condition keywords, end-token subsets, Symbian 9 option-word shortening,
// header option words), the statement-end search and the text helpers.
//
// Text rules kept throughout: trimming removes blanks (U+0020) only, never
// TABs; searches for tokens and words fold ASCII letter case only; tests of a
// single character are exact; every helper is total (out-of-range input gives
// the empty text, -1 or 0, never an error).

#include "pkg/parsers/ParseContext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>
#include <vector>

namespace cv::parsers {

// ---------------------------------------------------------------------------
// Keyword tables, indexed from 1 as they are written.

class KeywordTable
{
public:
    explicit KeywordTable(QStringList entries) : m_entries(std::move(entries)) {}
    int size() const { return int(m_entries.size()); }
    // Entry at 1-based index; "" outside 1..size().
    QString at(int index) const
    {
        return (index >= 1 && index <= size()) ? m_entries.at(index - 1) : QString();
    }
    const QStringList &entries() const { return m_entries; } // 0-based

private:
    QStringList m_entries;
};

// The 25 statement-start tokens (all lower case; matched ignoring case):
// 1 "&", 2 "#", 3 "@", 4 "{", 5 "(", 6 ";", 7 '"', 8 "!", 9 "*",
// 10 "elseif ", 11 "else ", 12 "endif ", 13 "if ",
// 14-17 "elseif", "else", "endif", "if" each followed by CR LF,
// 18-21 CR LF followed by "elseif", "else", "endif", "if",
// 22 "(0x", 23 "%", 24 ":", 25 "[".
const KeywordTable &StatementTokens();

// The 48 written forms of the condition keywords: if at 1-12, elseif at
// 13-24, else at 25-36, endif at 37-48; within each group of twelve the
// keyword is framed by (blank, blank), (blank, CR LF), (blank, TAB),
// (CR LF, blank), (CR LF, CR LF), (CR LF, TAB), (TAB, blank), (TAB, CR LF),
// (TAB, TAB), (blank, ";"), (CR LF, ";"), (TAB, ";"). All lower case.
const KeywordTable &ConditionKeywords();

// True for the StatementTokens indexes that are condition-keyword tokens
// written on the keyword itself (10 to 17).
bool isKeywordToken(int tokenIndex);

// ---------------------------------------------------------------------------
// Statement-end search.

// An ordered list of end tokens: StatementTokens entries by index, then extra
// texts. The line rules (see findStatementEnd) are on by default.
class EndTokens
{
public:
    EndTokens(std::initializer_list<int> tokenIndexes, const QStringList &extras = {},
              bool lineRules = true);
    EndTokens(const std::vector<int> &tokenIndexes, const QStringList &extras = {},
              bool lineRules = true);

    // Languages statement: 1-4, 6-16, 18-24, then "+", then "&".
    static const EndTokens &Languages();
    // Header: 1-25.
    static const EndTokens &Header();
    // File, open-file, language-dependent file, text, language-dependent
    // text and removed-file statements: 1-24, then "+".
    static const EndTokens &Statement();

    const QStringList &texts() const { return m_texts; }        // lower case
    const std::vector<int> &indexes() const { return m_indexes; } // 0 for extras
    bool lineRules() const { return m_lineRules; }
    // Whether the list holds condition-keyword tokens (10 to 21): then a
    // condition line in any written form ends the statement (line rules).
    bool hasKeywordTokens() const { return m_hasKeywordTokens; }
    // Whether `c`, folded to lower case, can start one of the texts.
    bool mayStartWith(QChar c) const;

private:
    void build();
    QStringList m_texts;
    std::vector<int> m_indexes;
    bool m_lineRules = true;
    bool m_hasKeywordTokens = false;
    QString m_firstChars;
};

// The parentheses a scan over a statement has passed that are open still,
// those inside double-quoted texts left out: a statement goes on over a
// line break inside a parenthesis it opened.
struct OpenParentheses
{
    int count = 0;
    bool quoted = false;
    void pass(QChar c)
    {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++count;
        else if (!quoted && c == u')' && count > 0)
            --count;
    }
};

// What a statement's open parts (a parenthesis, a brace, a quoted text
// not closed yet) may take in on a line after a line break, by the kind of
// statement: a line that begins a statement the kind has no part for (a
// file line after "+(" left open, a header after "&EN(") is a statement of
// its own, and the statement before it is refused whole. The open and
// makesis read the script through the same parsers, so both keep these
// bounds.
enum class OpenParts {
    Languages,     // "&": codes and dialects only
    Header,        // "#": names in braces, a UID in parentheses
    Vendors,       // "%" and ":": names in braces
    Logo,          // "=": quoted names
    Dependency,    // "(" and "[": names in braces
    EmbeddedSis,   // "@": a quoted name, a UID in parentheses
    LanguageFiles, // "{": quoted names, the language form's UID
    Files,         // a quote: the target, a MIME type
    Signature,     // "*": quoted names
    Options,       // "!(": groups of names in braces
    Properties,    // "+(": pairs of numbers
};

// Whether the line whose first character other than a blank or TAB stands
// at `head` begins a statement of its own for a statement of `kind` still
// open on the lines before it: a condition keyword, a comment, a file or
// language-dependent line, or a statement character the kind has no part
// for.
bool beginsOwnStatement(const ScriptText &script, int head, OpenParts kind);

// The first line after the line of `from` whose head, at or before `to`,
// begins a statement of its own for `kind`; 0 when none does.
int ownStatementLineWithin(const ScriptText &script, int from, int to, OpenParts kind);

// StatementEnd::tokenIndex of what the line rules find.
inline constexpr int kLogoLine = -1;      // "=" opening a line
inline constexpr int kBracketLine = -2;   // "[" opening a line
inline constexpr int kConditionLine = -3; // a condition keyword opening a line
inline constexpr int kOwnLine = -4;       // a line no statement part goes on with

struct StatementEnd
{
    // First position after the statement's region: the nearest end token's
    // position (or where the line rules moved it); length + 1 when no token
    // follows.
    int stop = 0;
    // Where the nearest token itself starts; 0 when none was found.
    int tokenPosition = 0;
    // Its StatementTokens index; 0 for an extra text; or one of the line
    // openers below.
    int tokenIndex = 0;

    // Last position of the region (usually the LF before the next
    // statement); the length of the text when no token follows.
    int last() const { return stop - 1; }
    bool found() const { return tokenPosition != 0; }
};

// The plain end search: the nearest position at or after `from` where any of
// the tokens occurs (ASCII case folded); 0 when none. Costs the distance to
// that position, not the rest of the text.
int findNearestToken(const ScriptText &script, int from, const EndTokens &tokens,
                     int *tokenIndex = nullptr);

// The end search with the line rules (when the token list has them on):
// - a "=" opening a line (after optional blanks and TABs) ends the statement
//   before it (it opens a logo line, and is no token of its own);
// - a "[" opening a line (after optional blanks and TABs) opens a Symbian 9
//   dependency or product line and ends the statement at that line's break
//   ("[" is a token only for the header);
// - with keyword tokens in the list, a condition keyword opening a line
//   (after optional blanks and TABs) in any written form, "IF" then a TAB
//   or "ELSE;" as well as "IF ", counts as a keyword token (see below);
// - a line opening with anything but a "," (an option list going on) or a
//   "+" (see below) ends the statement at the line break in front of it,
//   unless the text before that line break ends in a "," (the list goes on
//   over the break): a line of words after a statement is a line of its
//   own, never part of it;
// - when the nearest token's line holds only "+" or "=" (white space allowed)
//   before it, the statement ends before that character;
// - when the nearest token is a condition keyword written on the word itself
//   (tokens 10-17) and its line holds only blanks or TABs before it, the
//   statement ends at that line's break, so the compiler's walk still sees
//   the white space in front of the keyword.
StatementEnd findStatementEnd(const ScriptText &script, int from, const EndTokens &tokens);

// ---------------------------------------------------------------------------
// Symbian 9 option-word shortening.

enum class ShorteningRows {
    File,        // F1-F16
    Text,        // T1-T10
    RemovedFile, // R1
    Header,      // H1-H6
};

struct ShorteningRow
{
    QString id;        // "F1", "T6", "H3", ...
    QString longForm;  // matched ignoring ASCII case
    QString shortForm;
    ShorteningRows group;
};

// Every row, in the order it is applied.
const QList<ShorteningRow> &Symbian9ShorteningTable();

// Applies the rows of one group, one row after the other, each replacing
// every occurrence ignoring ASCII case, but only outside double-quoted
// strings: file names, package names and MIME types are never rewritten.
QString applySymbian9Shortening(const QString &text, ShorteningRows group);

// ---------------------------------------------------------------------------
// Header option words.

// The twenty words a header field after the versions may be (upper case).
const QStringList &HeaderOptionWords();
// Whether an upper-case, blank-free field is an accepted header option:
// one of the twenty words, or for Symbian 9 (`targetPlatform` 1) also
// "TYPE=PA" or "TYPE=PP" (preinstalled application and patch).
bool isHeaderOptionWord(const QString &word, int targetPlatform);

// ---------------------------------------------------------------------------
// Cursor scans over the script (1-based positions). Reading past the end
// gives the null character, which matches nothing.

// Partner scan: steps from `cursor` while it is within the text and the
// character under it is not `partner`; every character reached by a step is
// tested against `refusing`, and meeting one returns false (the statement is
// refused). Otherwise ends on the partner, or one past the end of the text.
bool scanToPartner(const ScriptText &script, int &cursor, QChar partner, QStringView refusing);

// White-space run: steps while the character under the cursor is a blank,
// TAB, CR or LF; every character reached by a step is tested against
// `refusing`, and meeting one returns false.
bool passWhiteSpace(const ScriptText &script, int &cursor, QStringView refusing);

// 1-based position of the first `partner` or character of `refusing` at or
// after `from`, found through the text's index; 0 when there is none. The
// caller tells the two apart by the character there.
int firstOf(const ScriptText &script, int from, QChar partner, QStringView refusing);

// 1-based position of the first `c` at or after `from`; 0 when none.
int findChar(const ScriptText &script, QChar c, int from);
// 1-based position of the last `c` at or before `atOrBefore`; 0 when none.
int findCharBackward(const ScriptText &script, QChar c, int atOrBefore);

// What the stretch `from` to `to` of the text holds once its white space is
// removed, as far as the language-dependent statements test it. Found from
// the quotes in the stretch and their nearest neighbours other than white
// space, so the cost is the number of quotes, not the stretch's length.
struct CompactFeatures
{
    int quotePairs = 0;      // '""', overlapping ones counted ('"""' holds two)
    bool braceQuote = false; // '{"'
    bool quoteBrace = false; // '"}'
    bool junction = false;   // '"-"'
};
CompactFeatures compactFeatures(const ScriptText &script, int from, int to);

// A UID text: 1 to 10 characters, "0x" in either case, then hexadecimal
// digits only ("0x" alone passes).
bool isUidText(QStringView uid);

// ---------------------------------------------------------------------------
// Text helpers (0-based QString indexes unless a ScriptText is involved).

inline bool isBlank(QChar c) { return c == u' '; }
// White space: blank, TAB, CR, LF.
inline bool isWhiteSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// The basic statement characters ";", "!", "@", "*".
inline bool isStatementChar(QChar c) { return c == u';' || c == u'!' || c == u'@' || c == u'*'; }
inline bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
inline bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
inline QChar asciiLower(QChar c) { return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c; }
inline QChar asciiUpper(QChar c) { return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c; }

QString asciiLower(QStringView s);
QString asciiUpper(QStringView s);
bool equalsFold(QStringView a, QStringView b);

QString trimBlanks(QStringView s);         // both ends, blanks only
QString trimLeadingBlanks(QStringView s);
QString trimTrailingBlanks(QStringView s);
// Strips trailing characters of `set` (e.g. CR, LF, blank, TAB).
QString trimTrailing(QStringView s, QStringView set);

QString removeWhiteSpace(QStringView s);   // removes blank, TAB, CR, LF
QString removeCrLfPairs(QStringView s);    // CR LF pairs only; lone CR or LF stay
QString removeCrAndLf(QStringView s);      // every CR and every LF
QString removeChars(QStringView s, QStringView set);

// First index >= from of `needle` in `hay` (ASCII case folded); -1 when none
// or when from is out of range. An empty needle is never found.
int indexOfFold(QStringView hay, QStringView needle, int from = 0);
// Last index of `needle` whose match ends at or before index `endInclusive`;
// -1 when none.
int lastIndexOfFold(QStringView hay, QStringView needle, int endInclusive);
bool containsFold(QStringView hay, QStringView needle);
// Occurrences, each search starting one character after the previous match
// (so "aaa" holds "aa" twice).
int countFold(QStringView hay, QStringView needle);
int countChar(QStringView hay, QChar c);
// Replaces every non-overlapping occurrence, left to right, ASCII case folded.
QString replaceFold(QStringView text, QStringView from, QStringView to);

} // namespace cv::parsers
