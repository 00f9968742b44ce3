// The signsis stand-in as a real program: reports, markers, exit codes and
// the files it writes.
#include "HeldFolder.h"
#include "TestKeys.h"
#include "TestSupport.h"

#include "sis/common/SisChecksums.h"
#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxModel.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/signing/SigningCrypto.h"
#include "sis/sisx/signing/SisxSignatures.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <functional>
#include <utility>

using cvtest::KeyFiles;
using cvtest::KeyKind;
namespace w = sisx::writer;

namespace {

struct ToolRun
{
    QByteArray out;
    int exit = -2;
    QByteArray err;
};

// envPassword: the key password the way our programs hand it over.
ToolRun signsis(const QStringList &args, const std::optional<QString> &envPassword = std::nullopt)
{
    QProcess p;
    p.setWorkingDirectory(cvtest::testDir());
    if (envPassword) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CV_KEY_PASSWORD"), *envPassword);
        p.setProcessEnvironment(env);
    }
    p.start(cvtest::binDir() + QStringLiteral("/signsis"), args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.readAllStandardOutput(), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3,
            p.readAllStandardError()};
}

QString path(const QString &name)
{
    return cvtest::testDir() + QLatin1Char('/') + name;
}

// name: the package's name; one letter more or less changes one byte of
// the controller that the signatures sign.
QByteArray samplePackage(const QString &name = QStringLiteral("Tool Test"))
{
    w::Package pkg = w::basicPackage(0xA0005678, name);
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\t.exe"), QByteArray(500, 'q'));
    return w::encodeSisx(pkg);
}

QString writePackage(const QString &name)
{
    cvtest::writeFile(path(name), samplePackage());
    return path(name);
}

void expectCleanReport(const QByteArray &report)
{
    const QString text = QString::fromUtf8(report);
    for (const char *bad : {"error", "invalid signature", "verification failure", "file I/O fault"})
        EXPECT_FALSE(text.contains(QLatin1String(bad), Qt::CaseInsensitive)) << bad << "\n" << report.toStdString();
    EXPECT_EQ(report.count('\n'), report.count("\r\n")) << "every line ends in CR LF";
}

} // namespace

TEST(Signsis, ListsFixtures)
{
    CV_REQUIRE_FIXTURES();
    const ToolRun three = signsis({QStringLiteral("-o"), cvtest::fixture("sisx/signed-3chains-somevalidchain.sis")});
    EXPECT_EQ(three.exit, 0);
    EXPECT_TRUE(three.out.startsWith("\r\nPrimary signature 1: RSA with SHA-1, signature matches\r\n"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(three.out.contains(QStringLiteral("Primary signature %1: RSA with SHA-1, signature matches")
                                           .arg(i)
                                           .toUtf8()));
    EXPECT_TRUE(three.out.contains("Issued by: O = Symbian Software Ltd, CN = Mid-R5\r\n"));
    EXPECT_TRUE(three.out.contains("Issued to: O = Symbian Software Ltd, CN = Expired-R5\r\n"));
    EXPECT_EQ(three.out.count("Issued by: "), 6); // 3 + 1 + 2 certificates
    expectCleanReport(three.out);

    const ToolRun pa = signsis({QStringLiteral("-o"), cvtest::fixture("sisx/type-PA-testpreinstalled_sucert_edrive.sis")});
    EXPECT_EQ(pa.exit, 0);
    EXPECT_EQ(pa.out.count("Primary signature "), 1);
    EXPECT_TRUE(pa.out.contains("Issued by: C = IN, ST = KA, L = BA, O = SYM, OU = SEC, CN = SUCERT"));

    for (const char *f : {"sisx/tsignsis-pkg_kanji.SIS", "sisx/eka2l1-ifblock.sis"}) {
        const ToolRun r = signsis({QStringLiteral("-o"), cvtest::fixture(QLatin1String(f))});
        EXPECT_EQ(r.exit, 0) << f;
        EXPECT_EQ(r.out, QByteArray("\r\nNo primary signatures.\r\n")) << f;
    }
    // Three real packages whose stored checksums match no span of the
    // file, though what they cover passes every other check (the strict
    // reading, each file's hash): the listing notes each and what it
    // should be, and succeeds; -s and -u write fresh checksums and say
    // that the old ones did not match. The listing failed, and -s and -u
    // refused them.
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const QString note = QStringLiteral(", though what it covers passes every other check; signing or unsigning writes "
                                        "a fresh one.\r\n");
    const struct
    {
        const char *file;
        QStringList stale;
    } stale[] = {
        {"sisx/tsignsis-simple.sis", {"the stored controller checksum 8772 does not match the controller field it covers (6B39)"}},
        {"sisx/uncompressed-eshell_hybrid.sis", {"the stored data checksum 1032 does not match the data field it covers (7CB2)"}},
        {"sisx/tsishelper-test1.sis",
         {"the stored controller checksum 8260 does not match the controller field it covers (1340)",
          "the stored data checksum C1F0 does not match the data field it covers (3BF3)"}},
    };
    for (const auto &f : stale) {
        SCOPED_TRACE(f.file);
        const QString in = cvtest::fixture(QLatin1String(f.file));
        const ToolRun r = signsis({QStringLiteral("-o"), in});
        EXPECT_EQ(r.exit, 0);
        QByteArray notes, replaced;
        for (const QString &s : f.stale) {
            notes += (QStringLiteral("Note: ") + s + note).toUtf8();
            replaced += (QStringLiteral("Note: in ") + in + QStringLiteral(", ") + s
                         + QStringLiteral("; the file written holds a fresh one.\r\n"))
                            .toUtf8();
        }
        EXPECT_EQ(r.out, "\r\nNo primary signatures.\r\n" + notes);
        EXPECT_EQ(r.err, QByteArray());
        const QString signedOut = path(QStringLiteral("signed.sis")), unsignedOut = path(QStringLiteral("unsigned.sis"));
        const ToolRun s = signsis({"-cr", "-s", in, signedOut, rsa.cert, rsa.key});
        EXPECT_EQ(s.exit, 0) << s.err.toStdString();
        EXPECT_EQ(s.out, replaced);
        const ToolRun u = signsis({"-u", "-o", signedOut, unsignedOut});
        EXPECT_EQ(u.exit, 0) << u.err.toStdString();
        EXPECT_EQ(u.out, QByteArray("\r\nNo primary signatures.\r\n"));
        for (const QString &written : {signedOut, unsignedOut}) {
            const auto sis = sisx::signing::SignedSisx::parse(cvtest::readFile(written));
            ASSERT_TRUE(sis.has_value());
            EXPECT_TRUE(sis->staleChecksums().empty()) << "fresh checksums in " << written.toStdString();
        }
    }
    for (const char *f : {"sisx/malformed-tsignsis-corrupted.sis", "sis/er6-appv11.sis", "sis/er5-IMAP4.SIS"}) {
        const ToolRun r = signsis({QStringLiteral("-o"), cvtest::fixture(QLatin1String(f))});
        EXPECT_EQ(r.exit, 1) << f;
        EXPECT_EQ(r.out, QByteArray("SISfile error\r\n")) << f;
    }
}

TEST(Signsis, SignsListsAndUnsigns)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa,
                                              QStringLiteral("Error Prone Ltd"));
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), KeyKind::Dsa,
                                              QStringLiteral("DSA Signer"), "my pass");
    const QString in = writePackage(QStringLiteral("in.sis"));
    const QByteArray plain = cvtest::readFile(in);

    // Flags in any order; the password only for the encrypted key.
    const ToolRun first = signsis({QStringLiteral("-s"), QStringLiteral("-cr"), QStringLiteral("-o"), in,
                               path(QStringLiteral("one.sis")), rsa.cert, rsa.key});
    ASSERT_EQ(first.exit, 0) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("Issued by: CN = E*ror Prone Ltd\r\n"));
    expectCleanReport(first.out);
    EXPECT_EQ(cvtest::readFile(in), plain) << "the input stays";

    // IN equal to OUT.
    const QString both = path(QStringLiteral("both.sis"));
    QFile::copy(path(QStringLiteral("one.sis")), both);
    const ToolRun second = signsis({QStringLiteral("-cd"), QStringLiteral("-o"), QStringLiteral("-s"), both, both, dsa.cert,
                                dsa.key, QStringLiteral("my pass")});
    ASSERT_EQ(second.exit, 0) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("Primary signature 2: DSA with SHA-1, signature matches"));
    EXPECT_TRUE(second.out.contains("Issued to: CN = DSA Signer"));
    expectCleanReport(second.out);

    // The reader sees the package it saw before signing.
    auto view = [](const QByteArray &bytes) {
        sisx::SisxReadInput r;
        r.bytes = bytes;
        r.filePath = QStringLiteral("/x/p.sis");
        r.explore = true;
        r.outputRoot = QStringLiteral("/x");
        return sisx::readSisx(r).tabScripts;
    };
    EXPECT_EQ(view(cvtest::readFile(both)), view(plain));

    const ToolRun un1 = signsis({QStringLiteral("-u"), QStringLiteral("-o"), both, both});
    EXPECT_EQ(un1.exit, 0);
    EXPECT_EQ(un1.out.count("Primary signature "), 1);
    EXPECT_TRUE(un1.out.contains("RSA with SHA-1"));
    const ToolRun un2 = signsis({QStringLiteral("-o"), QStringLiteral("-u"), both, path(QStringLiteral("bare.sis"))});
    EXPECT_EQ(un2.exit, 0);
    EXPECT_EQ(un2.out, QByteArray("\r\nNo primary signatures.\r\n"));
    const auto bare = sisx::signing::SignedSisx::parse(cvtest::readFile(path(QStringLiteral("bare.sis"))));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->controller(), sisx::signing::SignedSisx::parse(plain)->controller());
    EXPECT_EQ(bare->dataField(), sisx::signing::SignedSisx::parse(plain)->dataField());

    // No leftovers of the atomic writes.
    const QStringList files = QDir(cvtest::testDir()).entryList(QDir::Files);
    for (const QString &f : files)
        EXPECT_TRUE(f.endsWith(QStringLiteral(".sis")) || f.endsWith(QStringLiteral(".key"))
                    || f.endsWith(QStringLiteral(".cer")))
            << f.toStdString();
}

