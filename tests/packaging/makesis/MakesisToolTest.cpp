// The makesis programs as the build runs them: their output lines, exit
// codes, refusals with their lines, stubs, signing and the work folder.
#include "MakesisSupport.h"
#include "PhoneTargets.h"

#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/signing/SisxSignatures.h"
#include "TestKeys.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <csignal>

using namespace mktest;

namespace {

QStringList mksFolders()
{
    return QDir(qEnvironmentVariable("TMPDIR")).entryList({QStringLiteral("MKS*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

const char *const kHeader = "&EN\r\n#{\"App\"},(0x10203040),1,0,0\r\n";

} // namespace

TEST(MakesisTool, HelpUsageAndUnreadableScript)
{
    for (int platform : {0, 1}) {
        const QString dir = workDir();
        ToolRun help = run(platform, {"--help"}, dir);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith("Usage: makesis [-v] [-s] [-p PASSWORD] [-d FOLDER] PKGFILE SISFILE"));
        for (const QStringList &args : {QStringList{}, QStringList{"a.pkg"}, QStringList{"-x", "a.pkg", "b.sis"}}) {
            ToolRun bad = run(platform, args, dir);
            EXPECT_EQ(bad.exitCode, 1) << qPrintable(args.join(' '));
            EXPECT_TRUE(bad.out.startsWith("Usage:"));
        }
        ToolRun missing = run(platform, {"missing.pkg", "out.sis"}, dir);
        EXPECT_EQ(missing.exitCode, 1);
        // The true reason alone, as an error line the build shows.
        EXPECT_EQ(missing.lines(),
                  (QStringList{"Processing missing.pkg...",
                               "error: cannot read the PKG file \"missing.pkg\": No such file or directory"}));
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
        EXPECT_TRUE(mksFolders().isEmpty()) << "the work folder goes at every normal exit";
    }
}

TEST(MakesisTool, EveryRefusalNamesItsLineAndWritesNothing)
{
    struct Case { int platform; const char *body; int line; const char *subject; };
    // Line numbers count from the first header line (line 1).
    const Case cases[] = {
        // A line of words after a file is a line of its own, not the file's option.
        {1, "\"a.txt\"-\"!:\\a.txt\"\r\nthis is no statement\r\n", 4, "no statement"},
        {0, "\"a.txt\"-\"!:\\a.txt\"\r\n&FR\r\n", 4, "no statement"},
        {0, "\r\n\r\n\"missing.txt\"-\"!:\\m.txt\"\r\n", 5, "source file"},
        {1, "IF Manufacturer = = 2\r\n\"a.txt\"-\"!:\\a.txt\"\r\nENDIF\r\n", 3, "character"},
        {0, "IF NoSuchAttribute = 2\r\n\"a.txt\"-\"!:\\a.txt\"\r\nENDIF\r\n", 3, "unknown word"},
        {1, "IF appprop(0x1 = 2\r\nENDIF\r\n", 3, "appprop"},
        {0, "IF appprop(0x1,2)\r\nENDIF\r\n", 3, "unknown word"},
        {0, "\"a.txt\"-\"!:\\\u0416.txt\"\r\n", 3, "IU"},
        {1, "@\"sub.sis\",(0x10209999)\r\n", 3, "UID"},
        {0, "{\"a.txt\"}-\"!:\\lang.txt\"\r\n", 0, ""},
        {1, "!({\"One\"})\r\n;c\r\n!({\"Two\"})\r\n", 5, "one option list"},
        // A target the phone cannot place: no drive, of any kind of line.
        {1, "\"a.txt\"-\"data.txt\"\r\n", 3, "drive"},
        {0, "\"a.txt\"-\"\\data\\a.txt\",FILE\r\n", 3, "drive"},
        {1, "\"a.txt\"-\"sys\\bin\\a.exe\",FR,RI\r\n", 3, "drive"},
        {0, "\"\"-\"old.ini\",FILENULL\r\n", 3, "drive"},
        {1, "\r\n{\"a.txt\"}-\"data.txt\"\r\n", 4, "drive"},
    };
    for (const Case &c : cases) {
        const QString dir = workDir();
        QString script = QString::fromUtf8(kHeader) + QString::fromUtf8(c.body);
        if (c.line == 0) // a language-dependent file with too few sources: two languages
            script = QStringLiteral("&EN,FR\r\n#{\"A\",\"B\"},(0x10203040),1,0,0\r\n") + QString::fromUtf8(c.body);
        cvtest::writeFile(dir + "app.pkg", script.toUtf8().prepend("\xEF\xBB\xBF"));
        cvtest::writeFile(dir + "a.txt", "a");
        cvtest::writeFile(dir + "sub.sis", smallPackage(0x10208888, 1));
        cvtest::writeFile(dir + "out.sis", "old target");
        const ToolRun r = run(c.platform, {"app.pkg", "out.sis"}, dir);
        SCOPED_TRACE(c.body);
        EXPECT_EQ(r.exitCode, 1);
        const QStringList lines = r.lines();
        ASSERT_GE(lines.size(), 2) << qPrintable(r.out);
        EXPECT_EQ(lines.front(), "Processing app.pkg...");
        const int expectedLine = c.line == 0 ? 3 : c.line;
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("app.pkg(%1) : error: ").arg(expectedLine))) << qPrintable(r.out);
        EXPECT_TRUE(lines[1].contains(QLatin1String(c.subject))) << qPrintable(r.out);
        EXPECT_FALSE(r.out.contains("Created"));
        EXPECT_EQ(cvtest::readFile(dir + "out.sis"), "old target") << "the target is left alone";
        QDir(dir).removeRecursively();
    }
}

TEST(MakesisTool, ProgressLinesAreCountsOnlyAndTheFileIsListed)
{
    const QString dir = workDir();
    QString script = QString::fromUtf8(kHeader);
    for (int i = 0; i < 450; ++i) {
        script += QStringLiteral("\"src\\error%1.txt\"-\"!:\\data\\f%1.txt\"\r\n").arg(i);
        cvtest::writeFile(dir + QStringLiteral("src/error%1.txt").arg(i), QByteArray::number(i));
    }
    cvtest::writeFile(dir + "app.pkg", script.toLatin1());
    for (int platform : {0, 1}) {
        const ToolRun r = run(platform, {"-v", "app.pkg", dir + "Out.sis"}, dir);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out);
        const QStringList lines = r.lines();
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.front(), "Processing app.pkg...");
        EXPECT_EQ(lines.back(), "Created " + dir + "Out.sis");
        // Every line ends in CR LF but the one a script takes the name from.
        EXPECT_TRUE(r.out.endsWith("\r\nCreated " + dir + "Out.sis\n")) << qPrintable(r.out.right(200));
        EXPECT_EQ(r.out.count(QStringLiteral("\r\n")), lines.size() - 1);
        EXPECT_EQ(r.out.count(QLatin1Char('\n')), lines.size());
        const QStringList middle = lines.mid(1, lines.size() - 2);
        EXPECT_LE(middle.size(), 101);
        EXPECT_GE(middle.size(), 50);
        for (const QString &l : middle) {
            EXPECT_TRUE(l.startsWith("Packing file ")) << qPrintable(l);
            EXPECT_FALSE(l.contains("error", Qt::CaseInsensitive)) << qPrintable(l);
        }
        EXPECT_EQ(middle.back(), "Packing file 450 of 450");
        // The independent lister stands beside the fixtures; without them a
        // Symbian 9 package is not listed here.
        if (platform == 1) {
            if (!cvtest::fixturesDir().isEmpty()) {
                const QString listing = sisxListing(dir + "Out.sis");
                EXPECT_EQ(listing.count("FILE target="), 450);
                EXPECT_TRUE(listing.contains("PACKAGE uid=0x10203040"));
            }
        } else {
            sis::legacy::ReadOptions o;
            o.SisBaseName = "Out";
            o.outputFolder = dir + "x/";
            const auto read = sis::legacy::readLegacySis(cvtest::readFile(dir + "Out.sis"), o);
            EXPECT_EQ(read.outcome, sis::legacy::ReadOutcome::Read);
            EXPECT_EQ(read.fileList.size(), 450u);
        }
    }
    EXPECT_TRUE(mksFolders().isEmpty());
}

