#include "pkg/parsers/QuotedTexts.h"

#include "pkg/parsers/StatementTables.h"

namespace cv::parsers {

ParseResult parseWithQuotedTexts(ParseRule rule, const ParseContext &ctx, PackageState &state, OpenParts parts)
{
    // Bounded: no quoted text, and no part left open, takes in a line that
    // begins a statement of its own.
    auto bounded = [&](const ParseResult &r) {
        return ctx.script.quotesBoundedWithin(ctx.position, r.ParseEndPosition)
            && ownStatementLineWithin(ctx.script, ctx.position, r.ParseEndPosition, parts) == 0;
    };
    // The header and dependency kinds write some values before a late
    // refusal; a reading that is not taken leaves the state the first one
    // left, or the one it had. The dependency list stays out of the copies:
    // a rule's first write to a list a copy shares would copy it whole, at
    // every dependency of the script. Rules only ever add rows to it, so the
    // list as it was is its first `rows` rows.
    const qsizetype rows = state.DependencyStatements.size();
    QStringList list = std::move(state.DependencyStatements);
    const PackageState before = state;
    state.DependencyStatements = std::move(list);
    auto rowsAsTheyWere = [rows](QStringList &&l) {
        l.resize(rows);
        return std::move(l);
    };
    const ParseResult asWritten = rule(ctx, state);
    if (asWritten.accepted()) {
        if (bounded(asWritten))
            return asWritten;
        QStringList l = std::move(state.DependencyStatements);
        state = before;
        state.DependencyStatements = rowsAsTheyWere(std::move(l));
        return ParseResult::refused();
    }
    const ScriptText *view = ctx.script.opaqueView(ctx.position);
    if (!view)
        return asWritten;
    // The second reading starts from the state as it was; the first one's
    // list is lent to it (a copy only when the first reading added a row).
    const bool lent = state.DependencyStatements.size() == rows;
    PackageState second = before;
    second.DependencyStatements = lent ? std::move(state.DependencyStatements)
                                       : rowsAsTheyWere(QStringList(state.DependencyStatements));
    auto keepFirst = [&] {
        if (lent)
            state.DependencyStatements = rowsAsTheyWere(std::move(second.DependencyStatements));
    };
    const ParseContext opaque{*view, ctx.position, ctx.TargetPlatform, ctx.EntryNodeCount};
    const ParseResult r = rule(opaque, second);
    if (!r.accepted() || !bounded(r)) {
        keepFirst();
        return asWritten;
    }
    // Every quote of the statement's lines, up to the end of the line it
    // ends on, pairs within its line: a lost quote there makes other quotes
    // close each other, and that reading is not taken.
    const ScriptText &s = ctx.script;
    int last = std::min(r.ParseEndPosition, s.length());
    if (last >= 1 && isWhiteSpace(s.at(last)))
        last = s.prevSolid(last);
    if (!s.quotesCloseWithin(ctx.position, s.lineEndOf(std::max(last, ctx.position)))) {
        keepFirst();
        return asWritten;
    }
    state = std::move(second);
    return r;
}

QString WrittenText::operator()(const QString &cut)
{
    // Nothing hidden: the cut as it is, not a copy (it can be most of the
    // script).
    if (m_next >= m_hidden.size())
        return cut;
    QString out = cut;
    for (QChar &c : out)
        if (c == ScriptText::kHidden && m_next < m_hidden.size())
            c = m_hidden.at(m_next++);
    return out;
}

} // namespace cv::parsers
