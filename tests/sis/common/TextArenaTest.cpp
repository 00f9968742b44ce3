#include "sis/common/TextArena.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sis;

// Strings cut from one block behave as strings of their own: each ends in
// a zero, outlives the arena, and a change to one (in place or growing)
// leaves its neighbours as they were, while they share the block or after
// the others are gone.
TEST(TextArena, StringsOfOneBlockStayApart)
{
    std::vector<QString> texts;
    QByteArray hash;
    {
        TextArena arena;
        for (int i = 0; i < 3000; ++i) // several blocks
            texts.push_back(arena.joined({u"bin/", QString::number(i), u"/file.dat"}));
        texts.push_back(arena.copy(QString(20000, QLatin1Char('x')))); // larger than a block's share
        texts.push_back(arena.copy(QStringView()));
        hash = arena.bytes(QByteArrayView("\x01\x02\x03", 3));
    }
    EXPECT_TRUE(texts.back().isNull());
    texts.pop_back();
    EXPECT_EQ(hash, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(hash.constData()[3], '\0');
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(texts[i], QStringLiteral("bin/%1/file.dat").arg(i));
        ASSERT_EQ(texts[i].utf16()[texts[i].size()], 0) << i;
    }
    EXPECT_EQ(texts[3000], QString(20000, QLatin1Char('x')));

    texts[0][0] = QLatin1Char('B');
    texts[1] += QStringLiteral(" and more");
    texts[2].replace(QStringLiteral("file"), QStringLiteral("f"));
    EXPECT_EQ(texts[0], QStringLiteral("Bin/0/file.dat"));
    EXPECT_EQ(texts[1], QStringLiteral("bin/1/file.dat and more"));
    EXPECT_EQ(texts[2], QStringLiteral("bin/2/f.dat"));
    EXPECT_EQ(texts[3], QStringLiteral("bin/3/file.dat"));

    // A string left alone in its block grows over where its neighbours stood.
    QString alone = texts[5];
    texts.clear();
    alone += QStringLiteral("/and/a/longer/tail/than/before");
    EXPECT_EQ(alone, QStringLiteral("bin/5/file.dat/and/a/longer/tail/than/before"));
}

// A string's end taken as a string of its own: the same characters, a
// zero after them, and neither changes with the other.
TEST(TextArena, TheEndOfAString)
{
    TextArena arena;
    const QString whole = arena.joined({u"/out/", u"bin/App/a.txt"});
    QString end = TextArena::tail(whole, 5);
    EXPECT_EQ(end, QStringLiteral("bin/App/a.txt"));
    EXPECT_EQ(end.utf16()[end.size()], 0);
    end[0] = QLatin1Char('B');
    EXPECT_EQ(end, QStringLiteral("Bin/App/a.txt"));
    EXPECT_EQ(whole, QStringLiteral("/out/bin/App/a.txt"));

    static const char16_t raw[] = u"/out/x";
    EXPECT_EQ(TextArena::tail(QString::fromRawData(reinterpret_cast<const QChar *>(raw), 6), 5), QStringLiteral("x"));
    EXPECT_EQ(TextArena::tail(whole, whole.size()), QString());
}
