/*
 * Decodes a text field in one of two encodings, once its range is known to lie in the source.
 */
#include "sis/legacy/ByteCursor.h"

#include "platform/TextCodec.h"

namespace sis::legacy {

QString ByteView::text(qint64 pos, qint64 len, bool wide) const
{
    if (len <= 0 || !holds(pos, len))
        return {};
    const QByteArray field = bytes(pos, len);
    // A range may fit and its read still fall short; the loop below would then index past the
    // field.
    if (field.size() != len)
        return {};
    const char *p = field.constData();
    if (!wide)
        return cp1252::decode(QByteArrayView(p, len));
    QString out;
    out.resize(len / 2);
    for (qint64 i = 0; i < len / 2; ++i) {
        const auto lo = static_cast<unsigned char>(p[2 * i]);
        const auto hi = static_cast<unsigned char>(p[2 * i + 1]);
        out[i] = QChar(char16_t(lo | (hi << 8)));
    }
    return out;
}

} // namespace sis::legacy
