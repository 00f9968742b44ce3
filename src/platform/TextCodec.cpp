/*
 * Converts between Windows-1252 bytes and UTF-16 text through one 32-entry table for 0x80..0x9F.
 * Decoding indexes the table and encoding searches it, so both directions follow from the same
 * data.
 */
#include "platform/TextCodec.h"

namespace cp1252 {

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

// The byte of a character, or -1 when the code page has none.
int byteOf(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // The table read backwards: U+20AC at index 0 gives 0x80, U+0178 at index 31 gives 0x9F.
    // U+0080 is not in it and ends as -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

} // namespace

QChar toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kHigh[byte - 0x80]);
    return QChar(char16_t(byte));
}

QString decode(QByteArrayView bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = toUnicode(static_cast<unsigned char>(bytes[i]));
    return out;
}

QByteArray encode(const QString &text, bool *ok)
{
    bool allOk = true;
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        int b = byteOf(c.unicode());
        if (b < 0) {
            // A surrogate pair is two code units, so the low half is skipped to get one '?' for
            // both; a lone surrogate also gives one.
            allOk = false;
            b = '?';
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
        out.append(char(b));
    }
    if (ok)
        *ok = allOk;
    return out;
}

bool canEncode(QChar c)
{
    return byteOf(c.unicode()) >= 0;
}

} // namespace cp1252
