#pragma once
// The small routines that turn bytes of a Symbian 9 SIS file into the texts
// the reader writes: numbers as hexadecimal or decimal text, field lengths,
// UTF-16 strings and the value formats of versions, dates, times and
// properties. Reads past the end of the buffer contribute nothing, so a
// damaged field gives odd text rather than a stop.

#include <QByteArray>
#include <QString>

namespace sis {
class TextArena;
}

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
QString hexNoZeros(quint64 value, sis::TextArena &texts);        // the same, cut from texts

namespace detail {
quint32 word32Partial(const QByteArray &bytes, qint64 offset);

// The little-endian words at `at`, which the caller has bounded.
inline quint32 le32(const char *at)
{
    const uchar *p = reinterpret_cast<const uchar *>(at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint64 le64(const char *at)
{
    return quint64(le32(at)) | quint64(le32(at + 4)) << 32;
}
} // namespace detail

// Little-endian readers that return 0 for bytes outside the buffer. Inline:
// a large controller's walk reads some twenty words a file.
inline quint32 word32(const QByteArray &bytes, qint64 offset)
{
    if (offset >= 0 && offset + 4 <= bytes.size())
        return detail::le32(bytes.constData() + offset);
    return detail::word32Partial(bytes, offset);
}

inline quint64 word64(const QByteArray &bytes, qint64 offset)
{
    return quint64(word32(bytes, offset)) | (quint64(word32(bytes, offset + 4)) << 32);
}

// The length part that starts at offset: when bit 31 of the first word is
// set, the second word times 2^32 plus the first word with bit 31 cleared
// (value = offset + 8), else the first word (value = offset + 4). Nothing
// is checked: bytes outside the buffer read as zero.
inline void decodeLength(const QByteArray &bytes, qint64 offset, quint64 &length, qint64 &value)
{
    const quint32 first = word32(bytes, offset);
    length = first;
    value = offset + 4;
    if (first & 0x80000000u) {
        length = (quint64(word32(bytes, offset + 4)) << 32) | (first & 0x7FFFFFFFu);
        value = offset + 8;
    }
}

// Header of a field (with type word) or of an array element (without).
struct FieldHeader
{
    quint32 type = 0;
    quint64 length = 0;
    qint64 start = 0;      // the type word, or the element's length word
    qint64 value = 0;      // first value byte
    qint64 valueEnd = 0;   // value + length, padding not counted
};

namespace detail {
// The header at pos in the bytes at data, whose first `end` bytes may be
// read: a field's type word (typed) or none, then the 4- or 8-byte length
// part. False when the header does not lie before end; its value is not
// checked. One bound for the whole header rather than one a word: a large
// controller holds some ten headers a file.
[[gnu::always_inline]] inline bool headerAt(const char *data, qint64 pos, qint64 end, bool typed, FieldHeader &out)
{
    const qint64 lenAt = typed ? pos + 4 : pos;
    if (!typed) {
        out.type = 0;
        out.start = pos;
    }
    if (pos < 0 || lenAt + 4 > end)
        return false;
    if (typed) {
        out.type = le32(data + pos);
        out.start = pos;
    }
    const quint32 first = le32(data + lenAt);
    out.length = first;
    out.value = lenAt + 4;
    if (first & 0x80000000u) {
        out.value = lenAt + 8;
        if (out.value > end)
            return false;
        out.length = (quint64(le32(data + lenAt + 4)) << 32) | (first & 0x7FFFFFFFu);
    }
    return true;
}

// headerAt whose value must end at or before end too.
[[gnu::always_inline]] inline bool wholeHeaderAt(const char *data, qint64 pos, qint64 end, bool typed, FieldHeader &out)
{
    if (!headerAt(data, pos, end, typed, out) || out.length > quint64(end - out.value))
        return false;
    out.valueEnd = out.value + qint64(out.length);
    return true;
}
} // namespace detail

// Reads a header at pos whose value must end at or before limit (and
// inside the buffer). False when the header or the value does not fit.
// The value offset follows the bit that chose the length form.
inline bool readFieldHeader(const QByteArray &bytes, qint64 pos, qint64 limit, FieldHeader &out)
{
    return detail::wholeHeaderAt(bytes.constData(), pos, qMin<qint64>(limit, bytes.size()), true, out);
}

inline bool readElementHeader(const QByteArray &bytes, qint64 pos, qint64 limit, FieldHeader &out)
{
    return detail::wholeHeaderAt(bytes.constData(), pos, qMin<qint64>(limit, bytes.size()), false, out);
}

inline qint64 align4(qint64 p) { return (p + 3) & ~qint64(3); }

} // namespace sisx
