/*
 * Makes the signature block of an older-format SIS file: it checks the key type and that key and
 * certificate belong together, signs the file's bytes with SHA-256 and wraps signature and
 * certificate. On failure the block stays unset and the error says why.
 */
#include "build/makesis/LegacySignature.h"

#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/signing/SigningCrypto.h"

namespace makesis {

namespace {

QByteArray signSha256(EVP_PKEY *key, const QByteArray &data)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    QByteArray sig;
    size_t len = 0;
    // The first EVP_DigestSign, with no buffer, gives only the largest size; the second signs and
    // sets the real length, which for DSA can be shorter, hence the second resize.
    if (ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(data.constData()),
                          size_t(data.size())) == 1) {
        sig.resize(qsizetype(len));
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                           reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) == 1)
            sig.resize(qsizetype(len));
        else
            sig.clear();
    }
    EVP_MD_CTX_free(ctx);
    return sig;
}

} // namespace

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
    const QByteArray sig = signSha256(key, sis);
    // signSha256() reports an OpenSSL failure as an empty array.
    if (sig.isEmpty()) {
        out.error = QStringLiteral("signing failed");
        return out;
    }
    using sis::legacy::writer::SignatureAlgorithm;
    // Other key types were refused above, so not RSA means DSA here.
    out.block = sis::legacy::writer::signatureBlock(id == EVP_PKEY_RSA ? SignatureAlgorithm::Rsa
                                                                       : SignatureAlgorithm::Dsa,
                                                    sig, certDer);
    return out;
}

} // namespace makesis
