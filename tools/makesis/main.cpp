// makesis: builds a SIS file from a PKG script. One source, two programs:
// CV_MAKESIS_PLATFORM 0 writes the older format (release 6), 1 Symbian 9.
//
//   makesis [-v] [-s] [-p PASSWORD] [-d FOLDER] PKGFILE SISFILE
//
// Only the older format is signed here: a Symbian 9 package's signature
// line is left for signsis (standard error says so once), and -p with such
// a line is refused.
// Relative source names are found in FOLDER, or else beside PKGFILE.
// Output lines end in CR LF (the closing "Created <SISFILE>" in LF alone)
// and are flushed as written. Errors read
// "<PKGFILE>(<line>) : error: <message>" (or "error: <message>" without a
// line); no other line holds the word, a file name or user text, so the
// caller can watch the output for them. Of many errors the output holds
// the first hundred and a count. Every failure is also told on standard
// error, once (of many errors, the first and the count): an error line the
// output holds is not repeated where standard error leads to the output. Waiting at a terminal for a
// key password is said there too. Exit codes: 0 created, 1 error, 2 no key
// password could be had.

#include "FailureReport.h"
#include "InputFile.h"
#include "KeyPassword.h"
#include "OutputCheck.h"
#include "RunGuards.h"
#include "packaging/makesis/BuildInputs.h"
#include "packaging/makesis/LegacySignature.h"
#include "packaging/makesis/PackageBuilder.h"
#include "platform/MemoryReuse.h"
#include "platform/files/FileWriter.h"
#include "platform/files/SetReaders.h"
#include "platform/start/ProgramStart.h"
#include "session/PkgTextFile.h"
#include "sis/legacy/writer/LegacySisWriter.h"
#include "sis/sisx/signing/SigningCrypto.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

#ifndef CV_MAKESIS_PLATFORM
#define CV_MAKESIS_PLATFORM 1
#endif

