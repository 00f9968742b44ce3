// Shared tables, text helpers, the end search and the language tables.

#include "pkg/parsers/LanguageTables.h"
#include "pkg/parsers/StatementTables.h"

#include <gtest/gtest.h>

using namespace cv::parsers;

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
    EXPECT_EQ(tokens.at(0), u"");
    EXPECT_EQ(tokens.at(26), u"");

    const KeywordTable &kw = ConditionKeywords();
    ASSERT_EQ(kw.size(), 48);
    EXPECT_EQ(kw.at(1), u" if ");
    EXPECT_EQ(kw.at(22), u" elseif;");
    EXPECT_EQ(kw.at(29), u"\r\nelse\r\n");
    EXPECT_EQ(kw.at(48), u"\tendif;");
}
