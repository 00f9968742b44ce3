// makesis: builds a SIS file from a PKG script. One source, two programs:
// CV_MAKESIS_PLATFORM 0 writes the older format (release 6), 1 Symbian 9.
//
//   makesis [-v] [-s] [-p PASSWORD] PKGFILE SISFILE
//
// Output lines end in CR LF and are flushed as written. Errors read
// "<PKGFILE>(<line>) : error: <message>" (or "error: <message>" without a
// line); no other line holds the word, a file name or user text, so the
// caller can watch the output for them. Exit codes: 0 created, 1 error,
// 2 no key password could be had.

#include "build/makesis/PackageBuilder.h"
#include "session/PkgTextFile.h"
#include "sis/legacy/writer/LegacySisWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#ifndef CV_MAKESIS_PLATFORM
#define CV_MAKESIS_PLATFORM 1
#endif

namespace {

constexpr int kPlatform = CV_MAKESIS_PLATFORM;
constexpr int kMaxProgressLines = 100;

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + "\r\n";
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

const char *const kUsage =
    "Usage: makesis [-v] [-s] [-p PASSWORD] PKGFILE SISFILE\r\n"
    "  -v           report progress while packing\r\n"
    "  -s           write a stub: the package description without file data\r\n"
    "  -p PASSWORD  password of the private key of a signature line\r\n";

// The work folder every run makes in the temp folder; a normal exit removes
// it, a killed run leaves it for the caller to clean.
class WorkFolder
{
public:
    WorkFolder()
    {
        QString tmp = qEnvironmentVariable("TMPDIR");
        if (tmp.isEmpty())
            tmp = QStringLiteral("/tmp");
        m_path = QDir(tmp).filePath(QStringLiteral("MKS%1").arg(::getpid()));
        QDir().mkpath(m_path);
    }
    ~WorkFolder() { QDir(m_path).removeRecursively(); }

private:
    QString m_path;
};

struct KeyDeleter { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct X509Deleter { void operator()(X509 *x) const { X509_free(x); } };
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

int passwordCallback(char *buf, int size, int, void *userdata)
{
    const QByteArray *pw = static_cast<const QByteArray *>(userdata);
    if (!pw)
        return -1;
    const int n = int(std::min<qsizetype>(pw->size(), size));
    memcpy(buf, pw->constData(), size_t(n));
    return n;
}

Key loadKey(const QByteArray &pem, const QByteArray *password)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *k = PEM_read_bio_PrivateKey(bio, nullptr, passwordCallback, const_cast<QByteArray *>(password));
    BIO_free(bio);
    return Key(k);
}

QByteArray certificateDer(const QByteArray &bytes)
{
    BIO *bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
    X509 *x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!x) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        x = d2i_X509(nullptr, &p, long(bytes.size()));
    }
    if (!x)
        return {};
    std::unique_ptr<X509, X509Deleter> hold(x);
    const int len = i2d_X509(x, nullptr);
    QByteArray der(len, '\0');
    unsigned char *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(x, &out);
    return der;
}

QByteArray signBytes(EVP_PKEY *key, const QByteArray &data)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    QByteArray sig;
    size_t len = 0;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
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

enum class SignOutcome { Signed, Failed, NoPassword };

