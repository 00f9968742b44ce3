#pragma once
// How the outside tools read the files they are named: only a regular file
// (a FIFO, a device, a socket or a folder is refused without waiting on
// it), and none larger than the caller's bound, found from the file's size
// before anything is read. Every input of makesis's neighbours goes through
// here, so that no named file can make a tool wait forever or read more
// than it could ever take.
//
//   QString why;
//   const std::optional<QByteArray> key = toolinput::readInput(path, toolinput::kMaxSmallFileBytes, &why);
//   if (!key) return fail(path + ": " + why);   // "larger than 1048576 bytes"

#include "sis/common/ByteSource.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace toolinput {

// Keys, certificates, palette files: a few kilobytes each (a certificate
// file of a long chain stays far below this).
constexpr qint64 kMaxSmallFileBytes = qint64(1) << 20;
// A command file of arguments: words for thousands of bitmaps.
constexpr qint64 kMaxCommandFileBytes = qint64(16) << 20;

// The file opened for reading as a byte source, once it is known to be a
// regular file of at most maxBytes. Null with the reason in *why ("not a
// regular file", "larger than N bytes", "No such file or directory"); the
// caller names the file.
std::unique_ptr<sis::FileByteSource> openInput(const QString &path, qint64 maxBytes, QString *why);

// The whole file, read through openInput; a file that changes or is cut
// while it is read, or that does not fit in memory, is refused too.
std::optional<QByteArray> readInput(const QString &path, qint64 maxBytes, QString *why);

// The whole of an input opened by openInput (whose first bytes the caller
// may have looked at), as readInput reads it.
std::optional<QByteArray> readOpened(sis::FileByteSource &source, QString *why);

} // namespace toolinput
