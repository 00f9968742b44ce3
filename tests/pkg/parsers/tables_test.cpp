// Shared tables, text helpers, the comment guard and the statement-end search.

#include "ParserTestSupport.h"

#include "pkg/parsers/ScriptLines.h"
#include "pkg/parsers/StatementTables.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace cv::parsers;
using parsertest::crlf;
using parsertest::shown;

// The parsers pick end tokens by their number in these tables, so an entry that moves changes
// where statements end without any compile error. The spot checks pin the size, both ends and a
// few entries between.
TEST(StatementTables, TokenAndKeywordTablesHaveTheirFixedEntries)
{
    const KeywordTable &tokens = StatementTokens();
    ASSERT_EQ(tokens.size(), 25);
    EXPECT_EQ(tokens.at(1), u"&");
    EXPECT_EQ(tokens.at(7), u"\"");
    EXPECT_EQ(tokens.at(10), u"elseif ");
    EXPECT_EQ(tokens.at(13), u"if ");
    EXPECT_EQ(tokens.at(14), u"elseif\r\n");
    EXPECT_EQ(tokens.at(21), u"\r\nif");
    EXPECT_EQ(tokens.at(22), u"(0x");
    EXPECT_EQ(tokens.at(25), u"[");
    // Entries count from 1. Number 0 and the number after the last one read as empty text instead
    // of failing.
    EXPECT_EQ(tokens.at(0), u"");
    EXPECT_EQ(tokens.at(26), u"");

    const KeywordTable &kw = ConditionKeywords();
    ASSERT_EQ(kw.size(), 48);
    EXPECT_EQ(kw.at(1), u" if ");
    EXPECT_EQ(kw.at(22), u" elseif;");
    EXPECT_EQ(kw.at(29), u"\r\nelse\r\n");
    EXPECT_EQ(kw.at(48), u"\tendif;");

    // The ranges give 4 + 11 + 7 = 22 entries, and the two extra texts make 24.
    EXPECT_EQ(EndTokens::Languages().texts().size(), 24); // 1-4, 6-16, 18-24, "+", "&"
    EXPECT_FALSE(EndTokens::Languages().texts().contains(u"("_qs));
    EXPECT_EQ(EndTokens::Header().texts().size(), 25);
    EXPECT_EQ(EndTokens::Statement().texts().size(), 25); // 1-24, "+"
    // "[" is entry 25, just outside the range 1-24 that this set takes. Lines opening with "["
    // still end a statement, but through the line rules tested further down, not through a token.
    EXPECT_FALSE(EndTokens::Statement().texts().contains(u"["_qs));
}

TEST(StatementTables, TextHelpersTrimBlanksOnlyAndFoldAsciiCaseOnly)
{
    // Only spaces go. The tab stops the trimming on both sides, so it stays along with whatever
    // lies inside it.
    EXPECT_EQ(trimBlanks(u"  \ta b\t  "), u"\ta b\t");
    EXPECT_EQ(trimTrailing(u"#x \t\r\n", u" \t\r\n"), u"#x");
    // Only a CR directly followed by LF is removed; a lone CR or a lone LF stays, unlike with
    // removeCrAndLf on the next line.
    EXPECT_EQ(removeCrLfPairs(u"a\r\nb\rc\nd"), u"ab\rc\nd");
    EXPECT_EQ(removeCrAndLf(u"a\r\nb\rc\nd"), u"abcd");
    EXPECT_EQ(removeWhiteSpace(u" a\tb\r\nc "), u"abc");
    EXPECT_EQ(countFold(u"\"\"\"", u"\"\""), 2); // overlapping matches count
    EXPECT_EQ(countFold(u"x,FM,fm", u"fm"), 2);
    // Indexes count from 0 here, unlike ScriptText positions. The match at 1 lies before the start
    // index 2, so the one at 4 is found.
    EXPECT_EQ(indexOfFold(u"abcABC", u"Bc", 2), 4);
    EXPECT_EQ(indexOfFold(u"abc", u"c", 7), -1);
    // The last argument is the last index a match may cover, not where it may begin. With 4 the
    // match over 3 and 4 fits; with 3 it would run past the limit, so the one at 0 is the answer.
    EXPECT_EQ(lastIndexOfFold(u"RW,rw,x", u"RW", 4), 3);
    EXPECT_EQ(lastIndexOfFold(u"RW,rw,x", u"RW", 3), 0);
    // Non-ASCII letters are never folded: the Kelvin sign is not "k", the
    // dotless i is not "i".
    EXPECT_FALSE(containsFold(u"\u212A", u"k"));
    EXPECT_EQ(asciiUpper(u"typ\u0131=sa"), u"TYP\u0131=SA");
    EXPECT_EQ(replaceFold(u"a,File,FILE", u",file", u",FF"), u"a,FF,FF");
}