// Our programs hand the key password over in the environment, never as an
// argument; one typed as the last argument still wins.
TEST(Signsis, APasswordFromTheEnvironmentOpensTheKey)
{
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("env"), KeyKind::Dsa,
                                              QStringLiteral("Env Signer"), "env pass");
    const QString in = writePackage(QStringLiteral("env-in.sis"));
    const struct
    {
        const char *what;
        QStringList typed;                  // after KEY
        std::optional<QString> environment; // CV_KEY_PASSWORD
        QByteArray starts;                  // of the report
    } cases[] = {
        {"environment", {}, "env pass", "\r\nPrimary signature 1: DSA with SHA-1, signature matches"},
        {"wrong in the environment", {}, "nope", "bad decrypterror"},
        {"typed wins", {"env pass"}, "nope", "\r\nPrimary signature 1"},
        {"empty is none", {}, "", "bad password readerror"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = signsis(QStringList{"-cd", "-o", "-s", in, path("env-out.sis"), dsa.cert, dsa.key} + c.typed,
                                  c.environment);
        EXPECT_TRUE(r.out.startsWith(c.starts)) << r.out.toStdString();
    }
}

TEST(Signsis, EveryMarkerFromARealInput)
{
    CV_REQUIRE_FIXTURES();
    const QString dir = cvtest::testDir();
    const KeyFiles rsa = cvtest::makeKeyFiles(dir, QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const KeyFiles locked = cvtest::makeKeyFiles(dir, QStringLiteral("locked"), KeyKind::Rsa, QStringLiteral("L"),
                                                 "secret");
    const KeyFiles dsa = cvtest::makeKeyFiles(dir, QStringLiteral("dsa"), KeyKind::Dsa, QStringLiteral("D"));
    const QString in = writePackage(QStringLiteral("in.sis"));
    const QString out = path(QStringLiteral("out.sis"));
    const QString old = cvtest::fixture("sis/er6-appv11.sis");
    const QString damaged = cvtest::fixture("sisx/malformed-tsignsis-corrupted.sis");
    const QString junk = path(QStringLiteral("junk.txt"));
    cvtest::writeFile(junk, "nothing useful");
    auto signArgs = [&](const char *alg, const QString &src, const QString &cert, const QString &key,
                        const QStringList &pass = {}) {
        return QStringList{QLatin1String(alg), QStringLiteral("-o"), QStringLiteral("-s"), src, out, cert, key}
               + pass;
    };
    const struct
    {
        const char *what;
        QStringList args;
        const char *marker;
    } cases[] = {
        {"old-format input", signArgs("-cr", old, rsa.cert, rsa.key), "SISfile error"},
        {"damaged input", signArgs("-cr", damaged, rsa.cert, rsa.key), "SISfile error"},
        {"missing input", signArgs("-cr", path(QStringLiteral("none.sis")), rsa.cert, rsa.key), "SISfile error"},
        {"encrypted key, no password", signArgs("-cr", in, locked.cert, locked.key), "bad password readerror"},
        {"wrong password", signArgs("-cr", in, locked.cert, locked.key, {QStringLiteral("nope")}), "bad decrypterror"},
        {"key of another certificate", signArgs("-cr", in, dsa.cert, rsa.key), "verification failure"},
        {"DSA key for -cr", signArgs("-cr", in, dsa.cert, dsa.key), "expecting an rsa keyerror"},
        {"RSA key for -cd", signArgs("-cd", in, rsa.cert, rsa.key), "expecting a dsa keyerror"},
        {"unreadable key", signArgs("-cr", in, rsa.cert, junk), "encryption error, Cannot read"},
        {"missing certificate", signArgs("-cr", in, path(QStringLiteral("none.cer")), rsa.key),
         "encryption error, Cannot read"},
        {"unsign unsigned", {QStringLiteral("-u"), QStringLiteral("-o"), in, out}, "not signed, input file"},
        {"unsign missing", {QStringLiteral("-u"), QStringLiteral("-o"), path(QStringLiteral("none.sis")), out},
         "file I/O fault"},
        {"unsign damaged", {QStringLiteral("-u"), QStringLiteral("-o"), damaged, out}, "SISfile error"},
        {"list damaged", {QStringLiteral("-o"), damaged}, "SISfile error"},
    };
    for (const auto &c : cases) {
        const ToolRun r = signsis(c.args);
        EXPECT_EQ(r.exit, 1) << c.what;
        EXPECT_EQ(r.out, QByteArray(c.marker) + "\r\n") << c.what;
        EXPECT_FALSE(QFileInfo::exists(out)) << c.what;
    }

    // A write that fails: the target's folder is missing.
    const QString signedIn = path(QStringLiteral("signed.sis"));
    ASSERT_EQ(signsis({QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), in, signedIn, rsa.cert,
                       rsa.key})
                  .exit,
              0);
    const QString nowhere = path(QStringLiteral("no/such/folder/x.sis"));
    const ToolRun unsignFail = signsis({QStringLiteral("-u"), QStringLiteral("-o"), signedIn, nowhere});
    EXPECT_EQ(unsignFail.exit, 1);
    EXPECT_EQ(unsignFail.out, QByteArray("file I/O fault\r\n"));
}

// A key and its certificate are read as one pair: a pair a kill split
// between its two renames (the key new, the certificate old) is put whole
// before either is read, and signs with the old pair; a key that belongs to
// none of the certificates is named as such beside the callers' marker.
TEST(Signsis, ASplitPairIsPutWholeFirstAndAKeyOfAnotherCertificateIsNamed)
{
    const QString dir = cvtest::testDir();
    QDir().mkpath(path(QStringLiteral("k")));
    const KeyFiles old = cvtest::makeKeyFiles(path(QStringLiteral("k")), QStringLiteral("my"), KeyKind::Rsa,
                                              QStringLiteral("Old Pair"));
    const KeyFiles other = cvtest::makeKeyFiles(dir, QStringLiteral("other"), KeyKind::Dsa, QStringLiteral("Other"));
    const QByteArray oldKey = cvtest::readFile(old.key), oldCert = cvtest::readFile(old.cert);
    ASSERT_TRUE(cvtest::splitPairByKill(old.key, old.cert, cvtest::readFile(other.key), cvtest::readFile(other.cert)));
    ASSERT_EQ(cvtest::readFile(old.key), cvtest::readFile(other.key)) << "the kill split the pair";

    const QString in = writePackage(QStringLiteral("in.sis"));
    const QString out = path(QStringLiteral("out.sis"));
    const ToolRun r = signsis({QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), in, out, old.cert, old.key});
    EXPECT_EQ(r.exit, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Old Pair")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("was undone")) << r.err.toStdString();
    EXPECT_EQ(cvtest::readFile(old.key), oldKey);
    EXPECT_EQ(cvtest::readFile(old.cert), oldCert);
    EXPECT_EQ(QDir(path(QStringLiteral("k"))).entryList({QStringLiteral(".cv*")}, QDir::Files | QDir::Hidden),
              QStringList());

    QFile::remove(out);
    const ToolRun mismatch
        = signsis({QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), in, out, other.cert, old.key});
    EXPECT_EQ(mismatch.exit, 1);
    EXPECT_EQ(mismatch.out, QByteArray("verification failure\r\n"));
    EXPECT_TRUE(mismatch.err.contains(
        QStringLiteral("the key %1 does not match the certificate %2").arg(old.key, other.cert).toUtf8()))
        << mismatch.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

// A pair in a shared folder (1777) is read without waiting for another
// user's lock on the folder: the writers' lock is the user's own.
TEST(Signsis, AnotherUsersLockOnTheKeysFolderHoldsNoSigningOff)
{
    const QString shared = path(QStringLiteral("shared"));
    QDir().mkpath(shared);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const KeyFiles pair = cvtest::makeKeyFiles(shared, QStringLiteral("my"), KeyKind::Rsa, QStringLiteral("Shared"));
    cvtest::HeldFolder other = cvtest::HeldFolder::byAnotherUser(shared);
    if (!other.held())
        GTEST_SKIP() << "only root can act as another user";
    const QString in = writePackage(QStringLiteral("in.sis"));
    const ToolRun r = signsis({QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), in,
                               path(QStringLiteral("out.sis")), pair.cert, pair.key});
    EXPECT_EQ(r.exit, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("waiting")) << r.err.toStdString();
}

TEST(Signsis, CommandLines)
{
    const ToolRun help = signsis({QStringLiteral("--help")});
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: signsis"));
    const QString in = writePackage(QStringLiteral("p.sis"));
    const QStringList bad[] = {
        {},
        {in},
        {QStringLiteral("-o"), in, in},
        {QStringLiteral("-s"), QStringLiteral("-o"), in, in, in, in},       // no algorithm
        {QStringLiteral("-cr"), QStringLiteral("-s"), in, in},              // too few paths
        {QStringLiteral("-u"), QStringLiteral("-s"), in, in, in, in},
        {QStringLiteral("-x"), QStringLiteral("-o"), in},
    };
    for (const QStringList &args : bad) {
        const ToolRun r = signsis(args);
        EXPECT_EQ(r.exit, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains("Usage: signsis")) << args.join(' ').toStdString();
    }
}

TEST(Signsis, CertificateFilesOfSeveralFormsPutTheSignerFirst)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa,
                                              QStringLiteral("Signer"));
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), KeyKind::Dsa,
                                              QStringLiteral("Other"));
    const QString bundle = path(QStringLiteral("bundle.cer"));
    cvtest::writeFile(bundle, cvtest::readFile(dsa.cert) + cvtest::readFile(rsa.cert));
    const QString in = writePackage(QStringLiteral("in.sis"));
    const ToolRun r = signsis({QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), in,
                               path(QStringLiteral("out.sis")), bundle, rsa.key});
    ASSERT_EQ(r.exit, 0) << r.out.toStdString();
    const QByteArray text = r.out;
    EXPECT_LT(text.indexOf("Issued to: CN = Signer"), text.indexOf("Issued to: CN = Other"));
    EXPECT_TRUE(text.contains("signature matches"));

    // The same certificate as DER.
    const QString der = path(QStringLiteral("signer.der"));
    cvtest::writeFile(der, sisx::signing::loadCertificates(cvtest::readFile(rsa.cert)).at(0));
    const ToolRun d = signsis({QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), in,
                               path(QStringLiteral("out2.sis")), der, rsa.key});
    EXPECT_EQ(d.exit, 0) << d.out.toStdString();
    EXPECT_TRUE(d.out.contains("Issued to: CN = Signer"));
}

