#pragma once
// Real keys and self-signed certificates for the signing tests, made with
// OpenSSL and written as PEM files.

#include <QByteArray>
#include <QString>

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

} // namespace cvtest
