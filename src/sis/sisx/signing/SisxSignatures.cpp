/*
 * Takes a Symbian 9 SIS file apart far enough to read, check, add and remove the signature chains
 * in its controller, and gives changed files back as new bytes. SignedSisx::parse comes first: it
 * inflates the controller, refuses any layout it can't account for, and records the offsets the
 * other methods cut by. Two sets of offsets run side by side: those of the contents, compressed
 * and data fields count in the file, those of the controller and its chains in the inflated
 * controller. To sign, a caller takes bytesToSign, wraps the signature and certificates with
 * encodeChain and passes the field to withChain, which goes through rebuild. The object itself
 * stays as parsed, so a rebuilt file must be parsed again before a further chain is added.
 */
#include "sis/sisx/signing/SisxSignatures.h"

#include "sis/common/Deflate.h"
#include "sis/common/SisChecksums.h"
#include "sis/sisx/SisxCodec.h"
#include "sis/sisx/SisxModel.h"
#include "sis/sisx/SisxParser.h"
#include "sis/sisx/signing/SigningCrypto.h"
#include "sis/sisx/writer/SisxWriter.h"

#include <openssl/evp.h>
#include <functional>

namespace sisx::signing {

// The dotted text as a signature's algorithm field holds it. These two labels are the ones report
// can verify; another one parses, but leaves its chain unverified.
const char *const kRsaSha1Oid = "1.2.840.113549.1.1.5";
const char *const kDsaSha1Oid = "1.2.840.10040.4.3";

namespace {

// A controller larger than this is refused rather than inflated.
constexpr quint64 kMaxController = 64ull * 1024 * 1024;
// The first 32-bit word of the file, which parse tests before it reads anything else.
constexpr quint32 kSisxUid1 = 0x10201A7A;

// Where the next field starts: the value's end rounded up to four bytes, but not past limit. A
// value ending at 21 gives 24 under a limit of 40, and 22 under a limit of 22. The clip lets a
// last field lack its padding, so callers that insist on padding compare with align4 instead.
qint64 paddedEnd(const FieldHeader &h, qint64 limit)
{
    return qMin(limit, align4(h.valueEnd));
}


// Signature (36) element value: algorithm field (38, holding a String of
// whole UTF-16 characters and nothing else), then a Blob, and nothing else.
bool parseSignature(const QByteArray &b, qint64 pos, qint64 end, Signature &out)
{
    FieldHeader alg, text, blob;
    if (!readFieldHeader(b, pos, end, alg) || alg.type != TSignatureAlgorithm)
        return false;
    // UTF-16 takes two bytes a character, so an odd length is refused. The string with its padding
    // must reach exactly to the end of the algorithm field.
    if (!readFieldHeader(b, alg.value, alg.valueEnd, text) || text.type != TString || text.length % 2 != 0
        || paddedEnd(text, alg.valueEnd) != alg.valueEnd)
        return false;
    // The blob starts after the padding of the algorithm field and must fill the rest of the
    // element.
    if (!readFieldHeader(b, paddedEnd(alg, end), end, blob) || blob.type != TBlob || paddedEnd(blob, end) != end)
        return false;
    out.algorithm = getText(b, text.value, qint64(text.length));
    out.value = b.mid(blob.value, qsizetype(blob.length));
    return true;
}

// A chain field holds its signatures and one certificate blob, and nothing
// after them but padding: bytes a reader skips here are bytes another
// reader takes for a field, and a copy carries them on. "" when it parses,
// else what is wrong.
QString parseChain(const QByteArray &b, const FieldHeader &chainField, qint64 padEnd, Chain &out)
{
    // Offsets into the inflated controller, the end including the padding. The start bounds what
    // this chain signs; withoutLastChain cuts out the whole range.
    out.fieldStart = chainField.start;
    out.fieldEnd = padEnd;
    const qint64 end = chainField.valueEnd;
    FieldHeader arr, certs, blob;
    // An array's value begins with one word giving the type of its elements, so its length must be
    // at least 4 before that word is read.
    if (!readFieldHeader(b, chainField.value, end, arr) || arr.type != TArray || arr.length < 4
        || word32(b, arr.value) != TSignature)
        return QStringLiteral("its signature array is damaged");
    // Elements carry no type word of their own, hence readElementHeader here. The first stands
    // just after the array's type word.
    for (qint64 p = arr.value + 4; p < arr.valueEnd;) {
        FieldHeader e;
        Signature s;
        // The count is taken before the signature is added, so the message numbers from 1.
        if (!readElementHeader(b, p, arr.valueEnd, e) || !parseSignature(b, e.value, e.valueEnd, s))
            return QStringLiteral("its signature %1 is damaged").arg(out.signatures.size() + 1);
        out.signatures.push_back(s);
        p = paddedEnd(e, arr.valueEnd);
    }
    if (!readFieldHeader(b, paddedEnd(arr, end), end, certs) || certs.type != TCertificateChain)
        return QStringLiteral("its certificate field is damaged");
    if (paddedEnd(certs, end) != end)
        return QStringLiteral("it holds %1 bytes after its certificate field").arg(end - paddedEnd(certs, end));
    if (!readFieldHeader(b, certs.value, certs.valueEnd, blob) || blob.type != TBlob)
        return QStringLiteral("its certificate field is damaged");
    // Bytes after the blob would escape the certificate check in parse, which sees the blob's
    // value and nothing around it.
    if (paddedEnd(blob, certs.valueEnd) != certs.valueEnd)
        return QStringLiteral("its certificate field holds %1 bytes after its certificates")
            .arg(certs.valueEnd - paddedEnd(blob, certs.valueEnd));
    out.certificates = b.mid(blob.value, qsizetype(blob.length));
    return {};
}

// Why the header of a field (named `what`) at pos did not read within
// what holds it: the file ends before the field does, or else the field
// runs past the one that holds it.
QString fieldFault(const QByteArray &b, qint64 pos, const char *what)
{
    const QString name = QLatin1String(what);
    // Eight bytes are the shortest header: a type word and one length word. With fewer left there
    // is no length to decode.
    if (pos + 8 > b.size())
        return QStringLiteral("the file is cut: it ends (at %1 bytes) inside the header of its %2 field")
            .arg(b.size())
            .arg(name);
    // Decoded again by hand, since a failed readFieldHeader doesn't say which limit was broken. A
    // long length takes more than one word, so the header itself can still run past the file,
    // which the next test catches.
    quint64 length = 0;
    qint64 value = 0;
    decodeLength(b, pos + 4, length, value);
    if (value > b.size())
        return QStringLiteral("the file is cut: it ends (at %1 bytes) inside the header of its %2 field")
            .arg(b.size())
            .arg(name);
    // The bytes left are subtracted rather than the length added to value, as a length near the
    // 64-bit limit would wrap round and seem to fit. The test above keeps the difference from
    // going negative.
    if (length > quint64(b.size() - value))
        return QStringLiteral("the file is cut: its %1 field (at byte %2) holds %3 bytes, the file ends %4 bytes after "
                              "its header")
            .arg(name)
            .arg(pos)
            .arg(length)
            .arg(b.size() - value);
    // The file has room for the field, so the limit it broke is that of its parent.
    return QStringLiteral("its %1 field (at byte %2) runs past the field that holds it, %3 bytes long")
        .arg(name)
        .arg(pos)
        .arg(length);
}

// Why a controller's data index (each one counted from its parent's data
// unit) names no data unit of the `units` the file holds; nullopt when each
// names one. A package with no data units at all (a preinstalled one)
// names the first, which it never reads.
std::optional<QString> dataIndexFault(const Controller &c, quint64 base, quint64 units, int &number)
{
    // Indexes add up down the tree. With a top index of 0, a child of index 1 uses unit 1 and that
    // child's own child of index 2 uses unit 3; a file of three units has only 0 to 2, so the last
    // one is a fault.
    const quint64 unit = base + c.dataIndex;
    // Shared by the whole recursion, so controllers are numbered in the order they are visited.
    // The top one is 1, which makes number 2 "embedded controller 1" in the message.
    const int me = ++number;
    if (unit >= units && !(units == 0 && unit == 0))
        return QStringLiteral("the data index of its %1 (%2) names no data unit: the file holds %3")
            .arg(me == 1 ? QStringLiteral("controller") : QStringLiteral("embedded controller %1").arg(me - 1))
            .arg(c.dataIndex)
            .arg(units);
    std::optional<QString> fault;
    // A std::function because the block calls itself for the bodies of its conditions. The first
    // fault found is kept: once it is set, no further controller is looked at.
    const std::function<void(const InstallBlock &)> block = [&](const InstallBlock &b) {
        for (const Controller &child : b.controllers)
            if (!fault)
                fault = dataIndexFault(child, unit, units, number);
        for (const IfBlock &i : b.ifs) {
            block(i.body);
            for (const ElseIfBranch &e : i.elseIfs)
                block(e.body);
        }
    };
    block(c.install);
    return fault;
}

// The fields a part of the file holds, in their order.
struct FieldOrder
{
    quint32 type;
    const char *name;
};

// The position in the table is the rank orderFault compares, so the order of these rows is the
// rule itself. A field may be left out, but not moved.
const FieldOrder kContentsOrder[] = {
    {TControllerChecksum, "controller checksum"},
    {TDataChecksum, "data checksum"},
    {TCompressed, "compressed controller"},
    {TData, "data"},
};

// The chains come after all they sign and before the data index. That is why parse can place a
// first chain right at the data index.
const FieldOrder kControllerOrder[] = {
    {TInfo, "information"},
    {TSupportedOptions, "options"},
    {TSupportedLanguages, "languages"},
    {TPrerequisites, "prerequisites"},
    {TProperties, "properties"},
    {TLogo, "logo"},
    {TInstallBlock, "install block"},
    {TSignatureCertificateChain, "a signature chain"},
    {TDataIndex, "data index"},
};

// The index of type in the table, or -1 for a type it doesn't list.
template <std::size_t N>
int fieldRank(const FieldOrder (&order)[N], quint32 type)
{
    for (std::size_t i = 0; i < N; ++i)
        if (order[i].type == type)
            return int(i);
    return -1;
}

// The name as a message uses it: "the logo field", but "a signature chain" unchanged, because its
// name already has an article. An unlisted type shows as its number.
template <std::size_t N>
QString fieldName(const FieldOrder (&order)[N], quint32 type)
{
    const int rank = fieldRank(order, type);
    const QString name = rank < 0 ? QString::number(type) : QLatin1String(order[rank].name);
    return name.startsWith(QLatin1String("a ")) ? name : QStringLiteral("the ") + name + QStringLiteral(" field");
}

// Why a field of `type` at byte `at` of `where` ("the file", "the
// controller") may not follow the field of `order` ranked `last` in `part`
// (each field stands once, but those of type `repeatable`); "" when it may,
// and `last` becomes its rank.
template <std::size_t N>
QString orderFault(const FieldOrder (&order)[N], const char *part, const char *where, quint32 type, qint64 at,
                   int &last, quint32 repeatable = 0)
{
    // With the contents table and last at -1, a controller checksum (0) and then the compressed
    // controller (2) pass, the data checksum between them being absent. A data checksum (1) after
    // that is refused, as 1 is below 2.
    const int rank = fieldRank(order, type);
    if (rank >= 0 && (rank > last || (rank == last && type == repeatable))) {
        last = rank;
        return {};
    }
    if (rank < 0)
        return QStringLiteral("its %1 holds a field of type %2 (at byte %3 of %4), a type it holds nowhere")
            .arg(QLatin1String(part), QString::number(type), QString::number(at), QLatin1String(where));
    // last is a real index here: a listed type has rank 0 or more, so while last is still -1 it
    // would have passed above.
    return QStringLiteral("its %1 holds %2 (at byte %3 of %4) after %5: the fields are out of their order")
        .arg(QLatin1String(part), fieldName(order, type), QString::number(at), QLatin1String(where),
             fieldName(order, order[last].type));
}

// Why a signature labelled `oid` cannot come from the key of certificate
// der ("names DSA with SHA-1, and its signer's key is an RSA key"); nullopt
// when it fits, or when the label is none signsis knows (such a signature
// never matches).
std::optional<QString> algorithmMisfit(const QString &oid, const QByteArray &der)
{
    const bool rsa = oid == QLatin1String(kRsaSha1Oid), dsa = oid == QLatin1String(kDsaSha1Oid);
    if (!rsa && !dsa)
        return std::nullopt;
    // 0 for a certificate that does not decode, which would read as "a key of another type". parse
    // runs certificateFault on the certificates first, so such a one is refused with its own
    // reason.
    const int key = certificateKeyType(der);
    if ((rsa && key == EVP_PKEY_RSA) || (dsa && key == EVP_PKEY_DSA))
        return std::nullopt;
    const QString held = key == EVP_PKEY_RSA ? QStringLiteral("an RSA key")
                         : key == EVP_PKEY_DSA ? QStringLiteral("a DSA key")
                                               : QStringLiteral("a key of another type");
    return QStringLiteral("names %1, and its signer's certificate holds %2").arg(algorithmName(oid), held);
}

} // namespace

// An unknown identifier comes back as it is, so the result can be printed without a check.
QString algorithmName(const QString &oid)
{
    if (oid == QLatin1String(kRsaSha1Oid))
        return QStringLiteral("RSA with SHA-1");
    if (oid == QLatin1String(kDsaSha1Oid))
        return QStringLiteral("DSA with SHA-1");
    return oid;
}

// The order of the checks matters: each step reads only offsets that earlier ones have bounded.
// The first fault ends the parse with nullopt, its sentence going to why unless that is null, and
// no partly filled object gets out.
std::optional<SignedSisx> SignedSisx::parse(const QByteArray &file, QString *why)
{
    auto refuse = [why](const QString &reason) -> std::optional<SignedSisx> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // A short file is called cut only if its first word is right: ten bytes starting with that
    // word are a cut SIS file, ten others are no SIS file at all.
    if (file.size() < 16 || word32(file, 0) != kSisxUid1)
        return refuse(file.size() < 16 && file.size() >= 4 && word32(file, 0) == kSisxUid1
                          ? QStringLiteral("the file is cut: it ends (at %1 bytes) inside its 16-byte header").arg(file.size())
                          : QStringLiteral("not a Symbian 9 SIS file"));

    // Keeps a header's offsets for later cutting. The top bit of the length word marks the long
    // form; rebuild writes the field in the same form.
    auto spanOf = [](const QByteArray &bytes, const FieldHeader &h, qint64 limit) {
        Span span;
        span.start = h.start;
        span.value = h.value;
        span.valueEnd = h.valueEnd;
        span.padEnd = paddedEnd(h, limit);
        span.longForm = word32(bytes, h.start + 4) & 0x80000000u;
        return span;
    };
    SignedSisx s;
    s.m_file = file;
    FieldHeader contents;
    // The contents field follows the 16-byte file header.
    if (!readFieldHeader(file, 16, file.size(), contents))
        return refuse(fieldFault(file, 16, "contents"));
    if (contents.type != TContents)
        return refuse(QStringLiteral("no contents field"));
    s.m_contents = spanOf(file, contents, file.size());

    bool found = false;
    FieldHeader compressed;
    int lastRank = -1;
    for (qint64 p = contents.value; p < contents.valueEnd;) {
        FieldHeader h;
        // The type of an unreadable field may be unknown too, so the message goes by position:
        // before the controller is found it names that, afterwards the data.
        if (!readFieldHeader(file, p, contents.valueEnd, h))
            return refuse(fieldFault(file, p, found ? "data" : "controller"));
        // Stricter than paddedEnd, which would clip. From here on a field's padding is known to
        // lie inside the contents.
        if (align4(h.valueEnd) > contents.valueEnd)
            return refuse(QStringLiteral("its contents end inside the padding of the field at byte %1").arg(h.start));
        // The checksums, the controller and the data, each once and in
        // this order: a field anywhere else is covered by nothing a reader
        // checks, and a copy would carry it on.
        if (const QString fault = orderFault(kContentsOrder, "contents", "the file", h.type, h.start, lastRank);
            !fault.isEmpty())
            return refuse(fault);
        // The value is two bytes and its padding two more, so staleChecksums can read a whole word
        // there.
        if ((h.type == TControllerChecksum || h.type == TDataChecksum) && h.length != 2)
            return refuse(QStringLiteral("its %1 (at byte %2) is %3 bytes long, not 2")
                              .arg(fieldName(kContentsOrder, h.type), QString::number(h.start),
                                   QString::number(h.length)));
        if (h.type == TControllerChecksum)
            s.m_controllerSum = h.value;
        else if (h.type == TDataChecksum)
            s.m_dataSum = h.value;
        else if (h.type == TData)
            s.m_dataAt = h.start;
        if (h.type == TCompressed) {
            found = true;
            compressed = h;
        }
        p = paddedEnd(h, contents.valueEnd);
    }
    // The value starts with 12 bytes: a word for the compression and a 64-bit size of the
    // controller once inflated.
    if (!found || compressed.length < 12)
        return refuse(QStringLiteral("no controller"));
    s.m_compressed = spanOf(file, compressed, contents.valueEnd);
    s.m_algorithm = word32(file, compressed.value);
    // This size is the file's own claim, so it is held to the 64 MiB limit before anything is
    // inflated.
    const quint64 size = word64(file, compressed.value + 4);
    if (size > kMaxController)
        return refuse(QStringLiteral("controller too large"));
    const QByteArray stored = file.mid(compressed.value + 12, qsizetype(compressed.length - 12));
    // Uncompressed: the claimed size must be exactly the number of bytes stored.
    if (s.m_algorithm == 0) {
        if (quint64(stored.size()) != size)
            return refuse(QStringLiteral("stored controller size mismatch"));
        s.m_controller = stored;
    } else if (s.m_algorithm == 1) {
        if (!sis::inflateExactly(stored, size, s.m_controller))
            return refuse(QStringLiteral("controller does not inflate"));
    } else {
        return refuse(QStringLiteral("unknown compression"));
    }

    // From here offsets count in the inflated controller, no longer in the file.
    const QByteArray &c = s.m_controller;
    FieldHeader ctl;
    if (!readFieldHeader(c, 0, c.size(), ctl) || ctl.type != TController)
        return refuse(QStringLiteral("no controller field"));
    s.m_ctl = spanOf(c, ctl, c.size());

    qint64 dataIndexAt = -1;
    // Counts signatures and certificates over all chains together, so many small chains meet the
    // limit as one large chain would.
    std::size_t entries = 0;
    qint64 p = ctl.value;
    int lastField = -1;
    while (p < ctl.valueEnd) {
        FieldHeader h;
        if (!readFieldHeader(c, p, ctl.valueEnd, h))
            return refuse(QStringLiteral("damaged controller"));
        const qint64 next = paddedEnd(h, ctl.valueEnd);
        // The controller's fields stand in the format's order, each once
        // but the chains: a field elsewhere (after the last chain, say) is
        // signed by no chain, and signing would carry it on.
        if (const QString fault = orderFault(kControllerOrder, "controller", "the controller", h.type, h.start,
                                             lastField, TSignatureCertificateChain);
            !fault.isEmpty())
            return refuse(fault);
        if (h.type == TSignatureCertificateChain) {
            Chain chain;
            // Tested before the chain is parsed, so at most kMaxChains are ever held.
            if (s.m_chains.size() >= kMaxChains)
                return refuse(QStringLiteral("too many signature chains"));
            const auto chainFault = [&](const QString &what) {
                return refuse(QStringLiteral("signature chain %1 is damaged: %2").arg(s.m_chains.size() + 1).arg(what));
            };
            if (const QString fault = parseChain(c, h, next, chain); !fault.isEmpty())
                return chainFault(fault);
            const std::vector<QByteArray> certs = splitCertificates(chain.certificates);
            entries += chain.signatures.size() + certs.size();
            if (entries > kMaxChainEntries)
                return refuse(QStringLiteral("too many signatures and certificates"));
            // The chain's bytes are whole certificates, each readable: a
            // blob cut short or run on would be copied into every package
            // signed over it.
            qsizetype whole = 0;
            // splitCertificates stops without an error at the first bad element, so the total
            // shows what it left. Two certificates of 700 bytes in a blob of 1500 leave 100 bytes,
            // and the chain is refused.
            for (const QByteArray &der : certs)
                whole += der.size();
            if (whole != chain.certificates.size())
                return chainFault(QStringLiteral("its certificate bytes end in %1 bytes that are no whole certificate")
                                      .arg(chain.certificates.size() - whole));
            for (std::size_t k = 0; k < certs.size(); ++k)
                if (const std::optional<QString> fault = certificateFault(certs[k]))
                    return chainFault(QStringLiteral("its certificate %1 %2").arg(k + 1).arg(*fault));
            // A signature's algorithm is the one of the signer's key: the
            // check itself goes by the key, and would pass an RSA signature
            // labelled DSA.
            for (std::size_t k = 0; k < chain.signatures.size() && !certs.empty(); ++k)
                if (const std::optional<QString> misfit = algorithmMisfit(chain.signatures[k].algorithm, certs.front()))
                    return chainFault(QStringLiteral("its signature %1 %2").arg(k + 1).arg(*misfit));
            s.m_chains.push_back(chain);
        } else if (h.type == TDataIndex && dataIndexAt < 0) {
            // Where a first chain will go if the controller has none yet.
            dataIndexAt = h.start;
        }
        p = next;
    }
    // Every level of the controller as strictly as its top: a field a
    // lenient reader skips inside it is signed and vouched for unseen.
    {
        // The loop above looked at the top fields alone. This parse goes through the nested ones
        // and yields the tree whose embedded controllers dataIndexFault walks.
        Controller tree;
        ParseError error;
        ParseLimits limits;
        limits.strict = true;
        if (!parseController(c, ctl.value, ctl.valueEnd, tree, error, limits))
            return refuse(QStringLiteral("its controller is damaged at byte %1: %2").arg(error.pos).arg(error.what));
        // A controller ending at 1001 in a buffer of 1001 bytes lacks 3 bytes of padding. In a
        // buffer of 1008 it passes here, and the next test finds the 4 bytes after 1004.
        if (align4(ctl.valueEnd) > c.size())
            return refuse(QStringLiteral("its compressed field ends %1 bytes short of its controller's padding")
                              .arg(align4(ctl.valueEnd) - c.size()));
        if (s.m_ctl.padEnd != c.size())
            return refuse(QStringLiteral("its controller is followed by %1 bytes that belong to no field")
                              .arg(c.size() - s.m_ctl.padEnd));
        // dataLayoutFault lets a missing data field pass, so its absence is refused here.
        if (!s.m_dataAt)
            return refuse(QStringLiteral("it has no data field"));
        if (const std::optional<QString> layout = s.dataLayoutFault())
            return refuse(*layout);
        int number = 0;
        if (const std::optional<QString> fault = dataIndexFault(tree, 0, s.dataUnitCount(), number))
            return refuse(*fault);
    }
    // A new chain goes after the last one and so signs those before it too. With no chain it goes
    // before the data index, or at the end of the controller's value if there is none.
    if (!s.m_chains.empty())
        s.m_insertAt = s.m_chains.back().fieldEnd;
    else
        s.m_insertAt = dataIndexAt >= 0 ? dataIndexAt : qMin(p, ctl.valueEnd);
    return s;
}

// Starts after the controller's own header, whose length changes when a chain is added; a
// signature over it would break at once.
QByteArray SignedSisx::bytesToSign() const
{
    return m_controller.mid(m_ctl.value, m_insertAt - m_ctl.value);
}

// For a chain put in by withChain this equals what bytesToSign gave just before, since the chain's
// field starts where the insertion point was.
QByteArray SignedSisx::signedBytes(std::size_t i) const
{
    return m_controller.mid(m_ctl.value, m_chains.at(i).fieldStart - m_ctl.value);
}

// The whole field with header and padding, as the data checksum covers it, or empty when there is
// none.
QByteArray SignedSisx::dataField() const
{
    for (qint64 p = m_contents.value; p < m_contents.valueEnd;) {
        FieldHeader h;
        if (!readFieldHeader(m_file, p, m_contents.valueEnd, h))
            break;
        const qint64 next = paddedEnd(h, m_contents.valueEnd);
        if (h.type == TData)
            return m_file.mid(h.start, next - h.start);
        p = next;
    }
    return {};
}

QString SignedSisx::StaleChecksum::sentence() const
{
    // Four digits with leading zeros, so 0x1F shows as 001F.
    const auto hex = [](quint16 v) { return QString::number(v, 16).toUpper().rightJustified(4, u'0'); };
    const QString what = controller ? QStringLiteral("controller") : QStringLiteral("data");
    return QStringLiteral("the stored %1 checksum %2 does not match the %1 field it covers (%3)")
        .arg(what, hex(stored), hex(computed));
}

// A mismatch is reported here and does not make parse refuse the file. A checksum field the file
// lacks is passed over.
std::vector<SignedSisx::StaleChecksum> SignedSisx::staleChecksums() const
{
    std::vector<StaleChecksum> out;
    const auto compare = [&](const std::optional<qint64> &at, const QByteArray &covered, bool controller) {
        if (!at)
            return;
        // The word read also takes in the two padding bytes, so just its low half is the checksum.
        const quint16 stored = quint16(word32(m_file, *at) & 0xFFFF), computed = sis::crc16(covered);
        if (stored != computed)
            out.push_back({controller, stored, computed});
    };
    // The checksum covers the compressed field as stored, header and padding included, not the
    // inflated controller.
    compare(m_controllerSum, m_file.mid(m_compressed.start, m_compressed.padEnd - m_compressed.start), true);
    compare(m_dataSum, dataField(), false);
    return out;
}

// Empty units count as well, since data indexes go by position. A field that can't be read gives
// 0. The types are not looked at, so parse calls dataLayoutFault first.
quint64 SignedSisx::dataUnitCount() const
{
    FieldHeader field, units;
    if (!m_dataAt || !readFieldHeader(m_file, *m_dataAt, m_contents.valueEnd, field)
        || !readFieldHeader(m_file, field.value, field.valueEnd, units) || units.length < 4)
        return 0;
    quint64 count = 0;
    for (qint64 up = units.value + 4; up < units.valueEnd; ++count) {
        FieldHeader u;
        if (!readElementHeader(m_file, up, units.valueEnd, u))
            break;
        up = paddedEnd(u, units.valueEnd);
    }
    return count;
}

std::optional<QString> SignedSisx::dataLayoutFault() const
{
    if (!m_dataAt)
        return std::nullopt;
    // The value of a field (or element) at pos within end holds exactly
    // one field of `type` (and its padding); for an array, `element` is
    // its element type word. The inner field's header, or nullopt.
    // Each field's padding counts in what holds it, as real writers write it.
    const auto single = [&](const FieldHeader &outer, quint32 type, quint32 element) -> std::optional<FieldHeader> {
        FieldHeader h;
        // The padding must lie inside the outer value: an inner value ending at 117 fits an outer
        // one ending at 120, but not one ending at 117.
        if (!readFieldHeader(m_file, outer.value, outer.valueEnd, h) || h.type != type
            || align4(h.valueEnd) != outer.valueEnd)
            return std::nullopt;
        // The element word is checked for arrays alone; for another type the argument is ignored.
        if (type == TArray && (h.length < 4 || word32(m_file, h.value) != element))
            return std::nullopt;
        return h;
    };
    FieldHeader field;
    if (!readFieldHeader(m_file, *m_dataAt, m_contents.valueEnd, field))
        return QStringLiteral("its data field is cut");
    const std::optional<FieldHeader> units = single(field, TArray, TDataUnit);
    if (!units)
        return QStringLiteral("its data field holds no array of data units alone (an element type word, or bytes "
                              "after the array, are wrong)");
    int unit = 0;
    for (qint64 up = units->value + 4; up < units->valueEnd; ++unit) {
        FieldHeader u;
        if (!readElementHeader(m_file, up, units->valueEnd, u) || align4(u.valueEnd) > units->valueEnd)
            return QStringLiteral("its data unit %1 is cut").arg(unit + 1);
        up = paddedEnd(u, units->valueEnd);
        // A unit of length zero is allowed and has no array to check. up has already moved on, so
        // the loop goes to the next unit.
        if (u.length == 0)
            continue;
        const std::optional<FieldHeader> files = single(u, TArray, TFileData);
        if (!files)
            return QStringLiteral("its data unit %1 holds no array of file data alone (an element type word, or "
                                  "bytes after the array, are wrong)")
                .arg(unit + 1);
        int file = 0;
        for (qint64 fp = files->value + 4; fp < files->valueEnd; ++file) {
            FieldHeader f;
            if (!readElementHeader(m_file, fp, files->valueEnd, f) || align4(f.valueEnd) > files->valueEnd
                || !single(f, TCompressed, 0))
                return QStringLiteral("the file data %1 of its data unit %2 is no compressed field alone")
                    .arg(file + 1)
                    .arg(unit + 1);
            fp = paddedEnd(f, files->valueEnd);
        }
    }
    return std::nullopt;
}

// Bytes before the insertion point stay as they are, so the signatures of earlier chains still
// match. chainField goes in unchanged and must be a complete field, as encodeChain makes it.
QByteArray SignedSisx::withChain(const QByteArray &chainField) const
{
    const QByteArray value = m_controller.mid(m_ctl.value, m_ctl.valueEnd - m_ctl.value);
    const qint64 at = m_insertAt - m_ctl.value;
    return rebuild(value.left(at) + chainField + value.mid(at));
}

// The last chain can go without harm to the rest, as no other chain signs it. Taking out an
// earlier one would change the bytes that later chains sign. A file without chains comes back
// unchanged.
QByteArray SignedSisx::withoutLastChain() const
{
    if (m_chains.empty())
        return m_file;
    const Chain &last = m_chains.back();
    const QByteArray value = m_controller.mid(m_ctl.value, m_ctl.valueEnd - m_ctl.value);
    return rebuild(value.left(last.fieldStart - m_ctl.value) + value.mid(last.fieldEnd - m_ctl.value));
}

QByteArray SignedSisx::rebuild(const QByteArray &newControllerValue) const
{
    using writer::field;
    using writer::u32;
    using writer::u64;
    // Bytes after the controller field inside the inflated buffer stay (a
    // parse refuses any, so there are none).
    const QByteArray controller = field(TController, newControllerValue, m_ctl.longForm) + m_controller.mid(m_ctl.padEnd);
    // The controller is stored in the same way as before, deflated or plain, so the algorithm word
    // can be kept.
    const QByteArray stored = m_algorithm == 1 ? writer::FileData{controller, true, {}}.stored() : controller;
    // The size written is that of the controller before deflating, which parse compares with what
    // it inflates. This field is built ahead of the loop because its checksum stands before it in
    // the file.
    const QByteArray compressed
        = field(TCompressed, u32(m_algorithm) + u64(quint64(controller.size())) + stored, m_compressed.longForm);
    const QByteArray data = dataField();

    QByteArray contents;
    bool replaced = false;
    for (qint64 p = m_contents.value; p < m_contents.valueEnd;) {
        FieldHeader h;
        if (!readFieldHeader(m_file, p, m_contents.valueEnd, h))
            break;
        const qint64 next = paddedEnd(h, m_contents.valueEnd);
        // Both checksums are worked out anew, the data one too although its bytes don't change, so
        // a stale stored value does not live on in the new file. The first two bytes of the word
        // are the field's value.
        if (h.type == TControllerChecksum)
            contents += field(TControllerChecksum, u32(sis::crc16(compressed)).left(2));
        else if (h.type == TDataChecksum)
            contents += field(TDataChecksum, u32(sis::crc16(data)).left(2));
        else if (h.type == TCompressed && !replaced && h.start == m_compressed.start)
            contents += compressed, replaced = true;
        else
            contents += m_file.mid(h.start, next - h.start);
        p = next;
    }
    // The 16-byte file header and whatever follows the contents field are carried over as they
    // were.
    return m_file.left(16) + field(TContents, contents, m_contents.longForm) + m_file.mid(m_contents.padEnd);
}

std::vector<ChainReport> SignedSisx::report() const
{
    std::vector<ChainReport> out;
    // Chain i signs the controller's value up to its own field; the chains
    // stand in file order, so each digest continues the one before.
    std::vector<qint64> ends;
    // With the controller's value at 8 and chains at 508 and 1300, the digests cover bytes 8 to
    // 508 and 8 to 1300.
    for (const Chain &chain : m_chains)
        ends.push_back(chain.fieldStart);
    const std::vector<QByteArray> digests = sha1OfPrefixes(m_controller, m_ctl.value, ends);
    for (std::size_t i = 0; i < m_chains.size(); ++i) {
        const Chain &chain = m_chains[i];
        ChainReport r;
        const std::vector<QByteArray> certs = splitCertificates(chain.certificates);
        // Starts true only if there is something to check; a chain with no signature or no
        // certificate is not verified.
        r.verified = !chain.signatures.empty() && !certs.empty() && i < digests.size();
        // All signatures of the chain must match the key of its first certificate, and one failure
        // settles it. The loop still runs on, to list the algorithm of each.
        for (const Signature &s : chain.signatures) {
            r.algorithms << s.algorithm;
            const bool known = s.algorithm == QLatin1String(kRsaSha1Oid) || s.algorithm == QLatin1String(kDsaSha1Oid);
            // The order of the tests matters: r.verified being true is what guarantees that
            // certs.front() and digests[i] exist.
            if (!known || !r.verified || !verifySha1Digest(certs.front(), s.value, digests[i]))
                r.verified = false;
        }
        // The other certificates are described but play no part in verified, which says nothing
        // about who issued them.
        for (const QByteArray &der : certs)
            r.certificates.push_back(describeCertificate(der));
        out.push_back(r);
    }
    return out;
}

// Writes the layout parseChain reads. The certificates go in as one run of DER with the signer's
// first, since parse and report take the first as the signer's.
QByteArray encodeChain(const std::vector<Signature> &signatures, const QByteArray &certificatesDer)
{
    using writer::field;
    std::vector<QByteArray> elements;
    for (const Signature &s : signatures)
        elements.push_back(field(TSignatureAlgorithm, writer::string(s.algorithm)) + field(TBlob, s.value));
    return field(TSignatureCertificateChain,
                 writer::array(TSignature, elements) + field(TCertificateChain, field(TBlob, certificatesDer)));
}

// Changes the second letter of each marker found, in whatever case, so "error" becomes "e*ror" and
// the result holds none of these phrases.
QString maskMarkers(QString text)
{
    static const char *const markers[] = {"error",          "invalid signature",    "verification failure",
                                          "file I/O fault", "not signed, input file", "No primary signatures"};
    // A pass changes at most one occurrence of each marker, so it repeats until one finds nothing.
    // It must end, because no marker contains the asterisk written.
    for (bool changed = true; changed;) {
        changed = false;
        for (const char *m : markers) {
            const qsizetype at = text.indexOf(QLatin1String(m), 0, Qt::CaseInsensitive);
            if (at >= 0) {
                text[at + 1] = QLatin1Char('*');
                changed = true;
            }
        }
    }
    return text;
}

// Format characters count too: a right-to-left override (U+202E) shows nothing itself but reorders
// the text around it.
bool doesNotPrint(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Makes text fit to show on one line: a line feed becomes \U000A, and a character beyond 16 bits
// gets eight digits, so U+E0001 becomes \W000E0001.
QString shownText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Goes by whole code points, so a surrogate pair is judged as the one character it stands for
    // and not escaped as two halves.
    for (const char32_t c : text.toUcs4()) {
        // One not assigned yet may print some day: escaped as well.
        if (doesNotPrint(c) || QChar::category(c) == QChar::Other_NotAssigned)
            out += c <= 0xFFFF ? QStringLiteral("\\U%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper()
                               : QStringLiteral("\\W%1").arg(uint(c), 8, 16, QLatin1Char('0')).toUpper();
        else
            out += QString::fromUcs4(&c, 1);
    }
    // Masking comes last, so it sees the text exactly as it will be shown, escapes included.
    return maskMarkers(out);
}

} // namespace sisx::signing