// Private keys written as DER (what other tools commonly write) sign as PEM
// keys do, plain or encrypted; an encrypted one still needs its password.
TEST(Signsis, DerKeysSignAsPemKeysDo)
{
    const QString dir = cvtest::testDir();
    const KeyFiles rsa = cvtest::makeKeyFiles(dir, QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("Der Signer"));
    const KeyFiles dsa = cvtest::makeKeyFiles(dir, QStringLiteral("dsa"), KeyKind::Dsa, QStringLiteral("Der DSA"));
    ASSERT_TRUE(cvtest::writeDerKey(rsa.key, {}, path(QStringLiteral("rsa.der"))));
    ASSERT_TRUE(cvtest::writeDerKey(dsa.key, {}, path(QStringLiteral("dsa.der")), "der pass"));
    const QString in = writePackage(QStringLiteral("in.sis"));
    const QString out = path(QStringLiteral("out.sis"));
    const struct
    {
        const char *alg;
        KeyFiles files;
        QStringList pass;
        QByteArray expected;
    } cases[] = {
        {"-cr", {path(QStringLiteral("rsa.der")), rsa.cert}, {}, "Issued to: CN = Der Signer"},
        {"-cd", {path(QStringLiteral("dsa.der")), dsa.cert}, {QStringLiteral("der pass")}, "Issued to: CN = Der DSA"},
        {"-cd", {path(QStringLiteral("dsa.der")), dsa.cert}, {}, "bad password readerror"},
        {"-cd", {path(QStringLiteral("dsa.der")), dsa.cert}, {QStringLiteral("nope")}, "bad decrypterror"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        QFile::remove(out);
        const ToolRun r = signsis(QStringList{QLatin1String(c.alg), QStringLiteral("-o"), QStringLiteral("-s"), in, out,
                                              c.files.cert, c.files.key} + c.pass);
        EXPECT_TRUE(r.out.contains(c.expected)) << r.out.toStdString();
        EXPECT_EQ(r.exit, c.expected.startsWith("Issued") ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(out), c.expected.startsWith("Issued"));
    }
}

namespace {

// The package signed once, and the same package with that chain field
// repeated `copies` times in its controller.
QByteArray repeatedChains(const QByteArray &signedOnce, int copies)
{
    const auto sis = sisx::signing::SignedSisx::parse(signedOnce);
    if (!sis || sis->chains().size() != 1)
        return {};
    const sisx::signing::Chain &c = sis->chains().front();
    const QByteArray field = sis->controller().mid(c.fieldStart, c.fieldEnd - c.fieldStart);
    const auto bare = sisx::signing::SignedSisx::parse(sis->withoutLastChain());
    return bare ? bare->withChain(field.repeated(copies)) : QByteArray();
}

} // namespace

// A file repeating one chain 10,000 times (a few tens of KB, its controller
// deflated) is refused at once, whether listed, unsigned or signed: the
// marker line, and no output file. It used to list for more than 30 s, and
// -u wrote its output before hanging on the listing. A file at the cap of
// 1,000 chains lists (only the first copy's signature matches the bytes it
// signs, so the listing fails), unsigns to 999 chains, and takes no chain
// more.
TEST(Signsis, ChainsAreCappedAndOutputsWrittenOnlyOnSuccess)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const QString in = writePackage(QStringLiteral("in.sis")), once = path(QStringLiteral("once.sis"));
    ASSERT_EQ(signsis({QStringLiteral("-cr"), QStringLiteral("-s"), in, once, rsa.cert, rsa.key}).exit, 0);
    const QByteArray many = repeatedChains(cvtest::readFile(once), 10000);
    ASSERT_FALSE(many.isEmpty());
    EXPECT_LT(many.size(), 200 * 1024);
    const QString manyPath = path(QStringLiteral("many.sis")), out = path(QStringLiteral("out.sis"));
    ASSERT_TRUE(cvtest::writeFile(manyPath, many));
    EXPECT_FALSE(sisx::signing::SignedSisx::parse(many).has_value());
    const QStringList refused[] = {
        {QStringLiteral("-o"), manyPath},
        {QStringLiteral("-u"), QStringLiteral("-o"), manyPath, out},
        {QStringLiteral("-u"), manyPath, out},
        {QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), manyPath, out, rsa.cert, rsa.key},
    };
    for (const QStringList &args : refused) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun r = signsis(args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, QByteArray("SISfile error\r\n"));
        EXPECT_FALSE(QFileInfo::exists(out));
    }

    const int cap = int(sisx::signing::kMaxChains);
    const QString full = path(QStringLiteral("full.sis"));
    ASSERT_TRUE(cvtest::writeFile(full, repeatedChains(cvtest::readFile(once), cap)));
    const ToolRun listed = signsis({QStringLiteral("-o"), full});
    EXPECT_EQ(listed.exit, 1);
    EXPECT_EQ(listed.out.count("Primary signature "), cap);
    EXPECT_EQ(listed.out.count(", signature matches\r\n"), 1);
    EXPECT_TRUE(listed.out.contains("Primary signature 1: RSA with SHA-1, signature matches\r\n"));
    const ToolRun more = signsis({QStringLiteral("-cr"), QStringLiteral("-s"), full, out, rsa.cert, rsa.key});
    EXPECT_EQ(more.exit, 1);
    EXPECT_EQ(more.out, QByteArray("SISfile error\r\n"));
    EXPECT_FALSE(QFileInfo::exists(out));
    const ToolRun fewer = signsis({QStringLiteral("-u"), QStringLiteral("-o"), full, out});
    EXPECT_EQ(fewer.exit, 1) << "998 of the chains left do not match";
    EXPECT_EQ(fewer.out.count("Primary signature "), cap - 1);
    const auto back = sisx::signing::SignedSisx::parse(cvtest::readFile(out));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->chains().size(), size_t(cap - 1));

    // Few chains holding many certificates (one repeated deflates to a few
    // bytes a copy): 5,000 signatures and certificates in all are read (and
    // listed; the made-up signatures do not match), one more is not.
    const auto bare = sisx::signing::SignedSisx::parse(cvtest::readFile(in));
    ASSERT_TRUE(bare.has_value());
    const sisx::signing::Signature sig{QLatin1String(sisx::signing::kRsaSha1Oid), QByteArray(64, 's')};
    const QByteArray cert = sisx::signing::loadCertificates(cvtest::readFile(rsa.cert)).at(0);
    const QByteArray fourThousand = sisx::signing::encodeChain({sig}, cert.repeated(3999));
    const QByteArray thousand = sisx::signing::encodeChain({sig}, cert.repeated(999));
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("entries.sis")), bare->withChain(fourThousand + thousand)));
    const ToolRun entries = signsis({QStringLiteral("-o"), path(QStringLiteral("entries.sis"))});
    EXPECT_EQ(entries.exit, 1);
    EXPECT_EQ(entries.out.count("  Certificate "), 4998);
    ASSERT_TRUE(cvtest::writeFile(path(QStringLiteral("entries.sis")), bare->withChain(fourThousand + thousand + sisx::signing::encodeChain({sig}, {}))));
    const ToolRun over = signsis({QStringLiteral("-o"), path(QStringLiteral("entries.sis"))});
    EXPECT_EQ(over.exit, 1);
    EXPECT_EQ(over.out, QByteArray("SISfile error\r\n"));
}

namespace {

// The file with the top bit of its data area's array length set: the
// length then reads as the 8-byte form, far past the file's end.
QByteArray withDamagedDataArray(const QByteArray &file)
{
    const auto sis = sisx::signing::SignedSisx::parse(file);
    if (!sis)
        return {};
    const qsizetype data = file.lastIndexOf(sis->dataField());
    if (data < 0)
        return {};
    QByteArray damaged = file;
    damaged[data + 15] = char(quint8(damaged[data + 15]) | 0x80); // SISData header (8), array type (4), length
    return damaged;
}

} // namespace

// A package whose data area the project's own reader calls cut or damaged
// is neither signed nor unsigned: "SISfile error", the reader's reason on
// standard error, no output. Both used to succeed ("signature matches").
// A sound package still signs and unsigns.
TEST(Signsis, RefusesPackagesTheReaderCallsDamaged)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const QString in = writePackage(QStringLiteral("in.sis")), once = path(QStringLiteral("once.sis"));
    ASSERT_EQ(signsis({QStringLiteral("-cr"), QStringLiteral("-s"), in, once, rsa.cert, rsa.key}).exit, 0);
    const QString badIn = path(QStringLiteral("bad.sis")), badOnce = path(QStringLiteral("bad-once.sis"));
    for (const auto &[from, to] : {std::pair{in, badIn}, std::pair{once, badOnce}}) {
        const QByteArray damaged = withDamagedDataArray(cvtest::readFile(from));
        ASSERT_FALSE(damaged.isEmpty());
        ASSERT_TRUE(cvtest::writeFile(to, damaged));
        sisx::SisxReadInput r;
        r.bytes = damaged;
        ASSERT_TRUE(sisx::readSisx(r).dataAreaDamaged);
    }
    const QString out = path(QStringLiteral("out.sis"));
    const QStringList refused[] = {
        {QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), badIn, out, rsa.cert, rsa.key},
        {QStringLiteral("-cr"), QStringLiteral("-s"), badOnce, out, rsa.cert, rsa.key},
        {QStringLiteral("-u"), QStringLiteral("-o"), badOnce, out},
        {QStringLiteral("-u"), badOnce, badOnce},
    };
    for (const QStringList &args : refused) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        p.setWorkingDirectory(cvtest::testDir());
        p.start(cvtest::binDir() + QStringLiteral("/signsis"), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray("SISfile error\r\n"));
        EXPECT_TRUE(p.readAllStandardError().contains("its data field holds no array of data units"));
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    // Listed, each is refused the same way.
    for (const QString &bad : {badIn, badOnce}) {
        const ToolRun listing = signsis({QStringLiteral("-o"), bad});
        EXPECT_EQ(listing.exit, 1);
        EXPECT_EQ(listing.out, QByteArray("SISfile error\r\n"));
        EXPECT_TRUE(listing.err.contains("its data field holds no array of data units"));
    }
    EXPECT_EQ(cvtest::readFile(badOnce), withDamagedDataArray(cvtest::readFile(once)));
    EXPECT_EQ(signsis({QStringLiteral("-u"), once, out}).exit, 0);
}

