#pragma once
// zlib's compress at the default level for writers that pack many small
// files: the deflate state of the thread is reset between buffers rather
// than made and freed for each one. The bytes are those of compress2.
//
//   const QByteArray stored = sis::deflateDefault(content);

#include <QByteArray>

namespace sis {

// The zlib stream of plain; empty only when zlib runs out of memory.
QByteArray deflateDefault(const QByteArray &plain);

// Whether stored is one whole zlib stream, nothing after it, that inflates
// to exactly size bytes. Inflated in chunks and not kept: a block that
// claims gigabytes costs no more than the chunk.
bool inflatesTo(QByteArrayView stored, quint64 size);

} // namespace sis
