// Key creation as a job, with the real makekeys: checks, the command on
// fixed work files, results copied to the user's paths, and failures.
#include "packaging/signing/MakekeyJob.h"
#include "packaging/signing/SigningTables.h"

#include "TestSupport.h"
#include "platform/files/FileWriterFault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

using namespace build::signing;

namespace {

int runMakekeys(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForStarted(10000))
        return -1;
    p.write("n\n"); // what the robot types
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct Place
{
    QString tools, user, makekeys;
    Place()
    {
        tools = cvtest::testDir() + QStringLiteral("/tools/");
        user = cvtest::testDir() + QStringLiteral("/my keys/");
        QDir().mkpath(tools);
        QDir().mkpath(user);
        makekeys = cvtest::binDir() + QStringLiteral("/makekeys");
    }
};

} // namespace

TEST(MakekeyJob, ChecksInOrder)
{
    Place p;
    MakekeyJob::Fields f;
    f.request = true;
    EXPECT_EQ(MakekeyJob(f, p.tools, p.makekeys).check()->text, "Please specify private key file");
    f.keyPath = "k";
    EXPECT_EQ(MakekeyJob(f, p.tools, p.makekeys).check()->text, "Please specify certificate file");
    f.certificatePath = "c";
    EXPECT_EQ(MakekeyJob(f, p.tools, p.makekeys).check()->text, "Please specify certificate request file");
    f.request = false;
    EXPECT_FALSE(MakekeyJob(f, p.tools, p.makekeys).check().has_value());
    EXPECT_EQ(MakekeyJob(f, p.tools, p.tools + "none").prepare()->text,
              "Please do not move or delete makekeys file from temp folder");
}

