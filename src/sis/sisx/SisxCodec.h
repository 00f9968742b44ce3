#pragma once
// The small routines that turn bytes of a Symbian 9 SIS file into the texts
// the reader writes: numbers as hexadecimal or decimal text, field lengths,
// UTF-16 strings and the value formats of versions, dates, times and
// properties. Reads past the end of the buffer contribute nothing, so a
// damaged field gives odd text rather than a stop.

#include <QByteArray>
#include <QString>

namespace sisx {

// The byteLength bytes at 0-based offset as one little-endian unsigned
// number: upper-case hexadecimal, two digits a byte, most significant first
// (hex = true), or decimal. Bytes outside the buffer are left out; an empty
// read gives "" in hexadecimal and "0" in decimal.
QString getData(const QByteArray &bytes, qint64 offset, int byteLength, bool hex);

// Length of a field whose length part starts at offset. When bit 31 of the
// first word is set the 8-byte form is read: the second word times 2^32
// plus the first word with bit 31 cleared. Hexadecimal gives 8 digits for
// the short form and 16 (second word, then first word) for the long form.
QString getByteLength(const QByteArray &bytes, qint64 offset, bool hex);

// 8 hexadecimal digits read as a two's-complement 32-bit number.
QString adjustVal(const QString &hex8);

// byteLength bytes at offset as UTF-16LE text. "" when the text would end
// beyond the buffer; an odd length takes the last character's high byte
// from the byte after the field, or drops it when that byte is missing.
QString getText(const QByteArray &bytes, qint64 offset, qint64 byteLength);

// Value texts of the fixed-format fields.
QString versionText(qint32 major, qint32 minor, qint32 build);  // "1, 0, -1"
QString dateText(int year, int monthZeroBased, int day);         // "25-12-2008"
QString timeText(int hours, int minutes, int seconds);           // "9:5:30"
QString propertyText(qint32 key, qint32 value);                  // "5=-1"
QString hex8(quint32 value);                                     // "0000000D"
QString hex16(quint64 value);                                    // 16 digits
QString hexNoZeros(quint64 value);                               // "1234"

// Little-endian readers that return 0 for bytes outside the buffer.
quint32 word32(const QByteArray &bytes, qint64 offset);
quint64 word64(const QByteArray &bytes, qint64 offset);

// The length part that starts at offset: when bit 31 of the first word is
// set, the second word times 2^32 plus the first word with bit 31 cleared
// (value = offset + 8), else the first word (value = offset + 4). Nothing
// is checked: bytes outside the buffer read as zero.
void decodeLength(const QByteArray &bytes, qint64 offset, quint64 &length, qint64 &value);

// Header of a field (with type word) or of an array element (without).
struct FieldHeader
{
    quint32 type = 0;
    quint64 length = 0;
    qint64 start = 0;      // the type word, or the element's length word
    qint64 value = 0;      // first value byte
    qint64 valueEnd = 0;   // value + length, padding not counted
};

// Reads a header at pos whose value must end at or before limit (and
// inside the buffer). False when the header or the value does not fit.
// The value offset follows the bit that chose the length form.
bool readFieldHeader(const QByteArray &bytes, qint64 pos, qint64 limit, FieldHeader &out);
bool readElementHeader(const QByteArray &bytes, qint64 pos, qint64 limit, FieldHeader &out);

inline qint64 align4(qint64 p) { return (p + 3) & ~qint64(3); }

} // namespace sisx