// Parsers look at neighbouring characters without checking bounds first, so reads outside the text
// have to be harmless: a null character, a clipped range, or position 0 for "not found".
TEST(StatementTables, ScriptTextReadsOutsideTheTextAsEmpty)
{
    const ScriptText s(u"abc"_qs);
    EXPECT_TRUE(s.at(0).isNull());
    EXPECT_TRUE(s.at(4).isNull());
    EXPECT_EQ(s.range(0, 9), u"abc");
    EXPECT_EQ(s.range(3, 2), u"");
    int cursor = 2;
    // True means only that no refusing character was met, not that the partner was found. Here
    // there is no quote, and the cursor at 4 in a text of 3 is the only sign of it, so callers
    // have to compare it with the length.
    EXPECT_TRUE(scanToPartner(s, cursor, u'"', u";"));
    EXPECT_EQ(cursor, 4); // one past the end
    EXPECT_EQ(findChar(s, u'c', 5), 0);
    EXPECT_EQ(findCharBackward(s, u'a', 99), 1);
}

// The partner scan answers from the text's character index; it must stop
// where the step-by-step scan stops, on any text, cursor and character set.
TEST(StatementTables, PartnerScanFromTheIndexStopsWhereTheStepByStepScanStops)
{
    // The reference scan. The partner is tested under the cursor before moving, the refusing
    // characters only after a move. So a refusing character at the start is let through, and a
    // partner that is also refusing is accepted at the start but refused when reached later: in a"
    // with the quote in both roles, start 2 gives true, while start 1 stops at 2 with false.
    const auto stepByStep = [](const ScriptText &s, int &cursor, QChar partner, QStringView refusing) {
        while (cursor <= s.length() && s.at(cursor) != partner) {
            ++cursor;
            const QChar c = s.at(cursor);
            if (!c.isNull() && refusing.contains(c))
                return false;
        }
        return true;
    };
    const QString alphabet = u"a \"}{);!,@*\r\n"_qs;
    // "]" is not in the alphabet, so a scan for it can only be refused or run past the end.
    const QString partners = u"\"})],"_qs;
    const QStringView refusingSets[] = {u"", u";!@*", u";!*{", u";", u"\"", u"}", u";x"};
    // The fixed seed makes every run try the same texts, so a failure can be repeated.
    QRandomGenerator rng(42);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int n = int(rng.bounded(30));
        for (int i = 0; i < n; ++i)
            text += alphabet.at(int(rng.bounded(alphabet.size())));
        const ScriptText s(text);
        const QChar partner = partners.at(int(rng.bounded(partners.size())));
        const QStringView refusing = refusingSets[rng.bounded(int(std::size(refusingSets)))];
        // Gives -1 to n + 1, so scans also begin before the first position and just past the last.
        // With n = 0 the text is empty.
        const int start = int(rng.bounded(n + 3)) - 1;
        int expected = start;
        const bool want = stepByStep(s, expected, partner, refusing);
        int cursor = start;
        ASSERT_EQ(scanToPartner(s, cursor, partner, refusing), want) << shown(text) << " from " << start;
        // The cursor has to agree after a refusal too, where it rests on the refusing character.
        ASSERT_EQ(cursor, expected) << shown(text) << " from " << start;
    }

    // Positions are a1 ,2 b3 ;4 ,5 "6 c7 "8 ,9. nextOf includes its start position and gives 0
    // when nothing follows. countOf includes both ends, so 6 to 8 holds two quotes; a reversed
    // range counts 0 and one beyond the text is clipped to it.
    const ScriptText s(u"a,b;,\"c\","_qs);
    EXPECT_EQ(s.nextOf(u',', 1), 2);
    EXPECT_EQ(s.nextOf(u',', 3), 5);
    EXPECT_EQ(s.nextOf(u',', 10), 0);
    EXPECT_EQ(s.nextOf(u'c', 1), 7); // not indexed: plain search
    EXPECT_EQ(s.countOf(u',', 1, 9), 3);
    EXPECT_EQ(s.countOf(u'"', 6, 8), 2);
    EXPECT_EQ(s.countOf(u'"', 9, 2), 0);
    EXPECT_EQ(s.countOf(u'b', -4, 99), 1);
}

