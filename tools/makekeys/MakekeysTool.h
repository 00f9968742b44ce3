#pragma once
// The makekeys stand-in as a function: the command line, a console to ask
// on, and the exit code out.
//
//   makekeys -cert [-v] [-len N] [-password P] -dname DN KEY CERT
//       a new DSA key of N bits (512, 1024, 2048 or 4096; 1024 by default)
//       as PEM (encrypted with a password) and a self-signed certificate;
//       without -password it asks whether to use one when someone is at
//       the console, else the key has none.
//   makekeys -req [-v] -dname DN KEY CERT REQ
//       a PKCS#10 request for the key (DSA or RSA; an encrypted one reads
//       its password from the input, asking for it at a console), after
//       checking it matches the certificate.
//
// Without -password, a password in the environment variable CV_KEY_PASSWORD
// is used unasked: programs that run makekeys hand it over there, never on
// the command line, which every local user can read.
//
// DN is one argument "CN=name OU=unit OR=organisation CO=country EM=mail";
// values may hold blanks (not at their ends), and no control, format or
// separator character. A
// label without a value is left out of the subject, and said once the
// outputs are written. Outputs are written to temporary files renamed
// into place (the key readable by its owner only); exit 0 only when all are
// written, else one line saying why. An output that is an input or another
// output, as a file, is refused before anything is made.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace makekeys {

struct DistinguishedName
{
    QString commonName, unit, organisation, country, email;
};

// Cuts DN at its labels "CN=", "OU=", "OR=", "CO=" and "EM=", in any order,
// each at the start or after a blank; a value runs to the blank before the
// next label, without the blanks around it. A label that is missing leaves
// its value empty; one given twice, or a control, format (U+202E) or line
// or paragraph separator (U+2028, U+2029) character anywhere in DN, is a
// fault, told in `fault` when given ("" when there is none).
// emptyLabels, when given, receives the labels given without a value
// ("OU=").
DistinguishedName parseDname(const QString &dn, QString *fault = nullptr, QStringList *emptyLabels = nullptr);

struct Console
{
    std::function<void(const QByteArray &)> write;
    std::function<std::optional<QByteArray>()> readLine; // without the line end; nullopt at end of input
    // Stops (true) or resumes (false) showing what is typed, around a
    // password's question and answer (may be unset).
    std::function<void(bool)> hideTyping;
    // Someone reads the questions and types the answers: a terminal, or the
    // program's console window. Questions are shown only then.
    bool interactive = false;
    // The reason of a failure, after its line was written (may be unset).
    std::function<void(const QString &)> failed;
};

// environmentPassword: the password the caller took from the environment
// (CV_KEY_PASSWORD, see KeyPassword.h); -password, when given, wins.
int run(const QStringList &args, const Console &console,
        const std::optional<QByteArray> &environmentPassword = std::nullopt);

} // namespace makekeys