TEST(MakekeyJob, SelfSignedThenRequestWithTheRealTool)
{
    Place p;
    MakekeyJob::Fields f;
    f.keyPath = p.user + "my key.key";
    f.certificatePath = p.user + "my cert.cer";
    f.commonName = "Ann Lee";
    f.organisation = "Acme Oy";
    f.countryRow = int(CountryRows().indexOf(QStringLiteral("FI - Finland")));
    f.keyLength = "512";
    MakekeyJob create(f, p.tools, p.makekeys);
    ASSERT_FALSE(create.check());
    ASSERT_FALSE(create.prepare());
    EXPECT_EQ(create.line(), "makekeys -cert  -v -len 512 -dname \"CN=Ann Lee OU= OR=Acme Oy CO=FI EM=\" " + p.tools
                                 + "mk.key " + p.tools + "mk.cer ");
    const JobMessage done = create.finished(runMakekeys(p.makekeys, create.arguments()));
    EXPECT_EQ(done.icon, JobMessage::Icon::Information);
    EXPECT_EQ(done.text, "Key file, " + f.keyPath + " is created.\r\nCertificate file, " + f.certificatePath
                             + " is created.");
    EXPECT_TRUE(cvtest::readFile(f.keyPath).startsWith("-----BEGIN PRIVATE KEY-----"));
    EXPECT_TRUE(cvtest::readFile(f.certificatePath).startsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_TRUE(QDir(p.tools).entryList(QDir::Files).isEmpty()) << "work copies removed";

    f.request = true;
    f.requestPath = p.user + "my request.p10";
    MakekeyJob request(f, p.tools, p.makekeys);
    ASSERT_FALSE(request.check());
    ASSERT_FALSE(request.prepare());
    const JobMessage req = request.finished(runMakekeys(p.makekeys, request.arguments()));
    EXPECT_EQ(req.text, "Certificate request file, " + f.requestPath + " is created.");
    EXPECT_TRUE(cvtest::readFile(f.requestPath).startsWith("-----BEGIN CERTIFICATE REQUEST-----"));
    EXPECT_TRUE(QFileInfo::exists(f.keyPath)) << "the user's files stay";
    EXPECT_TRUE(QDir(p.tools).entryList(QDir::Files).isEmpty());
}

TEST(MakekeyJob, FailuresKeepTheUsersFiles)
{
    Place p;
    MakekeyJob::Fields f;
    f.commonName = "Ann"; // makekeys refuses a name without one
    f.keyPath = p.user + "a.key";
    f.certificatePath = p.user + "a.cer";
    MakekeyJob job(f, p.tools, p.makekeys);
    EXPECT_EQ(job.finished(2).text, "Error makekeys returns code 2");
    // What makekeys said of its failure is told with its code.
    EXPECT_EQ(job.finished(2, "makekeys: the password does not open the key").text,
              "Error makekeys returns code 2\r\nmakekeys: the password does not open the key");
    EXPECT_EQ(job.finished(-1, "Enter password:").text, "Error makekeys returns code -1") << "a run cut short said nothing";
    EXPECT_EQ(job.finished(-1).text, "Error makekeys returns code -1");
    EXPECT_EQ(job.finished(0).text, "Error makekeys returns code 0") << "no results written";

    // The user's folder cannot take the results: no copy of the new key
    // stays behind in the tool folder.
    MakekeyJob::Fields bad = f;
    bad.keyPath = p.user + "no/such/folder/a.key";
    MakekeyJob unwritable(bad, p.tools, p.makekeys);
    ASSERT_FALSE(unwritable.prepare());
    ASSERT_EQ(runMakekeys(p.makekeys, unwritable.arguments()), 0);
    const JobMessage m = unwritable.finished(0);
    EXPECT_TRUE(m.text.startsWith("File " + bad.keyPath + " can not be written\r\nCannot write " + bad.keyPath
                                  + ": the folder " + p.user + "no/such/folder does not exist"))
        << qPrintable(m.text);
    EXPECT_EQ(m.icon, JobMessage::Icon::Critical);
    EXPECT_FALSE(QFileInfo::exists(unwritable.workKey()));
    EXPECT_TRUE(QDir(p.tools).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The new pair goes in whole or not at all: a certificate that cannot
    // be written leaves the user's old key where it was.
    cvtest::writeFile(p.user + "old.key", "user's old key");
    MakekeyJob::Fields half = f;
    half.keyPath = p.user + "old.key";
    half.certificatePath = p.user + "no/such/folder/a.cer";
    MakekeyJob pair(half, p.tools, p.makekeys);
    EXPECT_EQ(pair.replacedFiles(), QStringList{half.keyPath});
    ASSERT_FALSE(pair.prepare());
    ASSERT_EQ(runMakekeys(p.makekeys, pair.arguments()), 0);
    const QString said = pair.finished(0).text;
    EXPECT_TRUE(said.startsWith("File " + half.certificatePath + " can not be written\r\nCannot write "
                                + half.certificatePath + ": the folder "))
        << qPrintable(said);
    EXPECT_TRUE(said.contains("; " + half.keyPath + " is left as it was; " + half.certificatePath + " is not made"))
        << qPrintable(said);
    EXPECT_EQ(cvtest::readFile(half.keyPath), "user's old key");

    // A user's file that is itself a work file's path is not deleted.
    cvtest::writeFile(p.tools + "mk.key", "user's key");
    MakekeyJob::Fields inTools = f;
    inTools.keyPath = p.tools + "mk.key";
    MakekeyJob own(inTools, p.tools, p.makekeys);
    ASSERT_FALSE(own.prepare());
    EXPECT_EQ(cvtest::readFile(p.tools + "mk.key"), "user's key");
}

// Two of the job's files named as one file, in any spelling, are refused
// before anything is copied or made.
TEST(MakekeyJob, RefusesTwoOfItsFilesAsOneFile)
{
    Place p;
    cvtest::writeFile(p.user + "a.key", "user's key");
    cvtest::writeFile(p.user + "a.cer", "user's certificate");
    QFile::link(p.user + "a.key", p.user + "link.key");
    const QString key = "Private key file and certificate file are the same file\r\nPlease choose other certificate file";
    const QString reqKey = "Private key file and certificate request file are the same file\r\n"
                           "Please choose other certificate request file";
    const QString reqCert = "Certificate file and certificate request file are the same file\r\n"
                            "Please choose other certificate request file";
    struct Case { bool request; QString key, cert, req, message; };
    const Case cases[] = {
        {false, p.user + "new.key", p.user + "new.key", "", key},
        {false, p.user + "new.key", p.user + "./new.key", "", key},
        {false, p.user + "a.key", p.user + "link.key", "", key},
        {true, p.user + "a.key", p.user + "a.cer", p.user + "a.key", reqKey},
        {true, p.user + "a.key", p.user + "a.cer", p.user + "sub/../a.key", reqKey},
        {true, p.user + "a.key", p.user + "a.cer", p.user + "link.key", reqKey},
        {true, p.user + "a.key", p.user + "a.cer", p.user + "/a.cer", reqCert},
    };
    QDir().mkpath(p.user + "sub");
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.key + " " + c.cert + " " + c.req));
        MakekeyJob::Fields f;
        f.request = c.request;
        f.keyPath = c.key;
        f.certificatePath = c.cert;
        f.requestPath = c.req;
        const auto refusal = MakekeyJob(f, p.tools, p.makekeys).check();
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->text, c.message);
        EXPECT_EQ(refusal->icon, JobMessage::Icon::Critical);
    }
    EXPECT_EQ(cvtest::readFile(p.user + "a.key"), "user's key");
    EXPECT_FALSE(QFileInfo::exists(p.user + "new.key"));
}

