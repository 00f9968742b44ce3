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
#include <QtEndian>

#include <map>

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

namespace {

// A package holding every structure a controller can: options, languages,
// a target device with a version range and a dependency without one,
// properties, files, a language block with an else branch, and an
// embedded package with its own data unit.
w::Package richPackage()
{
    w::Package pkg = w::basicPackage(0xA0001234, QStringLiteral("Rich"), {1, 2});
    sisx::Controller &c = pkg.controller;
    c.options = {{QStringLiteral("One"), QStringLiteral("Un")}, {QStringLiteral("Two"), QStringLiteral("Deux")}};
    sisx::Dependency device;
    device.uid = 0x101F6F88;
    device.to = sisx::Version{9, 9, 9};
    device.names = {QStringLiteral("Phone"), QStringLiteral("Tel")};
    sisx::Dependency dependency;
    dependency.uid = 0xA0000001;
    dependency.names = {QStringLiteral("Lib")};
    c.targetDevices = {device};
    c.dependencies = {dependency};
    c.properties = {{1, 2}};
    w::addFile(c.install, pkg.unit(0), QStringLiteral("!:\\a.txt"), QByteArray("aaa"));
    sisx::IfBlock block = w::languageBlock({1, 2}, true);
    w::addFile(block.body, pkg.unit(0), QStringLiteral("!:\\b.txt"), QByteArray("bbb"));
    c.install.ifs.push_back(block);
    sisx::Controller inner = w::basicController(0xA0002222, QStringLiteral("Inner"));
    inner.dataIndex = 1;
    w::addFile(inner.install, pkg.unit(1), QStringLiteral("!:\\c.txt"), QByteArray("ccc"));
    c.install.controllers.push_back(inner);
    return pkg;
}

// A field (or array element) of a controller: where its length word and
// value lie, and the length words of every field around it.
struct Spot
{
    quint32 type = 0;      // for an element, its array's element type
    bool element = false;
    qint64 start = 0, lengthAt = 0, value = 0, valueEnd = 0;
    std::vector<qint64> around;
    int depth = 0;
};

bool holdsFields(quint32 t)
{
    switch (t) {
    case sisx::TInfo: case sisx::TDateTime: case sisx::TSupportedOptions: case sisx::TSupportedLanguages:
    case sisx::TPrerequisites: case sisx::TProperties: case sisx::TLogo: case sisx::TFileDescription:
    case sisx::THash: case sisx::TInstallBlock: case sisx::TExpression: case sisx::TVersionRange:
    case sisx::TIf: case sisx::TElseIf: case sisx::TController: case sisx::TDependency:
    case sisx::TSupportedOption: case sisx::TArray:
        return true;
    default:
        return false;
    }
}

// Walks the members of a value the test's own way (the reader under test
// is not asked where its fields are).
void walk(const QByteArray &c, quint32 type, qint64 from, qint64 to, const std::vector<qint64> &around, int depth,
          std::vector<Spot> &out)
{
    if (type == sisx::TArray) {
        const quint32 element = sisx::word32(c, from);
        for (qint64 p = from + 4; p + 4 <= to;) {
            sisx::FieldHeader e;
            if (!sisx::readElementHeader(c, p, to, e))
                return;
            out.push_back({element, true, e.start, e.start, e.value, e.valueEnd, around, depth});
            std::vector<qint64> inner = around;
            inner.push_back(e.start);
            if (holdsFields(element))
                walk(c, element, e.value, e.valueEnd, inner, depth + 1, out);
            p = sisx::align4(e.valueEnd);
        }
        return;
    }
    qint64 p = from + (type == sisx::TExpression ? 8 : type == sisx::THash ? 4 : 0);
    while (p + 8 <= to) {
        sisx::FieldHeader h;
        if (!sisx::readFieldHeader(c, p, to, h))
            return;
        out.push_back({h.type, false, h.start, h.start + 4, h.value, h.valueEnd, around, depth});
        std::vector<qint64> inner = around;
        inner.push_back(h.start + 4);
        if (holdsFields(h.type))
            walk(c, h.type, h.value, h.valueEnd, inner, depth + 1, out);
        // A file description's words after its hash, an info's bytes
        // after its date and time, are no fields.
        if ((type == sisx::TFileDescription && h.type == sisx::THash)
            || (type == sisx::TInfo && h.type == sisx::TDateTime))
            return;
        p = sisx::align4(h.valueEnd);
    }
}

// `controller` with `bytes` put at `at`, the lengths around grown to hold them.
QByteArray inserted(QByteArray controller, qint64 at, const QByteArray &bytes, const std::vector<qint64> &around)
{
    for (const qint64 word : around)
        qToLittleEndian<quint32>(sisx::word32(controller, word) + quint32(bytes.size()), controller.data() + word);
    return controller.insert(at, bytes);
}

} // namespace

