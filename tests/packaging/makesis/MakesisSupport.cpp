#include "MakesisSupport.h"

#include "sis/legacy/LegacySisReader.h"
#include "sis/sisx/SisxReader.h"
#include "Patience.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace mktest {

// An RSA key (PEM, encrypted with the password when given) and a
// self-signed certificate.
void writeKeyPair(const QString &keyPath, const QString &certPath, const QByteArray &password)
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    if (!key)
        return;
    X509 *cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    BIO *kb = BIO_new(BIO_s_mem());
    if (password.isEmpty())
        PEM_write_bio_PrivateKey(kb, key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_PKCS8PrivateKey(kb, key, EVP_aes_128_cbc(), password.constData(), int(password.size()),
                                      nullptr, nullptr);
    BIO *cb = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cb, cert);
    char *data = nullptr;
    long len = BIO_get_mem_data(kb, &data);
    cvtest::writeFile(keyPath, QByteArray(data, len));
    len = BIO_get_mem_data(cb, &data);
    cvtest::writeFile(certPath, QByteArray(data, len));
    BIO_free(kb);
    BIO_free(cb);
    X509_free(cert);
    EVP_PKEY_free(key);
}


QMap<QString, quint32> embeddedPackages(const QString &script)
{
    QMap<QString, quint32> out;
    static const QRegularExpression re(QStringLiteral("@\"([^\"]+)\"\\s*,\\s*\\((0x[0-9A-Fa-f]+)\\)"));
    for (auto it = re.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        out.insert(QString(m.captured(1)).replace(u'\\', u'/'), m.captured(2).mid(2).toUInt(nullptr, 16));
    }
    return out;
}

QByteArray smallPackage(quint32 uid, int platform)
{
    makesis::BuildInput in;
    in.text = QStringLiteral("&EN\r\n#{\"Sub\"},(0x%1),1,0,0\r\n\"f.txt\"-\"!:\\sub.txt\"\r\n").arg(uid, 8, 16, QLatin1Char('0'));
    in.targetPlatform = platform;
    in.readFile = [](const QString &) { return std::optional<QByteArray>("sub"); };
    return makesis::buildPackage(in).sis;
}

static std::optional<QByteArray> standIn(const QMap<QString, quint32> &embedded, const QString &path, int platform)
{
    for (auto it = embedded.cbegin(); it != embedded.cend(); ++it)
        if (path.endsWith(it.key()))
            return smallPackage(it.value(), platform);
    return path.toUtf8();
}

makesis::BuildOutput buildWithStandIns(const QString &script, int platform, bool stub)
{
    const QMap<QString, quint32> embedded = embeddedPackages(script);
    makesis::BuildInput in;
    in.text = script;
    in.pkgFolder = QStringLiteral("/pkg");
    in.targetPlatform = platform;
    in.stub = stub;
    in.readFile = [&](const QString &path) { return standIn(embedded, path, platform); };
    return makesis::buildPackage(in);
}

void writeStandIns(const QString &script, int platform, const QString &folder)
{
    const QMap<QString, quint32> embedded = embeddedPackages(script);
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (auto it = quoted.globalMatch(script); it.hasNext();) {
        const QString source = it.next().captured(1);
        // A drive or a root of the author's machine cannot be given a file.
        if (source.isEmpty() || source.contains(u':') || source.startsWith(u'/') || source.startsWith(u'\\'))
            continue;
        const QString path = makesis::resolveSource(folder, source);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFileInfo::exists(path))
            cvtest::writeFile(path, *standIn(embedded, path, platform));
    }
}

QString rebuiltScript(const QByteArray &sis, int platform)
{
    const QString dir = cvtest::testDir() + QStringLiteral("/read/");
    if (platform == 1) {
        sisx::SisxReadInput in;
        in.bytes = sis;
        in.filePath = dir + QStringLiteral("out.sisx");
        in.outputRoot = dir;
        const sisx::SisxReadResult r = sisx::readSisx(in);
        return r.outcome == sisx::SisxOutcome::Read && !r.tabScripts.isEmpty() ? r.tabScripts.front() : QString();
    }
    sis::legacy::ReadOptions o;
    o.SisBaseName = QStringLiteral("out");
    o.outputFolder = dir;
    const sis::legacy::LegacySisRead r = sis::legacy::readLegacySis(sis, o);
    return r.outcome == sis::legacy::ReadOutcome::Read ? r.RebuiltScript : QString();
}

QString tool(int platform)
{
    return cvtest::binDir() + (platform ? QStringLiteral("/makesis-sisx") : QStringLiteral("/makesis-legacy"));
}

QStringList ToolRun::lines() const
{
    // Every line ends in CR LF but the closing "Created", in LF alone.
    QString text = out;
    if (text.endsWith(QLatin1Char('\n')) && !text.endsWith(QStringLiteral("\r\n")))
        text.insert(text.size() - 1, QLatin1Char('\r'));
    QStringList l = text.split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.back().isEmpty())
        l.removeLast();
    return l;
}

static ToolRun runProgram(const QString &program, const QStringList &args, const QString &cwd, const QByteArray &input)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted());
    if (!input.isNull())
        p.write(input);
    p.closeWriteChannel();
    // A guard against a hang only, far above any run's time (a run of
    // 400,000 brackets takes seconds, and minutes under the sanitizers).
    EXPECT_TRUE(p.waitForFinished(cvtest::patience(120000)));
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ToolRun run(int platform, const QStringList &args, const QString &cwd, const QByteArray &input)
{
    return runProgram(tool(platform), args, cwd, input);
}

using cvtest::kAddressSanitizer;

ToolRun runBounded(int platform, const QStringList &args, const QString &cwd, const QString &before)
{
    QString script = kAddressSanitizer ? QString() : QStringLiteral("ulimit -v 2000000 || exit 99\n");
    script += before + QStringLiteral("\nexec \"$0\" \"$@\"\n");
    ToolRun r = runProgram(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), script, tool(platform)} + args,
                           cwd, QByteArray());
    EXPECT_NE(r.exitCode, 99) << "the memory bound could not be set";
    return r;
}

bool addressSpaceIsBounded()
{
    return !kAddressSanitizer;
}

QString workDir()
{
    const QString d = cvtest::testDir() + QStringLiteral("/work dir/");
    QDir().mkpath(d);
    return d;
}

QString sisxListing(const QString &path)
{
    QProcess lister;
    lister.start(QStringLiteral("python3"), {cvtest::fixturesDir() + QStringLiteral("/../tools/sisx_list.py"), path});
    if (!lister.waitForFinished(60000) || lister.exitStatus() != QProcess::NormalExit || lister.exitCode() != 0)
        return {};
    return QString::fromUtf8(lister.readAllStandardOutput());
}

} // namespace mktest
