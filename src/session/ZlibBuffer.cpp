/*
 * Compresses a byte array in one call and inflates zlib streams in chunks of 64 KiB. inflateStream
 * is the core: it pulls input through a reader callback, pushes output through a writer callback
 * and turns zlib's codes into an InflateStatus, while inflateWhole runs it over memory. The zlib
 * state and both buffers live in one thread-local Inflater that successive calls on a thread
 * reuse, so a call has to claim it and give it back. The output cap is checked before a piece
 * reaches the writer.
 */
#include "session/ZlibBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace session {

CompressResult compressWhole(const QByteArray &plain)
{
    CompressResult r;
    // The worst-case size for this input; compress() reads destLen as the capacity and overwrites
    // it with the real length, which the second resize cuts down to.
    uLongf destLen = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out;
    try {
        out.resize(static_cast<qsizetype>(destLen));
    } catch (...) {
        // A failed allocation is reported with zlib's own code, so callers test one field for both
        // kinds of failure.
        r.code = Z_MEM_ERROR;
        return r;
    }
    int rc = compress(reinterpret_cast<Bytef *>(out.data()), &destLen,
                      reinterpret_cast<const Bytef *>(plain.constData()),
                      static_cast<uLong>(plain.size()));
    r.code = rc;
    if (rc == Z_OK) {
        out.resize(static_cast<qsizetype>(destLen));
        r.bytes = out;
    }
    return r;
}

namespace {

// The inflater and its buffers, kept from one stream to the next on a
// thread: an extraction inflates thousands of small blocks, and a fresh
// state and fresh buffers for each cost allocations and page faults.
struct Inflater {
    static constexpr qint64 kChunk = 64 * 1024;
    z_stream zs{};
    bool ready = false; // initialised and sound: a reset makes it new
    bool busy = false;  // a stream runs on it (one started meanwhile takes its own)
    std::unique_ptr<char[]> in, out;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&zs);
    }
    bool prepare()
    {
        // inflateInit looks at next_in and avail_in, so they are set first; on a reused state this
        // also drops input left over from the previous stream.
        zs.next_in = nullptr;
        zs.avail_in = 0;
        if (ready ? inflateReset(&zs) != Z_OK : inflateInit(&zs) != Z_OK)
            return false;
        ready = true;
        if (!in)
            in.reset(new (std::nothrow) char[kChunk]);
        if (!out)
            out.reset(new (std::nothrow) char[kChunk]);
        return in && out;
    }
};
thread_local Inflater t_inflater;

} // namespace

InflateStatus inflateStream(const InflateReader &read, const InflateWriter &write, qint64 limit,
                            const std::function<bool()> &cancelled, qint64 *produced)
{
    qint64 total = 0;
    if (produced)
        *produced = 0;
    Inflater own;
    // Busy is seen here when a reader or writer callback itself inflates on this thread; the
    // nested call then works on its own state and leaves the outer stream intact.
    Inflater &inf = t_inflater.busy ? own : t_inflater;
    struct Release {
        Inflater &inf;
        InflateStatus status = InflateStatus::Corrupt;
        ~Release()
        {
            inf.busy = false;
            // Only a stream that ended properly leaves a state worth a reset.
            if (status != InflateStatus::Ok && inf.ready) {
                inflateEnd(&inf.zs);
                // Clearing ready makes the next prepare() call inflateInit, and keeps the
                // destructor from ending the same state twice.
                inf.ready = false;
            }
        }
    } release{inf};
    inf.busy = true;
    if (!inf.prepare())
        return release.status = InflateStatus::NoMemory;
    z_stream &zs = inf.zs;
    constexpr qint64 kChunk = Inflater::kChunk;
    char *const in = inf.in.get();
    char *const out = inf.out.get();
    bool inputEnded = false;
    for (;;) {
        if (cancelled && cancelled())
            return release.status = InflateStatus::Stopped;
        // Refill only once zlib has used up the buffer, since reading earlier would overwrite
        // bytes it has yet to consume.
        if (zs.avail_in == 0 && !inputEnded) {
            const qint64 got = read(in, kChunk);
            if (got < 0)
                return release.status = InflateStatus::Corrupt;
            if (got == 0)
                inputEnded = true;
            zs.next_in = reinterpret_cast<Bytef *>(in);
            zs.avail_in = static_cast<uInt>(std::max<qint64>(got, 0));
        }
        zs.next_out = reinterpret_cast<Bytef *>(out);
        zs.avail_out = static_cast<uInt>(kChunk);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qint64 made = kChunk - zs.avail_out;
        if (made > 0) {
            // Compared by subtraction so the sum cannot overflow. With a limit of 100000, a first
            // full chunk of 65536 leaves 34464, so a second full chunk gives OverLimit and is not
            // written.
            if (made > limit - total)
                return release.status = InflateStatus::OverLimit;
            total += made;
            if (produced)
                *produced = total;
            // Output goes out before rc is judged, so the writer may already hold data when the
            // result is Corrupt; callers must discard it on any status but Ok.
            if (!write(out, made))
                return release.status = InflateStatus::Stopped;
        }
        if (rc == Z_STREAM_END)
            return release.status = InflateStatus::Ok;
        if (rc == Z_MEM_ERROR)
            return release.status = InflateStatus::NoMemory;
        if (rc == Z_BUF_ERROR) {
            // No progress possible: the input ended before the stream did.
            if (inputEnded && zs.avail_in == 0)
                return release.status = InflateStatus::Corrupt;
            continue;
        }
        if (rc != Z_OK)
            return release.status = InflateStatus::Corrupt;
        // Spare output room means zlib has nothing more pending, so the stream was cut short. With
        // the output buffer full there may be more to fetch, and the loop runs again.
        if (inputEnded && zs.avail_in == 0 && zs.avail_out != 0)
            return release.status = InflateStatus::Corrupt;
    }
}

InflateResult inflateWhole(const QByteArray &stream, qint64 limit, qint64 sizeHint)
{
    InflateResult r;
    QByteArray out;
    // The first reservation is between 256 bytes and 16 MiB: a hint of 100 MiB under a 64 MiB
    // limit reserves 16 MiB. std::clamp needs ordered bounds, so limit must not be negative.
    const qint64 initial = std::clamp<qint64>(sizeHint, 0, std::min<qint64>(limit, 16LL * 1024 * 1024));
    out.reserve(static_cast<qsizetype>(std::max<qint64>(initial, 256)));
    qint64 pos = 0;
    const auto read = [&](char *buf, qint64 max) -> qint64 {
        const qint64 n = std::min<qint64>(max, stream.size() - pos);
        std::memcpy(buf, stream.constData() + pos, static_cast<size_t>(n));
        pos += n;
        return n;
    };
    const auto write = [&](const char *data, qint64 len) {
        out.append(data, static_cast<qsizetype>(len));
        return true;
    };
    r.status = inflateStream(read, write, limit);
    // Partial output is dropped: bytes stays empty unless the stream ended properly.
    if (r.status == InflateStatus::Ok)
        r.bytes = out;
    return r;
}

} // namespace session