// Every structure of the controller, at every level, holds exactly the
// fields the format gives, in its order, with the element types its arrays
// name: a field of no type put at the end of any of them, its first member
// given twice, or an array naming another element type, is refused (it was
// signed and listed as matching when below the controller's top level),
// and so is a data index that names no data unit (the reader took unit 1
// whatever it said). The package as made reads.
TEST(SisxSignatures, EveryLevelOfTheControllerIsReadStrictly)
{
    const w::Package pkg = richPackage();
    const QByteArray controller = w::encodeController(pkg.controller);
    ASSERT_TRUE(SignedSisx::parse(w::encodeSisx(pkg, controller)).has_value());
    sisx::FieldHeader top;
    ASSERT_TRUE(sisx::readFieldHeader(controller, 0, controller.size(), top));
    std::vector<Spot> spots;
    walk(controller, sisx::TController, top.value, top.valueEnd, {4}, 1, spots);

    const QByteArray unknown = QByteArray::fromHex("6300000000000000");
    std::map<QString, int> refused;
    int cases = 0, deepest = 0;
    for (const Spot &s : spots) {
        const QString where = QStringLiteral("%1 %2 at %3").arg(s.element ? "element of" : "field").arg(s.type).arg(s.start);
        std::vector<qint64> own = s.around;
        own.push_back(s.lengthAt);
        std::vector<std::pair<QString, QByteArray>> damaged;
        // A string's or a blob's value is bytes of any kind.
        if ((holdsFields(s.type) || !s.element) && s.type != sisx::TString && s.type != sisx::TBlob)
            damaged.push_back({QStringLiteral("unknown field at the end of ") + where,
                               inserted(controller, s.valueEnd, unknown, own)});
        if (!s.element && s.type == sisx::TArray) {
            QByteArray retyped = controller;
            qToLittleEndian<quint32>(sisx::word32(controller, s.value) + 1, retyped.data() + s.value);
            damaged.push_back({QStringLiteral("another element type in ") + where, retyped});
        }
        // The first member given twice (where the format does not allow a
        // second one of it: a range's upper version, an operand).
        if (!s.element && holdsFields(s.type) && s.type != sisx::TArray && s.type != sisx::TVersionRange
            && s.type != sisx::TExpression) {
            const qint64 first = s.value + (s.type == sisx::TExpression ? 8 : s.type == sisx::THash ? 4 : 0);
            sisx::FieldHeader m;
            if (sisx::readFieldHeader(controller, first, s.valueEnd, m)) {
                const qint64 end = sisx::align4(m.valueEnd);
                damaged.push_back({QStringLiteral("first member twice in ") + where,
                                   inserted(controller, end, controller.mid(first, end - first), own)});
            }
        }
        for (const auto &[what, bytes] : damaged) {
            ++cases;
            QString why;
            const auto parsed = SignedSisx::parse(w::encodeSisx(pkg, bytes), &why);
            EXPECT_FALSE(parsed.has_value()) << what.toStdString();
            if (!parsed) {
                ++refused[QString::number(s.depth)];
                deepest = std::max(deepest, s.depth);
            }
        }
    }
    EXPECT_GT(cases, 100);
    EXPECT_GE(deepest, 7) << "the walk reaches the expressions inside the embedded blocks";

    // Data indexes: the main one and the embedded one (counted from its
    // parent's unit) must each name a unit of the two.
    const struct
    {
        quint32 main, inner;
        bool reads;
    } indexes[] = {{0, 1, true}, {1, 0, true}, {0, 2, false}, {2, 0, false}, {5, 1, false},
                   {131072, 1, false}, {0x80000000u, 1, false}, {1, 1, false}};
    for (const auto &i : indexes) {
        w::Package p = richPackage();
        p.controller.dataIndex = i.main;
        p.controller.install.controllers[0].dataIndex = i.inner;
        QString why;
        EXPECT_EQ(SignedSisx::parse(w::encodeSisx(p), &why).has_value(), i.reads) << i.main << " " << i.inner;
        if (!i.reads) {
            EXPECT_TRUE(why.contains(QStringLiteral("names no data unit"))) << why.toStdString();
        }
    }
}