TEST(MakesisTool, StubsCarryNoData)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "a.txt", QByteArray(5000, 'a'));
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "\"a.txt\"-\"!:\\a.txt\"\r\n\"a.txt\"-\"!:\\b.txt\"\r\n");
    const ToolRun v9 = run(1, {"-s", "app.pkg", "stub.sis"}, dir);
    EXPECT_EQ(v9.exitCode, 0) << qPrintable(v9.out);
    const QByteArray controller = cvtest::readFile(dir + "stub.sis");
    ASSERT_GE(controller.size(), 28);
    EXPECT_EQ(controller.left(4), QByteArray("\x0D\x00\x00\x00", 4));
    EXPECT_EQ(controller.mid(24, 4), QByteArray("\x40\x30\x20\x10", 4));
    EXPECT_LT(controller.size(), 2000) << "no file data";

    const ToolRun old = run(0, {"-s", "app.pkg", "stub.sis"}, dir);
    EXPECT_EQ(old.exitCode, 0) << qPrintable(old.out);
    sis::legacy::ReadOptions o;
    o.SisBaseName = "stub";
    o.outputFolder = dir + "x/";
    const auto read = sis::legacy::readLegacySis(cvtest::readFile(dir + "stub.sis"), o);
    EXPECT_EQ(read.outcome, sis::legacy::ReadOutcome::Read);
    EXPECT_TRUE(read.IsStubSis);
    EXPECT_LT(cvtest::readFile(dir + "stub.sis").size(), 1000);
}

