/*
 * Signs the bytes of an older-format package and hands the signature and certificate to the
 * writer, which makes the block to append. Four checks run in order: key type, key against
 * certificate, signing, verification. Each failure returns at once with error set and block still
 * empty.
 */
#include "packaging/makesis/LegacySignature.h"

#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/signing/SigningCrypto.h"

namespace makesis {

LegacySignature legacySignature(const QByteArray &sis, EVP_PKEY *key, const QByteArray &certDer)
{
    LegacySignature out;
    const int id = EVP_PKEY_base_id(key);
    if (id != EVP_PKEY_RSA && id != EVP_PKEY_DSA) {
        out.error = QStringLiteral("only RSA and DSA keys can sign");
        return out;
    }
    if (!sisx::signing::certificateMatchesKey(certDer, key)) {
        out.error = QStringLiteral("the private key does not belong to the certificate");
        return out;
    }
    // The digest here and in the verification below must stay the same, or every good signature
    // would be refused.
    const QByteArray sig = sisx::signing::signWith(key, sis, EVP_sha256());
    if (sig.isEmpty()) {
        out.error = QStringLiteral("signing failed");
        return out;
    }
    // A key whose public half is the certificate's but whose private half is
    // another's signs without complaint: only a check shows the signature
    // is worthless.
    if (!sisx::signing::verifyWith(certDer, sig, sis, EVP_sha256())) {
        out.error = QStringLiteral("the signature does not verify against the certificate: the private key "
                                   "does not belong to it");
        return out;
    }
    using sis::legacy::writer::SignatureAlgorithm;
    // The key type check above lets two types through, so whatever is not RSA here is DSA. A third
    // type accepted there would be labelled Dsa.
    out.block = sis::legacy::writer::signatureBlock(id == EVP_PKEY_RSA ? SignatureAlgorithm::Rsa
                                                                       : SignatureAlgorithm::Dsa,
                                                    sig, certDer);
    return out;
}

} // namespace makesis
