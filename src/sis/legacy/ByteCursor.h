#pragma once
// Bounds-checked reads of little-endian fields through a byte source.
// Nothing here reads outside the source's size; a read that would fails and
// leaves the reader to decide whether the file is damaged.

#include "sis/common/ByteSource.h"

#include <QString>

namespace sis::legacy {

class ByteView {
public:
    explicit ByteView(ByteSource &source) : m_source(source) {}

    qint64 size() const { return m_source.size(); }

    // True when [pos, pos + len) lies inside the bytes. A zero-length range
    // exactly at the end is inside.
    bool holds(qint64 pos, qint64 len) const { return m_source.holds(pos, len); }

    bool u16(qint64 pos, quint32 &out) const
    {
        unsigned char b[2];
        if (!m_source.read(pos, 2, reinterpret_cast<char *>(b)))
            return false;
        out = b[0] | (b[1] << 8);
        return true;
    }

    bool u32(qint64 pos, quint32 &out) const
    {
        unsigned char b[4];
        if (!m_source.read(pos, 4, reinterpret_cast<char *>(b)))
            return false;
        out = b[0] | (b[1] << 8) | (b[2] << 16) | (quint32(b[3]) << 24);
        return true;
    }

    // Text of len bytes at pos: UTF-16LE when wide (an odd last byte is
    // dropped), else one Windows-1252 character a byte. "" when the field
    // does not lie inside the bytes.
    QString text(qint64 pos, qint64 len, bool wide) const;

    QByteArray bytes(qint64 pos, qint64 len) const
    {
        QByteArray out;
        m_source.read(pos, len, out);
        return out;
    }

    ByteSource &source() const { return m_source; }

private:
    ByteSource &m_source;
};

} // namespace sis::legacy
