// Find and Replace over the CR LF-counted PKG text.
#include "dialogs/FindReplace.h"

#include <gtest/gtest.h>

using namespace dialogs;

namespace {

struct Session
{
    QString text;
    TextSelection sel;
    int pos = 0;
    FindState state;
    QStringList messages;

    FindResult apply(FindResult (*command)(const FindInput &, int &, FindState &), const FindFields &f)
    {
        FindResult r = command({text, sel, f}, pos, state);
        text = r.text;
        sel = r.selection;
        for (const FindMessage &m : r.messages)
            messages << m.text;
        return r;
    }
};

const FindFields kTheWord{"abc", "", false};

TEST(FindReplace, FindNextStepsThroughHitsThenFailsWithoutWrapping)
{
    Session run{"abc abc"};
    run.apply(findNext, kTheWord);
    EXPECT_EQ(run.sel, (TextSelection{0, 3}));
    EXPECT_EQ(run.pos, 3);
    run.apply(findNext, kTheWord);
    EXPECT_EQ(run.sel, (TextSelection{4, 3}));
    run.apply(findNext, kTheWord);
    EXPECT_EQ(run.messages, QStringList{"Search text is not found."});
    // Later searches fail too until the position moves.
    run.apply(findNext, kTheWord);
    EXPECT_EQ(run.messages.size(), 2);
    run.pos = 0;
    run.apply(findNext, kTheWord);
    EXPECT_EQ(run.sel, (TextSelection{0, 3}));
    // An empty Find What is silent and changes nothing.
    const int before = run.pos;
    run.apply(findNext, {"", "x", false});
    EXPECT_EQ(run.pos, before);
    EXPECT_EQ(run.messages.size(), 2);
}

TEST(FindReplace, MatchCaseAndTheCaretAndCrLfOffsets)
{
    const struct
    {
        QString text;
        int pos;
        FindFields f;
        TextSelection expected; // length 0: not found
    } cases[] = {
        {"x ABC", 0, {"abc", "", false}, {2, 3}},
        {"x ABC", 0, {"abc", "", true}, {0, 0}},
        {"x ABC abc", 0, {"abc", "", true}, {6, 3}},
        // A click at offset 2 searches from the character after the caret.
        {"abcabc", 2, {"abc", "", false}, {3, 3}},
        {"abcabc", 1, {"abc", "", false}, {3, 3}},
        {"abcabc", 3, {"abc", "", false}, {3, 3}},
        // Breaks count two: a hit after three CR LF breaks.
        {"a\r\nb\r\nc\r\nFIND", 0, {"find", "", false}, {9, 4}},
        {"\r\n\r\n\r\nq", 5, {"q", "", false}, {6, 1}},
    };
    for (const auto &c : cases) {
        Session run{c.text, {}, c.pos};
        run.apply(findNext, c.f);
        if (c.expected.length == 0) {
            EXPECT_EQ(run.messages, QStringList{"Search text is not found."}) << c.text.toStdString();
        } else {
            EXPECT_EQ(run.sel, c.expected) << c.text.toStdString();
            EXPECT_EQ(run.pos, c.expected.start + c.expected.length);
        }
    }
}

TEST(FindReplace, ReplaceAllTable)
{
    const struct
    {
        QString text, find, with;
        bool matchCase;
        QString result, message;
    } cases[] = {
        {"abc x abc y abc", "abc", "Z", false, "Z x Z y Z", "3 replacement were done."},
        {"aaa", "a", "ba", false, "bababa", "3 replacement were done."},
        {"aaaa", "aa", "", false, "", "2 replacement were done."},
        {"Abc abc", "abc", "q", true, "Abc q", "1 replacement were done."},
        {"line1\r\nline2\r\nline3", "line", "L", false, "L1\r\nL2\r\nL3", "3 replacement were done."},
        {"nothing", "abc", "q", false, "nothing", "Can not found the replaced text."},
    };
    for (const auto &c : cases) {
        Session run{c.text, {0, 2}, 5};
        run.apply(replaceAll, {c.find, c.with, c.matchCase});
        EXPECT_EQ(run.text, c.result) << c.text.toStdString();
        EXPECT_EQ(run.messages, QStringList{c.message}) << c.text.toStdString();
        EXPECT_FALSE(run.state.IsReplacing);
        EXPECT_FALSE(run.state.HasReplaced);
        EXPECT_EQ(run.state.ReplaceCount, 0);
    }
}

TEST(FindReplace, ReplaceNeverReplacesASelectionThatIsNoOccurrence)
{
    // The user's own selection stays after a search that found nothing.
    Session run{"hello world", {0, 5}};
    run.apply(replace, {"xyz", "Q", false});
    EXPECT_EQ(run.text, "hello world");
    EXPECT_EQ(run.messages, QStringList{"Can not found the replaced text."});

    // A hit just found is replaced; then the search goes on after it.
    Session hits{"ab ab ab"};
    hits.apply(replace, {"ab", "abab", false});
    EXPECT_EQ(hits.text, "abab ab ab");
    hits.apply(replace, {"ab", "abab", false});
    EXPECT_EQ(hits.text, "abab abab ab");
    EXPECT_EQ(hits.sel, (TextSelection{9, 0}));

    // A hit a previous Find Next left selected is replaced when no further
    // hit is found (case rule applies).
    Session last{"x AB"};
    last.apply(findNext, {"ab", "", false});
    last.apply(replace, {"ab", "cd", false});
    EXPECT_EQ(last.text, "x cd");
    EXPECT_EQ(last.messages, QStringList{"Can not found the replaced text."});
    Session cased{"x AB", {2, 2}, 4};
    cased.apply(replace, {"ab", "cd", true});
    EXPECT_EQ(cased.text, "x AB");

    // After a Replace, failures read "Can not found the replaced text."
    // until a Replace All has ended.
    last.apply(findNext, {"zz", "", false});
    EXPECT_EQ(last.messages.last(), "Can not found the replaced text.");
    last.apply(replaceAll, {"zz", "", false});
    last.messages.clear();
    last.apply(findNext, {"zz", "", false});
    EXPECT_EQ(last.messages, QStringList{"Search text is not found."});
}

TEST(FindReplace, EmptyFindWhatReplacesTheSelectionSilently)
{
    Session run{"hello world", {6, 5}};
    run.apply(replace, {"", "there", false});
    EXPECT_EQ(run.text, "hello there");
    Session all{"hello world", {0, 5}};
    all.apply(replaceAll, {"", "bye", false});
    EXPECT_EQ(all.text, "bye world");
    EXPECT_TRUE(all.messages.isEmpty());
    Session none{"hello", {2, 0}};
    none.apply(replace, {"", "X", false});
    EXPECT_EQ(none.text, "hello");
}

} // namespace
