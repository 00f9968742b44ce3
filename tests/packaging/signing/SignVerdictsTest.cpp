// The verdicts of the listing and signing runs, and the target written
// only whole and only on success.
#include "packaging/signing/SignVerdicts.h"

#include "TestKeys.h"
#include "TestSupport.h"
#include "platform/files/FileSetWriter.h"

#include <QDir>
#include <QFileInfo>

using namespace build::signing;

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
        if (c.panel)
            EXPECT_EQ(t.value_or("(unchanged)"), QString::fromUtf8(c.panel)) << c.report;
        else
            EXPECT_FALSE(t.has_value()) << c.report;
    }
}

TEST(SignVerdicts, EndedRunsAreJudgedOnce)
{
    EXPECT_EQ(judgeEndedSignRun("").failureMessage.value_or(""), "Signing Error: Unknown Error");
    EXPECT_FALSE(judgeEndedSignRun("").success);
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

TEST(SignVerdicts, TheTargetIsReplacedWholeOrKept)
{
    const QString dir = cvtest::testDir() + QLatin1Char('/');
    cvtest::writeFile(dir + "target.sis", "old target");
    cvtest::writeFile(dir + "signed.sis", "signed package");
    // A failed signing wrote no signed file: the old target stays.
    EXPECT_FALSE(replaceTarget(dir + "missing.sis", dir + "target.sis"));
    EXPECT_EQ(cvtest::readFile(dir + "target.sis"), "old target");
    const fileid::WriteResult missing = replaceTarget(dir + "signed.sis", dir + "no/folder/target.sis");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.message().contains("does not exist")) << missing.message().toStdString();
    EXPECT_TRUE(replaceTarget(dir + "signed.sis", dir + "target.sis"));
    EXPECT_EQ(cvtest::readFile(dir + "target.sis"), "signed package");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2) << "no temporary file left";
}

// The user's pair as a signing job takes it (the build's own pair, the
// signing dialog's): a pair a kill split between its two renames is put
// whole first, and passes; a key that belongs to none of the certificates
// is refused by name; what signsis tells by its markers is left to it.
TEST(SignVerdicts, APairIsPutWholeBeforeItIsCheckedAndAKeyOfAnotherCertificateIsNamed)
{
    const QString dir = cvtest::testDir() + "/";
    QStringList notes;
    fileid::setRecoveryReporter([&notes](const QString &note) { notes << note; });
    QDir().mkpath(dir + "k");
    const cvtest::KeyFiles old = cvtest::makeKeyFiles(dir + "k", "my", cvtest::KeyKind::Rsa, "Old", "pw");
    const cvtest::KeyFiles other = cvtest::makeKeyFiles(dir, "other", cvtest::KeyKind::Dsa, "Other");
    const QByteArray oldKey = cvtest::readFile(old.key), oldCert = cvtest::readFile(old.cert);
    ASSERT_TRUE(cvtest::splitPairByKill(old.key, old.cert, cvtest::readFile(other.key), cvtest::readFile(other.cert)));

    EXPECT_EQ(pairRefusal(old.key, old.cert, "pw"), std::nullopt);
    EXPECT_EQ(cvtest::readFile(old.key), oldKey);
    EXPECT_EQ(cvtest::readFile(old.cert), oldCert);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains("was undone")) << notes[0].toStdString();
    fileid::setRecoveryReporter({});

    const struct
    {
        QString key, cert, password;
        std::optional<QString> refused;
    } cases[] = {
        {old.key, other.cert, "pw",
         "Signing Error: the key " + old.key + " does not match the certificate " + other.cert},
        {other.key, old.cert, "", "Signing Error: the key " + other.key + " does not match the certificate " + old.cert},
        {other.key, other.cert, "", std::nullopt},
        {old.key, other.cert, "wrong", std::nullopt},
        {dir + "none.key", old.cert, "pw", std::nullopt},
        {old.key, dir + "none.cer", "pw", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pairRefusal(c.key, c.cert, c.password), c.refused) << c.key.toStdString() << " " << c.cert.toStdString();
}