// A package whose data units lack a listed file's data, or hold zlib data
// that does not inflate or does not match the description's hash (or a
// hash that is no SHA-1 digest), is damaged: signsis neither signs nor unsigns it, nor says that it matches.
TEST(Signsis, RefusesPackagesWhoseFilesLackTheirData)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const sisx::signing::LoadedKey key = sisx::signing::loadPrivateKey(cvtest::readFile(rsa.key), std::nullopt);
    ASSERT_TRUE(key.key);
    const QByteArray certDer = sisx::signing::loadCertificates(cvtest::readFile(rsa.cert)).front();
    const struct
    {
        const char *what;
        void (*tamper)(w::Package &);
    } cases[] = {
        {"no unit", [](w::Package &p) { p.data.clear(); }},
        {"an empty unit", [](w::Package &p) { p.data[0].files.clear(); }},
        {"one of two files", [](w::Package &p) { p.data[0].files.pop_back(); }},
        {"zlib data that does not inflate",
         [](w::Package &p) {
             QByteArray &s = p.data[0].files[0].storedBytes;
             for (qsizetype i = 2; i < s.size(); ++i)
                 s[i] = char(0x5A);
         }},
        {"zlib data of another file", [](w::Package &p) { std::swap(p.data[0].files[0], p.data[0].files[1]); }},
        // A hash is empty or a SHA-1 digest (of the content, an empty
        // file's too); one of another length or algorithm matches nothing.
        {"a SHA-1 hash four bytes long",
         [](w::Package &p) { p.controller.install.files[0].hash += QByteArray(4, '\0'); }},
        {"a hash of another algorithm", [](w::Package &p) { p.controller.install.files[1].hashAlgorithm = 2; }},
        {"an empty file's hash of four bytes",
         [](w::Package &p) {
             w::addFile(p.controller.install, p.unit(0), QStringLiteral("!:\\empty.txt"), QByteArray())
                 .hash = QByteArray(4, '\0');
         }},
    };
    const QString out = path(QStringLiteral("out.sis"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        w::Package pkg = w::basicPackage(0xA0005678, QStringLiteral("Tool Test"));
        w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\a.txt"), QByteArray(500, 'a'));
        w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\b.txt"), QByteArray(500, 'b'));
        c.tamper(pkg);
        const QByteArray bad = w::encodeSisx(pkg);
        const QString in = path(QStringLiteral("bad.sis")), signedIn = path(QStringLiteral("bad-signed.sis"));
        ASSERT_TRUE(cvtest::writeFile(in, bad));
        // Signed by the signing code alone, which does not look at the data.
        const std::optional<sisx::signing::SignedSisx> sis = sisx::signing::SignedSisx::parse(bad);
        ASSERT_TRUE(sis.has_value());
        const QByteArray signature = sisx::signing::signSha1(key.key.get(), sis->bytesToSign());
        ASSERT_TRUE(cvtest::writeFile(
            signedIn, sis->withChain(sisx::signing::encodeChain(
                          {sisx::signing::Signature{QLatin1String(sisx::signing::kRsaSha1Oid), signature}}, certDer))));
        const QStringList refused[] = {
            {QStringLiteral("-cr"), QStringLiteral("-o"), QStringLiteral("-s"), in, out, rsa.cert, rsa.key},
            {QStringLiteral("-cr"), QStringLiteral("-s"), signedIn, out, rsa.cert, rsa.key},
            {QStringLiteral("-u"), QStringLiteral("-o"), signedIn, out},
        };
        for (const QStringList &args : refused) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const ToolRun r = signsis(args);
            EXPECT_EQ(r.exit, 1);
            EXPECT_EQ(r.out, QByteArray("SISfile error\r\n"));
            EXPECT_FALSE(QFileInfo::exists(out));
        }
        // The listing checks the files the signature vouches for: it
        // lists the chain, says that its files do not match, and fails.
        const ToolRun listed = signsis({QStringLiteral("-o"), signedIn});
        EXPECT_EQ(listed.exit, 1);
        EXPECT_FALSE(listed.out.contains("signature matches")) << listed.out.toStdString();
        EXPECT_TRUE(listed.out.contains("Primary signature 1: RSA with SHA-1, the controller matches the signature, "
                                        "but the files it vouches for do not match the controller: "))
            << listed.out.toStdString();
        EXPECT_TRUE(listed.out.contains("Issued by: ")) << "the chain is still listed";
        EXPECT_FALSE(listed.out.contains("error")) << "the window shows the listing";
        // Unsigned, it is as damaged: the listing says so and fails, as -s
        // refuses it (the listing said nothing and exited 0).
        const ToolRun unsignedListed = signsis({QStringLiteral("-o"), in});
        EXPECT_EQ(unsignedListed.exit, 1);
        EXPECT_TRUE(unsignedListed.out.startsWith("\r\nNo primary signatures.\r\nThe files the package lists do not "
                                                  "match it: "))
            << unsignedListed.out.toStdString();
    }
}

namespace {

// The chain fields of `signedFile` spliced into `bare` after its own
// chains, byte for byte.
QByteArray withChainsOf(const QByteArray &bare, const QByteArray &signedFile)
{
    const auto from = sisx::signing::SignedSisx::parse(signedFile);
    const auto to = sisx::signing::SignedSisx::parse(bare);
    if (!from || !to || from->chains().empty())
        return {};
    const qint64 begin = from->chains().front().fieldStart, end = from->chains().back().fieldEnd;
    return to->withChain(from->controller().mid(begin, end - begin));
}

// `file` with a sound RSA chain added over its chains, whatever they say
// (signsis no longer adds one over a broken chain).
QByteArray signedOver(const QByteArray &file, const KeyFiles &rsa)
{
    const auto sis = sisx::signing::SignedSisx::parse(file);
    const sisx::signing::LoadedKey key = sisx::signing::loadPrivateKey(cvtest::readFile(rsa.key), std::nullopt);
    if (!sis || !key.key)
        return {};
    const QByteArray signature = sisx::signing::signSha1(key.key.get(), sis->bytesToSign());
    return sis->withChain(sisx::signing::encodeChain(
        {sisx::signing::Signature{QLatin1String(sisx::signing::kRsaSha1Oid), signature}},
        sisx::signing::loadCertificates(cvtest::readFile(rsa.cert)).at(0)));
}

struct Expected
{
    const char *what;
    QStringList args;
    int exit;
    QList<QByteArray> said;    // each in the report
    QList<QByteArray> notSaid; // none in the report
    QByteArray told;           // on standard error ("" for nothing asked)
    bool written;              // OUT exists afterwards
};

void expectRuns(const std::vector<Expected> &cases, const QString &out)
{
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(out);
        const ToolRun r = signsis(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.out.toStdString() << r.err.toStdString();
        for (const QByteArray &text : c.said)
            EXPECT_TRUE(r.out.contains(text)) << text.toStdString() << " in\n" << r.out.toStdString();
        for (const QByteArray &text : c.notSaid)
            EXPECT_FALSE(r.out.contains(text)) << text.toStdString() << " in\n" << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.told)) << r.err.toStdString();
        EXPECT_EQ(QFileInfo::exists(out), c.written);
    }
}

} // namespace

// A package one byte of whose controller changed after it was signed (the
// name's last letter: the package is whole, its signature does not match).
// A phone refuses it, and refuses it the same with a sound signature added
// over the broken one: signsis does not sign it ("invalid signature",
// naming the chain, no output). -u still takes the newest chain off, and a
// listing that shows a signature that does not match fails. -s used to
// sign it, and -o and -u -o to exit 0 beside "signature does not match".
TEST(Signsis, NeverSignsOverASignatureThatDoesNotMatch)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), KeyKind::Dsa, QStringLiteral("D"),
                                              "pw");
    const QString in = writePackage(QStringLiteral("in.sis")), once = path(QStringLiteral("once.sis"));
    ASSERT_EQ(signsis({"-cd", "-o", "-s", in, once, dsa.cert, dsa.key, "pw"}).exit, 0);
    const QByteArray broken = withChainsOf(samplePackage(QStringLiteral("Tool Tesu")), cvtest::readFile(once));
    ASSERT_FALSE(broken.isEmpty());
    sisx::SisxReadInput read;
    read.bytes = broken;
    read.checkFileData = true;
    const sisx::SisxReadResult r = sisx::readSisx(read);
    ASSERT_TRUE(r.outcome == sisx::SisxOutcome::Read && !r.dataAreaDamaged) << "only the signature is wrong";
    const QString tampered = path(QStringLiteral("tampered.sis")), twice = path(QStringLiteral("twice.sis"));
    ASSERT_TRUE(cvtest::writeFile(tampered, broken));
    ASSERT_TRUE(cvtest::writeFile(twice, signedOver(broken, rsa)));

    const QString out = path(QStringLiteral("out.sis"));
    const QByteArray first = "Primary signature 1: DSA with SHA-1, signature does not match\r\n";
    const QByteArray second = "Primary signature 2: RSA with SHA-1, signature matches\r\n";
    const QByteArray named = "primary signature 1 does not match";
    expectRuns({
                   {"sign over it", {"-cr", "-o", "-s", tampered, out, rsa.cert, rsa.key}, 1, {"invalid signature\r\n"},
                    {"Primary"}, named, false},
                   {"sign over a sound one over it", {"-cr", "-s", twice, out, rsa.cert, rsa.key}, 1,
                    {"invalid signature\r\n"}, {}, named, false},
                   {"list it", {"-o", tampered}, 1, {first, "Issued to: CN = D"}, {"signature matches"}, named, false},
                   {"list the two", {"-o", twice}, 1, {first, second}, {}, named, false},
                   {"take the broken one off", {"-u", "-o", tampered, out}, 0, {"\r\nNo primary signatures.\r\n"}, {},
                    "", true},
                   {"take the sound one off", {"-u", "-o", twice, out}, 1, {first}, {"Primary signature 2"}, named, true},
                   {"take it off unlisted", {"-u", twice, out}, 0, {}, {"Primary"}, "", true},
               },
               out);
    // The package as signed still signs.
    expectRuns({{"sound", {"-cr", "-o", "-s", once, out, rsa.cert, rsa.key}, 0,
                 {"Primary signature 1: DSA with SHA-1, signature matches", second}, {"does not match"}, "", true}},
               out);
}

namespace {

// The byte `offset` bytes into the first occurrence of `hex` in the
// certificate at `der` of a chain field (a byte past the field when none).
char &at(QByteArray &field, qsizetype der, const char *hex, qsizetype offset)
{
    const qsizetype found = field.indexOf(QByteArray::fromHex(hex), der);
    EXPECT_GE(found, der) << hex;
    return field[found < 0 ? field.size() - 1 : found + offset];
}

// The length word of the DSA signature's algorithm text (34 bytes).
quint32_le &algorithmLength(QByteArray &field)
{
    const QString oid = QLatin1String(sisx::signing::kDsaSha1Oid);
    const qsizetype text = field.indexOf(QByteArray(reinterpret_cast<const char *>(oid.utf16()), oid.size() * 2));
    EXPECT_GE(text, 4);
    return *reinterpret_cast<quint32_le *>(field.data() + (text < 4 ? 0 : text - 4));
}

// Where the certificate's own signature lies: its BIT STRING header, the
// last element of the certificate (its length fits in one byte).
qsizetype outerSignature(const QByteArray &field, qsizetype der)
{
    const qsizetype end = der + 4 + qFromBigEndian<quint16>(field.constData() + der + 2);
    for (qsizetype k = end - 3; k > der; --k)
        if (quint8(field[k]) == 0x03 && k + 2 + quint8(field[k + 1]) == end && field[k + 2] == 0)
            return k;
    ADD_FAILURE() << "no signature";
    return der;
}

} // namespace

