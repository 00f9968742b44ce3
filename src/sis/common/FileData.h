#pragma once
// Reads a few bytes of a file as one number, the way the callers test a
// file's kind: Form1.ExtractFileData.
//
//   if (sis::extractFileData(path, 1, 4).trimmed() == "10201A7A") ... // Symbian 9 SIS file

#include <QString>

namespace sis {

// The bytes at the 1-based positions firstByte to firstByte + byteCount - 1
// as one little-endian number in upper-case hexadecimal, two digits a byte,
// the last byte first (the bytes 7A 1A 20 10 give "10201A7A"). "" for a
// missing, unreadable or empty file, one shorter than the bytes asked for,
// and for positions or counts out of range (byteCount 1 to 64). The file is
// only opened for reading: never created or changed.
QString extractFileData(const QString &path, qint64 firstByte, qint64 byteCount);

} // namespace sis
