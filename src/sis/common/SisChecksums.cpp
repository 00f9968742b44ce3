#include "sis/common/SisChecksums.h"

namespace sis {

quint16 crc16(const QByteArray &bytes, qsizetype start, qsizetype step)
{
    quint16 crc = 0;
    for (qsizetype i = start; i < bytes.size(); i += step) {
        crc ^= quint16(static_cast<unsigned char>(bytes[i])) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

quint32 uidChecksum(const QByteArray &first12)
{
    if (first12.size() < 12)
        return 0;
    const QByteArray uids = first12.left(12);
    return quint32(crc16(uids, 0, 2)) | (quint32(crc16(uids, 1, 2)) << 16);
}

} // namespace sis
