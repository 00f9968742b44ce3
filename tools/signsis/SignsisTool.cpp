#include "SignsisTool.h"

#include "InputFile.h"
#include "OutputCheck.h"
#include "platform/files/FileWriter.h"
#include "platform/files/SetReaders.h"
#include "sis/sisx/SisxReader.h"
#include "sis/sisx/signing/SigningCrypto.h"
#include "sis/sisx/signing/SisxSignatures.h"

#include <QFile>

#include <new>
#include <optional>

namespace signsis {

using namespace sisx::signing;

namespace {

// The output markers the callers look for (exact texts).
const char kSisFileError[] = "SISfile error";
const char kPasswordRead[] = "bad password readerror";
const char kDecrypt[] = "bad decrypterror";
const char kVerification[] = "verification failure";
const char kInvalidSignature[] = "invalid signature";
const char kExpectRsa[] = "expecting an rsa keyerror";
const char kExpectDsa[] = "expecting a dsa keyerror";
const char kCannotRead[] = "encryption error, Cannot read";
const char kNotSigned[] = "not signed, input file";
const char kFileIo[] = "file I/O fault";

const char kUsage[] = "Usage: signsis (-cd|-cr) -o -s IN OUT CERT KEY [PASS]\r\n"
                      "       signsis -o FILE\r\n"
                      "       signsis -u -o IN OUT\r\n"
                      "Signs (-s, with a DSA key for -cd or an RSA key for -cr), unsigns (-u: removes the\r\n"
                      "most recent signature) or lists (-o) the signatures of a Symbian 9 SIS file.\r\n"
                      "Without PASS the key's password is read from the environment variable\r\n"
                      "CV_KEY_PASSWORD (when set and not empty): a password on the command line can be\r\n"
                      "read by every local user while signsis runs.\r\n";

Outcome refuse(const char *marker, const QString &reason = {})
{
    return {QByteArray(marker) + "\r\n", 1, reason};
}

// A key of the other type: the marker callers look for on the output; on
// standard error a sentence in its place (the marker runs "key" and
// "error" together).
Outcome keyTypeRefusal(const char *marker, const QString &keyPath, const char *option, const char *wanted)
{
    Outcome o = refuse(marker, QStringLiteral("expecting %1 key: %2 signs with %1 key, and %3 holds none")
                                   .arg(QLatin1String(wanted), QLatin1String(option), keyPath));
    o.reasonAlone = true;
    return o;
}

// The chains whose signatures do not match the bytes they sign, as a
// reason names them ("primary signature 2 does not match"); nullopt when
// every one matches.
std::optional<QString> brokenChains(const std::vector<ChainReport> &reports)
{
    constexpr int kNamed = 10; // of a thousand chains, a line names a few
    QStringList numbers;
    int more = 0;
    for (std::size_t i = 0; i < reports.size(); ++i)
        if (!reports[i].verified)
            numbers.size() < kNamed ? void(numbers << QString::number(i + 1)) : void(++more);
    if (numbers.isEmpty())
        return std::nullopt;
    if (numbers.size() == 1)
        return QStringLiteral("primary signature %1 does not match").arg(numbers.front());
    QString list = numbers.join(QStringLiteral(", "));
    if (more > 0)
        list += QStringLiteral(" and %1 more").arg(more);
    return QStringLiteral("primary signatures %1 do not match").arg(list);
}

// Why a listing fails: a chain that does not match, or files that do not
// match the controller the signatures sign; nullopt when all match.
std::optional<QString> listingFault(const std::vector<ChainReport> &reports, const std::optional<QString> &dataDamage)
{
    QStringList faults;
    if (const std::optional<QString> broken = brokenChains(reports))
        faults << *broken;
    if (dataDamage)
        faults << QStringLiteral("the signatures vouch for files that do not match: ") + *dataDamage;
    if (faults.isEmpty())
        return std::nullopt;
    return faults.join(QStringLiteral("; "));
}

// A named file read whole, or why not (a FIFO, a device or a folder is
// never waited on, and nothing past the bound is read).
struct Input
{
    std::optional<QByteArray> bytes;
    QString why;
};

Input readAll(const QString &path, qint64 maxBytes)
{
    Input in;
    in.bytes = toolinput::readInput(path, maxBytes, &in.why);
    in.why = path + QStringLiteral(": ") + in.why;
    return in;
}

struct Options
{
    bool sign = false, unsign = false, list = false;
    QString algorithm;   // "d" or "r"
    QStringList paths;
    std::optional<QByteArray> environmentPassword;
    bool help = false;
    bool bad = false;
};

Options parse(const QStringList &args)
{
    Options o;
    for (const QString &a : args) {
        if (a == QLatin1String("-s"))
            o.sign = true;
        else if (a == QLatin1String("-u"))
            o.unsign = true;
        else if (a == QLatin1String("-o"))
            o.list = true;
        else if (a == QLatin1String("-cd") || a == QLatin1String("-cr"))
            o.bad |= !o.algorithm.isEmpty() && o.algorithm != a.mid(2), o.algorithm = a.mid(2);
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            o.help = true;
        else if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
            o.bad = true;
        else
            o.paths << a;
    }
    if (o.sign && o.unsign)
        o.bad = true;
    else if (o.sign)
        o.bad |= o.algorithm.isEmpty() || o.paths.size() < 4 || o.paths.size() > 5;
    else if (o.unsign)
        o.bad |= o.paths.size() != 2 || !o.algorithm.isEmpty();
    else
        o.bad |= !o.list || o.paths.size() != 1 || !o.algorithm.isEmpty();
    return o;
}

QByteArray listingOf(const std::vector<ChainReport> &reports, const std::optional<QString> &dataDamage = {},
                     const QStringList &checksumLines = {});

// What signsis makes of a package, the same for listing, signing and
// unsigning: the strict reader's refusal, or its chains, whether the files
// match the controller, and its stale checksums. A stale checksum is damage
// where what it covers fails a check too (a chain over the controller, the
// files' hashes over the data); over contents that pass every check it is
// a note (real signers leave such checksums), and a copy gets fresh ones.
struct Judgement
{
    std::optional<SignedSisx> sis;
    QString refusal;                      // why the strict reader refuses it
    std::vector<ChainReport> reports;
    std::optional<QString> dataDamage;    // why its files do not match
    std::vector<SignedSisx::StaleChecksum> stale;

