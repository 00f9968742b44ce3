/*
 * Reads 1 to 64 bytes of a file from a 1-based position as upper-case hex, last byte first; a
 * failed or short read gives an empty string.
 */
#include "sis/common/FileData.h"

#include <QFile>

namespace sis {

QString extractFileData(const QString &path, qint64 firstByte, qint64 byteCount)
{
    if (firstByte < 1 || byteCount < 1 || byteCount > 64)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(firstByte - 1))
        return {};
    const QByteArray bytes = f.read(byteCount);
    if (bytes.size() != byteCount)
        return {};
    QString text;
    // Bytes 1A 2B give "2B1A".
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        text += QStringLiteral("%1").arg(quint8(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace sis
