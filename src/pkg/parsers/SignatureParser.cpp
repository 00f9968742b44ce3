// The signature statement: *"key file","certificate file"[,KEY="password"].
//
// The statement ends at the certificate's closing quote, or at the
// password's closing quote when a KEY option follows. Nothing after that is
// examined: the line that follows (a comment, an option list, another
// signature, ...) never decides whether this statement is taken, and a
// password is the user's data, so a ";" or "!" inside its quotes neither
// ends nor refuses the statement.

#include "pkg/parsers/ParserHelpers2.h"
#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"

namespace cv::parsers {

using namespace scan;

namespace {

// Steps once, tests the character reached, passes white space and expects
// `expected` there.
bool stepTo(const ScriptText &s, int &c, QChar expected)
{
    ++c;
    return !charIn(s, c, kStatementChars) && passWhiteSpace(s, c, kStatementChars) && s.at(c) == expected;
}

// Text between the n-th and (n+1)-th double quote of `text` (n from 1).
QString quotedText(const QString &text, int n)
{
    qsizetype open = -1;
    for (int i = 0; i < n; ++i) {
        open = text.indexOf(u'"', open + 1);
        if (open < 0)
            return {};
    }
    const qsizetype close = text.indexOf(u'"', open + 1);
    return close < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

struct KeyOption
{
    bool present = false;
    QString password;
    int last = 0; // the password's closing quote, or its line's last character
};

// The KEY option after the certificate's closing quote `afterCert` - 1:
// white space, ",", white space, "KEY", "=", white space and the quoted
// password. Without a "," there is no option. Returns false when a "," opens
// something that is not a KEY option.
bool readKeyOption(const ScriptText &s, int afterCert, KeyOption &option)
{
    int c = afterCert;
    skipWhiteSpace(s, c);
    if (s.at(c) != u',')
        return true;
    ++c;
    skipWhiteSpace(s, c);
    if (!equalsFold(s.rangeView(c, c + 2), u"key"))
        return false;
    c += 3;
    skipWhiteSpace(s, c);
    if (s.at(c) != u'=')
        return false;
    ++c;
    skipWhiteSpace(s, c);
    if (s.at(c) != u'"')
        return false;
    const int open = c;
    // The password ends at its closing quote; without one, at the end of its
    // line.
    int e = open + 1;
    while (e <= s.length() && s.at(e) != u'"' && s.at(e) != u'\r' && s.at(e) != u'\n')
        ++e;
    option.present = true;
    option.password = s.writtenRange(open + 1, e - 1);
    option.last = s.at(e) == u'"' ? e : e - 1;
    return true;
}

ParseResult keyRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (outsideText(s, pos) || s.isInsideComment(pos))
        return ParseResult::refused();

    // Key file name, ",", certificate file name.
    int c = pos;
    if (!stepTo(s, c, u'"') || !scanFromNext(s, c, u'"', kStatementChars) || !stepTo(s, c, u',')
        || !stepTo(s, c, u'"') || !scanFromNext(s, c, u'"', kStatementChars))
        return ParseResult::refused();
    // A certificate name that runs off the end of the text has no closing
    // quote to end the statement at.
    if (beyondEnd(s, c))
        return ParseResult::refused();

    KeyOption option;
    if (!readKeyOption(s, c + 1, option))
        return ParseResult::refused();
    const int last = option.present ? option.last : c;

    const QString statement = trimBlanks(removeCrAndLf(s.writtenView(pos, last)));
    ++state.SignatureCount;
    state.SignatureStatement = statement;
    state.KeyFile = quotedText(statement, 1);
    state.CertificateFile = quotedText(statement, 3);
    // A password holding a statement character is not taken; the statement
    // stays accepted.
    if (option.present && !option.password.contains(u';') && !option.password.contains(u'!')
        && !option.password.contains(u'@') && !option.password.contains(u'*'))
        state.KeyPassword = option.password;
    return ParseResult::accept(statement, last);
}

} // namespace

ParseResult KeyCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(keyRule, ctx, state, OpenParts::Signature);
}

} // namespace cv::parsers