namespace {

// The signature block of a signed older-format file verifies with the
// certificate's key over everything before it.
bool signatureVerifies(const QByteArray &sis)
{
    const quint32 at = qFromLittleEndian<quint32>(sis.constData() + 68);
    if (at == 0 || at + 12 > quint32(sis.size()))
        return false;
    const QByteArray block = sis.mid(at);
    const quint32 sigLen = qFromLittleEndian<quint32>(block.constData() + 8);
    const QByteArray sig = block.mid(12, sigLen);
    const quint32 certLen = qFromLittleEndian<quint32>(block.constData() + 12 + sigLen);
    const QByteArray der = block.mid(16 + sigLen, certLen);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *cert = d2i_X509(nullptr, &p, long(der.size()));
    if (!cert)
        return false;
    EVP_PKEY *pub = X509_get_pubkey(cert);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pub) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(sig.constData()), size_t(sig.size()),
                            reinterpret_cast<const unsigned char *>(sis.constData()), size_t(at)) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pub);
    X509_free(cert);
    return ok;
}

} // namespace

TEST(MakesisTool, OlderFormatSigningWithAnEncryptedKey)
{
    const QString dir = workDir();
    writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "\"a.txt\"-\"!:\\a.txt\"\r\n*\"key.pem\",\"cert.pem\",KEY=\"wrong\"\r\n");

    // The right password on the command line wins over KEY=.
    ToolRun good = run(0, {"-p", "secret", "app.pkg", "out.sis"}, dir);
    EXPECT_EQ(good.exitCode, 0) << qPrintable(good.out);
    EXPECT_EQ(good.lines(), (QStringList{"Processing app.pkg...", "Writing digital signature", "Created out.sis"}));
    const QByteArray sis = cvtest::readFile(dir + "out.sis");
    EXPECT_TRUE(signatureVerifies(sis));
    sis::legacy::ReadOptions o;
    o.SisBaseName = "out";
    o.outputFolder = dir + "x/";
    EXPECT_EQ(sis::legacy::readLegacySis(sis, o).outcome, sis::legacy::ReadOutcome::Read);

    // Programs hand the password over in the environment, off the command line.
    QFile::remove(dir + "out.sis");
    qputenv("CV_KEY_PASSWORD", "secret");
    ToolRun fromEnvironment = run(0, {"app.pkg", "out.sis"}, dir, "");
    qunsetenv("CV_KEY_PASSWORD");
    EXPECT_EQ(fromEnvironment.exitCode, 0) << qPrintable(fromEnvironment.out);
    EXPECT_TRUE(signatureVerifies(cvtest::readFile(dir + "out.sis")));

    // A wrong password: the phrase, then lines from standard input are
    // tried until one fits; nothing else is printed meanwhile.
    QFile::remove(dir + "out.sis");
    ToolRun answered = run(0, {"app.pkg", "out.sis"}, dir, "nope\nstill wrong\r\nsecret\n");
    EXPECT_EQ(answered.exitCode, 0);
    EXPECT_EQ(answered.lines(), (QStringList{"Processing app.pkg...", "Writing digital signature", "Created out.sis"}));
    EXPECT_TRUE(signatureVerifies(cvtest::readFile(dir + "out.sis")));

    // End of input: exit 2, no file.
    QFile::remove(dir + "out.sis");
    ToolRun unanswered = run(0, {"-p", "bad", "app.pkg", "out.sis"}, dir, "");
    EXPECT_EQ(unanswered.exitCode, 2);
    EXPECT_EQ(unanswered.lines(), (QStringList{"Processing app.pkg...", "Writing digital signature"}));
    EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    EXPECT_TRUE(mksFolders().isEmpty());

    // Symbian 9 passes the signature line over (signsis signs).
    ToolRun v9 = run(1, {"app.pkg", "out.sisx"}, dir);
    EXPECT_EQ(v9.exitCode, 0) << qPrintable(v9.out);
    EXPECT_FALSE(v9.out.contains("Writing digital signature"));
}

