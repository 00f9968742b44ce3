// File statements: "source"-"target"[,options], the open-file form with a
// MIME type ("src"-"dst",FM,"text/plain"[,RW]) and the language-dependent
// form {"src-1" "src-2"}-"target"[,options].

#include "pkg/parsers/Parsers.h"
#include "pkg/parsers/QuotedTexts.h"
#include "pkg/parsers/StatementTables.h"

namespace cv::parsers {

namespace {

constexpr QStringView kAllStatementChars = u";!@*";
// Inside a target path "!" is allowed (the drive "!:\").
constexpr QStringView kTargetRefusing = u";@*";

bool refusesAt(const ScriptText &s, int pos, QStringView set)
{
    const QChar c = s.at(pos);
    return !c.isNull() && set.contains(c);
}

// Short form of a run or file option word; other words unchanged.
QString shortOptionWord(const QString &word)
{
    static const QStringList longForms{u"FILE"_qs,      u"FILERUN"_qs,    u"RUNINSTALL"_qs, u"RUNREMOVE"_qs,
                                       u"RUNBOTH"_qs,   u"RUNSENDEND"_qs, u"RUNWAITEND"_qs};
    static const QStringList shortForms{u"FF"_qs, u"FR"_qs, u"RI"_qs, u"RR"_qs, u"RB"_qs, u"RS"_qs, u"RW"_qs};
    const qsizetype i = longForms.indexOf(word);
    return i < 0 ? word : shortForms.at(i);
}

// The option sets of a file statement. The tested text is compacted; the
// options are its last comma-separated words, and text before the first
// comma is not examined. Accepted: no comma at all; "FF"; or "FR" followed by
// at most one of RI, RR, RB and then at most one of RS, RW (long or short
// forms, any letter case).
bool optionWordsAccepted(QStringList words);

bool optionSetAccepted(QStringView tested)
{
    const QString t = asciiUpper(removeWhiteSpace(tested));
    const int commas = countChar(t, u',');
    if (commas == 0)
        return true;
    if (commas > 3)
        return false;
    return optionWordsAccepted(t.mid(t.indexOf(u',') + 1).split(u','));
}

// The same test of the text from `from` to `to`, read through the text's
// indexes: no option word is longer than ten characters, so a longer word
// refuses before it is read whole.
bool optionSetAcceptedIn(const ScriptText &s, int from, int to)
{
    const int commas = s.countOf(u',', from, to);
    if (commas == 0)
        return true;
    if (commas > 3)
        return false;
    QStringList words;
    for (int comma = s.nextOf(u',', from); comma != 0 && comma <= to;) {
        const int next = s.nextOf(u',', comma + 1);
        const int end = next != 0 && next <= to ? next - 1 : to;
        QString word;
        for (int p = s.nextSolid(comma); p != 0 && p <= end; p = s.nextSolid(p)) {
            if (word.size() == 10)
                return false;
            word += asciiUpper(s.at(p));
        }
        words << word;
        comma = next != 0 && next <= to ? next : 0;
    }
    return optionWordsAccepted(words);
}

bool optionWordsAccepted(QStringList words)
{
    for (QString &w : words)
        w = shortOptionWord(w);
    if (words.size() == 1 && words.at(0) == u"FF")
        return true;
    if (words.at(0) != u"FR")
        return false;
    qsizetype i = 1;
    if (i < words.size() && (words.at(i) == u"RI" || words.at(i) == u"RR" || words.at(i) == u"RB"))
        ++i;
    if (i < words.size() && (words.at(i) == u"RS" || words.at(i) == u"RW"))
        ++i;
    return i == words.size();
}

// Source, "-" and the target's opening quote, common to the file and the
// open-file statement. On success the cursor stands on the target's first
// character.
bool sourceToTarget(const ScriptText &s, int pos, int &c, bool sourceMayBeEmpty)
{
    c = pos + 1;
    if (refusesAt(s, c, kAllStatementChars) || (!sourceMayBeEmpty && s.at(c) == u'"'))
        return false;
    if (!scanToPartner(s, c, u'"', kAllStatementChars))
        return false;
    ++c;
    if (refusesAt(s, c, kAllStatementChars) || !passWhiteSpace(s, c, kAllStatementChars) || s.at(c) != u'-')
        return false;
    ++c;
    if (refusesAt(s, c, kAllStatementChars) || !passWhiteSpace(s, c, kAllStatementChars) || s.at(c) != u'"')
        return false;
    ++c;
    return true;
}

QString shortenedIfSymbian9(const QString &text, int targetPlatform)
{
    return targetPlatform == 1 ? applySymbian9Shortening(text, ShorteningRows::File) : text;
}

ParseResult fileRule(const ParseContext &ctx, PackageState &)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    if (s.at(pos) != u'"' || s.isInsideComment(pos))
        return ParseResult::refused();

