// OpenSSL 3's EVP key generation refuses DSA keys below 1024 bits; the
// older DSA calls still make them, and 512 is one of the tool's sizes.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "MakekeysTool.h"

#include "InputFile.h"
#include "KeyPassword.h"
#include "OutputCheck.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/SetReaders.h"
#include "sis/sisx/signing/SigningCrypto.h"
#include "sis/sisx/signing/SisxSignatures.h"

#include <QFile>

#include <openssl/dsa.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace makekeys {

using sisx::signing::KeyLoad;
using sisx::signing::KeyPtr;

namespace {

const char kUsage[]
    = "Usage: makekeys -cert [-v] [-len N] [-password P] -dname DN KEY CERT\n"
      "       makekeys -req [-v] [-password P] -dname DN KEY CERT REQ\n"
      "DN: \"CN=name OU=unit OR=organisation CO=country EM=email\" (labels in any order, each once);\n"
      "N: 512, 1024 (default), 2048 or 4096.\n"
      "Without -password the password is read from the environment variable CV_KEY_PASSWORD\n"
      "(when set and not empty): a password on the command line can be read by every local\n"
      "user while makekeys runs.\n";

// Certificates are valid for this many days from their making.
constexpr long kValidityDays = 365;

struct Failure
{
    QString reason;
};

struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
struct ReqFree
{
    void operator()(X509_REQ *r) const { X509_REQ_free(r); }
};
struct NameFree
{
    void operator()(X509_NAME *n) const { X509_NAME_free(n); }
};
struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, qsizetype(n)) : QByteArray();
}

struct Options
{
    QString mode;
    bool verbose = false;
    int bits = 1024;
    std::optional<QString> password;
    std::optional<QString> dname;
    QStringList files;
};

std::optional<Options> parseArgs(const QStringList &args, QString &why)
{
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (a == QLatin1String("-cert") || a == QLatin1String("-req")) {
            if (!o.mode.isEmpty()) {
                why = QStringLiteral("choose one of -cert and -req");
                return std::nullopt;
            }
            o.mode = a.mid(1);
        } else if (a == QLatin1String("-v")) {
            o.verbose = true;
        } else if (a == QLatin1String("-len")) {
            const std::optional<QString> v = value();
            const int bits = v ? v->toInt() : 0;
            if (bits != 512 && bits != 1024 && bits != 2048 && bits != 4096) {
                why = QStringLiteral("key length must be 512, 1024, 2048 or 4096");
                return std::nullopt;
            }
            o.bits = bits;
        } else if (a == QLatin1String("-password")) {
            o.password = value();
            if (!o.password) {
                why = QStringLiteral("-password needs a value");
                return std::nullopt;
            }
        } else if (a == QLatin1String("-dname")) {
            o.dname = value();
            if (!o.dname) {
                why = QStringLiteral("-dname needs a value");
                return std::nullopt;
            }
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            why = QStringLiteral("unknown option ") + a;
            return std::nullopt;
        } else {
            o.files << a;
        }
    }
    if (o.mode.isEmpty())
        why = QStringLiteral("choose -cert or -req");
    else if (!o.dname)
        why = QStringLiteral("-dname is missing");
    else if (o.files.size() != (o.mode == QLatin1String("cert") ? 2 : 3))
        why = QStringLiteral("wrong number of files");
    if (!why.isEmpty())
        return std::nullopt;
    return o;
}

std::unique_ptr<X509_NAME, NameFree> makeName(const DistinguishedName &dn)
{
    // A subject without a common name names nobody: "CO=GB" alone, "" or
    // "CN=" would make a certificate that every listing shows blank.
    if (dn.commonName.trimmed().isEmpty())
        throw Failure{QStringLiteral("the name has no common name: give one as \"CN=name\" in -dname")};
    std::unique_ptr<X509_NAME, NameFree> name(X509_NAME_new());
    const std::pair<const char *, const QString *> parts[] = {
        {"CN", &dn.commonName}, {"OU", &dn.unit},          {"O", &dn.organisation},
        {"C", &dn.country},     {"emailAddress", &dn.email},
    };
    // OpenSSL takes any two characters as a country ("G1"); a country is
    // two letters.
    const auto isCountry = [](const QString &c) {
        return c.size() == 2 && std::all_of(c.begin(), c.end(), [](QChar ch) {
                   return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
               });
    };
    for (const auto &[field, value] : parts) {
        if (value->isEmpty())
            continue;
        if (value == &dn.country && !isCountry(*value))
            throw Failure{QStringLiteral("the name's C value \"%1\" is not allowed (two letters)").arg(*value)};
        const QByteArray utf8 = value->toUtf8();
        if (X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()), -1,
                                       0)
            != 1)
            throw Failure{QStringLiteral("the name's %1 value \"%2\" is not allowed%3")
                              .arg(QLatin1String(field), *value,
                                   QLatin1String(field) == QLatin1String("C") ? QStringLiteral(" (two letters)")
                                                                              : QString())};
    }
    return name;
}