// makesis-sisx signs nothing: a signature line, whatever it names (the
// right pair, another pair's certificate, files that are not there, two
// lines), is left for signsis, which the build signs with, and standard
// error says so once; the package is written unsigned. Asked to sign with
// -p, it refuses and writes nothing.
TEST(MakesisTool, Symbian9SignatureLinesAreLeftForSignsis)
{
    const QString dir = workDir();
    writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    writeKeyPair(dir + "other.pem", dir + "other-cert.pem", "");
    cvtest::writeFile(dir + "a.txt", "a");
    const struct
    {
        const char *what;
        QByteArray lines;
        const char *said;
    } cases[] = {
        {"the right pair", "*\"key.pem\",\"cert.pem\",KEY=\"secret\"\r\n", "the signature line (line 4)"},
        {"another pair's certificate", "*\"key.pem\",\"other-cert.pem\",KEY=\"secret\"\r\n",
         "the signature line (line 4)"},
        {"files that are not there", "*\"gone.key\",\"gone.cer\"\r\n", "the signature line (line 4)"},
        {"two lines", "*\"key.pem\",\"cert.pem\",KEY=\"secret\"\r\n*\"other.pem\",\"other-cert.pem\"\r\n",
         "the signature lines (lines 4, 5)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "\"a.txt\"-\"!:\\a.txt\"\r\n" + c.lines);
        QFile::remove(dir + "out.sisx");
        const ToolRun r = run(1, {"app.pkg", "out.sisx"}, dir);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
        EXPECT_EQ(r.lines(), (QStringList{"Processing app.pkg...", "Created out.sisx"}));
        EXPECT_EQ(r.err.count("left for signsis"), 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QStringLiteral("app.pkg holds %1, left for signsis: makesis does not sign a "
                                                  "Symbian 9 package").arg(QLatin1String(c.said))))
            << qPrintable(r.err);
        const auto built = sisx::signing::SignedSisx::parse(cvtest::readFile(dir + "out.sisx"));
        ASSERT_TRUE(built.has_value());
        EXPECT_TRUE(built->chains().empty());

        QFile::remove(dir + "out.sisx");
        const ToolRun asked = run(1, {"-p", "secret", "app.pkg", "out.sisx"}, dir);
        EXPECT_EQ(asked.exitCode, 1);
        EXPECT_TRUE(asked.out.contains("app.pkg(4) : error: makesis does not sign a Symbian 9 package"))
            << qPrintable(asked.out);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sisx"));
    }
    // Without a signature line, nothing is said.
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "\"a.txt\"-\"!:\\a.txt\"\r\n");
    const ToolRun plain = run(1, {"app.pkg", "out.sisx"}, dir);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_TRUE(plain.err.isEmpty()) << qPrintable(plain.err);
}

TEST(MakesisTool, AKilledRunLeavesItsWorkFolderAndNoPartialTarget)
{
    const QString dir = workDir();
    writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "\"a.txt\"-\"!:\\a.txt\"\r\n*\"key.pem\",\"cert.pem\"\r\n");
    cvtest::writeFile(dir + "out.sis", "previous");
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(tool(0), {"app.pkg", "out.sis"});
    ASSERT_TRUE(p.waitForStarted());
    // It waits for a password once the phrase is out.
    QByteArray seen;
    for (int i = 0; i < 200 && !seen.contains("Writing digital signature"); ++i) {
        p.waitForReadyRead(100);
        seen += p.readAllStandardOutput();
    }
    ASSERT_TRUE(seen.contains("Writing digital signature"));
    // Its work folder: named for the build's clean-up (MKS, then a digit),
    // but new and private, with a part nobody can foresee.
    const qint64 pid = p.processId();
    const QStringList own = mksFolders().filter(QRegularExpression(QStringLiteral("^MKS%1-.{6}$").arg(pid)));
    ASSERT_EQ(own.size(), 1) << qPrintable(mksFolders().join(' '));
    const QFileInfo folder(QDir(qEnvironmentVariable("TMPDIR")).filePath(own.front()));
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    ::kill(pid_t(pid), SIGKILL);
    p.waitForFinished();
    EXPECT_TRUE(mksFolders().contains(own.front()));
    EXPECT_EQ(cvtest::readFile(dir + "out.sis"), "previous");
}

