#include "sis/sisx/signing/SigningCrypto.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstring>
#include <optional>

namespace sisx::signing {

namespace {

struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct MdCtxFree
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

BioPtr memoryBio(const QByteArray &bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

QString bioText(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QString::fromUtf8(data, qsizetype(n)) : QString();
}

struct PasswordState
{
    const std::optional<QByteArray> *password = nullptr;
    bool asked = false;
};

int passwordCallback(char *buf, int size, int, void *user)
{
    auto *state = static_cast<PasswordState *>(user);
    state->asked = true;
    if (!state->password->has_value())
        return -1;
    const QByteArray &p = **state->password;
    if (p.size() > size)
        return -1;
    memcpy(buf, p.constData(), size_t(p.size()));
    return int(p.size());
}

X509Ptr fromDer(const QByteArray &der)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *x = d2i_X509(nullptr, &p, long(der.size()));
    if (x && p != reinterpret_cast<const unsigned char *>(der.constData()) + der.size()) {
        X509_free(x);
        return nullptr;
    }
    return X509Ptr(x);
}

QByteArray toDer(X509 *x)
{
    const int n = i2d_X509(x, nullptr);
    if (n <= 0)
        return {};
    QByteArray der(n, '\0');
    unsigned char *p = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(x, &p);
    return der;
}

QString nameText(const X509_NAME *name)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(bio.get(), name, 0, (XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) | ASN1_STRFLGS_UTF8_CONVERT);
    return bioText(bio.get());
}

QString timeText(const ASN1_TIME *t)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    ASN1_TIME_print(bio.get(), t);
    return bioText(bio.get());
}

// Length of the DER element at the start of bytes, or 0 when it does not
// fit (a definite-length SEQUENCE is all a certificate can be).
qsizetype derElementLength(const char *bytes, qsizetype available)
{
    if (available < 2 || quint8(bytes[0]) != 0x30)
        return 0;
    const quint8 first = quint8(bytes[1]);
    if (first < 0x80)
        return 2 + first <= available ? 2 + first : 0;
    const int count = first & 0x7F;
    if (count == 0 || count > 4 || 2 + count > available)
        return 0;
    quint64 length = 0;
    for (int i = 0; i < count; ++i)
        length = (length << 8) | quint8(bytes[2 + i]);
    const quint64 total = 2 + quint64(count) + length;
    return total <= quint64(available) ? qsizetype(total) : 0;
}

// The PEM text after the parameter blocks it begins with ("-----BEGIN DSA
// PARAMETERS-----" to its END line), the whole text when it begins with
// none. OpenSSL's decoder reads the first block only, and a key's
// parameters are no key.
QByteArray afterParameterBlocks(const QByteArray &bytes)
{
    static const QByteArray begin("-----BEGIN "), tail(" PARAMETERS-----");
    qsizetype at = 0;
    for (;;) {
        qsizetype from = at;
        while (from < bytes.size() && std::isspace(quint8(bytes[from])))
            ++from;
        const qsizetype lineEnd = bytes.indexOf('\n', from);
        const QByteArray line = bytes.mid(from, lineEnd < 0 ? -1 : lineEnd - from).trimmed();
        if (!line.startsWith(begin) || !line.endsWith(tail) || line.size() <= begin.size() + tail.size())
            break;
        const QByteArray end = "-----END " + line.mid(begin.size());
        const qsizetype endAt = bytes.indexOf(end, lineEnd);
        if (endAt < 0)
            break;
        at = endAt + end.size();
    }
    return bytes.mid(at);
}

} // namespace

LoadedKey loadPrivateKey(const QByteArray &keyFile, const std::optional<QByteArray> &password)
{
    LoadedKey out;
    PasswordState state{&password, false};
    const QByteArray bytes = afterParameterBlocks(keyFile);
    // OpenSSL's decoders take PEM and DER alike (plain or encrypted PKCS#8,
    // and the older per-type forms).
    EVP_PKEY *key = nullptr;
    if (OSSL_DECODER_CTX *ctx = OSSL_DECODER_CTX_new_for_pkey(&key, nullptr, nullptr, nullptr, EVP_PKEY_KEYPAIR,
                                                              nullptr, nullptr)) {
        OSSL_DECODER_CTX_set_pem_password_cb(ctx, passwordCallback, &state);
        const unsigned char *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        size_t length = size_t(bytes.size());
        if (OSSL_DECODER_from_data(ctx, &data, &length) != 1 && key) {
            EVP_PKEY_free(key);
            key = nullptr;
        }
        OSSL_DECODER_CTX_free(ctx);
    }
    ERR_clear_error();
    if (key) {
        out.status = KeyLoad::Ok;
        out.key.reset(key);
    } else if (state.asked) {
        out.status = password.has_value() ? KeyLoad::BadPassword : KeyLoad::NeedsPassword;
    }
    return out;
}