namespace {

// `file` with the value of each stored checksum made the CRC of what it
// covers again, as a damage done by someone who knew the format.
QByteArray withFreshChecksums(QByteArray file)
{
    sisx::FieldHeader contents;
    if (!sisx::readFieldHeader(file, 16, file.size(), contents))
        return file;
    std::optional<qint64> controllerSum, dataSum;
    QByteArray compressed, data;
    for (qint64 p = contents.value; p < contents.valueEnd;) {
        sisx::FieldHeader h;
        if (!sisx::readFieldHeader(file, p, contents.valueEnd, h))
            break;
        const qint64 next = qMin(contents.valueEnd, sisx::align4(h.valueEnd));
        if (h.type == sisx::TControllerChecksum)
            controllerSum = h.value;
        else if (h.type == sisx::TDataChecksum)
            dataSum = h.value;
        else if (h.type == sisx::TCompressed)
            compressed = file.mid(h.start, next - h.start);
        else if (h.type == sisx::TData)
            data = file.mid(h.start, next - h.start);
        p = next;
    }
    if (controllerSum)
        qToLittleEndian<quint16>(sis::crc16(compressed), file.data() + *controllerSum);
    if (dataSum)
        qToLittleEndian<quint16>(sis::crc16(data), file.data() + *dataSum);
    return file;
}

// Where the value of the file's first field of `type` lies in its contents.
qsizetype contentsField(const QByteArray &file, quint32 type)
{
    sisx::FieldHeader contents;
    EXPECT_TRUE(sisx::readFieldHeader(file, 16, file.size(), contents));
    for (qint64 p = contents.value; p < contents.valueEnd;) {
        sisx::FieldHeader h;
        if (!sisx::readFieldHeader(file, p, contents.valueEnd, h))
            break;
        if (h.type == type)
            return h.value;
        p = qMin(contents.valueEnd, sisx::align4(h.valueEnd));
    }
    ADD_FAILURE() << "no field of type " << type;
    return 0;
}

// The chain field of `chain` again, its signatures labelled `oid`.
QByteArray relabelled(const sisx::signing::Chain &chain, const char *oid)
{
    std::vector<sisx::signing::Signature> signatures = chain.signatures;
    for (sisx::signing::Signature &s : signatures)
        s.algorithm = QLatin1String(oid);
    return sisx::signing::encodeChain(signatures, chain.certificates);
}

} // namespace

// A chain whose certificate bytes are not whole certificates is damaged:
// the blob's length cut from its certificate's to 3 (the rest left as
// junk in the chain field), the certificate's own DER length one short,
// or a certificate (or its key) that does not decode, also where OpenSSL
// would read it and a stricter reader (or the one OpenSSL asks for the key
// only when it is used) would not. Signing, unsigning and listing
// refuse the package and name the chain; -s used to copy the chain into
// its output, listed with no certificate.
// So is a signature labelled with the algorithm of the other type of key
// (the check goes by the key: it listed as matching), and a package whose
// controller holds a field out of the format's order (after the last
// chain, no signature covers it), or whose data array's element type word
// was changed: they listed and signed with exit 0, -s writing fresh
// checksums over the damage.
TEST(Signsis, RefusesChainsWhoseBytesAreNotWholeCertificates)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), KeyKind::Dsa, QStringLiteral("D"));
    const QString in = writePackage(QStringLiteral("in.sis")), one = path(QStringLiteral("one.sis")),
                  two = path(QStringLiteral("two.sis")), byRsa = path(QStringLiteral("rsa.sis"));
    ASSERT_EQ(signsis({"-cd", "-s", in, one, dsa.cert, dsa.key}).exit, 0);
    ASSERT_EQ(signsis({"-cr", "-s", one, two, rsa.cert, rsa.key}).exit, 0);
    ASSERT_EQ(signsis({"-cr", "-s", in, byRsa, rsa.cert, rsa.key}).exit, 0);
    const auto sis = sisx::signing::SignedSisx::parse(cvtest::readFile(two));
    ASSERT_TRUE(sis && sis->chains().size() == 2);
    const sisx::signing::Chain &chain = sis->chains().front();
    const QByteArray field = sis->controller().mid(chain.fieldStart, chain.fieldEnd - chain.fieldStart);
    const QByteArray rest = sis->controller().mid(chain.fieldEnd, sis->chains().back().fieldEnd - chain.fieldEnd);
    const qsizetype der = field.indexOf(chain.certificates);
    ASSERT_GT(der, 8);
    ASSERT_EQ(qFromLittleEndian<quint32>(field.constData() + der - 4), quint32(chain.certificates.size()));
    ASSERT_EQ(quint8(field[der]), 0x30);
    ASSERT_EQ(quint8(field[der + 1]), 0x82);
    const auto rsaSis = sisx::signing::SignedSisx::parse(cvtest::readFile(byRsa));
    ASSERT_TRUE(rsaSis && rsaSis->chains().size() == 1);
    const sisx::signing::Chain rsaChain = rsaSis->chains().front();
    const auto bare = sisx::signing::SignedSisx::parse(cvtest::readFile(in));
    ASSERT_TRUE(bare.has_value());
    // A field of a type no controller holds (99), four bytes of junk.
    const QByteArray junk = QByteArray::fromHex("6300000004000000") + "JUNK";
    const qsizetype afterFirst = field.size();

    const struct
    {
        const char *what;
        // Damages the chain fields (the DSA chain, then the RSA one over
        // it) put into the bare package, and then the file.
        std::function<void(QByteArray &chains, qsizetype der)> damage;
        const char *reason;                                      // on standard error of -o
        const char *told = "signature chain 1 is damaged: ";     // on standard error of every run
        std::function<void(QByteArray &file)> fileDamage = {};
        QByteArray listed = "SISfile error\r\n";                  // what -o prints
    } cases[] = {
        {"blob length 3", [](QByteArray &f, qsizetype d) { qToLittleEndian<quint32>(3, f.data() + d - 4); },
         "bytes after its certificates"},
        {"DER length one short",
         [](QByteArray &f, qsizetype d) { qToBigEndian<quint16>(qFromBigEndian<quint16>(f.constData() + d + 2) - 1, f.data() + d + 2); },
         "no whole certificate"},
        {"does not decode", [](QByteArray &f, qsizetype d) { f[d + 4] = char(0x31); }, "does not decode"},
        // The DSA key's first parameter tagged as no integer: the
        // certificate reads, its key does not.
        {"key does not decode",
         [](QByteArray &f, qsizetype d) {
             const qsizetype dsaKey = f.indexOf(QByteArray::fromHex("06072A8648CE380401"), d);
             ASSERT_GT(dsaKey, d);
             ASSERT_EQ(quint8(f[dsaKey + 9 + 4]), 0x02);
             f[dsaKey + 9 + 4] = char(0x03);
         },
         "does not decode"},
        // The signature's algorithm text: half a character more, or shorter
        // than the field that holds it.
        {"algorithm text of an odd length", [](QByteArray &f, qsizetype) { algorithmLength(f) = 33; },
         "its signature 1 is damaged"},
        {"algorithm text short of its field", [](QByteArray &f, qsizetype) { algorithmLength(f) = 30; },
         "its signature 1 is damaged"},
        // The algorithm text of the other type of key, the lengths fixed:
        // the signature itself still verifies by the key.
        {"DSA signature labelled RSA",
         [&](QByteArray &f, qsizetype) { f = relabelled(chain, sisx::signing::kRsaSha1Oid); },
         "its signature 1 names RSA with SHA-1, and its signer's certificate holds a DSA key"},
        {"RSA signature labelled DSA",
         [&](QByteArray &f, qsizetype) { f = relabelled(rsaChain, sisx::signing::kDsaSha1Oid); },
         "its signature 1 names DSA with SHA-1, and its signer's certificate holds an RSA key"},
        // What OpenSSL reads and a stricter reader refuses.
        {"version 4", [](QByteArray &f, qsizetype d) { at(f, d, "A003020102", 4) = char(0x03); }, "does not decode"},
        {"signature not whole bytes", [](QByteArray &f, qsizetype d) { f[outerSignature(f, d) + 2] = char(0x01); },
         "does not decode"},
        {"outer algorithm not the signed one",
         [](QByteArray &f, qsizetype d) { f[outerSignature(f, d) - 1] ^= char(0x01); }, "does not decode"},
        {"time that is none", [](QByteArray &f, qsizetype d) { at(f, d, "170D", 2) = 'x'; }, "does not decode"},
        {"name not printable",
         [](QByteArray &f, qsizetype d) {
             char &tag = at(f, d, "0C0144", 0); // the issuer's UTF8String "D"
             tag = char(0x13);                   // a PrintableString
             (&tag)[2] = '@';                    // of a character it cannot hold
         },
         "does not decode"},
        {"key number with a superfluous zero",
         [](QByteArray &f, qsizetype d) { at(f, d, "06072A8648CE380401", 9 + 8) ^= char(0x80); }, "does not decode"},
        // The subject's last (only) RDN, a SET, tagged primitive.
        {"SET without its constructed bit",
         [](QByteArray &f, qsizetype d) {
             const QByteArray rdn = QByteArray::fromHex("310A300806035504030C0144");
             const qsizetype subject = f.indexOf(rdn, f.indexOf(rdn, d) + 1);
             ASSERT_GT(subject, d);
             f[subject] = char(0x11);
         },
         "does not decode"},
        // Fields out of the controller's order: a field of no controller's
        // type between the chains and after the last one (no signature
        // covers it), a chain after the data index's place taken by
        // another field (properties).
        {"unknown field between the chains", [&](QByteArray &f, qsizetype) { f.insert(afterFirst, junk); },
         "a field of type 99", "its controller holds a field of type 99"},
        {"unknown field after the last chain", [&](QByteArray &f, qsizetype) { f += junk; }, "a field of type 99",
         "its controller holds a field of type 99"},
        {"properties after the chains",
         [&](QByteArray &f, qsizetype) { f += w::field(sisx::TProperties, w::u32(sisx::TProperty)); },
         "the properties field", "after a signature chain: the fields are out of their order"},
        // The data array's element type word changed, the checksums made
        // anew: the reader walks past it, a strict one refuses it.
        {"data units' element type word", [](QByteArray &, qsizetype) {}, "array of data units",
         "array of data units",
         [](QByteArray &file) {
             const qsizetype data = contentsField(file, sisx::TData);
             ASSERT_EQ(qFromLittleEndian<quint32>(file.constData() + data + 8), quint32(sisx::TDataUnit));
             file[data + 10] = char(0x02);
             file = withFreshChecksums(file);
         }},
        {"file data's element type word", [](QByteArray &, qsizetype) {}, "array of file data", "array of file data",
         [](QByteArray &file) {
             const qsizetype data = contentsField(file, sisx::TData);
             // data field value: array header (8), element type (4), unit length (4), array header (8)
             ASSERT_EQ(qFromLittleEndian<quint32>(file.constData() + data + 24), quint32(sisx::TFileData));
             file[data + 24] = char(0x21);
             file = withFreshChecksums(file);
         }},
    };
    const QString damaged = path(QStringLiteral("damaged.sis")), out = path(QStringLiteral("out.sis"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray chains = field + rest;
        c.damage(chains, der);
        QByteArray file = bare->withChain(chains);
        if (c.fileDamage)
            c.fileDamage(file);
        ASSERT_TRUE(cvtest::writeFile(damaged, file));
        expectRuns({
                       {"sign", {"-cr", "-o", "-s", damaged, out, rsa.cert, rsa.key}, 1, {"SISfile error\r\n"},
                        {"Primary"}, c.told, false},
                       {"unsign", {"-u", "-o", damaged, out}, 1, {"SISfile error\r\n"}, {"Primary"}, c.told, false},
                       {"list", {"-o", damaged}, 1, {c.listed}, {}, c.told, false},
                   },
                   out);
        EXPECT_TRUE(signsis({"-o", damaged}).err.contains(c.reason));
    }
    // Undamaged, the same package lists and signs.
    ASSERT_TRUE(cvtest::writeFile(damaged, bare->withChain(field + rest)));
    expectRuns({{"list", {"-o", damaged}, 0, {"Primary signature 2: RSA with SHA-1, signature matches"}, {}, "", false},
                {"sign", {"-cr", "-s", damaged, out, rsa.cert, rsa.key}, 0, {}, {}, "", true}},
               out);
}

