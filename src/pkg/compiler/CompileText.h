#pragma once
// Indexes over the text under compilation, built once per compile in one
// pass, so that the condition-block routines answer "next occurrence"
// questions by binary search instead of scanning to the end of the text.
// Internal to the compiler.

#include "pkg/parsers/ParseContext.h"

#include <QString>
#include <array>
#include <vector>

namespace cv::compiler {

enum class ConditionGroup { If = 0, ElseIf = 1, Else = 2, EndIf = 3 };

// One written form of a condition keyword found in the text: the blank, TAB
// or CR LF before the word, the word, and the blank, TAB, CR LF or ";" after.
struct KeywordMatch {
    ConditionGroup group = ConditionGroup::If;
    int start = 0;   // 1-based position of the form's first character
    int length = 0;  // characters of the form
    int word = 0;    // 1-based position of the word
    bool valid() const { return start != 0; }
};

// Matches a keyword form of `group` at `pos` (letter case of the text
// ignored; separators exact). Not a test of comments or strings.
KeywordMatch matchKeywordForm(const QString &text, int pos, ConditionGroup group);

class CompileText {
public:
    explicit CompileText(const QString &text);

    const parsers::ScriptText &script() const { return m_script; }
    const QString &text() const { return m_script.text(); }
    int length() const { return m_script.length(); }
    QChar at(int pos) const { return m_script.at(pos); }

    // A keyword word stands inside a comment (a ";" outside double quotes
    // before it on its line) or inside a string (an odd number of double
    // quotes before it on its line); such words are no keywords. Asked of
    // the word of a keyword form only (matchKeywordForm).
    bool isExcludedWord(int wordPos) const;

    // First position >= from (and <= limit) where ch stands; 0 when none.
    // ch must be one of the indexed characters: & # @ { ; % ! [ " + * -
    // A double-quoted string after a comparison operator ("Model = \"N70\"")
    // is the condition's operand: nothing in it, its quotes included, is
    // indexed, so it never ends the condition.
    int next(QChar ch, int from, int limit = -1) const;

    // Last double quote at or before pos; 0 when none.
    int prevQuote(int pos) const;

    // First "exists(" (letter case ignored) starting at or after from whose
    // last character is <= limit; 0 when none.
    int nextExists(int from, int limit = -1) const;

    // First keyword form (any group, not excluded) starting at or after
    // from and lying wholly at or before limit; 0 when none.
    int nextKeyword(int from, int limit = -1) const;

    // First position at or after from (and at or before limit) of a
    // character that opens a statement line: the first character after
    // blanks and TABs on its line is one that begins a PKG statement or a
    // comment (; & # @ { [ " ! * + % : =), or "(0x" that begins a
    // dependency; 0 when none.
    int nextStatementLine(int from, int limit = -1) const;

    // Whether the quote at q is the closing quote of a source in a
    // source-target junction: only white space, one "-", only white space,
    // then the next double quote.
    bool isJunctionQuote(int q) const;

    // The source-target rule: the first junction quote M >= from whose
    // target quote lies at or before limit (-1: no limit) and for which
    // P = (last quote at or before M - 1) - 1 is greater than e. A previous
    // quote below floor counts as absent and gives P = floor - 2 (the -1 of
    // a text that begins at floor). Returns false when there is none.
    bool findJunctionAfter(int from, int limit, int floor, int e, int *p) const;

private:
    parsers::ScriptText m_script;
    static constexpr int kChars = 12;
    std::array<parsers::PositionSet, kChars> m_pos;
    parsers::PositionSet m_exists;
    parsers::PositionSet m_statementLines;
    // Where each keyword form starts (its end is found again from the text):
    // a script of condition lines holds one a line.
    parsers::PositionSet m_keywords;
    // The last position of the keyword form that starts at `start`.
    int keywordEnd(int start) const;
    struct Junction {
        int m;     // the source's closing quote
        int o;     // the target's opening quote
        int prevQ; // last quote at or before m - 1 (0: none)
    };
    std::vector<Junction> m_junctions;
    // The words of keyword forms that stand in a comment or a string: a
    // list of the few, not a state per character of the text.
    std::vector<int> m_excludedWords;

    static int slot(QChar ch);
};

} // namespace cv::compiler