std::vector<QByteArray> loadCertificates(const QByteArray &bytes)
{
    std::vector<QByteArray> out;
    BioPtr bio = memoryBio(bytes);
    while (X509 *x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        out.push_back(toDer(x));
        X509_free(x);
    }
    ERR_clear_error();
    if (out.empty() && fromDer(bytes))
        out.push_back(bytes);
    return out;
}

std::vector<QByteArray> splitCertificates(const QByteArray &der)
{
    std::vector<QByteArray> out;
    qsizetype pos = 0;
    while (pos < der.size()) {
        const qsizetype n = derElementLength(der.constData() + pos, der.size() - pos);
        if (n == 0)
            break;
        out.push_back(der.mid(pos, n));
        pos += n;
    }
    return out;
}

namespace {

// A name's values are text of their declared type: a PrintableString of
// its own characters, an IA5String of ASCII, the others convertible.
bool wellFormedName(const X509_NAME *name)
{
    for (int i = 0; name && i < X509_NAME_entry_count(name); ++i) {
        const ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
        unsigned char *utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, value);
        OPENSSL_free(utf8);
        if (n < 0)
            return false;
        const QByteArray bytes(reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
        static const QByteArray printable(" '()+,-./:=?");
        for (const char c : bytes) {
            const bool ascii = quint8(c) < 0x80;
            const bool alnum = ascii && std::isalnum(quint8(c));
            if ((ASN1_STRING_type(value) == V_ASN1_PRINTABLESTRING && !alnum && !printable.contains(c))
                || (ASN1_STRING_type(value) == V_ASN1_IA5STRING && !ascii))
                return false;
        }
    }
    return true;
}

// The numbers of an RSA or DSA key are positive: a negative one is
// written back as read, so the comparison below does not see it. (A full
// key check costs milliseconds a key, and a chain may hold thousands.)
bool positiveKey(const EVP_PKEY *key)
{
    if (!key)
        return false;
    const std::vector<const char *> names = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA
                                                ? std::vector<const char *>{"n", "e"}
                                            : EVP_PKEY_get_base_id(key) == EVP_PKEY_DSA
                                                ? std::vector<const char *>{"p", "q", "g", "pub"}
                                                : std::vector<const char *>{};
    for (const char *name : names) {
        BIGNUM *n = nullptr;
        const bool positive = EVP_PKEY_get_bn_param(key, name, &n) == 1 && n && !BN_is_negative(n) && !BN_is_zero(n);
        BN_free(n);
        if (!positive)
            return false;
    }
    return true;
}

// An extension marked critical says so as DER does (0xFF); OpenSSL takes
// any other byte for true and writes it back as read. Each extension is
// SEQUENCE { OID, [BOOLEAN], OCTET STRING }.
bool derCriticalFlags(const X509 *cert)
{
    for (int i = 0; i < X509_get_ext_count(cert); ++i) {
        unsigned char *bytes = nullptr;
        const int n = i2d_X509_EXTENSION(X509_get_ext(cert, i), &bytes);
        const QByteArray e = n > 0 ? QByteArray(reinterpret_cast<const char *>(bytes), n) : QByteArray();
        OPENSSL_free(bytes);
        if (e.size() < 2)
            return false;
        const int lengthBytes = quint8(e[1]) < 0x80 ? 0 : quint8(e[1]) & 0x7F;
        const qsizetype oid = 2 + lengthBytes;
        if (oid + 2 > e.size() || e[oid] != 0x06)
            return false;
        const qsizetype next = oid + 2 + quint8(e[oid + 1]);
        if (next < e.size() && e[next] == 0x01 && e.mid(next, 3) != QByteArray("\x01\x01\xff", 3))
            return false;
    }
    return true;
}

// Each extension OpenSSL knows holds a value that decodes whole: OpenSSL
// keeps an extension's value as bytes until it is asked for it, and a
// certificate whose extension (a critical one above all) cannot be read
// cannot be checked.
bool extensionsDecode(const X509 *cert)
{
    for (int i = 0; i < X509_get_ext_count(cert); ++i) {
        X509_EXTENSION *e = X509_get_ext(cert, i);
        const X509V3_EXT_METHOD *method = X509V3_EXT_get(e);
        if (!method)
            continue; // one it does not know is kept as bytes
        const ASN1_OCTET_STRING *data = X509_EXTENSION_get_data(e);
        const unsigned char *p = ASN1_STRING_get0_data(data);
        const unsigned char *const end = p + ASN1_STRING_length(data);
        void *value = method->it ? static_cast<void *>(ASN1_item_d2i(nullptr, &p, end - p, ASN1_ITEM_ptr(method->it)))
                      : method->d2i ? method->d2i(nullptr, &p, end - p)
                                    : nullptr;
        const bool whole = value && p == end;
        if (value && method->it)
            ASN1_item_free(static_cast<ASN1_VALUE *>(value), ASN1_ITEM_ptr(method->it));
        else if (value && method->ext_free)
            method->ext_free(value);
        if (!whole)
            return false;
    }
    return true;
}

// The bytes of a certificate are the ones OpenSSL writes for what it read
// (tags, lengths, booleans and numbers in their one DER form), its key
// included: it reads the key's numbers and a boolean in forms that DER
// forbids (a number with a superfluous or missing leading byte, "true" not
// 0xFF), which stricter readers refuse.
bool canonical(X509 *cert, const QByteArray &der)
{
    const auto sameBytes = [](int n, unsigned char *bytes, const QByteArray &want) {
        const bool same = n == want.size() && memcmp(bytes, want.constData(), size_t(n)) == 0;
        OPENSSL_free(bytes);
        return same;
    };
    unsigned char *spki = nullptr;
    const int spkiLength = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &spki);
    unsigned char *key = nullptr;
    const int keyLength = i2d_PUBKEY(X509_get0_pubkey(cert), &key);
    const QByteArray keyAsRead = spkiLength > 0 ? QByteArray(reinterpret_cast<const char *>(spki), spkiLength)
                                                : QByteArray();
    OPENSSL_free(spki);
    if (keyAsRead.isEmpty() || !sameBytes(keyLength, key, keyAsRead))
        return false;
    // The signed part is written again from what was read, not copied.
    unsigned char *tbs = nullptr;
    const int tbsLength = i2d_re_X509_tbs(cert, &tbs);
    OPENSSL_free(tbs);
    unsigned char *all = nullptr;
    const int length = i2d_X509(cert, &all);
    return sameBytes(length, all, der) && tbsLength > 0;
}

