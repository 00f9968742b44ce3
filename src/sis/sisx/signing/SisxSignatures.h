#pragma once
// The signature chains of a Symbian 9 SIS file: finds them in the
// controller, checks them, and adds or removes one by splicing the
// controller. Everything outside the controller's chains stays as it was,
// except the lengths and checksums that the splice changes: the
// Controller field's length, the Compressed field's sizes (a stored
// controller stays stored, a deflated one is deflated again), the
// controller and data checksums (computed as the writer does) and the
// Contents length. The data area is copied byte for byte.
//
//   QString why;
//   auto file = sisx::signing::SignedSisx::parse(bytes, &why);
//   if (!file) refuse(why);
//   for (const auto &c : file->chains()) show(c);
//   const QByteArray unsigned_ = file->withoutLastChain();

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace sisx::signing {

// The algorithm identifiers that signsis writes.
extern const char *const kRsaSha1Oid; // "1.2.840.113549.1.1.5"
extern const char *const kDsaSha1Oid; // "1.2.840.10040.4.3"

// A file holding more signature chains than this is refused: each chain
// is checked and listed, and no real package carries more than a few.
constexpr std::size_t kMaxChains = 1000;
// Nor may its chains hold more signatures and certificates than this in
// all: each is checked or decoded (a few bytes can stand for one).
constexpr std::size_t kMaxChainEntries = 5000;

// A readable name for an algorithm identifier ("RSA with SHA-1"); the
// identifier itself when it is not known.
QString algorithmName(const QString &oid);

struct Signature
{
    QString algorithm;      // the identifier text
    QByteArray value;       // the signature bytes
};

struct CertificateInfo
{
    QString issuer;
    QString subject;
    QString notBefore;
    QString notAfter;
    bool readable = false;  // false: the DER bytes did not decode
};

struct Chain
{
    qint64 fieldStart = 0;  // offset of the chain field in the controller
    qint64 fieldEnd = 0;    // end of its padding
    std::vector<Signature> signatures;
    QByteArray certificates; // DER certificates, signer first
};

struct ChainReport
{
    QStringList algorithms;
    bool verified = false;  // every signature checks against the signer
    std::vector<CertificateInfo> certificates;
};

class SignedSisx
{
public:
    // Refuses (nullopt, with a reason: what is cut, which field stands out
    // of order, or which chain is damaged) a file that is not a Symbian 9
    // SIS file, whose contents, controller or chains do not parse, or that
    // holds more than kMaxChains chains or kMaxChainEntries entries in
    // them. The contents and the controller hold the fields the format
    // gives, in its order (checksums of 2 bytes). A chain parses when it
    // holds its signatures and one certificate blob and nothing more, the
    // blob's bytes are whole certificates that decode, and each signature
    // whose algorithm signsis knows names the signer's type of key.
    static std::optional<SignedSisx> parse(const QByteArray &file, QString *why = nullptr);

    const std::vector<Chain> &chains() const { return m_chains; }
    // The controller as stored after inflation (field header included).
    const QByteArray &controller() const { return m_controller; }
    // The bytes a new chain's signatures cover: the controller's value up
    // to where the chain is inserted (after every existing chain).
    QByteArray bytesToSign() const;
    // The bytes that chain i's signatures cover.
    QByteArray signedBytes(std::size_t i) const;
    // The data area field as stored (header and padding included).
    QByteArray dataField() const;

    // The whole file with a chain field appended after the existing chains
    // (chainField as encodeChain returns it), or with the last chain gone.
    QByteArray withChain(const QByteArray &chainField) const;
    QByteArray withoutLastChain() const;

    // The stored checksums that do not match the bytes they cover (the
    // compressed controller field, the data field, each with its
    // padding); none when they match or are absent. Real signers leave
    // stale ones over intact contents: what a stale one means depends on
    // the checks of what it covers.
    struct StaleChecksum
    {
        bool controller = false; // else the data checksum
        quint16 stored = 0, computed = 0;
        // "the stored controller checksum 8772 does not match the
        // controller field it covers (6B39)"
        QString sentence() const;
    };
    std::vector<StaleChecksum> staleChecksums() const;
    // Why the data field is not laid out as the format gives it: one
    // array of data units, each one array of file data, each one
    // compressed field, with their element type words; nullopt when it is,
    // or when there is no data field.
    std::optional<QString> dataLayoutFault() const;
    // The data units the data field holds.
    quint64 dataUnitCount() const;

    // Checks every chain against its first certificate. The controller is
    // hashed once for all chains, so the work grows with the file, not with
    // its chains times its length.
    std::vector<ChainReport> report() const;

private:
    QByteArray rebuild(const QByteArray &newControllerValue) const;

    // Where a field's value lies, where its padding ends, and whether its
    // length was written in the 8-byte form (kept when it is rewritten).
    struct Span
    {
        qint64 start = 0, value = 0, valueEnd = 0, padEnd = 0;
        bool longForm = false;
    };

    QByteArray m_file;
    Span m_contents;
    Span m_compressed;
    quint32 m_algorithm = 0;
    QByteArray m_controller;          // inflated
    Span m_ctl;
    qint64 m_insertAt = 0;            // offset in m_controller
    std::vector<Chain> m_chains;
    std::optional<qint64> m_controllerSum, m_dataSum; // where their values lie in m_file
    std::optional<qint64> m_dataAt;                    // the data field's start in m_file
};

// A SignatureCertificateChain field holding the signatures and the DER
// certificates (signer first).
QByteArray encodeChain(const std::vector<Signature> &signatures, const QByteArray &certificatesDer);

// Masks the output markers of the signing tool inside a text that comes
// from a certificate, so that a subject naming "error" cannot pass for the
// tool's own verdict: the second letter of each marker becomes "*".
QString maskMarkers(QString text);

// Whether a character does not print: a control, format, surrogate, line
// or paragraph separator character (a line break, U+2028, a direction
// override such as U+202E), which a name must not hold and a listing must
// not show raw.
bool doesNotPrint(char32_t c);

// A text from a package or a certificate as a listing shows it: each
// character that does not print (a control, format or separator
// character: a line break, U+2028, a direction override; one not
// assigned) written as OpenSSL writes an escaped one ("\U2028",
// "\W000E0001"), so that a name cannot make a line of its own, and the
// markers masked.
QString shownText(const QString &text);

} // namespace sisx::signing
