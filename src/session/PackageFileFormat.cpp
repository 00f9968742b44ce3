/*
 * Builds and splits the frame around a package body: frameBody puts the tag and the shifted digits
 * of the uncompressed length before the zlib stream, and splitFrame takes the shift off again.
 */
#include "session/PackageFileFormat.h"

#include "session/ZlibBuffer.h"

namespace session {

const int kCpfDigitOffsets[8] = {17, 5, 29, 11, 23, 3, 31, 13};

QByteArray packageTag()
{
    return QByteArrayLiteral("CPF0");
}

QByteArray undoTag(int slot)
{
    // The low eight bits are used, so slot 31 gives UN1F.
    return QByteArrayLiteral("UN") + QByteArray::number(slot & 0xFF, 16).toUpper().rightJustified(2, '0');
}

QByteArray lengthDigits(quint32 length)
{
    return QByteArray::number(length, 16).toUpper().rightJustified(8, '0');
}

QByteArray frameBody(const QByteArray &tag, const QByteArray &xmlBody, bool *ok, int *zlibCode)
{
    CompressResult c = compressWhole(xmlBody);
    if (zlibCode)
        *zlibCode = c.code;
    if (c.code != 0) {
        *ok = false;
        return {};
    }
    QByteArray header = tag.left(4);
    QByteArray digits = lengthDigits(static_cast<quint32>(xmlBody.size()));
    // A 255-byte body has the digits 000000FF; the last F, code 70, plus offset 13 is stored as
    // 83.
    for (int i = 0; i < 8; ++i)
        header.append(static_cast<char>(static_cast<unsigned char>(digits[i]) + kCpfDigitOffsets[i]));
    *ok = true;
    return header + c.bytes;
}

bool splitFrame(const QByteArray &file, CpfFrame *frame)
{
    if (file.size() < kCpfHeaderSize)
        return false;
    frame->tag = file.left(4);
    QByteArray digits;
    for (int i = 0; i < 8; ++i) {
        unsigned char b = static_cast<unsigned char>(file[4 + i]);
        if (b == 0)
            continue;
        digits.append(static_cast<char>(b - kCpfDigitOffsets[i]));
    }
    bool ok = false;
    qint64 n = digits.toLongLong(&ok, 16);
    // An unreadable length does not reject the file; it becomes 0.
    frame->lengthHint = ok && n > 0 ? n : 0;
    frame->stream = file.mid(kCpfHeaderSize);
    return true;
}

} // namespace session