// Whether bytes[0, size) are DER elements back to back, each as DER
// writes it: a tag in its one-byte form, a definite length in its
// shortest form, the constructed bit set for SEQUENCE and SET (and the
// other constructed universal types) and clear for the other universal
// types, and the contents of a constructed element DER elements again.
// OpenSSL reads a name from its own bytes and writes those back, so the
// comparison in canonical() does not see a name tagged otherwise.
bool strictDer(const unsigned char *bytes, qsizetype size, int depth)
{
    constexpr int kMaxDepth = 32; // a certificate nests a dozen deep
    if (depth > kMaxDepth)
        return false;
    for (qsizetype at = 0; at < size;) {
        if (size - at < 2)
            return false;
        const quint8 tag = bytes[at];
        const int number = tag & 0x1F;
        const bool constructed = tag & 0x20;
        if (number == 0x1F)
            return false;
        if ((tag & 0xC0) == 0) {
            // EXTERNAL, EMBEDDED PDV, SEQUENCE, SET, CHARACTER STRING
            const bool mustBeConstructed = number == 8 || number == 11 || number == 16 || number == 17 || number == 29;
            if (number == 0 || constructed != mustBeConstructed)
                return false;
        }
        const quint8 first = bytes[at + 1];
        qsizetype header = 2;
        quint64 length = first;
        if (first >= 0x80) {
            const int count = first & 0x7F;
            if (count == 0 || count > 4 || size - at - 2 < count || bytes[at + 2] == 0)
                return false;
            length = 0;
            for (int i = 0; i < count; ++i)
                length = (length << 8) | bytes[at + 2 + i];
            if (length < 0x80)
                return false;
            header += count;
        }
        if (length > quint64(size - at - header))
            return false;
        if (constructed && !strictDer(bytes + at + header, qsizetype(length), depth + 1))
            return false;
        at += header + qsizetype(length);
    }
    return true;
}

} // namespace