// Signs an older-format file: "Writing digital signature", then the key;
// an encrypted key whose password is missing or wrong waits for lines on
// standard input until one fits.
SignOutcome signLegacy(QByteArray &sis, const makesis::SignatureRequest &req, const QString &pkgName,
                       const std::optional<QByteArray> &commandPassword, QString *error)
{
    say(QStringLiteral("Writing digital signature"));
    QFile keyFile(req.keyPath);
    QFile certFile(req.certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the private key file");
        return SignOutcome::Failed;
    }
    if (!certFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate file");
        return SignOutcome::Failed;
    }
    const QByteArray pem = keyFile.readAll();
    const QByteArray cert = certificateDer(certFile.readAll());
    if (cert.isEmpty()) {
        *error = QStringLiteral("the certificate cannot be read");
        return SignOutcome::Failed;
    }
    Q_UNUSED(pkgName);
    const QByteArray given = commandPassword ? *commandPassword : req.password.toUtf8();
    Key key = loadKey(pem, &given);
    if (!key) {
        if (!pem.contains("ENCRYPTED")) {
            *error = QStringLiteral("the private key cannot be read");
            return SignOutcome::Failed;
        }
        std::string line;
        while (!key && std::getline(std::cin, line)) {
            QByteArray pw = QByteArray::fromStdString(line);
            while (pw.endsWith('\r') || pw.endsWith('\n'))
                pw.chop(1);
            key = loadKey(pem, &pw);
        }
        if (!key)
            return SignOutcome::NoPassword;
    }
    const int id = EVP_PKEY_base_id(key.get());
    if (id != EVP_PKEY_RSA && id != EVP_PKEY_DSA) {
        *error = QStringLiteral("only RSA and DSA keys can sign");
        return SignOutcome::Failed;
    }
    const QByteArray sig = signBytes(key.get(), sis);
    if (sig.isEmpty()) {
        *error = QStringLiteral("signing failed");
        return SignOutcome::Failed;
    }
    using sis::legacy::writer::SignatureAlgorithm;
    sis += sis::legacy::writer::signatureBlock(id == EVP_PKEY_RSA ? SignatureAlgorithm::Rsa : SignatureAlgorithm::Dsa,
                                               sig, cert);
    return SignOutcome::Signed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool verbose = false, stub = false;
    std::optional<QByteArray> password;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("-v")) {
            verbose = true;
        } else if (a == QLatin1String("-s")) {
            stub = true;
        } else if (a == QLatin1String("-p") && i + 1 < args.size()) {
            password = args[++i].toUtf8();
        } else if (a.startsWith(u'-') && a.size() > 1) {
            files.clear();
            break;
        } else {
            files << a;
        }
    }
    if (files.size() != 2) {
        std::fputs(kUsage, stdout);
        return 1;
    }
    const QString pkgName = files[0];
    const QString sisName = files[1];
    WorkFolder work;

    say(QStringLiteral("Processing ") + pkgName + QStringLiteral("..."));
    QFile pkgFile(pkgName);
    if (!QFileInfo(pkgName).isFile() || !pkgFile.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("Cannot open file, check filename and access rights"));
        return 1;
    }
    makesis::BuildInput in;
    in.text = session::decodePkgText(pkgFile.readAll());
    in.pkgFolder = QFileInfo(pkgName).absolutePath();
    in.targetPlatform = kPlatform;
    in.stub = stub;
    int lastStep = -1;
    if (verbose) {
        in.progress = [&](int n, int m) {
            const int step = m <= kMaxProgressLines ? n : int(qint64(n) * kMaxProgressLines / m);
            if (step == lastStep && n != m)
                return;
            lastStep = step;
            say(QStringLiteral("Packing file %1 of %2").arg(n).arg(m));
        };
    }
    makesis::BuildOutput out = makesis::buildPackage(in);
    if (!out.errors.empty()) {
        for (const makesis::BuildError &e : out.errors) {
            if (e.line > 0)
                say(QStringLiteral("%1(%2) : error: %3").arg(pkgName).arg(e.line).arg(e.message));
            else
                say(QStringLiteral("error: ") + e.message);
        }
        return 1;
    }
    if (kPlatform == 0 && out.signature && !stub) {
        QString why;
        switch (signLegacy(out.sis, *out.signature, pkgName, password, &why)) {
        case SignOutcome::Signed:
            break;
        case SignOutcome::NoPassword:
            return 2;
        case SignOutcome::Failed:
            say(QStringLiteral("%1(%2) : error: %3").arg(pkgName).arg(out.signature->line).arg(why));
            return 1;
        }
    }
    QSaveFile target(sisName);
    if (!target.open(QIODevice::WriteOnly) || target.write(out.sis) != out.sis.size() || !target.commit()) {
        say(QStringLiteral("error: cannot write the SIS file"));
        return 1;
    }
    say(QStringLiteral("Created ") + sisName);
    return 0;
}