    bool damagedSum(const SignedSisx::StaleChecksum &c) const
    {
        return c.controller ? brokenChains(reports).has_value() : dataDamage.has_value();
    }
    // The stale checksums that are damage, as sentences.
    QStringList sumDamage() const
    {
        QStringList out;
        for (const auto &c : stale)
            if (damagedSum(c))
                out << c.sentence();
        return out;
    }
    // The listing's lines for the stale checksums.
    QStringList sumLines() const
    {
        QStringList out;
        for (const auto &c : stale) {
            const QString sentence = c.sentence();
            out << (damagedSum(c) ? sentence.left(1).toUpper() + sentence.mid(1) + QStringLiteral(".")
                                  : QStringLiteral("Note: ") + sentence
                                        + QStringLiteral(", though what it covers passes every other check; "
                                                         "signing or unsigning writes a fresh one."));
        }
        return out;
    }
    // After a copy was written with fresh checksums: what IN held.
    QByteArray replacedSums(const QString &in) const
    {
        QByteArray out;
        for (const auto &c : stale)
            out += (QStringLiteral("Note: in ") + in + QStringLiteral(", ") + c.sentence()
                    + QStringLiteral("; the file written holds a fresh one.\r\n"))
                       .toUtf8();
        return out;
    }
};

Judgement judge(const QByteArray &bytes)
{
    Judgement j;
    j.sis = SignedSisx::parse(bytes, &j.refusal);
    if (!j.sis)
        return j;
    j.reports = j.sis->report();
    j.dataDamage = readerRefusal(bytes, *j.sis);
    j.stale = j.sis->staleChecksums();
    return j;
}

// The end of a run that made `result`: the result is read back and listed
// before it is written, so that a file the listing refuses is never left
// behind, and OUT is written only when everything else has succeeded.
// After signing, every chain must check in the file as written. After
// unsigning the file is written whatever its remaining chains say (taking
// the broken ones off, newest first, is how a package is mended), and its
// listing fails as -o fails when one of them does not match.
Outcome writeAndList(const QString &out, const QByteArray &result, bool withListing, bool chainAdded,
                     const QByteArray &notes)
{
    QString why;
    const std::optional<SignedSisx> back = SignedSisx::parse(result, &why);
    if (!back)
        return refuse(chainAdded ? kVerification : kSisFileError, out + QStringLiteral(" as made: ") + why);
    const std::vector<ChainReport> reports = back->report();
    if (chainAdded && (reports.empty() || brokenChains(reports)))
        return refuse(kVerification);
    const QByteArray text = listingOf(reports);
    const fileid::WriteResult written = fileid::replaceFile(out, result);
    if (!written)
        return refuse(kFileIo, written.message());
    if (!withListing)
        return {notes, 0, {}};
    if (const std::optional<QString> fault = listingFault(reports, std::nullopt))
        return {text + notes, 1, out + QStringLiteral(": ") + *fault};
    return {text + notes, 0, {}};
}

// IN as every command reads it, or the refusal that says why it is neither
// signed nor unsigned: the strict reader's refusal, files that do not match
// the controller, or a stale checksum over a check that fails too (fresh
// ones written over it would hide the damage).
struct Package
{
    Judgement judgement;
    std::optional<Outcome> refusal;
};

Package readPackage(const QString &in, const QByteArray &bytes)
{
    Package p;
    p.judgement = judge(bytes);
    const Judgement &j = p.judgement;
    if (!j.sis)
        p.refusal = refuse(kSisFileError, in + QStringLiteral(": ") + j.refusal);
    else if (j.dataDamage)
        p.refusal = refuse(kSisFileError, in + QStringLiteral(": ") + *j.dataDamage);
    return p;
}

Outcome sign(const Options &o)
{
    const QString &in = o.paths[0], &out = o.paths[1], &certPath = o.paths[2], &keyPath = o.paths[3];
    const std::optional<QByteArray> password
        = o.paths.size() == 5 ? std::optional<QByteArray>(o.paths[4].toUtf8()) : o.environmentPassword;

    const Input input = readAll(in, kMaxSisFileBytes);
    if (!input.bytes)
        return refuse(kSisFileError, input.why);
    const Package package = readPackage(in, *input.bytes);
    if (package.refusal)
        return *package.refusal;
    const std::optional<SignedSisx> &sis = package.judgement.sis;
    if (sis->chains().size() >= kMaxChains)
        return refuse(kSisFileError, in + QStringLiteral(": it holds %1 signature chains, the most a file may hold")
                                              .arg(sis->chains().size()));
    // A phone refuses a package one of whose signatures does not match, and
    // a new signature does not mend the old one: the signed package would
    // not install.
    if (const std::optional<QString> broken = brokenChains(package.judgement.reports))
        return refuse(kInvalidSignature, in + QStringLiteral(": ") + *broken
                                             + QStringLiteral(": a package signed over it does not install "
                                                              "(-u removes the most recent signature)"));

    // A pair a killed run left half replaced is put whole before either
    // half is read.
    if (const auto failed = fileid::recoverBeforeReading({certPath, keyPath}))
        return refuse(kCannotRead, *failed);
    const Input certBytes = readAll(certPath, toolinput::kMaxSmallFileBytes);
    if (!certBytes.bytes)
        return refuse(kCannotRead, certBytes.why);
    const std::vector<QByteArray> certs = loadCertificates(*certBytes.bytes);
    const Input keyBytes = readAll(keyPath, toolinput::kMaxSmallFileBytes);
    if (!keyBytes.bytes)
        return refuse(kCannotRead, keyBytes.why);
    if (certs.empty())
        return refuse(kCannotRead, certPath + QStringLiteral(" holds no certificate"));
    LoadedKey key = loadPrivateKey(*keyBytes.bytes, password);
    switch (key.status) {
    case KeyLoad::Ok: break;
    case KeyLoad::Unreadable:
        return refuse(kCannotRead, keyPath + QStringLiteral(" holds no private key")
                                       + (loadCertificates(*keyBytes.bytes).empty() ? QString()
                                                                                     : QStringLiteral(" (it is a certificate)")));
    case KeyLoad::NeedsPassword: {
        Outcome o = refuse(kPasswordRead, QStringLiteral("the key %1 needs a password, and none was given").arg(keyPath));
        o.reasonAlone = true;
        return o;
    }
    case KeyLoad::BadPassword: {
        Outcome o = refuse(kDecrypt, QStringLiteral("the password does not open %1").arg(keyPath));
        o.reasonAlone = true;
        return o;
    }
    }
    const bool rsa = o.algorithm == QLatin1String("r");
    if (rsa && !isRsa(key.key.get()))
        return keyTypeRefusal(kExpectRsa, keyPath, "-cr", "an RSA");
    if (!rsa && !isDsa(key.key.get()))
        return keyTypeRefusal(kExpectDsa, keyPath, "-cd", "a DSA");

    // The signer's certificate goes first in the chain, the others keep
    // the order of the file.
    QByteArray chainDer;
    bool matched = false;
    for (const QByteArray &c : certs) {
        if (!matched && certificateMatchesKey(c, key.key.get())) {
            chainDer.prepend(c);
            matched = true;
        } else {
            chainDer += c;
        }
    }
    // The marker stays the callers'; the reason names the two files.
    if (!matched)
        return refuse(kVerification, keyMismatchMessage(keyPath, certPath));

    const QByteArray toSign = sis->bytesToSign();
    const QByteArray signature = signSha1(key.key.get(), toSign);
    const QByteArray signer = splitCertificates(chainDer).front();
    if (signature.isEmpty() || !verifySha1(signer, signature, toSign))
        return refuse(kVerification);
    const QString oid = QLatin1String(rsa ? kRsaSha1Oid : kDsaSha1Oid);
    const QByteArray signedFile = sis->withChain(encodeChain({Signature{oid, signature}}, chainDer));

    return writeAndList(out, signedFile, o.list, true, package.judgement.replacedSums(in));
}

Outcome unsign(const Options &o)
{
    const Input input = readAll(o.paths[0], kMaxSisFileBytes);
    if (!input.bytes)
        return refuse(kFileIo, input.why);
    const Package package = readPackage(o.paths[0], *input.bytes);
    if (package.refusal)
        return *package.refusal;
    const Judgement &j = package.judgement;
    if (j.sis->chains().empty())
        return refuse(kNotSigned);
    if (const QStringList sums = j.sumDamage(); !sums.isEmpty())
        return refuse(kSisFileError, o.paths[0] + QStringLiteral(": ") + sums.join(QStringLiteral("; "))
                                         + QStringLiteral(", and a signature over it does not match"));
    return writeAndList(o.paths[1], j.sis->withoutLastChain(), o.list, false, j.replacedSums(o.paths[0]));
}

} // namespace

namespace {

// dataDamage: why the package's files do not match the controller that
// the signatures sign (the reader's reason), when they do not.
QByteArray listingOf(const std::vector<ChainReport> &reports, const std::optional<QString> &dataDamage,
                     const QStringList &checksumLines)
{
    QString text = QStringLiteral("\r\n");
    if (reports.empty()) {
        text += QStringLiteral("No primary signatures.\r\n");
        if (dataDamage)
            text += QStringLiteral("The files the package lists do not match it: ") + shownText(*dataDamage)
                    + QStringLiteral("\r\n");
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const ChainReport &r = reports[i];
        QStringList names;
        for (const QString &a : r.algorithms)
            names << algorithmName(a);
        // A signature vouches for the controller, and the controller for
        // the files by their hashes: with files that do not match, the
        // signature matches the controller only.
        const QString verdict = !r.verified ? QStringLiteral("signature does not match")
                                : dataDamage ? QStringLiteral("the controller matches the signature, but the files it "
                                                              "vouches for do not match the controller: ")
                                                   + shownText(*dataDamage)
                                             : QStringLiteral("signature matches");
        text += QStringLiteral("Primary signature %1: %2, %3\r\n")
                    .arg(i + 1)
                    .arg(shownText(names.join(QStringLiteral(", "))), verdict);
        int n = 0;
        for (const CertificateInfo &c : r.certificates) {
            text += QStringLiteral("  Certificate %1\r\n").arg(++n);
            if (!c.readable) {
                text += QStringLiteral("    (unreadable certificate)\r\n");
                continue;
            }
            text += QStringLiteral("    Issued by: ") + shownText(c.issuer) + QStringLiteral("\r\n");
            text += QStringLiteral("    Issued to: ") + shownText(c.subject) + QStringLiteral("\r\n");
            text += QStringLiteral("    Valid from: ") + shownText(c.notBefore) + QStringLiteral("\r\n");
            text += QStringLiteral("    Valid until: ") + shownText(c.notAfter) + QStringLiteral("\r\n");
        }
        text += QStringLiteral("\r\n");
    }
    for (const QString &line : checksumLines)
        text += line + QStringLiteral("\r\n");
    return text.toUtf8();
}

} // namespace

std::optional<QString> readerRefusal(const QByteArray &sisFile, const SignedSisx &sis)
{
    sisx::SisxReadInput in;
    in.bytes = sisFile;
    in.checkFileData = true;
    const sisx::SisxReadResult r = sisx::readSisx(in);
    if (r.outcome != sisx::SisxOutcome::Read)
        return r.damage.isEmpty() ? QStringLiteral("the SIS reader cannot read it") : r.damage;
    if (r.dataAreaDamaged)
        return r.warnings.isEmpty() ? QStringLiteral("the data area of the file is cut or damaged")
                                    : r.warnings.first();
    return sis.dataLayoutFault();
}

QByteArray listing(const QByteArray &sisFile, bool *ok, std::optional<QString> *fault, QString *why)
{
    const Judgement j = judge(sisFile);
    if (ok)
        *ok = j.sis.has_value();
    if (!j.sis) {
        if (why)
            *why = j.refusal;
        return {};
    }
    if (fault) {
        *fault = listingFault(j.reports, j.dataDamage);
        if (const QStringList sums = j.sumDamage(); !sums.isEmpty())
            *fault = (*fault ? **fault + QStringLiteral("; ") : QString()) + sums.join(QStringLiteral("; "));
    }
    return listingOf(j.reports, j.dataDamage, j.sumLines());
}

namespace {

Outcome runParsed(const Options &o);

} // namespace

Outcome run(const QStringList &args, const std::optional<QByteArray> &environmentPassword)
{
    Options o = parse(args);
    o.environmentPassword = environmentPassword;
    // A file within the bounds can still not fit in the memory left.
    try {
        return runParsed(o);
    } catch (const std::bad_alloc &) {
        return refuse(kSisFileError, QStringLiteral("not enough memory"));
    }
}

namespace {

Outcome runParsed(const Options &o)
{
    if (o.help)
        return {kUsage, 0, {}};
    if (o.bad)
        return {QByteArray("signsis: unexpected arguments\r\n") + kUsage, 1, {}};
    // The package may be signed in place; the key and certificate never
    // give way to it.
    if (o.sign)
        if (const auto clash = toolreport::outputClash({{QStringLiteral("output"), o.paths[1]}},
                                                       {{QStringLiteral("certificate"), o.paths[2]},
                                                        {QStringLiteral("key"), o.paths[3]}}))
            return {QByteArray(kFileIo) + ", " + clash->toUtf8() + "\r\n", 1, {}};
    if (o.sign)
        return sign(o);
    if (o.unsign)
        return unsign(o);
    const Input input = readAll(o.paths[0], kMaxSisFileBytes);
    if (!input.bytes)
        return refuse(kSisFileError, input.why);
    bool ok = false;
    std::optional<QString> fault;
    QString why;
    const QByteArray text = listing(*input.bytes, &ok, &fault, &why);
    if (!ok)
        return refuse(kSisFileError, o.paths[0] + QStringLiteral(": ") + why);
    if (fault)
        return {text, 1, o.paths[0] + QStringLiteral(": ") + *fault};
    return {text, 0, {}};
}

} // namespace

} // namespace signsis