// A key file that begins with the key's parameters, as a DSA key made
// with its parameters in one step is written ("DSA PARAMETERS", then "DSA
// PRIVATE KEY"): the key after them signs, as the same key alone does. It
// was "encryption error, Cannot read".
TEST(Signsis, AKeyFileBeginningWithItsParametersSigns)
{
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), KeyKind::Dsa, QStringLiteral("P"));
    const sisx::signing::LoadedKey key = sisx::signing::loadPrivateKey(cvtest::readFile(dsa.key), std::nullopt);
    ASSERT_TRUE(key.key);
    BIO *bio = BIO_new(BIO_s_mem());
    ASSERT_EQ(PEM_write_bio_Parameters(bio, key.key.get()), 1);
    ASSERT_EQ(PEM_write_bio_PrivateKey_traditional(bio, key.key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
    char *bytes = nullptr;
    const QByteArray layered(bytes, int(BIO_get_mem_data(bio, &bytes)));
    BIO_free(bio);
    ASSERT_TRUE(layered.startsWith("-----BEGIN DSA PARAMETERS-----\n")) << layered.toStdString();
    ASSERT_TRUE(layered.contains("-----END DSA PARAMETERS-----\n-----BEGIN DSA PRIVATE KEY-----\n"));
    const QString keyPath = path(QStringLiteral("params-first.key"));
    ASSERT_TRUE(cvtest::writeFile(keyPath, layered));

    const QString in = writePackage(QStringLiteral("in.sis")), out = path(QStringLiteral("out.sis"));
    expectRuns({{"sign", {"-cd", "-o", "-s", in, out, dsa.cert, keyPath}, 0,
                 {"Primary signature 1: DSA with SHA-1, signature matches"}, {}, "", true}},
               out);
    // Parameters and nothing after them are no key.
    ASSERT_TRUE(cvtest::writeFile(keyPath, layered.left(layered.indexOf("-----BEGIN DSA PRIVATE KEY"))));
    expectRuns({{"parameters alone", {"-cd", "-s", in, out, dsa.cert, keyPath}, 1,
                 {"encryption error, Cannot read\r\n"}, {}, "", false}},
               out);

    // A key as the openssl program writes it this way, where there is one.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return;
    QProcess made;
    made.start(openssl, {"dsaparam", "-genkey", "-out", keyPath, "1024"});
    ASSERT_TRUE(made.waitForFinished(120000));
    ASSERT_EQ(made.exitCode(), 0) << made.readAllStandardError().toStdString();
    const QByteArray written = cvtest::readFile(keyPath);
    ASSERT_TRUE(written.startsWith("-----BEGIN DSA PARAMETERS-----")) << written.toStdString();
    const sisx::signing::LoadedKey read = sisx::signing::loadPrivateKey(written, std::nullopt);
    EXPECT_EQ(read.status, sisx::signing::KeyLoad::Ok);
    EXPECT_TRUE(sisx::signing::isDsa(read.key.get()));
}

// A certificate's name that holds characters that do not print (a line
// separator, a paragraph separator, a direction override, a C1 control) is
// listed with them escaped as OpenSSL escapes them: it used to show them
// raw, and the name a line of its own that read "Primary signature 2: ...".
TEST(Signsis, NamesAreListedWithTheirNonPrintingCharactersEscaped)
{
    const QString cn = QStringLiteral("A\u2028Primary signature 2: RSA with SHA-1\u2029x\u202Ey\u0085");
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, cn);
    const QString in = writePackage(QStringLiteral("in.sis")), out = path(QStringLiteral("out.sis"));
    ASSERT_EQ(signsis({"-cr", "-s", in, out, rsa.cert, rsa.key}).exit, 0);
    const ToolRun listed = signsis({"-o", out});
    EXPECT_EQ(listed.exit, 0);
    const QByteArray shown = "CN = A\\U2028Primary signature 2: RSA with SHA-1\\U2029x\\U202Ey\\U0085\r\n";
    EXPECT_TRUE(listed.out.contains("    Issued by: " + shown)) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("    Issued to: " + shown)) << listed.out.toStdString();
    for (const char *raw : {"\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xae", "\xc2\x85"})
        EXPECT_FALSE(listed.out.contains(raw)) << listed.out.toStdString();
    EXPECT_EQ(listed.out.count("\r\nPrimary signature "), 1) << "one line of its own";
}

// What standard error tells beside the marker: a key of the other type in
// a sentence of its own (the marker runs "key" and "error" together), and
// of a cut package what is cut.
TEST(Signsis, StandardErrorSaysWhatIsWrong)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), KeyKind::Dsa, QStringLiteral("D"));
    const QString in = writePackage(QStringLiteral("in.sis")), once = path(QStringLiteral("once.sis"));
    ASSERT_EQ(signsis({"-cr", "-s", in, once, rsa.cert, rsa.key}).exit, 0);
    const QByteArray whole = cvtest::readFile(once);
    const QString out = path(QStringLiteral("out.sis")), cut = path(QStringLiteral("cut.sis"));
    expectRuns({
                   {"RSA key for -cd", {"-cd", "-s", in, out, rsa.cert, rsa.key}, 1, {"expecting a dsa keyerror\r\n"}, {},
                    "signsis: expecting a DSA key: -cd signs with a DSA key, and " + rsa.key.toUtf8() + " holds none",
                    false},
                   {"DSA key for -cr", {"-cr", "-s", in, out, dsa.cert, dsa.key}, 1, {"expecting an rsa keyerror\r\n"},
                    {}, "signsis: expecting an RSA key: -cr", false},
               },
               out);
    for (const qsizetype size : {qsizetype(10), qsizetype(20), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(cvtest::writeFile(cut, whole.left(size)));
        expectRuns({
                       {"sign", {"-cr", "-s", cut, out, rsa.cert, rsa.key}, 1, {"SISfile error\r\n"}, {},
                        "signsis: SISfile error: " + cut.toUtf8() + ": the file is cut", false},
                       {"unsign", {"-u", cut, out}, 1, {"SISfile error\r\n"}, {}, "the file is cut", false},
                       {"list", {"-o", cut}, 1, {"SISfile error\r\n"}, {}, "the file is cut", false},
                   },
                   out);
        EXPECT_FALSE(signsis({"-o", cut}).err.contains("keyerror"));
    }
    for (const ToolRun &r : {signsis({"-cd", "-s", in, out, rsa.cert, rsa.key}), signsis({"-cr", "-s", in, out, dsa.cert, dsa.key})})
        EXPECT_FALSE(r.err.contains("keyerror")) << r.err.toStdString();
}

namespace {

// The controller field of `file` (inflated) and its package, rebuilt with
// `controller` in its place (fresh checksums).
QByteArray withController(const QByteArray &controller)
{
    w::Package pkg = w::basicPackage(0xA0005678, QStringLiteral("Tool Test"));
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\t.exe"), QByteArray(500, 'q'));
    return w::encodeSisx(pkg, controller);
}

QByteArray sampleController()
{
    w::Package pkg = w::basicPackage(0xA0005678, QStringLiteral("Tool Test"));
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\t.exe"), QByteArray(500, 'q'));
    return w::encodeController(pkg.controller);
}

} // namespace

