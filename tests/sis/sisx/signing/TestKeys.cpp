/*
 * Makes key and certificate files for signing tests, including pairs broken on purpose. Keys come
 * from a per-process cache that makeKeyFiles and writeMismatchedKey share, so a mismatched key
 * carries the public half found in certificates made for the same kind in the same process. Output
 * is built in a memory BIO and then copied to disk by writeBio. The last function needs no
 * OpenSSL: it kills a child process halfway through replacing a key and certificate pair.
 */
#include "TestKeys.h"

#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriterFault.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/dsa.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <map>
#include <vector>
#include <memory>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace cvtest {

namespace {

// Returns a new key that the caller must free. RSA takes one call; DSA first generates domain
// parameters (p, q, g), then a key pair within them, hence the two contexts.
EVP_PKEY *generate(KeyKind kind)
{
    if (kind == KeyKind::Rsa)
        return EVP_RSA_gen(2048);
    EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
    EVP_PKEY *params = nullptr;
    EVP_PKEY_paramgen_init(pctx);
    EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx, 1024);
    // A 160-bit q, as makekeys and the phones' signers make them: its
    // signatures are at most 48 bytes.
    EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx, 160);
    EVP_PKEY_paramgen(pctx, &params);
    EVP_PKEY_CTX_free(pctx);
    EVP_PKEY_CTX *kctx = EVP_PKEY_CTX_new(params, nullptr);
    EVP_PKEY *key = nullptr;
    EVP_PKEY_keygen_init(kctx);
    EVP_PKEY_keygen(kctx, &key);
    EVP_PKEY_CTX_free(kctx);
    EVP_PKEY_free(params);
    return key;
}

// One key of each kind per test program: generating them is slow. Freed
// at exit, so the leak checker of a sanitizer build finds nothing left.
EVP_PKEY *cachedKey(KeyKind kind)
{
    struct Free
    {
        void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
    };
    static std::map<KeyKind, std::unique_ptr<EVP_PKEY, Free>> cache;
    // A reference into the map: the first lookup of a kind inserts an empty holder, and reset
    // fills it in place. The map keeps ownership, so callers must not free the pointer they get.
    std::unique_ptr<EVP_PKEY, Free> &k = cache[kind];
    if (!k)
        k.reset(generate(kind));
    return k.get();
}

void writeBio(BIO *bio, const QString &path)
{
    char *data = nullptr;
    // The data pointer refers to the BIO's own buffer, so the write must come before the caller
    // frees the BIO. The explicit length matters because DER may contain zero bytes.
    const long n = BIO_get_mem_data(bio, &data);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data, n);
}

} // namespace

// Writes a PEM key and a self-signed certificate for it: dir "/t" and stem "a" give /t/a.key and
// /t/a.cer. An empty password leaves the key unencrypted; otherwise it becomes PKCS#8 under
// AES-256-CBC.
KeyFiles makeKeyFiles(const QString &dir, const QString &stem, KeyKind kind, const QString &cn,
                      const QByteArray &password)
{
    EVP_PKEY *key = cachedKey(kind);
    KeyFiles out{dir + QLatin1Char('/') + stem + QStringLiteral(".key"),
                 dir + QLatin1Char('/') + stem + QStringLiteral(".cer")};

    BIO *kb = BIO_new(BIO_s_mem());
    if (password.isEmpty())
        PEM_write_bio_PrivateKey(kb, key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_PKCS8PrivateKey(kb, key, EVP_aes_256_cbc(), password.constData(), int(password.size()),
                                      nullptr, nullptr);
    writeBio(kb, out.key);
    BIO_free(kb);

    X509 *x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    // Valid for 365 days from now: 3600 * 24 * 365 = 31,536,000 seconds.
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 365);
    X509_set_pubkey(x, key);
    // This is the certificate's own name object, so the entry added below changes the subject in
    // place. Copying it to the issuer afterwards makes the certificate self-issued.
    X509_NAME *name = X509_get_subject_name(x);
    const QByteArray cnBytes = cn.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cnBytes.constData()),
                               -1, -1, 0);
    X509_set_issuer_name(x, name);
    // Signing comes last because the signature covers all the fields set above.
    X509_sign(x, key, EVP_sha256());
    BIO *cb = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cb, x);
    writeBio(cb, out.cert);
    BIO_free(cb);
    X509_free(x);
    return out;
}