// The name-block features read from the indexes must be those of the
// stretch with its white space removed.
TEST(StatementTables, CompactFeaturesAreThoseOfTheCompactedText)
{
    // The quote is listed twice to make it more frequent, since each feature checked below needs
    // at least one.
    const QString alphabet = u"{}\"\"- \t\r\na"_qs;
    QRandomGenerator rng(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int n = 1 + int(rng.bounded(24));
        for (int i = 0; i < n; ++i)
            text += alphabet.at(int(rng.bounded(alphabet.size())));
        const ScriptText s(text);
        // Both bounds run from 0 to n + 1 independently, so ranges that are reversed or reach
        // outside the text are covered as well.
        const int from = int(rng.bounded(n + 2));
        const int to = int(rng.bounded(n + 2));
        const QString compact = removeWhiteSpace(s.rangeView(from, to));
        const CompactFeatures f = compactFeatures(s, from, to);
        const std::string where = shown(text) + " " + std::to_string(from) + ".." + std::to_string(to);
        // Pairs overlap once the white space is gone: three quotes separated by a blank and a tab
        // compact to """ and count as 2 pairs.
        ASSERT_EQ(f.quotePairs, countFold(compact, u"\"\"")) << where;
        ASSERT_EQ(f.braceQuote, compact.contains(u"{\"")) << where;
        ASSERT_EQ(f.quoteBrace, compact.contains(u"\"}")) << where;
        ASSERT_EQ(f.junction, compact.contains(u"\"-\"")) << where;
    }
}

// The parsers' lines are ScriptLines' lines, whatever ends them: a line
// the open's box or makesis names by number is the line a parser found.
TEST(StatementTables, TheParsersLinesAreThoseOfTheOneLineReader)
{
    const QString alphabet = u"a;\"\r\n\r\n "_qs;
    QRandomGenerator rng(11);
    // Breaks that are easy to split wrongly come first: a lone CR, LF before CR, CR before CR LF,
    // a break at the very start and one at the very end. The random texts then mix them further.
    std::vector<QString> texts{u"a\rb"_qs, u"a\n\rb"_qs, u"a\r\r\nb\n"_qs, u"\r\n\r"_qs, u"x\r\n"_qs};
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int n = 1 + int(rng.bounded(16));
        for (int i = 0; i < n; ++i)
            text += alphabet.at(int(rng.bounded(alphabet.size())));
        texts.push_back(text);
    }
    for (const QString &text : texts) {
        const ScriptText s(text);
        const ScriptLines lines(text);
        for (int line = 0; line < lines.count(); ++line) {
            // ScriptLines counts lines and offsets from 0, ScriptText from 1, which is why both
            // the start and the line number get + 1.
            const int start = int(lines.startOf(line)) + 1;
            // Every character of the line, and the first of its break.
            const int last = start + int(lines.line(line).size());
            // In the last line there may be no break, and `last` then lies one past the text; the
            // min keeps the loop inside it.
            for (int pos = start; pos <= std::min(last, s.length()); ++pos) {
                ASSERT_EQ(s.lineNumberOf(pos), line + 1) << shown(text) << " at " << pos;
                ASSERT_EQ(s.lineStartOf(pos), start) << shown(text) << " at " << pos;
                // The line end leaves out the break. For "x" and CR LF, positions 1 and 2 both
                // give 1; for an empty line the end is one less than the start.
                ASSERT_EQ(s.lineEndOf(pos), last - 1) << shown(text) << " at " << pos;
            }
        }
    }
}

