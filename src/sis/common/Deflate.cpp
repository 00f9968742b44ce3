#include "sis/common/Deflate.h"

#include <zlib.h>

#include <limits>

namespace sis {

namespace {

// One state per thread, made at the first use and kept.
struct Deflater {
    z_stream zs{};
    bool ready = false;
    ~Deflater()
    {
        if (ready)
            deflateEnd(&zs);
    }
    bool reset()
    {
        if (ready && deflateReset(&zs) == Z_OK)
            return true;
        if (ready)
            deflateEnd(&zs);
        zs = z_stream{};
        ready = deflateInit(&zs, Z_DEFAULT_COMPRESSION) == Z_OK;
        return ready;
    }
};
thread_local Deflater t_deflater;

} // namespace

QByteArray deflateDefault(const QByteArray &plain)
{
    if (quint64(plain.size()) > quint64(std::numeric_limits<uInt>::max()) / 2) {
        // Beyond one call's counts: zlib's own loop.
        uLongf len = compressBound(uLong(plain.size()));
        QByteArray out(qsizetype(len), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(plain.constData()),
                      uLong(plain.size()), Z_DEFAULT_COMPRESSION)
            != Z_OK)
            return {};
        out.truncate(qsizetype(len));
        return out;
    }
    Deflater &d = t_deflater;
    if (!d.reset())
        return {};
    QByteArray out(qsizetype(deflateBound(&d.zs, uLong(plain.size()))), Qt::Uninitialized);
    d.zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    d.zs.avail_in = uInt(plain.size());
    d.zs.next_out = reinterpret_cast<Bytef *>(out.data());
    d.zs.avail_out = uInt(out.size());
    // The bound holds the whole stream: one call finishes it.
    if (deflate(&d.zs, Z_FINISH) != Z_STREAM_END) {
        deflateEnd(&d.zs);
        d.ready = false;
        return {};
    }
    out.truncate(qsizetype(d.zs.total_out));
    return out;
}

bool inflatesTo(QByteArrayView stored, quint64 size)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    constexpr qsizetype kChunk = 64 * 1024;
    QByteArray out(kChunk, Qt::Uninitialized);
    qsizetype used = 0;
    int rc = Z_OK;
    // A full output may leave more to give without new input.
    while (rc == Z_OK && (used < stored.size() || zs.avail_in > 0 || zs.avail_out == 0)) {
        if (zs.avail_in == 0 && used < stored.size()) {
            const qsizetype n = qMin<qsizetype>(stored.size() - used, std::numeric_limits<uInt>::max() / 2);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stored.data() + used));
            zs.avail_in = uInt(n);
            used += n;
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (zs.total_out > size)
            break;
    }
    const bool ok = rc == Z_STREAM_END && zs.total_out == size && zs.avail_in == 0 && used == stored.size();
    inflateEnd(&zs);
    return ok;
}

} // namespace sis
