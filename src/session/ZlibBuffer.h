#pragma once
// Whole-buffer zlib calls shared by the package file, the session file and
// the undo snapshots.

#include <QByteArray>

#include <functional>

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
    Stopped,     // the sink refused the output or the run was cancelled
};

struct InflateResult {
    InflateStatus status = InflateStatus::Corrupt;
    QByteArray bytes;
};

// Streaming form: `read` fills up to max bytes of the stream at buf and
// returns how many (0 at the end of the input, -1 when the input cannot be
// read, which counts as a damaged stream); `write` takes every piece of
// output as it is made and returns false to stop; `cancelled` is polled
// between chunks. No more than `limit` bytes are ever produced: the limit
// is a hard cap, never an allocation size. The stream must end properly
// within the input. *produced gets the number of bytes handed to `write`.
using InflateReader = std::function<qint64(char *buf, qint64 max)>;
using InflateWriter = std::function<bool(const char *data, qint64 len)>;
InflateStatus inflateStream(const InflateReader &read, const InflateWriter &write, qint64 limit,
                            const std::function<bool()> &cancelled = {}, qint64 *produced = nullptr);

// Inflates one zlib stream up to its end, producing at most `limit` bytes
// (a stream that would produce more gives OverLimit). `sizeHint` only sizes
// the first allocation; it is never trusted beyond the limit.
InflateResult inflateWhole(const QByteArray &stream, qint64 limit, qint64 sizeHint = 0);

} // namespace session
