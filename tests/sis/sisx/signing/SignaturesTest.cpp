// The signature library: chains of real files, signing and unsigning by
// splicing the controller, and what must stay as it was.
#include "TestKeys.h"
#include "TestSupport.h"

#include "sis/common/SisChecksums.h"
#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxModel.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/signing/SigningCrypto.h"
#include "sis/sisx/signing/SisxSignatures.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace sisx::signing;
using cvtest::KeyFiles;
namespace w = sisx::writer;

namespace {

struct Fields
{
    QByteArray compressed, data;
    std::optional<quint16> controllerSum, dataSum;
    QByteArray trailing;   // bytes after the Contents field
};

// The top-level fields of a file's contents, read independently of the
// library.
Fields contentsOf(const QByteArray &file)
{
    Fields out;
    sisx::FieldHeader c;
    if (!sisx::readFieldHeader(file, 16, file.size(), c))
        return out;
    const qint64 cend = sisx::align4(c.valueEnd);
    out.trailing = file.mid(cend);
    for (qint64 p = c.value; p < c.valueEnd;) {
        sisx::FieldHeader h;
        if (!sisx::readFieldHeader(file, p, c.valueEnd, h))
            break;
        const qint64 next = qMin(c.valueEnd, sisx::align4(h.valueEnd));
        const QByteArray whole = file.mid(h.start, next - h.start);
        if (h.type == sisx::TCompressed)
            out.compressed = whole;
        else if (h.type == sisx::TData)
            out.data = whole;
        else if (h.type == sisx::TControllerChecksum)
            out.controllerSum = quint16(sisx::word32(file, h.value) & 0xFFFF);
        else if (h.type == sisx::TDataChecksum)
            out.dataSum = quint16(sisx::word32(file, h.value) & 0xFFFF);
        p = next;
    }
    return out;
}

QByteArray signWith(const QByteArray &file, const KeyFiles &k, bool rsa)
{
    const auto sis = SignedSisx::parse(file);
    EXPECT_TRUE(sis.has_value());
    LoadedKey key = loadPrivateKey(cvtest::readFile(k.key), std::nullopt);
    EXPECT_EQ(key.status, KeyLoad::Ok);
    const std::vector<QByteArray> certs = loadCertificates(cvtest::readFile(k.cert));
    EXPECT_EQ(certs.size(), 1u);
    const QByteArray sig = signSha1(key.key.get(), sis->bytesToSign());
    return sis->withChain(encodeChain({Signature{QLatin1String(rsa ? kRsaSha1Oid : kDsaSha1Oid), sig}}, certs[0]));
}

sisx::SisxReadResult readBack(const QByteArray &bytes)
{
    sisx::SisxReadInput in;
    in.bytes = bytes;
    in.filePath = QStringLiteral("/tmp/pkg.sis");
    in.explore = true;
    in.outputRoot = QStringLiteral("/tmp");
    return sisx::readSisx(in);
}

// The script and file table a reader makes of a file; the files' offsets
// in the file move when the controller grows, so that column is left out.
QStringList readerView(const QByteArray &bytes)
{
    const sisx::SisxReadResult r = readBack(bytes);
    QStringList out = r.scriptLines;
    out << r.tabScripts;
    for (const sisx::SisxFileRow &row : r.fileTable)
        for (int c = 0; c < sisx::SisxFileRow::kColumnCount; ++c)
            if (c != sisx::SisxFileRow::Offset)
                out << row.column(c);
    return out;
}

QString independentListing(const QByteArray &bytes)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString lister = QStringLiteral(CV_SOURCE_ROOT "/../shared/tools/sisx_list.py");
    if (python.isEmpty() || !QFile::exists(lister))
        return QStringLiteral("(lister unavailable)");
    const QString path = cvtest::testDir() + QStringLiteral("/listed.sis");
    cvtest::writeFile(path, bytes);
    QProcess p;
    p.start(python, {lister, path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QStringLiteral("exit %1").arg(p.exitCode());
}

struct Variant
{
    const char *name;
    bool compress, controllerChecksum, dataChecksum;
};

QByteArray package(const Variant &v)
{
    w::Package pkg = w::basicPackage(0xA0001234, QStringLiteral("Signed App"), {1, 2});
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\sys\\bin\\app.exe"), QByteArray(3000, 'x'));
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\private\\a0001234\\data.txt"),
               QByteArray("hello"), 1, 0, false);
    pkg.compressController = v.compress;
    pkg.controllerChecksum = v.controllerChecksum;
    pkg.dataChecksum = v.dataChecksum;
    return w::encodeSisx(pkg);
}

} // namespace

