// The row input dialog's stepping, captions and the Key/Value filter.
#include "dialogs/InputRows.h"

#include <gtest/gtest.h>

using namespace dialogs;

// Checks the rules behind the row input dialog on plain values, without a window. Rows and options
// count from 1, and a caller steps by passing the row one before or after the current one, which
// may lie just outside the range and is wrapped back into it. Columns of a row list count from 0.
TEST(InputRows, WrapBothWays)
{
    const struct
    {
        int row, count, expected;
    } cases[] = {{4, 3, 1}, {0, 3, 3}, {2, 3, 2}, {2, 1, 1}, {0, 1, 1}, {1, 1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(wrapRow(c.row, c.count), c.expected) << c.row << "/" << c.count;
}

// Two options x two languages: four Next presses go round once; four Back
// presses go round the other way.
TEST(InputRows, OptionSteppingGoesRoundAllOptions)
{
    OptionStep at{1, 1};
    const OptionStep forward[] = {{2, 1}, {1, 2}, {2, 2}, {1, 1}};
    for (const OptionStep &want : forward) {
        // From {2, 1} this asks for row 3 of 2, so the row wraps to 1 and the option moves on to
        // 2. Going back from {1, 1} asks for row 0, which gives the last row of the last option,
        // {2, 2}.
        at = stepOption({at.row + 1, at.option}, 2, 2);
        EXPECT_EQ(at, want);
    }
    const OptionStep back[] = {{2, 2}, {1, 2}, {2, 1}, {1, 1}};
    for (const OptionStep &want : back) {
        at = stepOption({at.row - 1, at.option}, 2, 2);
        EXPECT_EQ(at, want);
    }
    // One option, one language: Next shows the same row.
    EXPECT_EQ(stepOption({2, 1}, 1, 1), (OptionStep{1, 1}));
    EXPECT_EQ(stepOption({0, 1}, 1, 1), (OptionStep{1, 1}));
}

TEST(InputRows, KeyValueSanitiser)
{
    // Brackets and quotes are dropped first, so "1(2)" becomes "12". What then is no number, or
    // exceeds 2147483647, becomes "0" as a whole and is not clamped. The limit holds upwards only:
    // "-99999999999" is kept, and so is "1e3", in the form typed.
    const struct
    {
        const char *typed, *kept;
    } cases[] = {
        {"", "0"},          {"abc", "0"},          {"12", "12"},       {"-5", "-5"},
        {"2.5", "2.5"},     {"2147483647", "2147483647"},              {"2147483648", "0"},
        {"1(2)", "12"},     {"\"7\"", "7"},        {"-", "0"},         {"1e3", "1e3"},
        {"inf", "0"},       {"nan", "0"},          {"{}", "0"},        {"-99999999999", "-99999999999"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitiseNumber(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept)) << c.typed;
}

TEST(InputRows, Captions)
{
    EXPECT_EQ(rowCaption("Application's Name", "English"), "Input Application's Name for English language");
    EXPECT_EQ(optionCaption(2, "French"), "Input Label for Option2 for French language");
    EXPECT_EQ(keyValueCaption(0), "Input Capabilities Key and Value");
    EXPECT_EQ(keyValueCaption(1), "Input Properties Key and Value");
}

TEST(InputRows, RowListCellsOutsideAreEmptyAndIgnored)
{
    RowList l{"Name", {{"a", "English"}}, 1};
    EXPECT_EQ(l.cell(2, 0), "");
    l.setCell(2, 0, "x");
    l.setCell(1, 1, "French");
    EXPECT_EQ(l.rows, (QList<QStringList>{{"a", "French"}}));
}
