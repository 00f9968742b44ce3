// PKG text (first byte: bit 0 the platform, bit 1 a stub, bits 2 to 5
// the key and certificate an older-format signature line gets; the rest the
// file's bytes) compiled and built with stand-in sources: every source holds
// its own path, but when the input goes on after a separator line, a source
// named *.sis or *.sisx holds the bytes after it, so that the builders read
// embedded packages too. A script the builder accepts must be read by our
// reader of its format, and the script the reader rebuilds must ask for the
// same files, conditions, options, languages and UIDs. A signature is made
// only with the key of the certificate it carries: a key holding the
// certificate's public half and another pair's private half is refused by
// the check of the signature made.
#include "packaging/makesis/LegacySignature.h"
#include "packaging/makesis/PackageBuilder.h"
#include "session/PkgTextFile.h"
#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"
#include "TestKeys.h"

#include <QByteArray>
#include <QString>

#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A key of the kind and a self-signed certificate of it (DER), made once.
struct Pair
{
    EVP_PKEY *key = nullptr;
    QByteArray cert;
};

// A DSA key needs its parameters made first: EVP_PKEY_Q_keygen makes none
// and gives no key.
EVP_PKEY *makeDsaKey()
{
    EVP_PKEY *params = nullptr, *key = nullptr;
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
    if (pctx && EVP_PKEY_paramgen_init(pctx) == 1 && EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx, 1024) == 1)
        EVP_PKEY_paramgen(pctx, &params);
    EVP_PKEY_CTX_free(pctx);
    EVP_PKEY_CTX *kctx = params ? EVP_PKEY_CTX_new(params, nullptr) : nullptr;
    if (kctx && EVP_PKEY_keygen_init(kctx) == 1)
        EVP_PKEY_keygen(kctx, &key);
    EVP_PKEY_CTX_free(kctx);
    EVP_PKEY_free(params);
    return key;
}

Pair makePair(bool rsa)
{
    Pair p;
    p.key = rsa ? EVP_RSA_gen(1024) : makeDsaKey();
    // A run without both kinds of key would test no signature at all.
    if (!p.key) {
        std::fprintf(stderr, "no %s key could be made\n", rsa ? "RSA" : "DSA");
        std::abort();
    }
    X509 *x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, p.key);
    X509_set_issuer_name(x, X509_get_subject_name(x));
    X509_sign(x, p.key, EVP_sha256());
    unsigned char *der = nullptr;
    const int len = i2d_X509(x, &der);
    if (len > 0)
        p.cert = QByteArray(reinterpret_cast<const char *>(der), len);
    OPENSSL_free(der);
    X509_free(x);
    return p;
}

// The first pair of each kind, or a second one (another key of the same
// kind, which only a comparison of the keys tells apart).
const Pair &pair(bool rsa, bool second = false)
{
    static const Pair r = makePair(true), d = makePair(false), r2 = makePair(true), d2 = makePair(false);
    return second ? (rsa ? r2 : d2) : (rsa ? r : d);
}

// The first pair's public half with another pair's private half: the
// certificate's key by every comparison, yet what it signs does not verify.
EVP_PKEY *mixedKey(bool rsa)
{
    static EVP_PKEY *const r = cvtest::mismatchedKey(pair(true).key), *const d = cvtest::mismatchedKey(pair(false).key);
    EVP_PKEY *k = rsa ? r : d;
    if (!k) {
        std::fprintf(stderr, "no mismatched %s key could be made\n", rsa ? "RSA" : "DSA");
        std::abort();
    }
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const int platform = data[0] & 1;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    static const QByteArray kSeparator("\n\0SIS\0", 6);
    const qsizetype split = input.indexOf(kSeparator);
    const QString text = session::decodePkgText(split < 0 ? input : input.left(split));
    const QByteArray embedded = split < 0 ? QByteArray() : input.mid(split + kSeparator.size());
    makesis::BuildInput in;
    in.text = text;
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = platform;
    in.stub = (data[0] & 2) != 0;
    in.readFile = [&](const QString &path) {
        const bool package = path.endsWith(QLatin1String(".sis"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".sisx"), Qt::CaseInsensitive);
        return std::optional<QByteArray>(split >= 0 && package ? embedded : path.toUtf8());
    };
    const makesis::BuildOutput out = makesis::buildPackage(in);
    if (!out.errors.empty() || in.stub)
        return 0;
    QString rebuilt;
    if (platform == 1) {
        sisx::SisxReadInput r;
        r.bytes = out.sis;
        r.filePath = QStringLiteral("/fuzz/out.sisx");
        r.outputRoot = QStringLiteral("/fuzz/");
        r.checkFileData = true;
        const sisx::SisxReadResult got = sisx::readSisx(r);
        if (got.outcome != sisx::SisxOutcome::Read || got.tabScripts.isEmpty() || got.dataAreaDamaged) {
            std::fprintf(stderr, "built Symbian 9 file not readable\n");
            std::abort();
        }
        rebuilt = got.tabScripts.front();
    } else {
        sis::legacy::ReadOptions o;
        o.SisBaseName = QStringLiteral("out");
        o.outputFolder = QStringLiteral("/fuzz/");
        const sis::legacy::LegacySisRead got = sis::legacy::readLegacySis(out.sis, o);
        if (got.outcome != sis::legacy::ReadOutcome::Read) {
            std::fprintf(stderr, "built older-format file not readable\n");
            std::abort();
        }
        rebuilt = got.RebuiltScript;
        if (out.signature) {
            // Bit 2: the key is RSA; bit 3: the certificate is the other
            // kind's; bit 4: it is a second pair's; bit 5: the key's private
            // half is another pair's.
            const bool rsaKey = (data[0] & 4) != 0;
            const bool otherKind = (data[0] & 8) != 0, otherPair = (data[0] & 16) != 0;
            const bool otherPrivate = (data[0] & 32) != 0;
            const bool mismatched = otherKind || otherPair || otherPrivate;
            EVP_PKEY *key = otherPrivate ? mixedKey(rsaKey) : pair(rsaKey).key;
            const makesis::LegacySignature s =
                makesis::legacySignature(out.sis, key, pair(rsaKey != otherKind, otherPair).cert);
            if (s.block.isEmpty() != mismatched) {
                std::fprintf(stderr, "signature %s: %s\n", mismatched ? "made with another pair's key" : "refused",
                             qPrintable(s.error));
                std::abort();
            }
            // Only the check of the signature made tells a private half
            // that is not the certificate's.
            if (otherPrivate && !otherKind && !otherPair && !s.error.contains(QLatin1String("does not verify"))) {
                std::fprintf(stderr, "mismatched private half refused for another reason: %s\n",
                             qPrintable(s.error));
                std::abort();
            }
        }
    }
    const QStringList expected = makesis::packageItems(text, platform);
    const QStringList back = makesis::packageItems(rebuilt, platform);
    if (expected != back) {
        std::fprintf(stderr, "items differ:\n--- script\n%s\n--- read back\n%s\n", qPrintable(expected.join('\n')),
                     qPrintable(back.join('\n')));
        std::abort();
    }
    return 0;
}
