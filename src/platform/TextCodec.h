#pragma once
// The one Windows-1252 table of the program. It stands for the "ANSI code
// page" only inside file contents that come from Windows (PKG text without a
// byte-order mark, .csd bytes, 8-bit names of old SIS files); everything that
// meets the operating system is UTF-8.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>

namespace cp1252 {

// Every byte maps to one character. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of
// the same number, as Windows does, so that decode and encode round-trip.
QString decode(QByteArrayView bytes);

// One byte per character; a character outside the code page becomes '?'
// (one per code point, a surrogate pair included) and clears *ok.
QByteArray encode(const QString &text, bool *ok = nullptr);

bool canEncode(QChar c);

// The character of one byte.
QChar toUnicode(unsigned char byte);

} // namespace cp1252