    int c = 0;
    if (!sourceToTarget(s, pos, c, true))
        return ParseResult::refused();
    // Target: not empty, closed.
    if (refusesAt(s, c, kTargetRefusing) || s.at(c) == u'"' || !scanToPartner(s, c, u'"', kTargetRefusing)
        || c > s.length())
        return ParseResult::refused();
    ++c;

    const int last = findStatementEnd(s, c, EndTokens::Statement()).last();
    const QStringView tail = s.rangeView(c, last);
    if (!tail.isEmpty() && !optionSetAccepted(tail))
        return ParseResult::refused();

    QString statement = trimBlanks(removeCrAndLf(s.writtenView(pos, last)));
    statement = trimBlanks(shortenedIfSymbian9(statement, ctx.TargetPlatform));
    return ParseResult::accept(statement, last);
}

ParseResult fileMimeRule(const ParseContext &ctx, PackageState &)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    const int len = s.length();
    if (s.at(pos) != u'"' || s.isInsideComment(pos))
        return ParseResult::refused();

    int c = 0;
    if (!sourceToTarget(s, pos, c, false))
        return ParseResult::refused();
    if (refusesAt(s, c, kTargetRefusing) || s.at(c) == u'"' || !scanToPartner(s, c, u'"', kTargetRefusing))
        return ParseResult::refused();
    ++c;

    // The open option; the MIME type's opening quote ends this first tail.
    const int firstLast = findStatementEnd(s, c, EndTokens::Statement()).last();
    const QString firstTail = asciiUpper(removeWhiteSpace(s.rangeView(c, firstLast)));
    const bool shortForm = firstTail.contains(u",FM,");
    if (!shortForm && !firstTail.contains(u",FILEMIME,"))
        return ParseResult::refused();

    // The fourth double quote from the statement's start closes the target.
    int quote = pos;
    for (int k = 2; k <= 4 && quote != 0; ++k)
        quote = findChar(s, u'"', quote + 1);
    if (quote == 0)
        return ParseResult::refused();

    const QString word = shortForm ? u"FM"_qs : u"FILEMIME"_qs;
    const int wordAt = indexOfFold(s.text(), word, quote - 1);
    if (wordAt < 0)
        return ParseResult::refused();
    c = wordAt + 1 + int(word.size());
    if (!scanToPartner(s, c, u'"', kAllStatementChars))
        return ParseResult::refused();

    // The MIME type (may be empty); its first character is not tested.
    ++c;
    if (!scanToPartner(s, c, u'"', kAllStatementChars) || c > len)
        return ParseResult::refused();
    const int mimeClose = c;

    int last = findStatementEnd(s, mimeClose + 1, EndTokens::Statement()).last();
    const QString after = s.range(mimeClose + 1, last);
    if (after.contains(u',')) {
        // A run word must follow; the statement ends with it.
        const QStringView runWords[] = {u"RUNSENDEND", u"RUNWAITEND", u"RW", u"RS"};
        bool found = false;
        for (QStringView w : runWords) {
            const int at = lastIndexOfFold(after, w, int(after.size()) - 1);
            if (at >= 0) {
                last = mimeClose + 1 + at + int(w.size()) - 1;
                found = true;
                break;
            }
        }
        if (!found)
            return ParseResult::refused();
    }

    QString statement = removeCrLfPairs(s.writtenView(pos, last));
    statement = trimTrailingBlanks(shortenedIfSymbian9(statement, ctx.TargetPlatform));
    return ParseResult::accept(statement, last);
}