TEST(SisxSignatures, FixtureChainsAreListedAndVerify)
{
    CV_REQUIRE_FIXTURES();
    struct Case
    {
        const char *file;
        QStringList firstIssuers;
    } cases[] = {
        {"sisx/signed-3chains-somevalidchain.sis",
         {"O = Symbian Software Ltd, CN = Mid-R5", "O = Symbian Software Ltd, CN = Root5-RSA",
          "O = Symbian Software Ltd, CN = Root5-RSA"}},
        {"sisx/type-PA-testpreinstalled_sucert_edrive.sis",
         {"C = IN, ST = KA, L = BA, O = SYM, OU = SEC, CN = SUCERT, emailAddress = sym@sym.com"}},
        {"sisx/tsignsis-simple.sis", {}},
        {"sisx/tsignsis-pkg_kanji.SIS", {}},
        {"sisx/eka2l1-ifblock.sis", {}},
        {"sisx/tsishelper-test1.sis", {}},
        {"sisx/uncompressed-eshell_hybrid.sis", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QString why;
        const auto sis = SignedSisx::parse(cvtest::readFile(cvtest::fixture(QLatin1String(c.file))), &why);
        ASSERT_TRUE(sis.has_value()) << why.toStdString();
        const std::vector<ChainReport> reports = sis->report();
        ASSERT_EQ(reports.size(), std::size_t(c.firstIssuers.size()));
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_TRUE(reports[i].verified) << i;
            EXPECT_EQ(reports[i].algorithms, QStringList{QLatin1String(kRsaSha1Oid)});
            ASSERT_FALSE(reports[i].certificates.empty());
            EXPECT_EQ(reports[i].certificates[0].issuer, c.firstIssuers[qsizetype(i)]);
        }
    }
    // The first chain of the three carries its whole path to the root.
    const auto three = SignedSisx::parse(cvtest::readFile(cvtest::fixture("sisx/signed-3chains-somevalidchain.sis")));
    EXPECT_EQ(three->report()[0].certificates.size(), 3u);
    EXPECT_EQ(three->report()[0].certificates[0].subject, QStringLiteral("O = Symbian Software Ltd, CN = Good-M5"));
}

TEST(SisxSignatures, DamagedAndOtherFilesAreRefused)
{
    CV_REQUIRE_FIXTURES();
    for (const char *f : {"sisx/malformed-tsignsis-corrupted.sis", "sis/er6-appv11.sis", "sis/er5-PsiROMx.SIS"}) {
        QString why;
        EXPECT_FALSE(SignedSisx::parse(cvtest::readFile(cvtest::fixture(QLatin1String(f))), &why).has_value()) << f;
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_FALSE(SignedSisx::parse(QByteArray()).has_value());
    // A chain whose inner fields are broken makes the file unreadable for
    // signing, rather than being skipped.
    QByteArray file = package({"deflated", true, true, true});
    const auto sis = SignedSisx::parse(file);
    const QByteArray broken = sis->withChain(w::field(sisx::TSignatureCertificateChain, w::u32(77) + w::u32(0)));
    EXPECT_FALSE(SignedSisx::parse(broken).has_value());
}

TEST(SisxSignatures, EveryCutOfASignedFileIsRefusedOrRead)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("r"), cvtest::KeyKind::Rsa,
                                              QStringLiteral("Cut"));
    const QByteArray signedFile = signWith(package({"stored", false, true, true}), rsa, true);
    for (qsizetype n = 0; n < signedFile.size(); ++n) {
        const auto sis = SignedSisx::parse(signedFile.left(n));
        if (sis) { // only a cut inside the data area can still be read
            EXPECT_EQ(sis->chains().size(), 1u) << n;
        }
    }
}