TEST(StatementTables, CommentGuardRefusesOnlyAfterASemicolonOnTheSameLaterLine)
{
    // `pos` counts from 1 and points at the quote whose place is being judged. In the second case
    // CR and LF are 1 and 2, ";" is 3 and the quote is 6, on the same line after it.
    struct Case { QString text; int pos; bool inside; };
    const Case cases[] = {
        {u";x \"a\""_qs, 4, false},            // first line: never a comment
        {crlf(u"\n;x \"a\""_qs), 6, true},
        {crlf(u";x\n\"a\""_qs), 5, false},     // ";" on an earlier line
        {crlf(u"a\nb;c;\""_qs), 8, true},
        {u"a\n;\""_qs, 4, false},              // a lone LF is no line break here
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScriptText(c.text).isInsideComment(c.pos), c.inside) << shown(c.text);
}

// `stop` is the first position that no longer belongs to the statement. In the first case "a"-"b"
// fills 1 to 7, the break 8 and 9, and the next quote is at 10, so the statement takes the break.
// Condition lines, "[" lines and lines of words stop at 8 instead and leave the break alone.
TEST(StatementTables, EndSearchStopsBeforeTheNearestTokenWithTheLineRules)
{
    // The search begins after the statement's own opening or closing character, because that
    // character can be an end token itself: 8 lies just past the last quote, and 2 just past the
    // "&" of a languages line.
    struct Case { const char *name; QString text; int from; const EndTokens &tokens; int stop; };
    // Ends only at token 7, the double quote, with the line rules switched off. The "=" at 4 that
    // opens a line is then passed over and the quote at 5 ends the search. The cases hold
    // references to their token sets, so this one has to outlive the array.
    const EndTokens quoteOnlyNoLineRules({7}, {}, false);
    const Case cases[] = {
        {"next statement's quote", crlf(u"\"a\"-\"b\"\n\"c\"-\"d\""_qs), 8, EndTokens::Statement(), 10},
        {"comment line", crlf(u"\"a\"-\"b\"\n;c"_qs), 8, EndTokens::Statement(), 10},
        {"IF in capitals at a line start", crlf(u"\"a\"-\"b\"\nIF x"_qs), 8, EndTokens::Statement(), 8},
        {"indented IF ends at the line break", crlf(u"\"a\"-\"b\"\n  IF x"_qs), 8, EndTokens::Statement(), 8},
        {"indented ENDIF ends at the line break", crlf(u"\"a\"-\"b\"\n\tendif\n"_qs), 8, EndTokens::Statement(), 8},
        {"\"=\" opening a line", crlf(u"\"a\"-\"b\"\n=\"logo\""_qs), 8, EndTokens::Statement(), 10},
        {"indented \"=\" opening a line", crlf(u"\"a\"-\"b\"\n  =\"logo\""_qs), 8, EndTokens::Statement(), 12},
        {"\"=\" inside a line is no token", u"\"a\"-\"b\" x=y"_qs, 8, EndTokens::Statement(), 12},
        {"no token: one past the end", u"\"a\"-\"b\""_qs, 8, EndTokens::Statement(), 8},
        {"header before a \"+\" line", crlf(u"),1\n+(0x1)"_qs), 1, EndTokens::Header(), 6},
        {"header before an indented \"+\" line", crlf(u"),1\n  + (x"_qs), 1, EndTokens::Header(), 8},
        {"header before \"%{\"", crlf(u"),1\n%{\"V\"}"_qs), 1, EndTokens::Header(), 6},
        {"\"=\" line without the line rules", crlf(u"x\n=\"l\""_qs), 1, quoteOnlyNoLineRules, 5},
        // A "[" opening a line begins a Symbian 9 dependency or product line.
        {"\"[\" opening a line", crlf(u"\"a\"-\"b\"\n[0x1],0,0,0,{\"P\"}"_qs), 8, EndTokens::Statement(), 8},
        {"indented \"[\" opening a line", crlf(u"\"a\"-\"b\"\n\t[0x1]"_qs), 8, EndTokens::Statement(), 8},
        {"\"[\" inside a line is no token", u"\"a\"-\"b\" x[1]"_qs, 8, EndTokens::Statement(), 13},
        {"languages before a \"[\" line", crlf(u"&EN\n[0x1],0,0,0,{\"P\"}"_qs), 2, EndTokens::Languages(), 4},
        // Condition lines in every written form, indented or not.
        {"indented IF and a TAB", crlf(u"\"a\"-\"b\"\n  IF\tx"_qs), 8, EndTokens::Statement(), 8},
        {"indented IF and \";\"", crlf(u"\"a\"-\"b\"\n\tif;"_qs), 8, EndTokens::Statement(), 8},
        {"indented ELSE and \";\"", crlf(u"\"a\"-\"b\"\n  ELSE;\n"_qs), 8, EndTokens::Statement(), 8},
        {"indented ELSEIF and a TAB", crlf(u"\"a\"-\"b\"\n \tElseIf\tx"_qs), 8, EndTokens::Statement(), 8},
        {"header before an indented IF and a TAB", crlf(u"),1\n  IF\tx"_qs), 1, EndTokens::Header(), 4},
        {"languages before an indented ENDIF and a TAB", crlf(u"&EN\n\tENDIF\t"_qs), 2, EndTokens::Languages(), 4},
        // A line of words is no part of the statement before it, keyword or not.
        {"a longer word is no keyword, its line is its own", crlf(u"\"a\"-\"b\"\n  iffy\tx"_qs), 8,
         EndTokens::Statement(), 8},
        {"a line of words", crlf(u"\"a\"-\"b\"\njunk last line"_qs), 8, EndTokens::Statement(), 8},
        {"an option list going on", crlf(u"\"a\"-\"b\"\n, FR\n\"c\""_qs), 8, EndTokens::Statement(), 16},
        {"an option list going on after a comma", crlf(u"\"a\"-\"b\",\nFR\n\"c\""_qs), 8,
         EndTokens::Statement(), 15},
        {"a keyword inside a line is no condition line", u"\"a\"-\"b\" x\tIF\tx"_qs, 8, EndTokens::Statement(), 15},
    };
    for (const Case &c : cases) {
        const ScriptText s(c.text);
        EXPECT_EQ(findStatementEnd(s, c.from, c.tokens).stop, c.stop) << c.name;
    }
}

