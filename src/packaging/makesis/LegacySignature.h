#pragma once
// The signature block of an older-format package, made only with the key
// of the certificate it carries: a block signed by another key would fail
// every check against that certificate.
//
//   const makesis::LegacySignature s = makesis::legacySignature(sis, key, certDer);
//   if (s.error.isEmpty()) sis += s.block;

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

namespace makesis {

struct LegacySignature
{
    QByteArray block; // to append to the package; empty on failure
    QString error;    // why there is none
};

// Signs the package (RSA or DSA over SHA-256) with key, after checking
// that key belongs to the certificate (DER).
LegacySignature legacySignature(const QByteArray &sis, EVP_PKEY *key, const QByteArray &certDer);

} // namespace makesis
