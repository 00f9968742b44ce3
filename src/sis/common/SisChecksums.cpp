/*
 * Computes a table-driven 16-bit CRC over chosen bytes of an array. The table is built at compile
 * time, and the public functions all end in crcOf, which takes the CRC so far, so that separate
 * ranges can be chained.
 */
#include "sis/common/SisChecksums.h"

#include <algorithm>

namespace sis {

namespace {

// The CRC of each byte value, so that whole files are checked a byte at a
// time rather than a bit at a time.
struct CrcTable
{
    quint16 v[256];
    constexpr CrcTable() : v()
    {
        for (int n = 0; n < 256; ++n) {
            // The byte enters at the top, and a 1 shifted out folds in the polynomial: for n = 1
            // only the eighth shift does, so v[1] is 0x1021.
            quint16 crc = quint16(n << 8);
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
            v[n] = crc;
        }
    }
};
constexpr CrcTable kCrcTable;

} // namespace

namespace {

quint16 crcOf(const QByteArray &bytes, qsizetype start, qsizetype end, qsizetype step, quint16 crc)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = start; i < end; i += step)
        crc = quint16((crc << 8) ^ kCrcTable.v[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

} // namespace

quint16 crc16(const QByteArray &bytes, qsizetype start, qsizetype step)
{
    return crcOf(bytes, start, bytes.size(), step, 0);
}

quint16 crc16Without(const QByteArray &bytes, qsizetype from, qsizetype length)
{
    // Clamping both ends cuts out only bytes that exist; a negative length cuts nothing.
    from = std::clamp<qsizetype>(from, 0, bytes.size());
    const qsizetype to = std::clamp<qsizetype>(from + length, from, bytes.size());
    return crcOf(bytes, to, bytes.size(), 1, crcOf(bytes, 0, from, 1, 0));
}

quint32 uidChecksum(const QByteArray &first12)
{
    if (first12.size() < 12)
        return 0;
    const QByteArray uids = first12.left(12);
    return quint32(crc16(uids, 0, 2)) | (quint32(crc16(uids, 1, 2)) << 16);
}

} // namespace sis
