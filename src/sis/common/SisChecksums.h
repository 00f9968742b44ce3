#pragma once
// The checksums of SIS file headers, shared by the writers of both formats
// (the readers never check them).

#include <QByteArray>

namespace sis {

// CCITT 16-bit CRC (polynomial 0x1021, start 0) over the bytes from
// `start` on, taking every `step`-th byte.
quint16 crc16(const QByteArray &bytes, qsizetype start = 0, qsizetype step = 1);
// The same CRC over every byte but the `length` from `from` on, as if they
// were cut out (without a copy of the rest).
quint16 crc16Without(const QByteArray &bytes, qsizetype from, qsizetype length);

// The fourth UID of a file whose first 12 bytes are the three UIDs: the
// CRC of the even bytes in the low half and of the odd bytes in the high
// half. 0 when fewer than 12 bytes are given.
quint32 uidChecksum(const QByteArray &first12);

} // namespace sis
