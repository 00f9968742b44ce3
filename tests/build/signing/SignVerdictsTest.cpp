// The verdicts of the listing and signing runs, and the target written
// only whole and only on success.
#include "build/signing/SignVerdicts.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace build::signing;

// Each report goes with the text the panel should then show. The first line break is dropped and
// later ones stay: "first", "second", "third" on lines of their own become "firstsecond" and
// "third". The word error, in either case, leaves the panel as it was, even beside the line that
// says there are no signatures; so does an empty report.
TEST(SignVerdicts, ListingPanelText)
{
    const struct
    {
        const char *report;
        const char *panel; // nullptr: unchanged
    } cases[] = {
        {"\r\nNo primary signatures.\r\n", "No signatures in sis file"},
        {"\r\nPrimary signature 1: ...\r\n    Issued by: A\r\n\r\n", "Primary signature 1: ...\r\n    Issued by: A\r\n\r\n"},
        {"first\r\nsecond\r\nthird", "firstsecond\r\nthird"},
        {"SISfile Error\r\n", nullptr},
        {"No primary signatures.\r\nerror", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> t = signatureListingText(QString::fromUtf8(c.report));
        // The fallback text makes an absent result fail the comparison and show itself, rather
        // than reading an empty optional.
        if (c.panel)
            EXPECT_EQ(t.value_or("(unchanged)"), QString::fromUtf8(c.panel)) << c.report;
        else
            EXPECT_FALSE(t.has_value()) << c.report;
    }
}

// Failure and success are two separate findings, not opposites: a run may carry a message and
// still count as a success. A run that printed nothing is a failure with the unknown error text.
TEST(SignVerdicts, EndedRunsAreJudgedOnce)
{
    EXPECT_EQ(judgeEndedSignRun("").failureMessage.value_or(""), "Signing Error: Unknown Error");
    EXPECT_FALSE(judgeEndedSignRun("").success);
    // This output holds both marks, the failed verification and an issuer, so the message and the
    // success flag are both expected.
    const SignRunVerdict both = judgeEndedSignRun("verification failure\r\nIssued by: X");
    EXPECT_EQ(both.failureMessage.value_or(""), "Signing Error: Invalid Signature");
    EXPECT_TRUE(both.success);
    const SignRunVerdict ok = judgeEndedSignRun("\r\nPrimary signature 1\r\n    Issued by: X\r\n");
    EXPECT_FALSE(ok.failureMessage.has_value());
    EXPECT_TRUE(ok.success);
    EXPECT_EQ(signedMessage("/a b.sis"), "Signing /a b.sis completed");
    EXPECT_EQ(createdMessage("/a.sis"), "File /a.sis created");
    EXPECT_EQ(cannotWriteMessage("/x/y.sis", "Cannot write /x/y.sis: No space left on device"),
              "File /x/y.sis can not be written\r\nCannot write /x/y.sis: No space left on device");
}

// The refused attempts come first, while the old target still holds its bytes, and the good one
// last. The same signed file serves two attempts, so a refusal must leave it in place.
TEST(SignVerdicts, TheTargetIsReplacedWholeOrKept)
{
    const QString dir = cvtest::testDir() + QLatin1Char('/');
    cvtest::writeFile(dir + "target.sis", "old target");
    cvtest::writeFile(dir + "signed.sis", "signed package");
    // A failed signing wrote no signed file: the old target stays.
    EXPECT_FALSE(replaceTarget(dir + "missing.sis", dir + "target.sis"));
    EXPECT_EQ(cvtest::readFile(dir + "target.sis"), "old target");
    // A missing target folder is an error to report, not a folder to create.
    const fileid::WriteResult missing = replaceTarget(dir + "signed.sis", dir + "no/folder/target.sis");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.message().contains("does not exist")) << missing.message().toStdString();
    EXPECT_TRUE(replaceTarget(dir + "signed.sis", dir + "target.sis"));
    EXPECT_EQ(cvtest::readFile(dir + "target.sis"), "signed package");
    // The two files are the target and the signed package: the replacement keeps its source, and
    // neither refusal left anything beside them.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2) << "no temporary file left";
}
