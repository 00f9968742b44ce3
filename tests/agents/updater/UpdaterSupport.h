/*
 * Builds a one-entry ZIP archive in memory, field by field, as local header with data, central
 * directory and end record; offsets are read off the growing buffer, so the order of the writes is
 * part of the format.
 */
#pragma once
// Helpers of the update agent's tests: a real ZIP archive.

#include <QByteArray>

#include <zlib.h>

#include "WindowTestSupport.h"


namespace cvtest {

// Low byte first, as ZIP stores its numbers: 0x4b50 comes out as "PK".
inline void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xff)).append(char(v >> 8));
}

inline void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

// One stored file in a whole ZIP archive, with an archive comment.
inline QByteArray makeZip(const QByteArray &name, const QByteArray &data, const QByteArray &comment = {})
{
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    QByteArray zip;
    put32(zip, 0x04034b50);
    put16(zip, 10); put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0);
    put32(zip, crc); put32(zip, quint32(data.size())); put32(zip, quint32(data.size()));
    put16(zip, quint16(name.size())); put16(zip, 0);
    zip += name + data;
    // Taken before the directory is appended, since the end record must point here: name "a" and
    // data "b" give 30 + 1 + 1 = 32.
    const quint32 central = quint32(zip.size());
    put32(zip, 0x02014b50);
    put16(zip, 20); put16(zip, 10); put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0);
    put32(zip, crc); put32(zip, quint32(data.size())); put32(zip, quint32(data.size()));
    put16(zip, quint16(name.size())); put16(zip, 0); put16(zip, 0); put16(zip, 0); put16(zip, 0);
    put32(zip, 0); put32(zip, 0);
    zip += name;
    const quint32 centralSize = quint32(zip.size()) - central;
    put32(zip, 0x06054b50);
    put16(zip, 0); put16(zip, 0); put16(zip, 1); put16(zip, 1);
    put32(zip, centralSize); put32(zip, central);
    // Must equal the bytes that follow; the field holds at most 65535.
    put16(zip, quint16(comment.size()));
    return zip + comment;
}

} // namespace cvtest