// A DSA signature is read as real signers store it: its DER value, then
// zero bytes up to the size of the longest signature of its key (48 bytes
// for a 160-bit q), and no further; an RSA signature is read exactly.
TEST(SisxSignatures, ADsaSignatureIsPaddedWithZerosUpToItsKeysSizeAlone)
{
    using cvtest::KeyKind;
    const QByteArray data("the controller");
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha1);
    const auto signature = [&](KeyKind kind, QByteArray &cert) {
        const KeyFiles keys = cvtest::makeKeyFiles(cvtest::testDir(), QStringLiteral("pad"), kind, QStringLiteral("Pad"));
        const LoadedKey key = loadPrivateKey(cvtest::readFile(keys.key), std::nullopt);
        cert = loadCertificates(cvtest::readFile(keys.cert)).at(0);
        return signSha1(key.key.get(), data);
    };
    QByteArray dsaCert, rsaCert;
    const QByteArray dsa = signature(KeyKind::Dsa, dsaCert), rsa = signature(KeyKind::Rsa, rsaCert);
    ASSERT_EQ(quint8(dsa[1]) + 2, dsa.size()) << "a DER sequence and nothing after it";
    ASSERT_LE(dsa.size(), 48) << "a 160-bit q";
    const auto zeros = [](qsizetype n) { return QByteArray(qMax<qsizetype>(n, 0), '\0'); };
    const struct
    {
        const char *what;
        QByteArray cert, blob;
        bool matches;
    } cases[] = {
        {"DER alone", dsaCert, dsa, true},
        {"zeros to 48 bytes", dsaCert, dsa + zeros(48 - dsa.size()), true},
        {"zeros to 49 bytes", dsaCert, dsa + zeros(49 - dsa.size()), false},
        {"zeros to 52 bytes", dsaCert, dsa + zeros(52 - dsa.size()), false},
        {"zeros to 64 bytes", dsaCert, dsa + zeros(64 - dsa.size()), false},
        {"zeros to 1,000 bytes", dsaCert, dsa + zeros(1000 - dsa.size()), false},
        {"zeros to 100,000 bytes", dsaCert, dsa + zeros(100000 - dsa.size()), false},
        {"another byte within 48", dsaCert, dsa + zeros(47 - dsa.size()) + '\1', false},
        {"RSA alone", rsaCert, rsa, true},
        {"RSA and a zero", rsaCert, rsa + zeros(1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verifySha1Digest(c.cert, c.blob, digest), c.matches);
    }
}

// A chain's certificates are checked whole, each in the library that
// signs: an extension OpenSSL knows whose value does not decode whole is
// no certificate, and one whose signature algorithm OpenSSL does not know
// is said to be so (it was said not to decode). The certificates of the
// real three-chain package's last chain pass as they are.
TEST(SisxSignatures, CertificatesAreCheckedWholeAndTheirFaultsNamed)
{
    CV_REQUIRE_FIXTURES();
    const auto sis = SignedSisx::parse(cvtest::readFile(cvtest::fixture("sisx/signed-3chains-somevalidchain.sis")));
    ASSERT_TRUE(sis && sis->chains().size() == 3);
    const std::vector<QByteArray> certs = splitCertificates(sis->chains().back().certificates);
    ASSERT_EQ(certs.size(), 2u);
    const QByteArray &cert = certs[1];
    ASSERT_TRUE(isCertificate(cert));
    EXPECT_EQ(certificateFault(cert), std::nullopt);

    // Basic Constraints, critical, SEQUENCE { TRUE, 5 }.
    const qsizetype ext = cert.indexOf(QByteArray::fromHex("0603551D130101FF040830060101FF020105"));
    ASSERT_GT(ext, 0);
    for (const auto &[offset, byte] : {std::pair{13, char(0x21)}, std::pair{11, char(0x03)}}) {
        QByteArray damaged = cert;
        damaged[ext + offset] = byte;
        EXPECT_FALSE(isCertificate(damaged)) << offset;
        EXPECT_EQ(certificateFault(damaged), QStringLiteral("does not decode"));
    }

    // The signature algorithm, in the signed part and outside it, made one
    // of the RSA arc that names nothing.
    const QByteArray rsaArc = QByteArray::fromHex("06092A864886F70D0101");
    const qsizetype inner = cert.indexOf(rsaArc), outer = cert.indexOf(rsaArc, inner + 1);
    ASSERT_GT(inner, 0);
    ASSERT_GT(outer, inner);
    QByteArray unknown = cert;
    unknown[inner + rsaArc.size()] = unknown[outer + rsaArc.size()] = char(0x7F);
    EXPECT_EQ(certificateFault(unknown), QStringLiteral("is signed with an algorithm that is unknown "
                                                        "(1.2.840.113549.1.1.127)"));
    const QByteArray chain = sis->controller().mid(sis->chains().back().fieldStart,
                                                   sis->chains().back().fieldEnd - sis->chains().back().fieldStart);
    QByteArray relabelled = chain;
    relabelled.replace(cert, unknown);
    QString why;
    EXPECT_FALSE(SignedSisx::parse(SignedSisx::parse(sis->withoutLastChain())->withChain(relabelled), &why));
    EXPECT_TRUE(why.endsWith(QStringLiteral("signature chain 3 is damaged: its certificate 2 is signed with an "
                                            "algorithm that is unknown (1.2.840.113549.1.1.127)")))
        << why.toStdString();
}

