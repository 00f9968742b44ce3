// makesis takes comments without keeping them (a long script of comments
// would cost many times its size): the lines of the statements around them
// and the lines it refuses stay where they were written.
#include "MakesisSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mktest;

namespace {

const QString kHeader = QStringLiteral("&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n");

std::vector<int> errorLines(const makesis::BuildOutput &out)
{
    std::vector<int> lines;
    for (const makesis::BuildError &e : out.errors)
        lines.push_back(e.line);
    return lines;
}

} // namespace

// Comments on lines of their own, after statements, before the languages
// line and inside condition blocks; in both formats every file is packed
// and no line is refused. A comment holding a control character is taken
// as the open takes it (the character dropped), and so is one that only
// ends in such a character.
TEST(MakesisCommentLines, CommentsLeaveTheStatementsAndTheirLinesAsTheyWere)
{
    const QString script = QStringLiteral("; first\r\n   ;\tindented\r\n") + kHeader
        + QStringLiteral("\"a.txt\"-\"!:\\a.txt\" ; after a file\r\n"
                         "; \"b.txt\"-\"!:\\b.txt\"\r\n"
                         "!({\"One\"})\r\n"
                         "IF option1\r\n"
                         " ; in a block\r\n"
                         " \"c.txt\"-\"!:\\c.txt\" ;after\r\n"
                         "ENDIF ; closing\r\n"
                         "; ends in a control character\x7f\r\n"
                         "\"d.txt\"-\"!:\\d.txt\"\r\n");
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const makesis::BuildOutput out = buildWithStandIns(script, platform);
        EXPECT_EQ(errorLines(out), std::vector<int>{});
        EXPECT_EQ(out.fileCount, 3);
    }
    const QString control = kHeader + QStringLiteral("; a control\x01 character\r\n\"a.txt\"-\"!:\\a.txt\"\r\n");
    for (int platform : {0, 1})
        EXPECT_EQ(errorLines(buildWithStandIns(control, platform)), std::vector<int>{}) << platform;
}

// Lines the older format does not take, each with a comment after it, then
// a comment line: the statement after them is no refused line (a comment
// kept as a node once shifted the matching onto it).
TEST(MakesisCommentLines, RefusedLinesWithCommentsBlameNoStatementAfterThem)
{
    const QString script = kHeader
        + QStringLiteral("%{\"Vendor\"} ;c\r\n"
                         ":\"Unique\" ;c\r\n"
                         "; c\r\n"
                         "\"a.txt\"-\"!:\\a.txt\"\r\n");
    const makesis::BuildOutput out = buildWithStandIns(script, 0);
    EXPECT_EQ(errorLines(out), (std::vector<int>{3, 4}));
}

// Inside condition blocks (after an IF, an ELSE and a condition that goes
// on in the block), comments are taken without nodes as well: the lines
// refused among them are named as written, and the block's statements
// stand where they did.
TEST(MakesisCommentLines, CommentsInsideConditionBlocksKeepTheLinesAround)
{
    const QString script = kHeader
        + QStringLiteral("IF option1 ; on the IF line\r\n"
                         "   ; indented\r\n"
                         "\"a.txt\"-\"!:\\a.txt\" ; after a file\r\n"
                         "no statement\r\n"
                         "ELSE\r\n"
                         ";\r\n"
                         "also none ; and a comment\r\n"
                         "\"b.txt\"-\"!:\\b.txt\"\r\n"
                         "ENDIF\r\n"
                         "IF exists(\"c:\\x.txt\") ; a file test\r\n"
                         ";;\r\n"
                         "\"c.txt\"-\"!:\\c.txt\"\r\n"
                         "ENDIF\r\n"
                         "!({\"One\"})\r\n");
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const makesis::BuildOutput out = buildWithStandIns(script, platform);
        EXPECT_EQ(errorLines(out), (std::vector<int>{6, 9}));
    }
}
