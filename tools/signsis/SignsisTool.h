#pragma once
// The signsis stand-in as a function: the command line in, the report and
// the exit code out. The program only writes the report to standard output.
//
//   signsis (-cd|-cr) -o -s IN OUT CERT KEY [PASS]   sign, then list OUT
//       without PASS the key's password, if any, is the one the caller
//       took from the environment (CV_KEY_PASSWORD, see KeyPassword.h)
//   signsis -o FILE                                  list
//   signsis -u -o IN OUT                             remove the newest chain, then list OUT
//
// Flags may come in any order. A refusal reports one marker line and no
// listing; OUT is written through a temporary file renamed over it, so IN
// may be OUT. OUT that is CERT or KEY, as a file, is refused ("file I/O
// fault, ...").

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace signsis {

struct Outcome
{
    QByteArray report;   // lines end in CR LF
    int exitCode = 0;    // 0 or 1
};

Outcome run(const QStringList &args, const std::optional<QByteArray> &environmentPassword = std::nullopt);

// The listing of a file's chains (the text after a successful run): an
// empty line, then each chain and its certificates, or the line
// "No primary signatures.".
QByteArray listing(const QByteArray &sisFile, bool *ok = nullptr);

} // namespace signsis
