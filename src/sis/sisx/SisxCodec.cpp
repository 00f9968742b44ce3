#include "sis/sisx/SisxCodec.h"

#include "sis/common/SisText.h"
#include "sis/common/TextArena.h"

#include <QSysInfo>

#include <bit>
#include <cstring>

namespace sisx {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

} // namespace

QString getData(const QByteArray &bytes, qint64 offset, int byteLength, bool hex)
{
    QString digits;
    quint64 value = 0;
    // Little-endian: the byte at the highest offset is the most significant.
    for (int i = byteLength - 1; i >= 0; --i) {
        const qint64 at = offset + i;
        if (at < 0 || at >= bytes.size())
            continue;
        const uchar b = uchar(bytes[at]);
        digits += QLatin1Char(kHexDigits[b >> 4]);
        digits += QLatin1Char(kHexDigits[b & 15]);
    }
    if (hex)
        return digits;
    for (QChar c : digits) {
        const ushort u = c.unicode();
        value = value * 16 + quint64(u <= '9' ? u - '0' : u - 'A' + 10);
    }
    return QString::number(value);
}

QString getByteLength(const QByteArray &bytes, qint64 offset, bool hex)
{
    quint64 length = 0;
    qint64 value = 0;
    decodeLength(bytes, offset, length, value);
    if (!hex)
        return QString::number(length);
    // The short form shows the bytes that are there, as getData does.
    return value == offset + 8 ? hex16(length) : getData(bytes, offset, 4, true);
}

QString adjustVal(const QString &hex8Text)
{
    bool ok = false;
    const quint32 v = hex8Text.toUInt(&ok, 16);
    if (!ok)
        return QStringLiteral("0");
    return QString::number(qint32(v));
}

QString getText(const QByteArray &bytes, qint64 offset, qint64 byteLength)
{
    if (offset < 0 || byteLength <= 0)
        return {};
    if (offset + byteLength > bytes.size())
        return {};
    // An odd length takes the last character's high byte from the byte
    // after the field, when there is one.
    const bool lastFromNext = (byteLength & 1) && offset + byteLength < bytes.size();
    const qsizetype chars = qsizetype(byteLength / 2) + (lastFromNext ? 1 : 0);
    QString out(chars, Qt::Uninitialized);
    QChar *dst = out.data();
    const uchar *src = reinterpret_cast<const uchar *>(bytes.constData() + offset);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // The stored text is UTF-16LE already: a copy, not a loop per character.
        std::memcpy(dst, src, size_t(chars) * 2);
    } else {
        for (qsizetype i = 0; i < chars; ++i)
            dst[i] = QChar(ushort(src[2 * i]) | ushort(src[2 * i + 1] << 8));
    }
    return out;
}

QString versionText(qint32 major, qint32 minor, qint32 build)
{
    return QStringLiteral("%1, %2, %3").arg(major).arg(minor).arg(build);
}

QString dateText(int year, int monthZeroBased, int day)
{
    return QStringLiteral("%1-%2-%3").arg(day).arg(monthZeroBased + 1).arg(year);
}

QString timeText(int hours, int minutes, int seconds)
{
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes).arg(seconds);
}

QString propertyText(qint32 key, qint32 value)
{
    return QStringLiteral("%1=%2").arg(key).arg(value);
}

QString hex8(quint32 value)
{
    return sis::fixedHex(value, 8);
}

QString hex16(quint64 value)
{
    return sis::fixedHex(value, 16);
}

namespace {

// The digits of value without leading zeros, written at the end of d
// (room for 16): where they start.
int hexDigits(quint64 value, char16_t *d)
{
    int at = 16;
    do {
        d[--at] = char16_t(kHexDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return at;
}

} // namespace

QString hexNoZeros(quint64 value)
{
    char16_t digits[16];
    const int at = hexDigits(value, digits);
    return QString(reinterpret_cast<const QChar *>(digits + at), 16 - at);
}

QString hexNoZeros(quint64 value, sis::TextArena &texts)
{
    // The reader makes one for every stored file: written where it stays.
    const int n = value == 0 ? 1 : (67 - std::countl_zero(value)) / 4;
    return texts.make(n, [value, n](char16_t *d) {
        quint64 v = value;
        for (int i = n - 1; i >= 0; --i, v >>= 4)
            d[i] = char16_t(kHexDigits[v & 15]);
    });
}

namespace detail {

quint32 word32Partial(const QByteArray &bytes, qint64 offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) {
        const qint64 at = offset + i;
        v <<= 8;
        if (at >= 0 && at < bytes.size())
            v |= uchar(bytes[at]);
    }
    return v;
}

} // namespace detail

} // namespace sisx