std::optional<QString> certificateFault(const QByteArray &der)
{
    // A certificate OpenSSL reads whose signature algorithm it does not
    // know cannot be checked: said as such, not as bytes that do not decode.
    if (const X509Ptr cert = fromDer(der)) {
        const X509_ALGOR *algorithm = X509_get0_tbs_sigalg(cert.get());
        const ASN1_OBJECT *oid = nullptr;
        X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
        int digest = 0, key = 0;
        if (oid && !OBJ_find_sigid_algs(OBJ_obj2nid(oid), &digest, &key)) {
            char text[128] = {};
            OBJ_obj2txt(text, sizeof text, oid, 1);
            ERR_clear_error();
            return QStringLiteral("is signed with an algorithm that is unknown (%1)").arg(QLatin1String(text));
        }
    }
    if (!isCertificate(der))
        return QStringLiteral("does not decode");
    return std::nullopt;
}

bool isCertificate(const QByteArray &der)
{
    // OpenSSL reads more than a certificate may hold: a key that does not
    // decode (decoded only when asked for), a version past 3, a signature
    // that is not whole bytes.
    const X509Ptr cert = fromDer(der);
    const ASN1_BIT_STRING *signature = nullptr;
    const X509_ALGOR *outerAlgorithm = nullptr;
    if (cert)
        X509_get0_signature(&signature, &outerAlgorithm, cert.get());
    // The algorithm named inside the signed part is the one outside it; the
    // times and names are what their types say; the bytes are DER.
    const bool ok = cert && positiveKey(X509_get0_pubkey(cert.get())) && derCriticalFlags(cert.get())
                    && extensionsDecode(cert.get())
                    && X509_get_version(cert.get()) >= X509_VERSION_1 && X509_get_version(cert.get()) <= X509_VERSION_3
                    && signature && !((signature->flags & ASN1_STRING_FLAG_BITS_LEFT) && (signature->flags & 0x07))
                    && outerAlgorithm && X509_ALGOR_cmp(X509_get0_tbs_sigalg(cert.get()), outerAlgorithm) == 0
                    && ASN1_TIME_check(X509_get0_notBefore(cert.get())) == 1
                    && ASN1_TIME_check(X509_get0_notAfter(cert.get())) == 1
                    && wellFormedName(X509_get_issuer_name(cert.get()))
                    && wellFormedName(X509_get_subject_name(cert.get())) && canonical(cert.get(), der)
                    && strictDer(reinterpret_cast<const unsigned char *>(der.constData()), der.size(), 0);
    ERR_clear_error();
    return ok;
}

bool certificateMatchesKey(const QByteArray &certDer, EVP_PKEY *key)
{
    X509Ptr cert = fromDer(certDer);
    const bool ok = cert && X509_check_private_key(cert.get(), key) == 1;
    ERR_clear_error();
    return ok;
}

QString keyMismatchMessage(const QString &keyPath, const QString &certificatePath)
{
    return QStringLiteral("the key %1 does not match the certificate %2").arg(keyPath, certificatePath);
}

QByteArray signSha1(EVP_PKEY *key, const QByteArray &data)
{
    return signWith(key, data, EVP_sha1());
}

QByteArray signWith(EVP_PKEY *key, const QByteArray &data, const EVP_MD *digest)
{
    MdCtxPtr ctx(EVP_MD_CTX_new());
    size_t len = 0;
    QByteArray sig;
    if (ctx && EVP_DigestSignInit(ctx.get(), nullptr, digest, nullptr, key) == 1
        && EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(data.constData()),
                          size_t(data.size())) == 1) {
        sig.resize(qsizetype(len));
        if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len,
                           reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) == 1)
            sig.resize(qsizetype(len));
        else
            sig.clear();
    }
    ERR_clear_error();
    return sig;
}

bool verifySha1(const QByteArray &certDer, const QByteArray &signature, const QByteArray &data)
{
    return verifyWith(certDer, signature, data, EVP_sha1());
}