// A key's work copy is its owner's only, whatever the umask.
TEST(MakekeyJob, TheKeysWorkCopyIsTheOwnersOnly)
{
    Place p;
    const mode_t before = ::umask(022);
    cvtest::writeFile(p.user + "a.key", "user's key");
    cvtest::writeFile(p.user + "a.cer", "user's certificate");
    MakekeyJob::Fields f;
    f.request = true;
    f.keyPath = p.user + "a.key";
    f.certificatePath = p.user + "a.cer";
    f.requestPath = p.user + "a.p10";
    MakekeyJob job(f, p.tools, p.makekeys);
    ASSERT_FALSE(job.prepare());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(job.workKey()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    job.finished(2, "makekeys: the password does not open the key");
    EXPECT_TRUE(QDir(p.tools).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing left behind";
    ::umask(before);
}

// A look that cannot be made where the job tells its files apart is a
// refusal naming the file and the reason: taken for "two files", it let a
// user's key at a work file's path be removed as a stale work file.
TEST(MakekeyJob, ALookThatFailsIsARefusalAndKeepsTheUsersFile)
{
    Place p;
    cvtest::writeFile(p.tools + "mk.key", "user's key");
    cvtest::writeFile(p.user + "a.cer", "user's certificate");
    const auto failAt = [](const char *file) {
        fileid::testing::setStatHook([file](int, const char *name, struct stat &) {
            return std::strstr(name, file) ? EIO : 0;
        });
    };
    MakekeyJob::Fields f;
    f.commonName = "Ann";
    f.keyPath = p.tools + "mk.key";
    f.certificatePath = p.user + "a.cer";
    MakekeyJob job(f, p.tools, p.makekeys);

    failAt("a.cer");
    const auto refused = job.check();
    // Nor is a file that cannot be seen one to ask about: the run is refused.
    QString unseen;
    const QStringList asked = job.replacedFiles(&unseen);
    failAt("mk.key");
    const auto notCopied = job.prepare();
    fileid::testing::setStatHook({});

    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->text.startsWith("cannot look at ") && refused->text.contains("a.cer")
                && refused->text.endsWith(": Input/output error"))
        << qPrintable(refused->text);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(unseen.startsWith("cannot look at ") && unseen.contains("a.cer")
                && unseen.endsWith(": Input/output error"))
        << qPrintable(unseen);
    ASSERT_TRUE(notCopied.has_value());
    EXPECT_TRUE(notCopied->text.contains("cannot look at ") && notCopied->text.endsWith(": Input/output error"))
        << qPrintable(notCopied->text);
    EXPECT_EQ(cvtest::readFile(p.tools + "mk.key"), "user's key");
}
