#pragma once
// Bounds-checked reads of little-endian fields out of a file held in
// memory. Nothing here reads outside the bytes; a read that would fails and
// leaves the reader to decide whether the file is damaged.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace sis::legacy {

class ByteView {
public:
    explicit ByteView(const QByteArray &bytes) : m_data(bytes) {}

    qint64 size() const { return m_data.size(); }

    // True when [pos, pos + len) lies inside the bytes. A zero-length range
    // exactly at the end is inside.
    bool holds(qint64 pos, qint64 len) const
    {
        return pos >= 0 && len >= 0 && pos <= size() && len <= size() - pos;
    }

    bool u16(qint64 pos, quint32 &out) const
    {
        if (!holds(pos, 2))
            return false;
        out = byteAt(pos) | (byteAt(pos + 1) << 8);
        return true;
    }

    bool u32(qint64 pos, quint32 &out) const
    {
        if (!holds(pos, 4))
            return false;
        out = byteAt(pos) | (byteAt(pos + 1) << 8) | (byteAt(pos + 2) << 16) | (quint32(byteAt(pos + 3)) << 24);
        return true;
    }

    // Text of len bytes at pos: UTF-16LE when wide (an odd last byte is
    // dropped), else one Windows-1252 character a byte. "" when the field
    // does not lie inside the bytes.
    QString text(qint64 pos, qint64 len, bool wide) const;

    QByteArray bytes(qint64 pos, qint64 len) const
    {
        return holds(pos, len) ? m_data.mid(pos, len) : QByteArray();
    }

private:
    quint32 byteAt(qint64 pos) const { return static_cast<unsigned char>(m_data.at(pos)); }

    const QByteArray &m_data;
};

} // namespace sis::legacy
