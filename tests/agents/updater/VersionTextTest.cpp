// How the update agent reads version texts, and what it takes for a whole
// ZIP archive.
#include "agents/updater/UpdateAgent.h"
#include "agents/updater/VersionText.h"

#include "UpdaterSupport.h"
#include "TestSupport.h"

using namespace updater;

TEST(VersionText, ReadsDigitsWithOnePointRoundedToTenthsHalfAwayFromZero)
{
    // Rounding looks at the whole fraction once: "4.049999" stays 4.0, where rounding digit by
    // digit would climb through 4.05 to 4.1. "9.95" carries into the whole part, and the 30-digit
    // case exceeds any 64-bit integer.
    const struct { const char *text; const char *read; } cases[] = {
        {"4.06", "4.1"}, {"4.1", "4.1"}, {"4.10", "4.1"}, {"4.04", "4.0"}, {"4.05", "4.1"},
        {"4.049999", "4.0"}, {"4.5", "4.5"}, {"4", "4.0"}, {"4.", "4.0"}, {".5", "0.5"},
        {"0.05", "0.1"}, {"9.95", "10.0"}, {"0009.96", "10.0"},
        {"123456789012345678901234567890.96", "123456789012345678901234567891.0"},
        // not a number: zero
        {"", "0.0"}, {".", "0.0"}, {"abc", "0.0"}, {"4.1.2", "0.0"}, {"-4.1", "0.0"}, {"+4", "0.0"},
        {"4,1", "0.0"}, {"4 .1", "0.0"}, {"4e1", "0.0"}, {"0x10", "0.0"},
        {"\u0664.\u0661", "0.0"}, // digits of another script
        {"0.04", "0.0"}, {"0.0", "0.0"},
    };
    for (const auto &c : cases) {
        const Version v = ReadVersion(QString::fromUtf8(c.text));
        EXPECT_EQ(v.format(), QLatin1String(c.read)) << c.text;
        // Zero means "no version" and "rounds to nothing" alike: "0.04" cannot be told from "abc".
        EXPECT_EQ(v.isZero(), QLatin1String(c.read) == QLatin1String("0.0")) << c.text;
    }
}

TEST(VersionText, ComparesAsWholeTenths)
{
    // 41 tenths against 45; comparing the parts around the point as separate numbers would put 10
    // above 5.
    EXPECT_LT(ReadVersion("4.10"), ReadVersion("4.5"));
    EXPECT_EQ(ReadVersion("4.07"), ReadVersion("4.06"));
    EXPECT_GT(ReadVersion("10.0"), ReadVersion("9.9"));
    // One tenth apart: a double would make the two equal, and a plain text comparison would put
    // the 9 first.
    EXPECT_LT(ReadVersion("99999999999999999999.9"), ReadVersion("100000000000000000000"));
    EXPECT_GT(ReadVersion("0.1"), Version());
}

TEST(VersionText, FileTextsLoseLineBreaksAndOuterBlanks)
{
    EXPECT_EQ(CleanVersionText(" 4.\r\n2 \r\n"), "4.2");
    EXPECT_EQ(CleanVersionText("\r\n\r\n"), "");
    // The running version: five characters or more, or no file, is none.
    const QByteArray four = "4.06\r\n", five = "4.061\r\n", padded = " 4.1 \r\n";
    // The limit counts neither line breaks nor outer blanks: "4.06" has four characters and rounds
    // to 4.1, "4.061" has five and is refused though it reads as a number, and " 4.1 " passes only
    // because its blanks go first.
    EXPECT_EQ(RunningVersion(&four).format(), "4.1");
    EXPECT_TRUE(RunningVersion(&five).isZero());
    EXPECT_EQ(RunningVersion(&padded).format(), "4.1");
    EXPECT_TRUE(RunningVersion(nullptr).isZero());
}

TEST(ZipCheck, OnlyAWholeArchiveIsTaken)
{
    const QByteArray zip = cvtest::makeZip("setup.exe", QByteArray(3000, 'x'));
    const QByteArray withComment = cvtest::makeZip("a", "b", "a comment");
    // Data that holds an end record's signature before the real end.
    const QByteArray decoy = cvtest::makeZip("a", QByteArray("PK\x05\x06", 4) + QByteArray(40, '\0'));
    // The whole archive serves as the second argument here, next to its first four bytes and its
    // full size.
    const auto check = [](const QByteArray &b) { return LooksLikeWholeZip(b.left(4), b, b.size()); };
    EXPECT_TRUE(check(zip));
    EXPECT_TRUE(check(withComment));
    // The signature inside the data comes first from the front, so the check must not settle on
    // that one.
    EXPECT_TRUE(check(decoy));
    EXPECT_FALSE(check(zip.left(zip.size() - 1)));
    // The end record is intact here, but it announces nine comment bytes and only six are left.
    EXPECT_FALSE(check(withComment.left(withComment.size() - 3)));
    EXPECT_FALSE(check(zip + "x"));
    EXPECT_FALSE(check("<html>not found</html>"));
    EXPECT_FALSE(check(QByteArray()));
    // The end is whole; only the signature at the front is gone.
    EXPECT_FALSE(check(zip.mid(4)));
}