ParseResult langFileRule(const ParseContext &ctx, PackageState &state)
{
    const ScriptText &s = ctx.script;
    const int pos = ctx.position;
    const int L = state.LanguageCount;
    if (s.at(pos) != u'{' || s.isInsideComment(pos))
        return ParseResult::refused();

    // The sources, one quoted name per language, up to "}".
    int c = pos + 1;
    if (refusesAt(s, c, kAllStatementChars) || !passWhiteSpace(s, c, kAllStatementChars)
        || !scanToPartner(s, c, u'}', kAllStatementChars))
        return ParseResult::refused();
    if (s.countOf(u'"', pos, c) != 2 * L)
        return ParseResult::refused();

    ++c;
    if (refusesAt(s, c, kAllStatementChars) || !passWhiteSpace(s, c, kAllStatementChars) || s.at(c) != u'-')
        return ParseResult::refused();
    ++c;
    if (refusesAt(s, c, kAllStatementChars) || !passWhiteSpace(s, c, kAllStatementChars) || s.at(c) != u'"')
        return ParseResult::refused();
    ++c;
    // Target: closed, as a file statement's.
    if (refusesAt(s, c, kTargetRefusing) || !scanToPartner(s, c, u'"', kTargetRefusing) || c > s.length())
        return ParseResult::refused();
    ++c;
    const bool commaAfterTarget = s.at(c) == u',';

    const int tailStart = c;
    const int firstLast = findStatementEnd(s, c, EndTokens::Statement()).last();
    const QString firstTail = removeWhiteSpace(s.rangeView(c, firstLast));
    c = firstLast;

    // Quoted, non-empty sources separated by white space only, a non-empty
    // target, and no "-" between two names (read from the text's indexes,
    // so that a run of braces before one source block does not cost the
    // run's length per brace).
    const CompactFeatures block = compactFeatures(s, pos, c);
    if (block.junction || !block.braceQuote || !block.quoteBrace || block.quotePairs != L - 1)
        return ParseResult::refused();

    if (firstTail.contains(u',') && !commaAfterTarget)
        return ParseResult::refused();

    // Show-text statements belong to another parser.
    const QStringView fromLastQuote = s.rangeView(findCharBackward(s, u'"', c), c);
    if (containsFold(fromLastQuote, u"FT") || containsFold(fromLastQuote, u"FILETEXT"))
        return ParseResult::refused();

    // Open-file form: ",FM," followed by a quoted MIME type and an optional
    // run word.
    if (countChar(firstTail, u',') >= 2) {
        const int later = findCharBackward(s, u',', firstLast);
        const int earlier = findCharBackward(s, u',', later - 1);
        const QString between = removeWhiteSpace(s.rangeView(earlier + 1, later - 1));
        if (earlier >= tailStart && (equalsFold(between, u"FM") || equalsFold(between, u"FILEMIME"))) {
            const int mimeOpen = findChar(s, u'"', later + 1);
            if (mimeOpen != 0) {
                const int mimeClose = findChar(s, u'"', mimeOpen + 1);
                if (mimeClose == 0)
                    return ParseResult::refused();
                c = mimeClose + 1;
                const QString option = removeWhiteSpace(s.rangeView(earlier, c));
                if (!option.contains(u",\""))
                    return ParseResult::refused();
                for (int token : {1, 2, 3, 4, 5, 6, 8, 9, 23, 24})
                    if (containsFold(option, StatementTokens().at(token)))
                        return ParseResult::refused();
                c = findStatementEnd(s, c, EndTokens::Statement()).last();
                const QString runTail = asciiUpper(removeWhiteSpace(s.rangeView(mimeClose + 1, c))) + u' ';
                if (runTail.size() > 1 && !runTail.contains(u",RUNSENDEND ") && !runTail.contains(u",RUNWAITEND ")
                    && !runTail.contains(u",RS ") && !runTail.contains(u",RW "))
                    return ParseResult::refused();
            }
        }
    }

    if (!containsFold(firstTail, u",FILEMIME,") && !containsFold(firstTail, u",FM,")
        && !optionSetAcceptedIn(s, pos, c))
        return ParseResult::refused();

    QString statement = trimBlanks(removeCrAndLf(s.writtenView(pos, c)));
    statement = trimBlanks(shortenedIfSymbian9(statement, ctx.TargetPlatform));
    return ParseResult::accept(statement, c);
}

} // namespace

ParseResult FileCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(fileRule, ctx, state, OpenParts::Files);
}

ParseResult FileMIMECode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(fileMimeRule, ctx, state, OpenParts::Files);
}

ParseResult LangFileCode(const ParseContext &ctx, PackageState &state)
{
    return parseWithQuotedTexts(langFileRule, ctx, state, OpenParts::LanguageFiles);
}

} // namespace cv::parsers