// The subject of -dname; empty receives the labels given without a value,
// which the subject leaves out.
std::unique_ptr<X509_NAME, NameFree> subjectOf(const QString &dname, QStringList &empty)
{
    QString fault;
    const DistinguishedName dn = parseDname(dname, &fault, &empty);
    if (!fault.isEmpty())
        throw Failure{fault};
    return makeName(dn);
}

// Said once the outputs are written, so that a question still opens the
// output and a failure stays the one line of its own.
void sayLeftOut(const Console &console, const QStringList &empty)
{
    if (empty.isEmpty())
        return;
    console.write(QStringLiteral("Note: %1 empty in -dname: the subject leaves %2 out\n")
                      .arg(empty.join(QStringLiteral(", ")) + (empty.size() == 1 ? QStringLiteral(" was")
                                                                                  : QStringLiteral(" were")),
                           empty.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
                      .toUtf8());
}

KeyPtr generateDsa(int bits)
{
    DSA *dsa = DSA_new();
    if (!dsa || DSA_generate_parameters_ex(dsa, bits, nullptr, 0, nullptr, nullptr, nullptr) != 1
        || DSA_generate_key(dsa) != 1) {
        DSA_free(dsa);
        throw Failure{QStringLiteral("the DSA key could not be made")};
    }
    KeyPtr key(EVP_PKEY_new());
    EVP_PKEY_assign_DSA(key.get(), dsa);
    return key;
}

QByteArray keyPem(EVP_PKEY *key, const QByteArray &password)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    const int ok = password.isEmpty()
                       ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                       : PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), password.constData(),
                                                       int(password.size()), nullptr, nullptr);
    if (ok != 1)
        throw Failure{QStringLiteral("the key could not be written as PEM")};
    return bioBytes(bio.get());
}

QByteArray selfSignedPem(EVP_PKEY *key, X509_NAME *name)
{
    std::unique_ptr<X509, X509Free> x(X509_new());
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F; // a positive serial number
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
    BN_free(bn);
    X509_set_version(x.get(), 2);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 60L * 60 * 24 * kValidityDays);
    X509_set_subject_name(x.get(), name);
    X509_set_issuer_name(x.get(), name);
    X509_set_pubkey(x.get(), key);
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (X509_sign(x.get(), key, EVP_sha256()) <= 0 || X509_verify(x.get(), key) != 1
        || PEM_write_bio_X509(bio.get(), x.get()) != 1)
        throw Failure{QStringLiteral("the certificate could not be signed")};
    return bioBytes(bio.get());
}

QByteArray requestPem(EVP_PKEY *key, X509_NAME *name)
{
    std::unique_ptr<X509_REQ, ReqFree> req(X509_REQ_new());
    X509_REQ_set_version(req.get(), 0);
    X509_REQ_set_subject_name(req.get(), name);
    X509_REQ_set_pubkey(req.get(), key);
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (X509_REQ_sign(req.get(), key, EVP_sha256()) <= 0)
        throw Failure{QStringLiteral("the request could not be signed")};
    // The key's public half matched the certificate; a private half of
    // another pair still signs, and only the check tells.
    if (X509_REQ_verify(req.get(), key) != 1)
        throw Failure{QStringLiteral("the request's signature does not verify: the key's private half does not "
                                     "belong to its public half")};
    if (PEM_write_bio_X509_REQ(bio.get(), req.get()) != 1)
        throw Failure{QStringLiteral("the request could not be written as PEM")};
    return bioBytes(bio.get());
}

struct Output
{
    QString path;
    QByteArray bytes;
    bool ownerOnly = false;   // a private key: nobody else may read it, ever
};

// Writes every file or none of the new ones: each goes to a temporary file
// first, and the renames come only after all were written; a failure puts
// the old files back (an old key never goes without its certificate).
void writeAll(const std::vector<Output> &files)
{
    fileid::FileSetReplacement set;
    for (const Output &o : files)
        set.add(o.path, fileid::WriteOptions{o.ownerOnly ? 0600 : -1, true});
    for (size_t i = 0; i < files.size(); ++i)
        if (!set.write(qsizetype(i), files[i].bytes))
            break;
    if (!set.commit()) {
        QString said = set.message();
        said.replace(0, 1, said.left(1).toLower());   // "cannot write ..." after "makekeys: "
        throw Failure{said};
    }
}