// Long option words become their short codes in any letter case, with the blanks around them kept.
// Words inside quotes have to survive, or a file named "a,file.txt" would be renamed. A word that
// is not in the table, such as TYPE=SISSYSTEM, stays whole even though it begins like TYPE=SISAPP.
TEST(StatementTables, Symbian9ShorteningLeavesQuotedTextAlone)
{
    struct Case { QString in; ShorteningRows rows; QString out; };
    const Case cases[] = {
        {u"\"a\"-\"b\", FILERUN,RUNINSTALL,RUNSENDEND"_qs, ShorteningRows::File, u"\"a\"-\"b\", FR,RI,RS"_qs},
        {u"\"a\"-\"b\",filemime,\"x\",RunWaitEnd"_qs, ShorteningRows::File, u"\"a\"-\"b\",FM,\"x\",RW"_qs},
        {u"\"c:\\a,file.txt\"-\"!:\\b\",FILE"_qs, ShorteningRows::File, u"\"c:\\a,file.txt\"-\"!:\\b\",FF"_qs},
        {u"\"a\"-\"\",TEXTSKIP"_qs, ShorteningRows::Text, u"\"a\"-\"\", TS"_qs},
        {u"\"\"-\"!:\\x\",FILENULL"_qs, ShorteningRows::RemovedFile, u"\"\"-\"!:\\x\",FN"_qs},
        {u"#{\"SISAPP Tool\"},(0x1),1,0,0,TYPE=SISAPP,shutdownapps,TYPE=SISSYSTEM"_qs, ShorteningRows::Header,
         u"#{\"SISAPP Tool\"},(0x1),1,0,0,TYPE=SA,SH,TYPE=SISSYSTEM"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(applySymbian9Shortening(c.in, c.rows), c.out) << shown(c.in);
}

// The second argument is the platform, 1 being Symbian 9. The short form TYPE=PA counts as an
// option word there and not on platform 0.
TEST(StatementTables, HeaderOptionWordsAndUidTexts)
{
    EXPECT_EQ(HeaderOptionWords().size(), 20);
    EXPECT_TRUE(isHeaderOptionWord(u"TYPE=PARTIALUPGRADE"_qs, 0));
    EXPECT_FALSE(isHeaderOptionWord(u"TYPE=APP"_qs, 1));
    EXPECT_TRUE(isHeaderOptionWord(u"TYPE=PA"_qs, 1));
    EXPECT_TRUE(isHeaderOptionWord(u"TYPE=PP"_qs, 1));
    EXPECT_FALSE(isHeaderOptionWord(u"TYPE=PA"_qs, 0));

    // A UID text is 0x or 0X with at most eight hex digits after it. The bare prefix passes, so a
    // caller that needs a number cannot rely on this check alone; nine digits, a missing prefix or
    // a "G" fail.
    for (QStringView ok : {u"0x", u"0X1a2B", u"0x12345678"})
        EXPECT_TRUE(isUidText(ok)) << ok.toString().toStdString();
    for (QStringView bad : {u"0x123456789", u"12345678", u"0x12G4", u"0", u""})
        EXPECT_FALSE(isUidText(bad)) << bad.toString().toStdString();
}

// The nearest solid character either side, across white runs shorter and
// longer than those the text indexes, matches a plain scan at every position.
TEST(StatementTables, SolidNeighboursAcrossShortAndLongWhiteRuns)
{
    const auto white = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    // The white runs are 1, 2, 15, 16, 17, 18, 33 and 40 long, so they fall on both sides of 16
    // and go well beyond it. They also stand at the start, in the middle and at the end, and one
    // text has no solid character at all.
    const QStringList texts{QStringLiteral("a b"),
                            QStringLiteral("  x") + QString(15, u' ') + QStringLiteral("y\r\n") + QString(16, u'\t')
                                + QStringLiteral("z"),
                            QString(40, u' '), QStringLiteral("a") + QString(17, u' '),
                            QString(16, u'\n') + QStringLiteral("b") + QString(33, u' ') + QStringLiteral("c  ")};
    for (const QString &text : texts) {
        const ScriptText s(text);
        const int n = int(text.size());
        for (int pos = 0; pos <= n + 1; ++pos) {
            // The plain scan leaves out the position itself and keeps 0 for "none". In "a b",
            // position 2 gives 3 and 1, while position 1 gives 3 and 0. Positions 0 and n + 1 lie
            // outside the text and expect 0 both ways.
            int next = 0, prev = 0;
            if (pos >= 1 && pos <= n) {
                for (int p = pos + 1; p <= n && !next; ++p)
                    next = white(text.at(p - 1)) ? 0 : p;
                for (int p = pos - 1; p >= 1 && !prev; --p)
                    prev = white(text.at(p - 1)) ? 0 : p;
            }
            EXPECT_EQ(s.nextSolid(pos), next) << pos;
            EXPECT_EQ(s.prevSolid(pos), prev) << pos;
        }
    }
}
