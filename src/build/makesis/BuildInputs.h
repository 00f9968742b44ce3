#pragma once
// The files a build reads: the sources, embedded packages, logo and the
// key and certificate of a signature line, found as makesis finds them.
// A build never writes its package over one of them.
//
//   if (const auto input = makesis::inputAt(in, target)) refuse(*input);

#include "build/makesis/PackageBuilder.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace makesis {

// The files a finished build read.
QStringList inputsOf(const BuildOutput &out);

// Every file the build of `in` would read (nothing is read: the script is
// compiled and walked with empty file data).
QStringList buildInputs(const BuildInput &in);

// The input that is the same file as target, in whatever spelling.
std::optional<QString> inputAt(const BuildInput &in, const QString &target);

} // namespace makesis