// The files of the command line, as one file each: no output may be an
// input or another output.
std::optional<QString> filesClash(const Options &o)
{
    if (o.mode == QLatin1String("cert"))
        return toolreport::outputClash({{QStringLiteral("key"), o.files[0]}, {QStringLiteral("certificate"), o.files[1]}},
                                       {});
    return toolreport::outputClash({{QStringLiteral("request"), o.files[2]}},
                                   {{QStringLiteral("key"), o.files[0]}, {QStringLiteral("certificate"), o.files[1]}});
}

// A key or certificate: a regular file of a few kilobytes (a FIFO, a
// device or a huge file is refused before it is read).
QByteArray readFileOrFail(const QString &path, const char *what)
{
    QString why;
    const std::optional<QByteArray> bytes = toolinput::readInput(path, toolinput::kMaxSmallFileBytes, &why);
    if (!bytes)
        throw Failure{QStringLiteral("cannot read the %1 %2: %3").arg(QLatin1String(what), path, why)};
    return *bytes;
}

// A question for someone at the console. The line end of an answer is
// theirs (echoed as they press Enter), so only an input that ends without
// one needs a line end before the next message.
std::optional<QByteArray> ask(const Console &console, const char *question, const char *what = "answer")
{
    if (console.interactive)
        console.write(question);
    std::optional<QByteArray> answer = console.readLine();
    if (!answer && console.interactive)
        console.write("\n");
    // A line is read only up to the longest password there is: an endless
    // input (/dev/zero) ends here, not in all the memory there is.
    if (answer && answer->size() > toolreport::kMaxPasswordBytes)
        throw Failure{QStringLiteral("the %1 is longer than %2 bytes")
                          .arg(QLatin1String(what))
                          .arg(toolreport::kMaxPasswordBytes)};
    return answer;
}

// A password question: the answer is read without being shown (typing
// hidden before the question, so nothing typed at once is shown either).
std::optional<QByteArray> askSecret(const Console &console, const char *question)
{
    if (console.hideTyping)
        console.hideTyping(true);
    struct Shown
    {
        const Console &console;
        ~Shown()
        {
            if (console.hideTyping)
                console.hideTyping(false);
        }
    } shown{console};
    return ask(console, question, "password");
}

QByteArray askPassword(const Console &console)
{
    // Nobody to ask (input from a file or a pipe): no password.
    if (!console.interactive)
        return {};
    const std::optional<QByteArray> answer = ask(console, "Do you want to use a password (y/n)? ");
    if (!answer || answer->trimmed() != "y")
        return {};
    const std::optional<QByteArray> first = askSecret(console, "Enter password: ");
    const std::optional<QByteArray> second = first ? askSecret(console, "Enter password: ") : std::nullopt;
    if (!first || !second)
        throw Failure{QStringLiteral("no password was given")};
    if (*first != *second)
        throw Failure{QStringLiteral("the two passwords differ")};
    return *first;
}

void makeCertificate(const Options &o, const Console &console)
{
    QStringList empty;
    const auto name = subjectOf(*o.dname, empty);
    const QByteArray password = o.password ? o.password->toUtf8() : askPassword(console);
    // Readers of an encrypted key (signsis among them) take at most this
    // many bytes of password: a key made with a longer one opens nowhere.
    if (password.size() > toolreport::kMaxPasswordBytes)
        throw Failure{QStringLiteral("the password is longer than %1 bytes").arg(toolreport::kMaxPasswordBytes)};
    if (o.verbose)
        console.write(QStringLiteral("Generating a DSA key of %1 bits\n").arg(o.bits).toUtf8());
    const KeyPtr key = generateDsa(o.bits);
    const QByteArray keyText = keyPem(key.get(), password);
    const QByteArray certText = selfSignedPem(key.get(), name.get());
    writeAll({{o.files[0], keyText, true}, {o.files[1], certText}});
    if (o.verbose)
        console.write(QStringLiteral("Created key %1 and certificate %2\n").arg(o.files[0], o.files[1]).toUtf8());
    sayLeftOut(console, empty);
}