// A key file's name usually holds "key" (makekeys writes .key files): the
// password is still the KEY option's after the two names. Keys are read as
// PEM or DER.
TEST(MakesisTool, SignatureKeysNamedKeyPemOrDer)
{
    const QString dir = workDir();
    writeKeyPair(dir + "my.key", dir + "my.cer", "secret");
    cvtest::writeFile(dir + "a.txt", "a");
    // The same key as encrypted PKCS#8 DER.
    ASSERT_TRUE(cvtest::writeDerKey(dir + "my.key", "secret", dir + "der.key", "secret"));
    for (const char *keyFile : {"my.key", "der.key"}) {
        SCOPED_TRACE(keyFile);
        cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "\"a.txt\"-\"!:\\a.txt\"\r\n*\"" + keyFile
                                               + "\",\"my.cer\",KEY=\"secret\"\r\n");
        QFile::remove(dir + "out.sis");
        const ToolRun r = run(0, {"app.pkg", "out.sis"}, dir, "");
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
        EXPECT_EQ(r.lines(), (QStringList{"Processing app.pkg...", "Writing digital signature", "Created out.sis"}));
        EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
        EXPECT_TRUE(signatureVerifies(cvtest::readFile(dir + "out.sis")));
    }
}

// A key whose public half is the certificate's but whose private half is
// another pair's signs without complaint: the signature is checked before
// the file is written, for RSA and DSA keys.
TEST(MakesisTool, AKeyWhosePrivateHalfIsAnotherPairsSignsNothing)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "a.txt", "a");
    for (const cvtest::KeyKind kind : {cvtest::KeyKind::Rsa, cvtest::KeyKind::Dsa}) {
        SCOPED_TRACE(kind == cvtest::KeyKind::Rsa ? "RSA" : "DSA");
        const cvtest::KeyFiles good = cvtest::makeKeyFiles(dir, "good", kind, "Test");
        ASSERT_TRUE(cvtest::writeMismatchedKey(dir + "mixed.key", kind));
        cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader)
                                               + "\"a.txt\"-\"!:\\a.txt\"\r\n*\"mixed.key\",\"good.cer\"\r\n");
        QFile::remove(dir + "out.sis");
        const ToolRun r = run(0, {"app.pkg", "out.sis"}, dir, "");
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out);
        EXPECT_TRUE(r.out.contains("app.pkg(4) : error: the signature does not verify")) << qPrintable(r.out);
        EXPECT_FALSE(r.out.contains("Created"));
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
        // The certificate's own key still signs.
        cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader)
                                               + "\"a.txt\"-\"!:\\a.txt\"\r\n*\"good.key\",\"good.cer\"\r\n");
        const ToolRun ok = run(0, {"app.pkg", "out.sis"}, dir, "");
        EXPECT_EQ(ok.exitCode, 0) << qPrintable(ok.out);
        EXPECT_TRUE(signatureVerifies(cvtest::readFile(dir + "out.sis")));
    }
}