TEST(SisxSignatures, SignTwiceUnsignTwiceGivesBackTheController)
{
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), cvtest::KeyKind::Rsa,
                                              QStringLiteral("RSA signer"));
    const KeyFiles dsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("dsa"), cvtest::KeyKind::Dsa,
                                              QStringLiteral("DSA signer"));
    const Variant variants[] = {
        {"deflated with checksums", true, true, true},
        {"stored without checksums", false, false, false},
        {"deflated, controller checksum only", true, true, false},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        const QByteArray plain = package(v);
        const auto plainSis = SignedSisx::parse(plain);
        ASSERT_TRUE(plainSis.has_value());
        const QByteArray once = signWith(plain, rsa, true);
        const QByteArray twice = signWith(once, dsa, false);
        const auto signedSis = SignedSisx::parse(twice);
        ASSERT_TRUE(signedSis.has_value());
        const std::vector<ChainReport> reports = signedSis->report();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_TRUE(reports[0].verified);
        EXPECT_TRUE(reports[1].verified);
        EXPECT_EQ(reports[0].certificates[0].subject, QStringLiteral("CN = RSA signer"));
        EXPECT_EQ(reports[1].algorithms, QStringList{QLatin1String(kDsaSha1Oid)});

        // The second signature covers the first chain.
        const Chain &first = signedSis->chains()[0];
        EXPECT_EQ(signedSis->signedBytes(1), signedSis->signedBytes(0) + signedSis->controller().mid(
                                                 first.fieldStart, first.fieldEnd - first.fieldStart));

        // Readers see the same package; the data area is copied whole.
        EXPECT_EQ(readerView(twice), readerView(plain));
        const QString listed = independentListing(twice);
        EXPECT_TRUE(listed.endsWith(QStringLiteral("exit 0")) || listed == QStringLiteral("(lister unavailable)"))
            << listed.toStdString();
        EXPECT_EQ(listed, independentListing(plain));
        const Fields before = contentsOf(plain), after = contentsOf(twice);
        EXPECT_EQ(after.data, before.data);
        EXPECT_EQ(after.compressed.mid(8, 4), before.compressed.mid(8, 4)) << "stored stays stored";
        EXPECT_EQ(after.controllerSum.has_value(), v.controllerChecksum);
        EXPECT_EQ(after.dataSum.has_value(), v.dataChecksum);
        if (after.controllerSum) {
            EXPECT_EQ(*after.controllerSum, sis::crc16(after.compressed));
        }
        if (after.dataSum) {
            EXPECT_EQ(*after.dataSum, sis::crc16(after.data));
        }

        const auto back1 = SignedSisx::parse(signedSis->withoutLastChain());
        ASSERT_TRUE(back1.has_value());
        EXPECT_EQ(back1->controller(), SignedSisx::parse(once)->controller());
        const QByteArray back2 = back1->withoutLastChain();
        const auto back2Sis = SignedSisx::parse(back2);
        EXPECT_EQ(back2Sis->controller(), plainSis->controller());
        EXPECT_EQ(back2Sis->dataField(), plainSis->dataField());
        EXPECT_TRUE(back2Sis->chains().empty());
        if (!v.compress) {
            EXPECT_EQ(back2, plain); // nothing was re-deflated: byte for byte
        }
    }
}

TEST(SisxSignatures, SigningFixturesKeepsTheirOtherBytes)
{
    CV_REQUIRE_FIXTURES();
    const KeyFiles rsa = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("rsa"), cvtest::KeyKind::Rsa,
                                              QStringLiteral("Fixture signer"));
    for (const char *f : {"sisx/uncompressed-eshell_hybrid.sis", "sisx/tsishelper-test1.sis",
                          "sisx/signed-3chains-somevalidchain.sis"}) {
        SCOPED_TRACE(f);
        const QByteArray original = cvtest::readFile(cvtest::fixture(QLatin1String(f)));
        // Bytes after the Contents field are kept as they were.
        const QByteArray withTail = original + QByteArray("TAIL");
        const QByteArray signedFile = signWith(withTail, rsa, true);
        const auto sis = SignedSisx::parse(signedFile);
        ASSERT_TRUE(sis.has_value());
        for (const ChainReport &r : sis->report())
            EXPECT_TRUE(r.verified);
        EXPECT_TRUE(signedFile.endsWith("TAIL"));
        EXPECT_EQ(signedFile.left(16), original.left(16));
        EXPECT_EQ(contentsOf(signedFile).data, contentsOf(original).data);
        EXPECT_EQ(readerView(signedFile), readerView(original));
        EXPECT_EQ(SignedSisx::parse(sis->withoutLastChain())->controller(),
                  SignedSisx::parse(original)->controller());
    }
}

