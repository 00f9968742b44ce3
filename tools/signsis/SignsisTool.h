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
// listing (and says why in `reason`); IN, CERT and KEY are read only when
// they are regular files within their bounds. Every command reads IN
// through one strict reader and gives one verdict on it: a file that
// reader refuses (a field anywhere in the controller that the format does
// not give there, a data index naming no data unit, ...) is refused by
// -o, -s and -u alike, and one whose files do not match its controller is
// neither signed nor unsigned, and its listing fails. IN is signed only
// when each of its signatures matches ("invalid signature" else); -u takes
// off the newest chain whatever the others say. A stored checksum that
// does not match what it covers is damage only where what it covers fails
// a check too (a signature over the controller, a file's hash over the
// data); else the listing notes it and exits 0, and -s and -u write fresh
// checksums and say that the old ones did not match. OUT is written
// through a temporary file renamed over it, so IN may be OUT. OUT that is
// CERT or KEY, as a file, is refused ("file I/O fault, ...").

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "sis/sisx/signing/SisxSignatures.h"

#include <optional>

namespace signsis {

// The largest SIS file signsis reads: it holds the file, the signed copy
// and its read-back in memory at once.
constexpr qint64 kMaxSisFileBytes = qint64(2) << 30;

struct Outcome
{
    QByteArray report;   // lines end in CR LF
    int exitCode = 0;    // 0 or 1
    QString reason;      // of a refusal, when the marker alone does not tell it ("" else)
    bool reasonAlone = false; // standard error tells the reason in place of the marker
};

Outcome run(const QStringList &args, const std::optional<QByteArray> &environmentPassword = std::nullopt);

// The listing of a file's chains (the text after a successful run): an
// empty line, then each chain and its certificates, or the line
// "No primary signatures." (and, when its files do not match, a line
// saying why), then a line for each stored checksum that does not match
// (a note, or damage as above). A signed package whose files do not match
// its controller (readerRefusal) is listed with each matching chain saying
// so. fault, when given, receives why the listing fails (-o then exits 1):
// a chain whose signature does not match, files or checksums that do not
// match; why, when given, why the file is not listed at all (ok false).
QByteArray listing(const QByteArray &sisFile, bool *ok = nullptr, std::optional<QString> *fault = nullptr,
                   QString *why = nullptr);

// Why the project's own SIS reader would not take the file as a whole
// package (damaged, cut, or its data area damaged), or why its data field
// is not laid out as the format gives it; nullopt when it reads it. A
// package it calls damaged is neither signed nor unsigned.
std::optional<QString> readerRefusal(const QByteArray &sisFile, const sisx::signing::SignedSisx &sis);

} // namespace signsis
