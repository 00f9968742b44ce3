#pragma once
// Small cursor helpers of the embedded-SIS, text, removed-file, signature,
// option-list, comment, capabilities and vendor/logo parsers.

#include "pkg/parsers/ParseContext.h"
#include "pkg/parsers/StatementTables.h"

#include <QStringView>

namespace cv::parsers::scan {

// The basic statement characters.
inline constexpr QStringView kStatementChars = u";!@*";

// Whether the character at `pos` belongs to `set`; never true outside the
// text.
inline bool charIn(const ScriptText &s, int pos, QStringView set)
{
    const QChar c = s.at(pos);
    return !c.isNull() && set.contains(c);
}

// Passes white space without testing what it reaches.
inline void skipWhiteSpace(const ScriptText &s, int &cursor)
{
    while (isWhiteSpace(s.at(cursor)))
        ++cursor;
}

// Partner scan from the character after `cursor`: the first character is
// tested as well as every one reached after it. On success the cursor stands
// on the partner, or one past the end of the text when there is none.
inline bool scanFromNext(const ScriptText &s, int &cursor, QChar partner, QStringView refusing)
{
    ++cursor;
    return !charIn(s, cursor, refusing) && scanToPartner(s, cursor, partner, refusing);
}

// Whether a statement cannot start at `pos`: it lies outside the text.
inline bool outsideText(const ScriptText &s, int pos)
{
    return pos < 1 || pos > s.length();
}

// Whether the cursor ran past the last character.
inline bool beyondEnd(const ScriptText &s, int cursor)
{
    return cursor > s.length();
}

} // namespace cv::parsers::scan