void makeRequest(const Options &o, const Console &console)
{
    QStringList empty;
    const auto name = subjectOf(*o.dname, empty);
    // A pair a killed run left half replaced is put whole before either
    // half is read.
    if (const auto failed = fileid::recoverBeforeReading({o.files[0], o.files[1]}))
        throw Failure{*failed};
    const QByteArray keyBytes = readFileOrFail(o.files[0], "key");
    sisx::signing::LoadedKey key = sisx::signing::loadPrivateKey(keyBytes, std::nullopt);
    if (key.status == KeyLoad::NeedsPassword) {
        // -password opens the key; without it the console is asked.
        // A script may give it on standard input, unasked.
        const std::optional<QByteArray> pass = o.password ? o.password->toUtf8() : askSecret(console, "Enter password: ");
        if (!pass)
            throw Failure{QStringLiteral("no password was given")};
        key = sisx::signing::loadPrivateKey(keyBytes, *pass);
        if (key.status == KeyLoad::BadPassword)
            throw Failure{QStringLiteral("the password does not open the key")};
    }
    if (key.status != KeyLoad::Ok)
        throw Failure{QStringLiteral("the key is not a PEM private key")};
    if (!sisx::signing::isDsa(key.key.get()) && !sisx::signing::isRsa(key.key.get()))
        throw Failure{QStringLiteral("the key is neither DSA nor RSA")};
    const std::vector<QByteArray> certs = sisx::signing::loadCertificates(readFileOrFail(o.files[1], "certificate"));
    if (certs.empty())
        throw Failure{QStringLiteral("the certificate cannot be read")};
    bool matches = false;
    for (const QByteArray &c : certs)
        matches |= sisx::signing::certificateMatchesKey(c, key.key.get());
    if (!matches)
        throw Failure{sisx::signing::keyMismatchMessage(o.files[0], o.files[1])};
    writeAll({{o.files[2], requestPem(key.key.get(), name.get())}});
    if (o.verbose)
        console.write(QStringLiteral("Created request %1\n").arg(o.files[2]).toUtf8());
    sayLeftOut(console, empty);
}

} // namespace

DistinguishedName parseDname(const QString &dn, QString *fault, QStringList *emptyLabels)
{
    if (fault)
        fault->clear();
    if (emptyLabels)
        emptyLabels->clear();
    // A control character would go into the subject as it is, and a
    // listing of the certificate would show it raw (a line break, an
    // escape sequence); so would a format or separator character (U+2028
    // breaks a line, U+202E turns the text after it around).
    for (const char32_t c : dn.toUcs4()) {
        if (sisx::signing::doesNotPrint(c)) {
            const bool control = QChar::category(c) == QChar::Other_Control;
            if (fault)
                *fault = QStringLiteral("the name holds a %1 character (U+%2): a name is printable text")
                             .arg(control ? QStringLiteral("control") : QStringLiteral("format or separator"),
                                  QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
            return {};
        }
    }
    static const char *const labels[] = {"CN=", "OU=", "OR=", "CO=", "EM="};
    constexpr int count = 5;
    struct Label
    {
        qsizetype at;
        int which;
    };
    std::vector<Label> found;
    for (int i = 0; i < count; ++i)
        for (qsizetype at = dn.indexOf(QLatin1String(labels[i])); at >= 0;
             at = dn.indexOf(QLatin1String(labels[i]), at + 1))
            if (at == 0 || dn[at - 1] == u' ')
                found.push_back({at, i});
    std::sort(found.begin(), found.end(), [](const Label &a, const Label &b) { return a.at < b.at; });
    DistinguishedName d;
    QString *values[count] = {&d.commonName, &d.unit, &d.organisation, &d.country, &d.email};
    bool seen[count] = {};
    for (std::size_t k = 0; k < found.size(); ++k) {
        const Label &l = found[k];
        if (std::exchange(seen[l.which], true)) {
            if (fault)
                *fault = QStringLiteral("the label %1 stands twice in the name").arg(QLatin1String(labels[l.which]));
            return {};
        }
        const qsizetype begin = l.at + 3;
        const qsizetype end = k + 1 < found.size() ? found[k + 1].at - 1 : dn.size();
        // Blanks around a value only part it from its labels.
        *values[l.which] = dn.mid(begin, end - begin).trimmed();
        if (values[l.which]->isEmpty() && emptyLabels)
            *emptyLabels << QLatin1String(labels[l.which]);
    }
    return d;
}

int run(const QStringList &args, const Console &console, const std::optional<QByteArray> &environmentPassword)
{
    if (args.contains(QLatin1String("--help"))) {
        console.write(kUsage);
        return 0;
    }
    QString why;
    std::optional<Options> o = parseArgs(args, why);
    if (!o) {
        console.write("makekeys: " + why.toUtf8() + "\n" + kUsage);
        if (console.failed)
            console.failed(why);
        return 1;
    }
    if (!o->password && environmentPassword)
        o->password = QString::fromUtf8(*environmentPassword);
    if (const std::optional<QString> clash = filesClash(*o)) {
        console.write("makekeys: " + clash->toUtf8() + "\n");
        if (console.failed)
            console.failed(*clash);
        return 1;
    }
    try {
        if (o->mode == QLatin1String("cert"))
            makeCertificate(*o, console);
        else
            makeRequest(*o, console);
    } catch (const Failure &f) {
        ERR_clear_error();
        console.write("makekeys: " + f.reason.toUtf8() + "\n");
        if (console.failed)
            console.failed(f.reason);
        return 2;
    }
    return 0;
}

} // namespace makekeys
