#pragma once
// The byte frame of package files and undo snapshots: a 12-byte header (tag
// and the shifted length digits of the XML body) followed by one zlib stream.

#include <QByteArray>
#include <QString>

namespace session {

constexpr int kCpfHeaderSize = 12;

// Offsets added to header bytes 4 to 11 (the eight length digits). Any values
// work as long as writer and reader share them and a digit plus its offset
// stays below 256.
extern const int kCpfDigitOffsets[8];

// "CPF0", or "UN" and the slot number as two uppercase hex digits.
QByteArray packageTag();
QByteArray undoTag(int slot);

// The eight length digits before the offsets are added ("000000FF" for 255).
QByteArray lengthDigits(quint32 length);

// Header followed by the compressed body. Fails only when zlib fails; the
// zlib result code is left in *zlibCode.
QByteArray frameBody(const QByteArray &tag, const QByteArray &xmlBody, bool *ok, int *zlibCode = nullptr);

struct CpfFrame {
    QByteArray tag;        // the four tag bytes as stored
    qint64 lengthHint = 0; // the declared body length (0 when unreadable)
    QByteArray stream;     // everything after the header
};

// Splits the header from the stream; false for a file shorter than its header.
bool splitFrame(const QByteArray &file, CpfFrame *frame);

} // namespace session
