#include "session/ZlibBuffer.h"

#include <zlib.h>

#include <algorithm>

namespace session {

CompressResult compressWhole(const QByteArray &plain)
{
    CompressResult r;
    uLongf destLen = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out;
    try {
        out.resize(static_cast<qsizetype>(destLen));
    } catch (...) {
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

InflateResult inflateWhole(const QByteArray &stream, qint64 limit, qint64 sizeHint)
{
    InflateResult r;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        r.status = InflateStatus::NoMemory;
        return r;
    }
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = static_cast<uInt>(stream.size());

    QByteArray out;
    qint64 initial = std::clamp<qint64>(sizeHint, 0, std::min<qint64>(limit, 16LL * 1024 * 1024));
    out.reserve(static_cast<qsizetype>(std::max<qint64>(initial, 256)));
    char chunk[64 * 1024];
    int rc = Z_OK;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        qint64 produced = static_cast<qint64>(sizeof chunk - zs.avail_out);
        if (produced > 0) {
            if (out.size() + produced > limit) {
                inflateEnd(&zs);
                r.status = InflateStatus::OverLimit;
                return r;
            }
            out.append(chunk, static_cast<qsizetype>(produced));
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_MEM_ERROR) {
            inflateEnd(&zs);
            r.status = InflateStatus::NoMemory;
            return r;
        }
        if (rc != Z_OK) {
            // Z_BUF_ERROR here means the input ran out before the stream's end.
            inflateEnd(&zs);
            r.status = InflateStatus::Corrupt;
            return r;
        }
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            r.status = InflateStatus::Corrupt;
            return r;
        }
    }
    inflateEnd(&zs);
    r.status = InflateStatus::Ok;
    r.bytes = out;
    return r;
}

} // namespace session