// Real signers store a DSA signature as its DER value followed by zero
// bytes up to the end of a blob sized for the longest one. Such a
// signature (made by OpenSSL, padded so) matches, lists as matching and
// is signed over; one padded with another byte does not match. It was
// "does not match", and -s refused to sign over it.
TEST(Signsis, ADsaSignaturePaddedWithZeroBytesMatches)
{
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), KeyKind::Dsa, QStringLiteral("D"));
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const auto bare = sisx::signing::SignedSisx::parse(samplePackage());
    ASSERT_TRUE(bare.has_value());
    const sisx::signing::LoadedKey key = sisx::signing::loadPrivateKey(cvtest::readFile(dsa.key), std::nullopt);
    ASSERT_TRUE(key.key);
    // A signature shorter than the key's longest (48 bytes), so that there
    // is room for the zeros within it: one in four has both numbers at
    // their longest, and a new signature is drawn then.
    QByteArray der;
    for (int tries = 0; tries < 64 && (der.isEmpty() || der.size() >= 48); ++tries)
        der = sisx::signing::signSha1(key.key.get(), bare->bytesToSign());
    ASSERT_LT(der.size(), 48);
    ASSERT_GE(der.size(), 8);
    ASSERT_EQ(quint8(der[0]), 0x30);
    ASSERT_EQ(quint8(der[1]) + 2, der.size()) << "a DER sequence and nothing after it";
    const QByteArray cert = sisx::signing::loadCertificates(cvtest::readFile(dsa.cert)).front();
    const auto packageWith = [&](const QByteArray &blob) {
        return bare->withChain(
            sisx::signing::encodeChain({{QLatin1String(sisx::signing::kDsaSha1Oid), blob}}, cert));
    };
    const QByteArray zeros(48 - der.size(), '\0');
    QByteArray otherByte = der + zeros;
    otherByte[otherByte.size() - 1] = char(0x01);
    const QString padded = path(QStringLiteral("padded.sis")), other = path(QStringLiteral("other.sis")),
                  out = path(QStringLiteral("out.sis"));
    ASSERT_TRUE(cvtest::writeFile(padded, packageWith(der + zeros)));
    ASSERT_TRUE(cvtest::writeFile(other, packageWith(otherByte)));
    expectRuns({
                   {"list padded", {"-o", padded}, 0, {"Primary signature 1: DSA with SHA-1, signature matches\r\n"},
                    {"does not match"}, "", false},
                   {"sign over padded", {"-cr", "-o", "-s", padded, out, rsa.cert, rsa.key}, 0,
                    {"Primary signature 1: DSA with SHA-1, signature matches\r\n",
                     "Primary signature 2: RSA with SHA-1, signature matches\r\n"},
                    {}, "", true},
                   {"list another byte", {"-o", other}, 1,
                    {"Primary signature 1: DSA with SHA-1, signature does not match\r\n"}, {}, "", false},
                   {"sign over another byte", {"-cr", "-s", other, out, rsa.cert, rsa.key}, 1, {"invalid signature\r\n"},
                    {}, "primary signature 1 does not match", false},
               },
               out);
    // Our own signatures stay plain DER.
    ASSERT_EQ(signsis({"-cd", "-s", path(QStringLiteral("padded.sis")), out, dsa.cert, dsa.key}).exit, 0);
    const auto own = sisx::signing::SignedSisx::parse(cvtest::readFile(out));
    ASSERT_TRUE(own && own->chains().size() == 2);
    const QByteArray ownBlob = own->chains().back().signatures.front().value;
    EXPECT_EQ(quint8(ownBlob[1]) + 2, ownBlob.size());
}

// A stored checksum that does not match what it covers, where what it
// covers passes every other check, is a note: the listing names it and
// what it should be and succeeds, -s and -u write fresh ones and say so.
// Where a check of what it covers fails too (a signature over the
// controller, a file's hash over the data), it is damage, named as such.
// A checksum field of another length than two bytes is damaged whatever
// its value (a reader of its first two bytes would find it matching).
TEST(Signsis, StaleChecksumsAreANoteOverIntactContentsAndDamageOverAFailingCheck)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const QString in = writePackage(QStringLiteral("in.sis")), once = path(QStringLiteral("once.sis"));
    ASSERT_EQ(signsis({"-cr", "-s", in, once, rsa.cert, rsa.key}).exit, 0);
    const QByteArray sound = cvtest::readFile(once);
    const auto flip = [](QByteArray file, quint32 type) {
        file[contentsField(file, type)] ^= char(0x01);
        return file;
    };
    // A byte of the package's name changed after signing (the signature
    // fails), and a byte of its file's stored data (its hash fails).
    const QByteArray renamed = withChainsOf(samplePackage(QStringLiteral("Tool Tesu")), sound);
    ASSERT_FALSE(renamed.isEmpty());
    QByteArray dataChanged = sound;
    {
        const qsizetype data = contentsField(dataChanged, sisx::TData);
        dataChanged[data + 60] = char(dataChanged[data + 60] ^ 0x10);
        dataChanged = withFreshChecksums(dataChanged);
    }
    const QString file = path(QStringLiteral("file.sis")), out = path(QStringLiteral("out.sis"));
    const struct
    {
        const char *what;
        QByteArray bytes;
        std::vector<Expected> runs;
    } cases[] = {
        {"controller checksum alone",
         flip(sound, sisx::TControllerChecksum),
         {{"list", {"-o", file}, 0, {"signature matches", "Note: the stored controller checksum "}, {}, "", false},
          {"sign", {"-cr", "-s", file, out, rsa.cert, rsa.key}, 0,
           {"Note: in " + file.toUtf8() + ", the stored controller checksum "}, {}, "", true},
          {"unsign", {"-u", file, out}, 0, {"the file written holds a fresh one"}, {}, "", true}}},
        {"data checksum alone",
         flip(sound, sisx::TDataChecksum),
         {{"list", {"-o", file}, 0, {"signature matches", "Note: the stored data checksum "}, {}, "", false},
          {"sign", {"-cr", "-s", file, out, rsa.cert, rsa.key}, 0, {"the stored data checksum "}, {}, "", true},
          {"unsign", {"-u", file, out}, 0, {"the stored data checksum "}, {}, "", true}}},
        {"controller checksum over a changed name",
         flip(renamed, sisx::TControllerChecksum),
         {{"list", {"-o", file}, 1, {"signature does not match", "\r\nThe stored controller checksum "}, {"Note"},
           "the stored controller checksum", false},
          {"sign", {"-cr", "-s", file, out, rsa.cert, rsa.key}, 1, {"invalid signature\r\n"}, {}, "", false},
          {"unsign", {"-u", file, out}, 1, {"SISfile error\r\n"}, {}, "the stored controller checksum", false}}},
        {"data checksum over changed data",
         flip(dataChanged, sisx::TDataChecksum),
         {{"list", {"-o", file}, 1, {"\r\nThe stored data checksum "}, {"Note", "signature matches"},
           "the stored data checksum", false},
          {"sign", {"-cr", "-s", file, out, rsa.cert, rsa.key}, 1, {"SISfile error\r\n"}, {}, "", false},
          {"unsign", {"-u", file, out}, 1, {"SISfile error\r\n"}, {}, "", false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cvtest::writeFile(file, c.bytes));
        expectRuns(c.runs, out);
    }
    // The checksum fields four bytes long, the first two the right value.
    for (const quint32 type : {sisx::TControllerChecksum, sisx::TDataChecksum}) {
        SCOPED_TRACE(type);
        QByteArray longer = sound;
        const qsizetype value = contentsField(longer, type);
        qToLittleEndian<quint32>(4, longer.data() + value - 4);
        longer[value + 2] = char(0x7E);
        ASSERT_TRUE(cvtest::writeFile(file, longer));
        for (const QStringList &args : {QStringList{"-o", file}, QStringList{"-u", file, out},
                                        QStringList{"-cr", "-s", file, out, rsa.cert, rsa.key}}) {
            const ToolRun r = signsis(args);
            EXPECT_EQ(r.exit, 1);
            EXPECT_EQ(r.out, QByteArray("SISfile error\r\n"));
            EXPECT_TRUE(r.err.contains("is 4 bytes long, not 2")) << r.err.toStdString();
        }
    }
}

// One strict reader, one verdict: a package whose controller lacks its
// information field, holds a field of no type inside a condition, or
// names a data unit it does not have, is refused by -o, -s and -u alike,
// signed or not (the unsigned one listed as "No primary signatures." and
// exit 0 while -s refused it; the inner damage signed was listed as
// matching).
TEST(Signsis, EveryCommandGivesOneVerdictOnOneFile)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const sisx::signing::LoadedKey key = sisx::signing::loadPrivateKey(cvtest::readFile(rsa.key), std::nullopt);
    ASSERT_TRUE(key.key);
    const QByteArray cert = sisx::signing::loadCertificates(cvtest::readFile(rsa.cert)).front();
    const QByteArray controller = sampleController();
    sisx::FieldHeader top, info;
    ASSERT_TRUE(sisx::readFieldHeader(controller, 0, controller.size(), top));
    ASSERT_TRUE(sisx::readFieldHeader(controller, top.value, top.valueEnd, info));
    ASSERT_EQ(info.type, quint32(sisx::TInfo));
    const auto resized = [](QByteArray c, qint64 by) {
        qToLittleEndian<quint32>(quint32(qint64(sisx::word32(c, 4)) + by), c.data() + 4);
        return c;
    };
    const qint64 infoEnd = sisx::align4(info.valueEnd);
    QByteArray noInfo = resized(controller, -(infoEnd - info.start));
    noInfo.remove(info.start, infoEnd - info.start);
    // A field of type 99 at the end of the info (after its install type
    // and flags, where a lenient reader stops).
    QByteArray infoTail = resized(controller, 8);
    qToLittleEndian<quint32>(quint32(info.length + 8), infoTail.data() + info.start + 4);
    infoTail.insert(info.valueEnd, QByteArray::fromHex("6300000000000000"));
    // The data index (the controller's last word) naming unit 6 of one.
    QByteArray farIndex = controller;
    qToLittleEndian<quint32>(5, farIndex.data() + farIndex.size() - 4);
    ASSERT_EQ(sisx::word32(controller, controller.size() - 8), 4u);

    const QString file = path(QStringLiteral("file.sis")), out = path(QStringLiteral("out.sis"));
    const struct
    {
        const char *what;
        QByteArray controller;
        const char *reason;
    } cases[] = {
        {"no information", noInfo, "expected SISInfo"},
        {"a field after the install type", infoTail, "after its date and time"},
        {"a data index past the data", farIndex, "names no data unit"},
    };
    for (const auto &c : cases) {
        for (const bool signedToo : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (signedToo ? ", signed" : ", unsigned"));
            QByteArray bytes = withController(c.controller);
            if (signedToo) {
                // Signed by someone who did not read it: the signature matches.
                bytes = withController(controller);
                const auto sis = sisx::signing::SignedSisx::parse(bytes);
                ASSERT_TRUE(sis.has_value());
                const QByteArray value = c.controller.mid(8);
                const QByteArray chain = sisx::signing::encodeChain(
                    {{QLatin1String(sisx::signing::kRsaSha1Oid),
                      sisx::signing::signSha1(key.key.get(), value.left(value.size() - 12))}},
                    cert);
                QByteArray signedController = resized(c.controller, chain.size());
                signedController.insert(signedController.size() - 12, chain);
                bytes = withController(signedController);
            }
            ASSERT_TRUE(cvtest::writeFile(file, bytes));
            for (const QStringList &args : {QStringList{"-o", file}, QStringList{"-u", "-o", file, out},
                                            QStringList{"-cr", "-o", "-s", file, out, rsa.cert, rsa.key}}) {
                SCOPED_TRACE(args.join(' ').toStdString());
                const ToolRun r = signsis(args);
                EXPECT_EQ(r.exit, 1);
                EXPECT_EQ(r.out, QByteArray("SISfile error\r\n"));
                EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
                EXPECT_FALSE(QFileInfo::exists(out));
            }
        }
    }
}

