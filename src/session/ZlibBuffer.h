#pragma once
// Whole-buffer zlib calls shared by the package file, the session file and
// the undo snapshots.

#include <QByteArray>

namespace session {

// No inflated body of our own formats may grow past this: a damaged or
// hostile header cannot make the readers allocate more.
constexpr qint64 kInflateCap = 64LL * 1024 * 1024;

struct CompressResult {
    int code = 0;          // zlib result code (0 on success, -4 memory, -5 buffer)
    QByteArray bytes;      // the zlib stream on success
};

// zlib's one-shot compress at the default level.
CompressResult compressWhole(const QByteArray &plain);

enum class InflateStatus {
    Ok,          // the stream ended properly and its check matched
    Corrupt,     // damaged or cut-short stream
    OverLimit,   // more output than the limit allows
    NoMemory,
};

struct InflateResult {
    InflateStatus status = InflateStatus::Corrupt;
    QByteArray bytes;
};

// Inflates one zlib stream up to its end, producing at most `limit` bytes
// (a stream that would produce more gives OverLimit). `sizeHint` only sizes
// the first allocation; it is never trusted beyond the limit.
InflateResult inflateWhole(const QByteArray &stream, qint64 limit, qint64 sizeHint = 0);

} // namespace session
