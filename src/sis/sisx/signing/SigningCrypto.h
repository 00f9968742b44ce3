#pragma once
// The OpenSSL side of SIS signing: private keys and certificates read from
// files, SHA-1 signatures made and checked, certificates described.

#include "sis/sisx/signing/SisxSignatures.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

namespace sisx::signing {

struct PkeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

enum class KeyLoad {
    Ok,
    Unreadable,     // not a private key at all (PEM or DER)
    NeedsPassword,  // encrypted, and no password was given
    BadPassword,    // encrypted, and the password does not open it
};

struct LoadedKey
{
    KeyLoad status = KeyLoad::Unreadable;
    KeyPtr key;
};

// Reads a private key, PEM or DER; an encrypted one needs password. A PEM
// file may begin with the key's parameters (as a DSA key made with its
// parameters in one step is written): the key after them is read.
LoadedKey loadPrivateKey(const QByteArray &bytes, const std::optional<QByteArray> &password);

// The certificates of a file: every PEM certificate in it, or the whole
// file as one DER certificate. Each is returned as DER; none when the
// bytes hold no readable certificate.
std::vector<QByteArray> loadCertificates(const QByteArray &bytes);

// Splits concatenated DER certificates (a chain's blob). Stops at the
// first element that is not a whole DER sequence.
std::vector<QByteArray> splitCertificates(const QByteArray &der);

// Whether der is one whole certificate in DER, and nothing more: it decodes,
// its public key included, and OpenSSL writes the same bytes for what it
// read; its version, times, names, signature and key's numbers are what
// their types allow; its every element is DER (a short tag, a definite
// length in its shortest form, SEQUENCE and SET constructed and the other
// universal types not). (OpenSSL alone reads more than stricter readers take.)
bool isCertificate(const QByteArray &der);
// Why der is no certificate isCertificate takes, as a chain's refusal says
// it of its certificate: "is signed with an algorithm that is unknown
// (OID)" for one OpenSSL reads whose signature algorithm it does not know,
// "does not decode" for any other; nullopt for a certificate.
std::optional<QString> certificateFault(const QByteArray &der);

bool certificateMatchesKey(const QByteArray &certDer, EVP_PKEY *key);
// What every reader of a key and its certificate says of a key that
// belongs to none of the certificates of its file (a pair split by a kill
// that no recovery put whole, or two files of different pairs): "the key
// K does not match the certificate C".
QString keyMismatchMessage(const QString &keyPath, const QString &certificatePath);

// A SHA-1 signature of data ("" on failure) and its check against the
// public key of a certificate.
QByteArray signSha1(EVP_PKEY *key, const QByteArray &data);
bool verifySha1(const QByteArray &certDer, const QByteArray &signature, const QByteArray &data);
// The same with another digest (the older format's own signature block).
QByteArray signWith(EVP_PKEY *key, const QByteArray &data, const EVP_MD *digest);
bool verifyWith(const QByteArray &certDer, const QByteArray &signature, const QByteArray &data, const EVP_MD *digest);
// The same check against the SHA-1 digest of the data, as a package
// stores the signature: a DSA one may end in zero bytes after its DER
// value (and no other byte) up to the size of the longest signature of its
// key (48 bytes for a 160-bit q), and no further.
bool verifySha1Digest(const QByteArray &certDer, const QByteArray &signature, const QByteArray &digest);

// The SHA-1 digests of data[from, end) for each end of `ends` (ascending,
// none below `from` nor past the data), in one pass over the data: many
// chains each signing a longer prefix cost one hashing of the longest.
std::vector<QByteArray> sha1OfPrefixes(const QByteArray &data, qint64 from, const std::vector<qint64> &ends);

CertificateInfo describeCertificate(const QByteArray &der);

// The type of the public key of a certificate in DER (EVP_PKEY_RSA,
// EVP_PKEY_DSA, ...), 0 when it does not decode.
int certificateKeyType(const QByteArray &der);

// The key type: true for RSA, false for DSA keys.
bool isRsa(EVP_PKEY *key);
bool isDsa(EVP_PKEY *key);

} // namespace sisx::signing