// What happened, said once: a password that does not open the key, or
// none for a key that needs one, named with the key file; on a terminal a
// listing's lines end once (CR LF there read as two line ends) and what
// it says is not said again on standard error.
TEST(Signsis, MessagesSayWhatHappenedOnce)
{
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), KeyKind::Dsa, QStringLiteral("D"),
                                              "pw");
    const QString in = writePackage(QStringLiteral("in.sis")), out = path(QStringLiteral("out.sis"));
    expectRuns({
                   {"wrong password", {"-cd", "-s", in, out, dsa.cert, dsa.key, "px"}, 1, {"bad decrypterror\r\n"}, {},
                    "signsis: the password does not open " + dsa.key.toUtf8() + "\n", false},
                   {"no password", {"-cd", "-s", in, out, dsa.cert, dsa.key}, 1, {"bad password readerror\r\n"}, {},
                    "signsis: the key " + dsa.key.toUtf8() + " needs a password, and none was given\n", false},
               },
               out);
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) to give signsis a terminal";
    // A signed package whose signature no longer matches: a listing that
    // fails, naming the chain.
    ASSERT_EQ(signsis({"-cd", "-s", in, out, dsa.cert, dsa.key, "pw"}).exit, 0);
    const QString broken = path(QStringLiteral("broken.sis"));
    ASSERT_TRUE(cvtest::writeFile(broken, withChainsOf(samplePackage(QStringLiteral("Tool Tesu")), cvtest::readFile(out))));
    QProcess p;
    p.setWorkingDirectory(cvtest::testDir());
    p.start(script, {"-qec", cvtest::binDir() + QStringLiteral("/signsis -o broken.sis"), "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray terminal = p.readAllStandardOutput();
    EXPECT_FALSE(terminal.contains("\r\r\n")) << terminal.toStdString();
    EXPECT_EQ(terminal.count("does not match"), 1) << terminal.toStdString();
    EXPECT_TRUE(terminal.contains("Primary signature 1: DSA with SHA-1, signature does not match")) << terminal.toStdString();
}

namespace {

// Runs signsis with each of `runs`, none finding OUT from the run before:
// each exits `want`, and leaves OUT only when it names one and succeeds.
// `told` is a text the output or error of each failing run holds.
void expectVerdict(std::initializer_list<QStringList> runs, const QString &out, int want, const char *told)
{
    for (const QStringList &args : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QFile::remove(out);
        const ToolRun r = signsis(args);
        EXPECT_EQ(r.exit, want) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(QFileInfo::exists(out), want == 0 && args.contains(out));
        if (want != 0) {
            EXPECT_TRUE((r.out + r.err).contains(told)) << r.out.toStdString() << r.err.toStdString();
        }
    }
}

} // namespace

// The install type and flags follow the date and time after its padding,
// whether its length counts its time's padding (as real signers write it)
// or not. A preinstalled package need carry no data for its files (they
// are on the phone already): -o, -s and -u take it in both layouts, and an
// ordinary package without its files' data is damage in both. Read at the
// unpadded end, the 23-byte date and time gave its padding byte (0) for
// the install type, and the preinstalled package lacked its data.
TEST(Signsis, APreinstalledPackageIsOneWhetherItsDateAndTimeCountsItsPadding)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const auto words = [](std::initializer_list<quint32> values) {
        QByteArray out;
        for (const quint32 v : values) {
            char b[4];
            qToLittleEndian<quint32>(v, b);
            out.append(b, 4);
        }
        return out;
    };
    const QString in = path(QStringLiteral("pre.sis")), signedIn = path(QStringLiteral("pre-signed.sis")),
                  out = path(QStringLiteral("out.sis"));
    for (const quint8 type : {quint8(3), quint8(4), quint8(0)}) {
        for (const bool paddingCounted : {true, false}) {
            SCOPED_TRACE(testing::Message() << "install type " << int(type) << (paddingCounted ? ", 24" : ", 23"));
            w::Package pkg = w::basicPackage(0xA0005678, QStringLiteral("Preinstalled"));
            pkg.controller.info.installType = type;
            pkg.compressController = false;
            w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("e:\\pre\\a.txt"), QByteArray(300, 'p'));
            pkg.data[0].files.clear();
            QByteArray file = w::encodeSisx(pkg);
            const QByteArray dateTime = words({sisx::TDateTime, 24, sisx::TDate, 4});
            const qsizetype at = file.indexOf(dateTime);
            ASSERT_GT(at, 0);
            ASSERT_EQ(file.indexOf(dateTime, at + 1), -1);
            if (!paddingCounted) {
                qToLittleEndian<quint32>(23, file.data() + at + 4);
                file = withFreshChecksums(file);
            }
            ASSERT_TRUE(cvtest::writeFile(in, file));
            const QByteArray signedFile = signedOver(file, rsa);
            ASSERT_FALSE(signedFile.isEmpty());
            ASSERT_TRUE(cvtest::writeFile(signedIn, signedFile));
            expectVerdict({{QStringLiteral("-o"), in},
                           {QStringLiteral("-o"), signedIn},
                           {QStringLiteral("-cr"), QStringLiteral("-s"), in, out, rsa.cert, rsa.key},
                           {QStringLiteral("-u"), signedIn, out}},
                          out, type == 0 ? 1 : 0, "holds no data for 1 of the files");
        }
    }
}

// A certificate with an extension whose value does not decode whole
// cannot be checked (OpenSSL keeps the value as bytes until asked, and
// took such a certificate): the Basic Constraints of a certificate in the
// real three-chain package's last chain, its boolean made longer than the
// value, or its sequence cut short of the number after it. No signature
// covers the last chain, so only the certificate tells: -o, -s and -u
// refuse the package and name the certificate; as it is, each takes it.
TEST(Signsis, RefusesACertificateWhoseExtensionDoesNotDecode)
{
    CV_REQUIRE_FIXTURES();
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const auto sis = sisx::signing::SignedSisx::parse(
        cvtest::readFile(cvtest::fixture("sisx/signed-3chains-somevalidchain.sis")));
    ASSERT_TRUE(sis && sis->chains().size() == 3);
    const sisx::signing::Chain &last = sis->chains().back();
    const QByteArray chain = sis->controller().mid(last.fieldStart, last.fieldEnd - last.fieldStart);
    const auto without = sisx::signing::SignedSisx::parse(sis->withoutLastChain());
    ASSERT_TRUE(without.has_value());
    // The extension: its name, critical, and the value SEQUENCE { TRUE, 5 }.
    const qsizetype at = chain.indexOf(QByteArray::fromHex("0603551D130101FF040830060101FF020105"));
    ASSERT_GT(at, 0);
    const struct
    {
        const char *what;
        qsizetype offset;
        char byte;
    } cases[] = {
        {"as it is", 11, 0x06},
        {"a boolean longer than the value", 13, 0x21},
        {"a sequence with bytes after it", 11, 0x03},
    };
    const QString in = path(QStringLiteral("chains.sis")), out = path(QStringLiteral("out.sis"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = chain;
        damaged[at + c.offset] = c.byte;
        ASSERT_TRUE(cvtest::writeFile(in, without->withChain(damaged)));
        expectVerdict({{QStringLiteral("-o"), in},
                       {QStringLiteral("-cr"), QStringLiteral("-s"), in, out, rsa.cert, rsa.key},
                       {QStringLiteral("-u"), in, out}},
                      out, damaged == chain ? 0 : 1, "signature chain 3 is damaged: its certificate 2 does not decode");
    }
}

// A condition a phone cannot evaluate (an operator the format does not
// give, an exists without its text, a not of two operands), in the main
// package or an embedded one, is damage: -o, -s and -u refuse the package
// as a SIS file error naming the condition. It was listed as "No primary
// signatures." with exit 0, and signed.
TEST(Signsis, RefusesAConditionThatBreaksTheFormatsRules)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), KeyKind::Rsa, QStringLiteral("R"));
    const auto node = [](quint32 op, std::vector<sisx::Expression> operands) {
        sisx::Expression e;
        e.op = op;
        e.children = std::move(operands);
        return e;
    };
    // The else branch's condition, not 0, as stored.
    const QByteArray notZero = QByteArray::fromHex("1D000000180000000900000000000000"
                                                   "1D000000080000001000000000000000");
    const struct
    {
        const char *what;
        sisx::Expression condition;
        bool embedded;
    } cases[] = {
        {"operator 0", node(0, {}), false},
        {"operator 226", node(226, {w::number(1), w::number(2)}), true},
        {"operator 67108880", node(67108880, {}), false},
        {"an exists with a number in place of its text", node(sisx::OpExists, {w::number(1)}), true},
        {"a not of two numbers", node(sisx::OpNot, {w::number(0), w::number(1)}), false},
    };
    const QString in = path(QStringLiteral("cond.sis")), signedIn = path(QStringLiteral("cond-signed.sis")),
                  out = path(QStringLiteral("out.sis"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto package = [&](const sisx::Expression &condition) {
            w::Package pkg = w::basicPackage(0xA0005678, QStringLiteral("Conditions"));
            pkg.compressController = false;
            sisx::IfBlock block = w::languageBlock({1, 2}, true);
            w::addFile(block.body, pkg.unit(0), QStringLiteral("!:\\a.txt"), QByteArray("aaa"));
            block.elseIfs.front().condition = condition;
            if (c.embedded) {
                sisx::Controller inner = w::basicController(0xA0002222, QStringLiteral("Inner"));
                inner.install.ifs.push_back(block);
                pkg.controller.install.controllers.push_back(inner);
            } else {
                pkg.controller.install.ifs.push_back(block);
            }
            return w::encodeSisx(pkg);
        };
        ASSERT_TRUE(cvtest::writeFile(in, package(c.condition)));
        QStringList runs[] = {{QStringLiteral("-o"), in},
                              {QStringLiteral("-cr"), QStringLiteral("-s"), in, out, rsa.cert, rsa.key},
                              {}};
        // Signed while sound, its else branch's operator changed after.
        if (c.condition.children.empty()) {
            QByteArray signedFile = signedOver(package(sisx::writer::negate(w::number(0))), rsa);
            const qsizetype at = signedFile.indexOf(notZero);
            ASSERT_GT(at, 0);
            qToLittleEndian<quint32>(c.condition.op, signedFile.data() + at + 8);
            ASSERT_TRUE(cvtest::writeFile(signedIn, signedFile));
            runs[2] = {QStringLiteral("-u"), signedIn, out};
        }
        for (const QStringList &args : runs) {
            if (args.isEmpty())
                continue;
            SCOPED_TRACE(args.join(' ').toStdString());
            QFile::remove(out);
            const ToolRun r = signsis(args);
            EXPECT_EQ(r.exit, 1);
            EXPECT_EQ(r.out, QByteArray("SISfile error\r\n"));
            EXPECT_TRUE(r.err.contains("its controller is damaged at byte ")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("the ElseIf condition at byte ")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.embedded ? "(in embedded controller 1)" : "(in the controller)"))
                << r.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out));
        }
    }
}