namespace {

constexpr int kPlatform = CV_MAKESIS_PLATFORM;
constexpr int kMaxProgressLines = 100;
constexpr std::size_t kMaxErrorLines = 100;

void say(const QString &line, const char *end = "\r\n")
{
    toolreport::writeOutput(line.toUtf8() + end);
}

// A failure the output does not hold, told on standard error.
void tell(const QString &failure)
{
    toolreport::tell("makesis", failure);
}

// An error line of the output, told on standard error as well.
void sayError(const QString &line)
{
    say(line);
    toolreport::tellAlso("makesis", line);
}

const char *const kUsage =
    "Usage: makesis [-v] [-s] [-p PASSWORD] [-d FOLDER] PKGFILE SISFILE\r\n"
    "  -v           report progress while packing\r\n"
    "  -s           write a stub: the package description without file data\r\n"
    "  -p PASSWORD  password of the private key of a signature line (without -p: the\r\n"
    "               environment variable CV_KEY_PASSWORD, when set and not empty);\r\n"
    "               older format only: a Symbian 9 package is signed by signsis\r\n"
    "  -d FOLDER    find relative source files in FOLDER (default: beside PKGFILE)\r\n";

// A fixed build time for the tests, which compare packages built at
// different moments: CORVANE_TEST_BUILD_TIME, seconds since 1970 (UTC) in
// decimal digits, up to the end of year 9999. Anything else, or nothing:
// the clock.
std::optional<QDateTime> testBuildTime()
{
    const QByteArray value = qgetenv("CORVANE_TEST_BUILD_TIME");
    if (value.isEmpty() || value.size() > 12
        || !std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    constexpr qint64 kEndOf9999 = 253402300799;
    const qint64 seconds = value.toLongLong();
    if (seconds > kEndOf9999)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

using sisx::signing::KeyLoad;
using sisx::signing::KeyPtr;

// The first certificate of the file, PEM or DER, as DER.
QByteArray certificateDer(const QByteArray &bytes)
{
    const std::vector<QByteArray> certs = sisx::signing::loadCertificates(bytes);
    return certs.empty() ? QByteArray() : certs.front();
}

enum class SignOutcome { Signed, Failed, NoPassword };

// Signs an older-format file: "Writing digital signature", then the key;
// an encrypted key whose password is missing or wrong waits for lines on
// standard input, a few tries, until one fits.
SignOutcome signLegacy(QByteArray &sis, const makesis::SignatureRequest &req, const QString &pkgName,
                       const std::optional<QByteArray> &commandPassword, QString *error)
{
    say(QStringLiteral("Writing digital signature"));
    // A pair a killed run left half replaced is put whole before either
    // half is read.
    if (const auto failed = fileid::recoverBeforeReading({req.keyPath, req.certificatePath})) {
        *error = *failed;
        return SignOutcome::Failed;
    }
    // Regular files of a key's or certificate's size only: a pipe or a
    // device would be waited on or read without end.
    QString why;
    const std::optional<QByteArray> keyRead = toolinput::readInput(req.keyPath, toolinput::kMaxSmallFileBytes, &why);
    if (!keyRead) {
        *error = QStringLiteral("cannot read the private key file \"%1\": %2").arg(req.keyPath, why);
        return SignOutcome::Failed;
    }
    const std::optional<QByteArray> certRead =
        toolinput::readInput(req.certificatePath, toolinput::kMaxSmallFileBytes, &why);
    if (!certRead) {
        *error = QStringLiteral("cannot read the certificate file \"%1\": %2").arg(req.certificatePath, why);
        return SignOutcome::Failed;
    }
    const QByteArray &keyBytes = *keyRead;
    const QByteArray cert = certificateDer(*certRead);
    if (cert.isEmpty()) {
        *error = QStringLiteral("the certificate cannot be read");
        return SignOutcome::Failed;
    }
    Q_UNUSED(pkgName);
    const QByteArray given = commandPassword ? *commandPassword : req.password.toUtf8();
    sisx::signing::LoadedKey loaded = sisx::signing::loadPrivateKey(keyBytes, given);
    if (loaded.status == KeyLoad::Unreadable) {
        *error = QStringLiteral("the private key cannot be read");
        return SignOutcome::Failed;
    }
    KeyPtr key = std::move(loaded.key);
    // Someone at a terminal is told what the wait is for (the output, which
    // the build watches, keeps standing at the phrase).
    const bool atTerminal = toolreport::inputIsTerminal();
    if (!key && atTerminal)
        tell(QStringLiteral("the private key \"%1\" needs its password: type it and press Enter").arg(req.keyPath));
    // A few lines are tried, each read no further than the longest
    // password there is: an endless input (/dev/zero, /dev/urandom) ends.
    for (int tries = 0; !key && tries < toolreport::kPasswordTries; ++tries) {
        const std::optional<QByteArray> pw = toolreport::readInputLine();
        if (!pw)
            break;
        if (pw->size() > toolreport::kMaxPasswordBytes) {
            *error = QStringLiteral("a line of more than %1 bytes was given as the password of the private key "
                                    "\"%2\"; no password is that long")
                         .arg(toolreport::kMaxPasswordBytes)
                         .arg(req.keyPath);
            return SignOutcome::NoPassword;
        }
        key = sisx::signing::loadPrivateKey(keyBytes, *pw).key;
        if (!key && atTerminal && tries + 1 < toolreport::kPasswordTries)
            tell(QStringLiteral("that password is not correct: type it again and press Enter"));
    }
    if (!key) {
        *error = QStringLiteral("the password of the private key \"%1\" is not correct").arg(req.keyPath);
        return SignOutcome::NoPassword;
    }
    if (!sisx::signing::certificateMatchesKey(cert, key.get())) {
        *error = sisx::signing::keyMismatchMessage(req.keyPath, req.certificatePath);
        return SignOutcome::Failed;
    }
    const makesis::LegacySignature signature = makesis::legacySignature(sis, key.get(), cert);
    if (!signature.error.isEmpty()) {
        *error = signature.error;
        return SignOutcome::Failed;
    }
    sis += signature.block;
    return SignOutcome::Signed;
}

} // namespace

namespace {

int runMakesis(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool verbose = false, stub = false;
    // Programs hand the password over in the environment: a command line
    // can be read by every local user while makesis runs.
    std::optional<QByteArray> password = toolreport::keyPasswordFromEnvironment();
    bool passwordGiven = false; // -p: the caller asks for a signature line to be signed
    QString searchFolder;
    QString wrong;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help")) {
            toolreport::writeOutput(kUsage);
            return 0;
        }
        if (a == QLatin1String("-v")) {
            verbose = true;
        } else if (a == QLatin1String("-s")) {
            stub = true;
        } else if (a == QLatin1String("-p") && i + 1 < args.size()) {
            password = args[++i].toUtf8();
            passwordGiven = true;
        } else if (a == QLatin1String("-d") && i + 1 < args.size()) {
            searchFolder = args[++i];
        } else if (a.startsWith(QLatin1String("-d")) && a.size() > 2) {
            searchFolder = a.mid(2);
        } else if (a.startsWith(u'-') && a.size() > 1) {
            wrong = QStringLiteral("unknown option \"%1\"").arg(a);
            files.clear();
            break;
        } else {
            files << a;
        }
    }
    if (files.size() != 2) {
        toolreport::writeOutput(kUsage);
        tell(wrong.isEmpty() ? QStringLiteral("a PKG file and a SIS file must be named") : wrong);
        return 1;
    }
    const QString pkgName = files[0];
    const QString sisName = files[1];
    makesis::WorkFolder work;

    say(QStringLiteral("Processing ") + pkgName + QStringLiteral("..."));
    if (!work.failure().isEmpty()) {
        sayError(QStringLiteral("error: ") + work.failure());
        return 1;
    }
    makesis::PkgRead pkgRead = makesis::readPkgFile(pkgName);
    if (pkgRead.tooLarge) {
        sayError(QStringLiteral("error: the PKG file is larger than %1 MiB").arg(makesis::kMaxPkgBytes >> 20));
        return 1;
    }
    if (!pkgRead.bytes) {
        sayError(QStringLiteral("error: cannot read the PKG file \"%1\": %2").arg(pkgName, pkgRead.why));
        return 1;
    }
    std::optional<QByteArray> &pkgBytes = pkgRead.bytes;
    makesis::BuildInput in;
    in.text = session::decodePkgText(*pkgBytes);
    pkgBytes.reset(); // the text is all the build reads
    in.pkgFolder = searchFolder.isEmpty() ? QFileInfo(pkgName).absolutePath() : QDir(searchFolder).absolutePath();
    in.targetPlatform = kPlatform;
    in.stub = stub;
    in.builtAt = testBuildTime();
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
        // The first errors, then how many more: a file of a million faulty
        // lines is not answered with a million lines. Standard error is told
        // the first and the count only.
        const auto errorLine = [&](const makesis::BuildError &e) {
            return e.line > 0 ? QStringLiteral("%1(%2) : error: %3").arg(pkgName).arg(e.line).arg(e.message)
                              : QStringLiteral("error: ") + e.message;
        };
        const std::size_t shown = std::min<std::size_t>(out.errors.size(), kMaxErrorLines);
        for (std::size_t i = 0; i < shown; ++i)
            say(errorLine(out.errors[i]));
        toolreport::tellAlso("makesis", errorLine(out.errors.front()));
        if (out.errorCount > shown) {
            const QString more = QStringLiteral("error: %1 more errors not shown").arg(out.errorCount - shown);
            sayError(more);
        }
        return 1;
    }
    {
        // The PKG file, every source and the key and certificate stay as they are.
        QList<toolreport::RoleFile> read{{QStringLiteral("PKG file"), pkgName}};
        for (const QString &input : makesis::inputsOf(out))
            read.append({QStringLiteral("input file"), input});
        if (const auto clash = toolreport::outputClash({{QStringLiteral("SIS file"), sisName}}, read)) {
            sayError(QStringLiteral("error: ") + *clash);
            return 1;
        }
    }
    if (kPlatform == 1 && !out.signatureLines.empty()) {
        // A Symbian 9 package is signed by signsis, once built (the build
        // does so): its signature lines are left to it, and said to be.
        QStringList lines;
        for (const makesis::SignatureRequest &s : out.signatureLines)
            lines << QString::number(s.line);
        const QString which = lines.size() == 1 ? QStringLiteral("the signature line (line %1)").arg(lines.front())
                                                : QStringLiteral("the signature lines (lines %1)").arg(lines.join(QStringLiteral(", ")));
        if (passwordGiven) {
            sayError(QStringLiteral("%1(%2) : error: makesis does not sign a Symbian 9 package, so -p has no key to "
                                    "open: build without -p and sign the package with signsis")
                         .arg(pkgName)
                         .arg(out.signatureLines.front().line));
            return 1;
        }
        tell(QStringLiteral("%1 holds %2, left for signsis: makesis does not sign a Symbian 9 package (signsis "
                            "signs it once built); the package is written unsigned")
                 .arg(pkgName, which));
    }
    if (kPlatform == 0 && out.signature && !stub) {
        QString why;
        switch (signLegacy(out.sis, *out.signature, pkgName, password, &why)) {
        case SignOutcome::Signed:
            break;
        case SignOutcome::NoPassword:
            // The output stands at the phrase: the caller knows the wait.
            tell(why);
            return 2;
        case SignOutcome::Failed:
            sayError(QStringLiteral("%1(%2) : error: %3").arg(pkgName).arg(out.signature->line).arg(why));
            return 1;
        }
    }
    // A run that leaves its work folder behind has not ended well: said,
    // and nothing written.
    if (const QString left = work.remove(); !left.isEmpty()) {
        sayError(QStringLiteral("error: ") + left);
        return 1;
    }
    const fileid::WriteResult written = fileid::replaceFile(sisName, out.sis);
    if (!written) {
        sayError(QStringLiteral("error: cannot write the SIS file \"%1\": %2").arg(sisName, written.reason));
        return 1;
    }
    // A script takes the package's name from this line: no CR is glued to it.
    say(QStringLiteral("Created ") + sisName, "\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    platform::startProgram();
    platform::keepLargeBuffersForReuse();
    try {
        return toolreport::endOutput("makesis", runMakesis(argc, argv));
    } catch (const std::bad_alloc &) {
        // Signing or writing a package past the memory there is: said, never
        // an abort.
        sayError(QStringLiteral("error: the package does not fit in memory"));
        return toolreport::endOutput("makesis", 1);
    }
}
