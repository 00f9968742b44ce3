#pragma once
// Real keys and self-signed certificates for the signing tests, made with
// OpenSSL and written as PEM files (or DER keys).

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

namespace cvtest {

struct KeyFiles
{
    QString key;   // PEM private key (encrypted when a password was given)
    QString cert;  // PEM self-signed certificate
};

enum class KeyKind { Rsa, Dsa };

// Writes <dir>/<stem>.key and <dir>/<stem>.cer; the subject is "CN=<cn>".
// Keys are cached per kind within one test program (generation is slow),
// certificates are made fresh.
KeyFiles makeKeyFiles(const QString &dir, const QString &stem, KeyKind kind, const QString &cn,
                      const QByteArray &password = {});

// Writes the PEM key at pemPath (opened with pemPassword) to derPath as DER
// PKCS#8, encrypted with derPassword when one is given; false on failure.
bool writeDerKey(const QString &pemPath, const QByteArray &pemPassword, const QString &derPath,
                 const QByteArray &derPassword = {});

// Writes to path (PEM) a key that holds the public half of the key
// makeKeyFiles certifies for that kind (RSA n and e; DSA p, q, g and the
// public key) and the private half of another pair: it matches the
// certificate, but what it signs does not verify. False on failure.
bool writeMismatchedKey(const QString &path, KeyKind kind);

// The same key in memory, for any RSA or DSA key (the caller frees it);
// null on failure. The fuzzer signs with it too.
EVP_PKEY *mismatchedKey(EVP_PKEY *certified);

// Replaces key and cert with newKey and newCert as one set of the writer
// (fileid::FileSetReplacement), in a child process killed between the
// set's two renames, as a kill during a key creation leaves a pair: the key
// new, the certificate old, the set's journal beside them. False when the
// child did not end there.
bool splitPairByKill(const QString &key, const QString &cert, const QByteArray &newKey, const QByteArray &newCert);

} // namespace cvtest