// Converts a PEM key to PKCS#8 DER, encrypted only if derPassword is not empty. Returns false when
// the input can't be opened or decoded, for instance with a wrong password.
bool writeDerKey(const QString &pemPath, const QByteArray &pemPassword, const QString &derPath,
                 const QByteArray &derPassword)
{
    QFile in(pemPath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pem = in.readAll();
    BIO *pb = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    // With no callback given, OpenSSL takes the last argument as a zero-terminated passphrase.
    EVP_PKEY *key = PEM_read_bio_PrivateKey(pb, nullptr, nullptr, const_cast<char *>(pemPassword.constData()));
    BIO_free(pb);
    if (!key)
        return false;
    BIO *db = BIO_new(BIO_s_mem());
    const bool ok = i2d_PKCS8PrivateKey_bio(db, key, derPassword.isEmpty() ? nullptr : EVP_aes_256_cbc(),
                                            const_cast<char *>(derPassword.constData()), int(derPassword.size()),
                                            nullptr, nullptr)
        == 1;
    if (ok)
        writeBio(db, derPath);
    BIO_free(db);
    EVP_PKEY_free(key);
    return ok;
}

// Builds a key whose public numbers come from the certified key and whose private numbers come
// from another. The argument is only borrowed; the result belongs to the caller and is null on
// failure.
EVP_PKEY *mismatchedKey(EVP_PKEY *certified)
{
    const bool rsa = EVP_PKEY_base_id(certified) == EVP_PKEY_RSA;
    // The other pair: a new RSA key, or a DSA key of the same domain.
    EVP_PKEY *other = nullptr;
    if (rsa) {
        other = EVP_RSA_gen(2048);
    } else {
        // A context made from an existing DSA key reuses its p, q and g, so the new private number
        // fits the same domain.
        EVP_PKEY_CTX *kctx = EVP_PKEY_CTX_new(certified, nullptr);
        if (kctx && EVP_PKEY_keygen_init(kctx) == 1)
            EVP_PKEY_keygen(kctx, &other);
        EVP_PKEY_CTX_free(kctx);
    }
    if (!other)
        return nullptr;
    const char *const rsaPublic[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E};
    const char *const rsaPrivate[] = {OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                                      OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                      OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    const char *const dsaPublic[] = {OSSL_PKEY_PARAM_FFC_P, OSSL_PKEY_PARAM_FFC_Q, OSSL_PKEY_PARAM_FFC_G,
                                     OSSL_PKEY_PARAM_PUB_KEY};
    const char *const dsaPrivate[] = {OSSL_PKEY_PARAM_PRIV_KEY};
    OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
    std::vector<BIGNUM *> numbers;
    bool ok = bld != nullptr;
    // After one failure, ok stays false and later calls fetch nothing. Each call still records its
    // pointer, possibly null, which BN_free accepts.
    auto take = [&](EVP_PKEY *from, const char *name) {
        BIGNUM *bn = nullptr;
        ok = ok && EVP_PKEY_get_bn_param(from, name, &bn) == 1 && OSSL_PARAM_BLD_push_BN(bld, name, bn) == 1;
        numbers.push_back(bn);
    };
    if (rsa) {
        for (const char *name : rsaPublic)
            take(certified, name);
        for (const char *name : rsaPrivate)
            take(other, name);
    } else {
        for (const char *name : dsaPublic)
            take(certified, name);
        for (const char *name : dsaPrivate)
            take(other, name);
    }
    OSSL_PARAM *params = ok ? OSSL_PARAM_BLD_to_param(bld) : nullptr;
    EVP_PKEY *mixed = nullptr;
    EVP_PKEY_CTX *fctx = params ? EVP_PKEY_CTX_new_from_name(nullptr, rsa ? "RSA" : "DSA", nullptr) : nullptr;
    if (fctx && EVP_PKEY_fromdata_init(fctx) == 1)
        EVP_PKEY_fromdata(fctx, &mixed, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(fctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    // The builder holds references to these numbers until OSSL_PARAM_BLD_to_param runs, so they
    // can't be freed inside take.
    for (BIGNUM *bn : numbers)
        BN_free(bn);
    EVP_PKEY_free(other);
    return mixed;
}

bool writeMismatchedKey(const QString &path, KeyKind kind)
{
    EVP_PKEY *mixed = mismatchedKey(cachedKey(kind));
    if (!mixed)
        return false;
    // The traditional form keeps every field as given: PKCS#8 holds no DSA
    // public key, which a reader would work out from the private one.
    BIO *kb = BIO_new(BIO_s_mem());
    const bool ok = PEM_write_bio_PrivateKey_traditional(kb, mixed, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (ok)
        writeBio(kb, path);
    BIO_free(kb);
    EVP_PKEY_free(mixed);
    return ok;
}

bool splitPairByKill(const QString &key, const QString &cert, const QByteArray &newKey, const QByteArray &newCert)
{
    // Flushed before the fork so that the child doesn't inherit pending output and print it again.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Steps of a set of two: 0 written, 1 journal, 2 and 3 the old
        // files kept, 4 the key renamed, the certificate not yet.
        fileid::testing::setSetStepHook([](int at) {
            if (at == 4)
                ::raise(SIGKILL);
        });
        // The order of the add calls fixes the indexes used by write: 0 is the key, 1 the
        // certificate.
        fileid::FileSetReplacement set;
        set.add(key, {0600});
        set.add(cert);
        ::_exit(set.write(0, newKey) && set.write(1, newCert) && set.commit() ? 0 : 1);
    }
    int status = 0;
    // True only if the child died by SIGKILL; a child that reached _exit, with 0 or 1, gives
    // false.
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace cvtest