bool verifyWith(const QByteArray &certDer, const QByteArray &signature, const QByteArray &data, const EVP_MD *digest)
{
    X509Ptr cert = fromDer(certDer);
    if (!cert)
        return false;
    EVP_PKEY *pub = X509_get0_pubkey(cert.get());
    MdCtxPtr ctx(EVP_MD_CTX_new());
    const bool ok = pub && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, digest, nullptr, pub) == 1
                    && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                        size_t(signature.size()),
                                        reinterpret_cast<const unsigned char *>(data.constData()),
                                        size_t(data.size())) == 1;
    ERR_clear_error();
    return ok;
}

namespace {

// A DSA signature as real signers store it: its DER value, then zero bytes
// up to the end of a blob sized for the longest such value (`fixedSize`,
// 48 bytes for a 160-bit q). The DER value, or nothing when the blob is no
// DER sequence, holds another byte after it, or runs past that size.
std::optional<QByteArray> dsaSignatureValue(const QByteArray &blob, qsizetype fixedSize)
{
    if (blob.size() < 2 || blob.size() > fixedSize || uchar(blob[0]) != 0x30 || (uchar(blob[1]) & 0x80))
        return std::nullopt;
    const qsizetype whole = 2 + uchar(blob[1]);
    if (whole > blob.size())
        return std::nullopt;
    for (qsizetype i = whole; i < blob.size(); ++i)
        if (blob[i] != 0)
            return std::nullopt;
    return blob.left(whole);
}

} // namespace

bool verifySha1Digest(const QByteArray &certDer, const QByteArray &blob, const QByteArray &digest)
{
    X509Ptr cert = fromDer(certDer);
    if (!cert)
        return false;
    EVP_PKEY *pub = X509_get0_pubkey(cert.get());
    std::optional<QByteArray> dsaValue;
    if (pub && EVP_PKEY_base_id(pub) == EVP_PKEY_DSA && !(dsaValue = dsaSignatureValue(blob, EVP_PKEY_get_size(pub))))
        return false;
    const QByteArray &signature = dsaValue ? *dsaValue : blob;
    EVP_PKEY_CTX *ctx = pub ? EVP_PKEY_CTX_new(pub, nullptr) : nullptr;
    const bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha1()) == 1
                    && EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()),
                                       size_t(signature.size()),
                                       reinterpret_cast<const unsigned char *>(digest.constData()),
                                       size_t(digest.size())) == 1;
    EVP_PKEY_CTX_free(ctx);
    ERR_clear_error();
    return ok;
}

std::vector<QByteArray> sha1OfPrefixes(const QByteArray &data, qint64 from, const std::vector<qint64> &ends)
{
    std::vector<QByteArray> out;
    MdCtxPtr running(EVP_MD_CTX_new()), copy(EVP_MD_CTX_new());
    if (!running || !copy || EVP_DigestInit_ex(running.get(), EVP_sha1(), nullptr) != 1)
        return out;
    qint64 at = from;
    for (const qint64 end : ends) {
        if (end < at || end > data.size())
            return {};
        if (EVP_DigestUpdate(running.get(), data.constData() + at, size_t(end - at)) != 1)
            return {};
        at = end;
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_MD_CTX_copy_ex(copy.get(), running.get()) != 1 || EVP_DigestFinal_ex(copy.get(), md, &len) != 1)
            return {};
        out.emplace_back(reinterpret_cast<const char *>(md), qsizetype(len));
    }
    return out;
}

CertificateInfo describeCertificate(const QByteArray &der)
{
    CertificateInfo info;
    X509Ptr cert = fromDer(der);
    if (!cert)
        return info;
    info.readable = true;
    info.issuer = nameText(X509_get_issuer_name(cert.get()));
    info.subject = nameText(X509_get_subject_name(cert.get()));
    info.notBefore = timeText(X509_get0_notBefore(cert.get()));
    info.notAfter = timeText(X509_get0_notAfter(cert.get()));
    return info;
}

int certificateKeyType(const QByteArray &der)
{
    const X509Ptr cert = fromDer(der);
    const EVP_PKEY *key = cert ? X509_get0_pubkey(cert.get()) : nullptr;
    ERR_clear_error();
    return key ? EVP_PKEY_get_base_id(key) : 0;
}

bool isRsa(EVP_PKEY *key)
{
    return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
}

bool isDsa(EVP_PKEY *key)
{
    return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_DSA;
}

} // namespace sisx::signing