// Passwords are read from standard input a line at a time, no line
// further than the longest password there is, and only a few of them: an
// endless input ends the run with a message.
TEST(MakesisTool, KeyPasswordsFromStandardInputAreBounded)
{
    const QString dir = workDir();
    writeKeyPair(dir + "key.pem", dir + "cert.pem", "secret");
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::writeFile(dir + "app.pkg", QByteArray(kHeader) + "\"a.txt\"-\"!:\\a.txt\"\r\n*\"key.pem\",\"cert.pem\"\r\n");
    const struct
    {
        const char *input;
        const char *said;
    } cases[] = {
        {"/dev/zero", "more than 1024 bytes"},
        // Random lines: wrong ones, or now and then one past the bound.
        {"/dev/urandom", "the password"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const ToolRun r = runBounded(0, {"app.pkg", "out.sis"}, dir, QStringLiteral("exec < ") + c.input);
        EXPECT_EQ(r.exitCode, 2) << qPrintable(r.out + r.err);
        EXPECT_EQ(r.lines(), (QStringList{"Processing app.pkg...", "Writing digital signature"}));
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    }
    // Three wrong lines, then the right one: three tries only.
    const ToolRun late = run(0, {"app.pkg", "out.sis"}, dir, "a\nb\nc\nsecret\n");
    EXPECT_EQ(late.exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(dir + "out.sis"));
    // A password of the longest length, its line ended by CR LF, is taken.
    const QByteArray longest(1024, 'p');
    writeKeyPair(dir + "key.pem", dir + "cert.pem", longest);
    const ToolRun taken = run(0, {"app.pkg", "out.sis"}, dir, longest + "\r\n");
    EXPECT_EQ(taken.exitCode, 0) << qPrintable(taken.out + taken.err);
}

// Whatever fails is said on standard error, with a non-zero exit: the
// output keeps its own lines for the build's watch.
TEST(MakesisTool, EveryFailureIsToldOnStandardError)
{
    const QString dir = workDir();
    writeKeyPair(dir + "my.key", dir + "my.cer", "secret");
    cvtest::writeFile(dir + "a.txt", "a");
    cvtest::writeFile(dir + "bad.pkg", QByteArray(kHeader) + "\"missing.txt\"-\"!:\\m.txt\"\r\n");
    cvtest::writeFile(dir + "signed.pkg",
                      QByteArray(kHeader) + "\"a.txt\"-\"!:\\a.txt\"\r\n*\"my.key\",\"my.cer\",KEY=\"wrong\"\r\n");
    QDir().mkpath(dir + "taken.sis/held");
    struct Case { QStringList args; int code; const char *said; };
    const Case cases[] = {
        {{}, 1, "must be named"},
        {{"-x", "a.pkg", "b.sis"}, 1, "-x"},
        {{"missing.pkg", "out.sis"}, 1, "missing.pkg"},
        {{"bad.pkg", "out.sis"}, 1, "missing.txt"},
        {{"signed.pkg", "out.sis"}, 2, "my.key"},
        {{"signed.pkg", "-p", "secret", "taken.sis"}, 1, "taken.sis"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = run(0, c.args, dir, "");
        EXPECT_EQ(r.exitCode, c.code) << qPrintable(r.out);
        EXPECT_TRUE(r.err.startsWith("makesis: ")) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << qPrintable(r.err);
    }
    // The wrong password: the output still stands at the phrase.
    const ToolRun waited = run(0, {"signed.pkg", "out.sis"}, dir, "");
    EXPECT_EQ(waited.lines().back(), "Writing digital signature");
    EXPECT_TRUE(waited.err.contains("password")) << qPrintable(waited.err);
}

// -d names where relative sources are, wherever the script itself lies.
TEST(MakesisTool, RelativeSourcesFromTheSearchFolder)
{
    const QString dir = workDir();
    cvtest::writeFile(dir + "project/data/a.txt", "a");
    cvtest::writeFile(dir + "tools/cv.pkg", QByteArray(kHeader) + "\"data\\a.txt\"-\"!:\\a.txt\"\r\n");
    for (int platform : {0, 1}) {
        const ToolRun beside = run(platform, {"cv.pkg", "cv.sis"}, dir + "tools");
        EXPECT_EQ(beside.exitCode, 1);
        EXPECT_TRUE(beside.out.contains("cannot read the source file \"data\\a.txt\"")) << qPrintable(beside.out);
        for (const QStringList &d : {QStringList{"-d", dir + "project"}, QStringList{"-d" + dir + "project/"}}) {
            const ToolRun found = run(platform, d + QStringList{"cv.pkg", "cv.sis"}, dir + "tools");
            EXPECT_EQ(found.exitCode, 0) << qPrintable(found.out);
            EXPECT_FALSE(rebuiltScript(cvtest::readFile(dir + "tools/cv.sis"), platform).isEmpty());
        }
    }
}

// The progress counts what is packed: a language-dependent statement packs
// a file per language, so the last line is "n of n".
TEST(MakesisTool, ProgressCountsEachLanguagesFile)
{
    CV_REQUIRE_FIXTURES();
    const QString dir = workDir();
    const QByteArray script = cvtest::readFile(cvtest::fixture("pkg/v9-eka2l1-ifblock.pkg"));
    cvtest::writeFile(dir + "app.pkg", script);
    writeStandIns(QString::fromLatin1(script), 1, dir);
    const ToolRun r = run(1, {"-v", "app.pkg", "out.sis"}, dir);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out);
    const QStringList packing = r.lines().filter("Packing file ");
    ASSERT_FALSE(packing.isEmpty());
    for (int i = 0; i < packing.size(); ++i)
        EXPECT_EQ(packing[i], QStringLiteral("Packing file %1 of 6").arg(i + 1));
}

// A copied, run or opened file lands on a file: a target that names only a
// folder, has a folder without a name or a ".." folder is refused by both
// programs with its line, a failure exit and no file; the same line with a
// file target builds. A null record and a text shown may name a folder.
TEST(MakesisTool, EveryFileTargetNamesAFile)
{
    const char *const refused[] = {"!:\\", "c:\\", "!:\\private\\01000000\\", "!:\\system\\apps\\T\\",
                                   "!:\\\\x.dat", "e:\\games\\..\\x.dat"};
    for (int platform : {0, 1}) {
        SCOPED_TRACE(platform);
        const QString suffix = platform ? QString() : QStringLiteral(",FILE");
        auto build = [&](const QString &body) {
            const QString dir = workDir();
            cvtest::writeFile(dir + "a.txt", "a");
            cvtest::writeFile(dir + "app.pkg", (QString::fromUtf8(kHeader) + body).toUtf8());
            QFile::remove(dir + "out.sis");
            return run(platform, {"app.pkg", "out.sis"}, dir);
        };
        QStringList refusedLines, builtLines;
        for (const char *target : refused)
            refusedLines << "\"a.txt\"-\"" + QString::fromLatin1(target) + "\"" + suffix
                         << "{\"a.txt\"}-\"" + QString::fromLatin1(target) + "\"" + suffix
                         << "\"a.txt\"-\"" + QString::fromLatin1(target) + "\",FR,RI";
        // The phone's rule for names and length, the same as the entry
        // editor's, for file targets and for removed files and folders.
        for (const QString &target : cvtest::refusedFileTargets())
            refusedLines << "\"a.txt\"-\"" + target + "\"" + suffix;
        for (const QString &target : cvtest::refusedRemovedTargets())
            refusedLines << "\"\"-\"" + target + "\",FN";
        for (const QString &target : cvtest::acceptedFileTargets())
            builtLines << "\"a.txt\"-\"" + target + "\"" + suffix;
        for (const QString &target : cvtest::acceptedRemovedTargets())
            builtLines << "\"\"-\"" + target + "\",FN";
        for (const QString &line : std::as_const(refusedLines)) {
            SCOPED_TRACE(line.toStdString());
            const ToolRun r = build(line + "\r\n");
            EXPECT_EQ(r.exitCode, 1);
            const QStringList lines = r.lines();
            ASSERT_GE(lines.size(), 2) << qPrintable(r.out);
            EXPECT_TRUE(lines[1].startsWith("app.pkg(3) : error: the target")) << qPrintable(r.out);
            EXPECT_FALSE(QFileInfo::exists(workDir() + "out.sis"));
        }
        {
            // A target of megabytes is refused by its length, quickly.
            SCOPED_TRACE("8 MiB target");
            const ToolRun r = build("\"a.txt\"-\"" + cvtest::targetOfLength(8 << 20) + "\"" + suffix + "\r\n");
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.out.contains("app.pkg(3) : error: the target file is longer than the phone takes (256 characters)"))
                << qPrintable(r.out.left(300));
        }
        for (const QString &line : std::as_const(builtLines)) {
            SCOPED_TRACE(line.toStdString());
            const ToolRun r = build(line + "\r\n");
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out);
        }
        // The same lines with a file target, and the folders a null record
        // and a text shown may name.
        for (const QString &line : QStringList{"\"a.txt\"-\"!:\\private\\01000000\\x.dat\"" + suffix, "{\"a.txt\"}-\"c:\\x.dat\"" + suffix,
              "\"a.txt\"-\"e:\\games\\x.dat\",FR,RI", "\"\"-\"!:\\private\\01000000\\\",FN",
              "\"a.txt\"-\"\",FT,TC"}) {
            SCOPED_TRACE(line.toStdString());
            const ToolRun r = build(line + "\r\n");
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out);
            EXPECT_FALSE(rebuiltScript(cvtest::readFile(workDir() + "out.sis"), platform).isEmpty());
        }
    }
}
