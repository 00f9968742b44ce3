/*
 * Checks how stored names become local paths that cannot climb out of their folder.
 * sanitizeRelativePath cleans a whole path, sanitizeComponent a single name, and safeLocalPath
 * joins a cleaned path to a base folder. liesUnder answers separately whether a finished path is
 * below a folder.
 */
#include "sis/common/PathSanitizer.h"

#include <gtest/gtest.h>

using namespace sis;

TEST(PathSanitizer, RelativePathsStayInside)
{
    struct Case {
        const char *name;
        const char *expected;
    };
    // Parent steps are dropped, not resolved: a/../../b keeps its a and gives a/b. A trailing
    // separator survives, and colons and control characters become underscores. The literal after
    // \x01 is split because the b would otherwise be read as another hex digit.
    const Case cases[] = {
        {"System\\Apps\\Game\\game.app", "System/Apps/Game/game.app"},
        {"..\\..\\etc\\passwd", "etc/passwd"},
        {"!:\\..\\..\\x", "!_/x"},
        {"a/../../b", "a/b"},
        {"/abs/path", "abs/path"},
        {"\\\\server\\share\\f", "server/share/f"},
        {"./a/./b", "a/b"},
        {"c:", "c_"},
        {"a\x01" "b\\c\x7f", "a_b/c_"},
        {"dir\\", "dir/"},
        {"!:\\system\\apps\\", "!_/system/apps/"},
        {"..", ""},
        {"\\", ""},
        {"", ""},
        {"name with blanks, commas.txt", "name with blanks, commas.txt"},
        {"...", "..."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sanitizeRelativePath(QString::fromLatin1(c.name)), QString::fromLatin1(c.expected)) << c.name;
}

TEST(PathSanitizer, ComponentHasNoSeparator)
{
    EXPECT_EQ(sanitizeComponent(QStringLiteral("Game")), QStringLiteral("Game"));
    EXPECT_EQ(sanitizeComponent(QStringLiteral("a/b\\c")), QStringLiteral("a_b_c"));
    // A single name must never come out empty or as a dot step, so these become an underscore,
    // whereas a whole path of ".." cleans to nothing.
    EXPECT_EQ(sanitizeComponent(QStringLiteral("..")), QStringLiteral("_"));
    EXPECT_EQ(sanitizeComponent(QStringLiteral(".")), QStringLiteral("_"));
    EXPECT_EQ(sanitizeComponent(QString()), QStringLiteral("_"));
}

TEST(PathSanitizer, SafeLocalPathAndContainment)
{
    EXPECT_EQ(safeLocalPath(QStringLiteral("/out/bin/Game/"), QStringLiteral("..\\..\\x")),
              QStringLiteral("/out/bin/Game/x"));
    EXPECT_EQ(safeLocalPath(QStringLiteral("/out"), QStringLiteral("a\\b")), QStringLiteral("/out/a/b"));
    // Nothing is left of the name after cleaning, so the result is empty instead of the base
    // folder itself.
    EXPECT_EQ(safeLocalPath(QStringLiteral("/out/"), QStringLiteral("..")), QString());
    EXPECT_EQ(safeLocalPath(QString(), QStringLiteral("a")), QString());

    EXPECT_TRUE(liesUnder(QStringLiteral("/out/"), QStringLiteral("/out/a")));
    EXPECT_TRUE(liesUnder(QStringLiteral("/out"), QStringLiteral("/out/a/b/")));
    EXPECT_FALSE(liesUnder(QStringLiteral("/out/"), QStringLiteral("/out")));
    // Sharing leading characters is not enough; the match must end at a folder boundary.
    EXPECT_FALSE(liesUnder(QStringLiteral("/out/"), QStringLiteral("/outside/a")));
    // Parent steps count here: this path leads to /etc although it starts with /out/.
    EXPECT_FALSE(liesUnder(QStringLiteral("/out/"), QStringLiteral("/out/a/../../etc")));
    EXPECT_FALSE(liesUnder(QString(), QStringLiteral("/a")));
}