// Each file data element of the data area holds its compressed field with
// the field's padding, as real writers write it: one that ends one to
// three bytes short of it is refused (it was copied as it was).
TEST(SisxSignatures, FileDataShortOfItsPaddingIsRefused)
{
    w::Package pkg = w::basicPackage(0xA0000001, QStringLiteral("Short"));
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\a.txt"), QByteArray("12345"), 1, 0, false);
    const QByteArray file = w::encodeSisx(pkg);
    ASSERT_TRUE(SignedSisx::parse(file).has_value());
    // The element: its length word, then a compressed field of 17 bytes (the
    // algorithm, the size and the five bytes), padded to 20.
    const qsizetype compressed = file.lastIndexOf(QByteArray::fromHex("0300000011000000"));
    ASSERT_GT(compressed, 4);
    ASSERT_EQ(sisx::word32(file, compressed - 4), 28u);
    for (const quint32 shorter : {1u, 2u, 3u}) {
        QByteArray damaged = file;
        qToLittleEndian<quint32>(28 - shorter, damaged.data() + compressed - 4);
        QString why;
        EXPECT_FALSE(SignedSisx::parse(damaged, &why).has_value()) << shorter;
        EXPECT_EQ(why, QStringLiteral("the file data 1 of its data unit 1 is no compressed field alone")) << shorter;
    }
}

// A deflated controller is one whole zlib stream and nothing after it, as
// each file's data must be: bytes after the stream inside the compressed
// field are covered by no signature and were listed, signed and carried
// as if they were not there.
TEST(SisxSignatures, BytesAfterTheControllersStreamAreRefused)
{
    w::Package pkg = w::basicPackage(0xA0000002, QStringLiteral("Stream"));
    w::addFile(pkg.controller.install, pkg.unit(0), QStringLiteral("!:\\a.txt"), QByteArray("12345"), 1, 0, false);
    pkg.controllerChecksum = pkg.dataChecksum = false;
    const QByteArray controller = w::encodeController(pkg.controller);
    const QByteArray compressedField = w::encodeCompressed(controller, true);
    const QByteArray stream = compressedField.mid(8 + 12, qsizetype(sisx::word32(compressedField, 4)) - 12);
    const QByteArray data = w::encodeData(pkg.data);
    const auto file = [&](const QByteArray &stored) {
        const QByteArray compressed = w::field(sisx::TCompressed, w::u32(1) + w::u64(quint64(controller.size())) + stored);
        return w::u32(0x10201A7A) + w::u32(0) + w::u32(0xA0000002) + w::u32(w::uidChecksum(0x10201A7A, 0, 0xA0000002))
               + w::field(sisx::TContents, compressed + data);
    };
    ASSERT_EQ(file(stream), w::encodeSisx(pkg)) << "the test builds the file as the writer does";
    ASSERT_TRUE(SignedSisx::parse(file(stream)).has_value());
    const struct
    {
        const char *what;
        QByteArray stored;
    } cases[] = {
        {"one zero byte", stream + QByteArray(1, '\0')},
        {"four zero bytes", stream + QByteArray(4, '\0')},
        {"the stream twice", stream + stream},
        {"a field", stream + w::field(sisx::TDataIndex, w::u32(0))},
    };
    for (const auto &c : cases) {
        QString why;
        EXPECT_FALSE(SignedSisx::parse(file(c.stored), &why).has_value()) << c.what;
        EXPECT_EQ(why, QStringLiteral("controller does not inflate")) << c.what;
    }
}
