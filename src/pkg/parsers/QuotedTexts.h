#pragma once
// The one rule every statement parser follows for quoted texts.
//
// A statement is read first as written, exactly as its kind's rules say;
// only when that reading refuses is it read again through the opaque view of
// its position (ScriptText::opaqueView), in which no character of a quoted
// text that closes on its line is a statement character, a separator, a
// bracket or the start of a comment. The second reading is taken only when
// every quoted text it met closes on its line, so an unclosed quote reads as
// it always did and never carries a statement into the lines after it.
// Every statement the first reading accepts keeps its text and state.
//
// The rules read the view they are given (ctx.script) and build what they
// return and store from ScriptText::writtenView, the characters as written.

#include "pkg/parsers/PackageState.h"
#include "pkg/parsers/ParseContext.h"
#include "pkg/parsers/StatementTables.h"

namespace cv::parsers {

using ParseRule = ParseResult (*)(const ParseContext &ctx, PackageState &state);

// A reading whose statement takes in a line that begins a statement of its
// own for `parts` (see beginsOwnStatement) is refused as well.
ParseResult parseWithQuotedTexts(ParseRule rule, const ParseContext &ctx, PackageState &state, OpenParts parts);

// Puts the written characters back into a text cut from an opaque view, for
// the kinds that drop characters of the statement (";" outside the names):
// each kHidden takes the next hidden character of the view, in order, from
// the position the cut text began at.
class WrittenText
{
public:
    WrittenText(const ScriptText &view, int from, int to) : m_hidden(view.hiddenWithin(from, to)) {}
    QString operator()(const QString &cut);

private:
    QString m_hidden;
    qsizetype m_next = 0;
};

} // namespace cv::parsers
