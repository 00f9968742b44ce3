#include "pkg/parsers/QuotedTexts.h"

#include "pkg/parsers/StatementTables.h"

namespace cv::parsers {

ParseResult parseWithQuotedTexts(ParseRule rule, const ParseContext &ctx, PackageState &state)
{
    // The header and dependency kinds write some values before a late
    // refusal; a reading that is not taken leaves the state the first one
    // left, or the one it had.
    const PackageState before = state;
    const ParseResult asWritten = rule(ctx, state);
    if (asWritten.accepted()) {
        if (ctx.script.quotesBoundedWithin(ctx.position, asWritten.ParseEndPosition))
            return asWritten;
        state = before;
        return ParseResult::refused();
    }
    const ScriptText *view = ctx.script.opaqueView(ctx.position);
    if (!view)
        return asWritten;
    PackageState second = before;
    const ParseContext opaque{*view, ctx.position, ctx.TargetPlatform, ctx.EntryNodeCount};
    const ParseResult r = rule(opaque, second);
    if (!r.accepted() || !ctx.script.quotesBoundedWithin(ctx.position, r.ParseEndPosition))
        return asWritten;
    // Every quote of the statement's lines, up to the end of the line it
    // ends on, pairs within its line: a lost quote there makes other quotes
    // close each other, and that reading is not taken.
    const ScriptText &s = ctx.script;
    int last = std::min(r.ParseEndPosition, s.length());
    if (last >= 1 && isWhiteSpace(s.at(last)))
        last = s.prevSolid(last);
    if (!s.quotesCloseWithin(ctx.position, s.lineEndOf(std::max(last, ctx.position))))
        return asWritten;
    state = second;
    return r;
}

QString WrittenText::operator()(const QString &cut)
{
    QString out = cut;
    for (QChar &c : out)
        if (c == ScriptText::kHidden && m_next < m_hidden.size())
            c = m_hidden.at(m_next++);
    return out;
}

} // namespace cv::parsers