TEST(SisxSignatures, MarkersInCertificateTextsAreMasked)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"CN = Error Labs", "CN = E*ror Labs"},
        {"O = ERRORERROR", "O = E*RORE*ROR"},
        {"CN = invalid signature", "CN = i*valid signature"},
        {"OU = File I/O Fault, CN = verification failure", "OU = F*le I/O Fault, CN = v*rification failure"},
        {"CN = No Primary Signatures", "CN = N* Primary Signatures"},
        {"CN = not signed, input file", "CN = n*t signed, input file"},
        {"CN = Plain", "CN = Plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(maskMarkers(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SisxSignatures, KeysAndCertificatesAreRead)
{
    const QString dir = cvtest::testDir();
    const KeyFiles plain = cvtest::makeKeyFiles(dir, QStringLiteral("p"), cvtest::KeyKind::Rsa, QStringLiteral("P"));
    const KeyFiles locked = cvtest::makeKeyFiles(dir, QStringLiteral("l"), cvtest::KeyKind::Rsa, QStringLiteral("L"),
                                                 "pass word");
    const QByteArray lockedPem = cvtest::readFile(locked.key);
    EXPECT_EQ(loadPrivateKey(lockedPem, std::nullopt).status, KeyLoad::NeedsPassword);
    EXPECT_EQ(loadPrivateKey(lockedPem, QByteArray("wrong")).status, KeyLoad::BadPassword);
    EXPECT_EQ(loadPrivateKey(lockedPem, QByteArray("pass word")).status, KeyLoad::Ok);
    EXPECT_EQ(loadPrivateKey(cvtest::readFile(plain.key), QByteArray("ignored")).status, KeyLoad::Ok);
    EXPECT_EQ(loadPrivateKey("not a key", std::nullopt).status, KeyLoad::Unreadable);

    // PEM with several certificates, DER, and junk.
    const QByteArray pem = cvtest::readFile(plain.cert) + cvtest::readFile(locked.cert);
    const std::vector<QByteArray> two = loadCertificates(pem);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(loadCertificates(two[1]), std::vector<QByteArray>{two[1]});
    EXPECT_TRUE(loadCertificates("junk").empty());
    EXPECT_EQ(splitCertificates(two[0] + two[1]), two);
    EXPECT_EQ(splitCertificates(two[0] + two[1].left(40)), std::vector<QByteArray>{two[0]});
    EXPECT_EQ(describeCertificate(two[1]).subject, QStringLiteral("CN = L"));
    EXPECT_FALSE(describeCertificate("x").readable);
}

// The digests of growing prefixes, made in one pass, equal the digest of
// each prefix made alone; ends that go back or past the data give none.
// A signature checks against the digest as against the data itself.
TEST(SisxSignatures, PrefixDigestsInOnePass)
{
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data.append(char(i * 7 + i / 13));
    const std::vector<qint64> ends{10, 10, 11, 999, 4096, 5000};
    const std::vector<QByteArray> digests = sha1OfPrefixes(data, 10, ends);
    ASSERT_EQ(digests.size(), ends.size());
    for (size_t k = 0; k < ends.size(); ++k)
        EXPECT_EQ(digests[k], QCryptographicHash::hash(data.mid(10, ends[k] - 10), QCryptographicHash::Sha1)) << k;
    EXPECT_TRUE(sha1OfPrefixes(data, 10, {20, 15}).empty());
    EXPECT_TRUE(sha1OfPrefixes(data, 10, {5001}).empty());
    EXPECT_TRUE(sha1OfPrefixes(data, 10, {}).empty());

    using cvtest::KeyKind;
    for (const KeyKind kind : {KeyKind::Rsa, KeyKind::Dsa}) {
        const KeyFiles keys = cvtest::makeKeyFiles(cvtest::testDir(), kind == KeyKind::Rsa ? QStringLiteral("r")
                                                                                           : QStringLiteral("d"),
                                                   kind, QStringLiteral("Digest"));
        const LoadedKey key = loadPrivateKey(cvtest::readFile(keys.key), std::nullopt);
        ASSERT_EQ(key.status, KeyLoad::Ok);
        const QByteArray cert = loadCertificates(cvtest::readFile(keys.cert)).at(0);
        const QByteArray signature = signSha1(key.key.get(), data);
        const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
        EXPECT_TRUE(verifySha1Digest(cert, signature, digest));
        QByteArray other = digest;
        other[0] = char(other[0] ^ 1);
        EXPECT_FALSE(verifySha1Digest(cert, signature, other));
    }
}
