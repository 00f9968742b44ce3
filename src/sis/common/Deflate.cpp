#include "sis/common/Deflate.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <sched.h>

#include <algorithm>
#include <limits>

namespace sis {

namespace {

// The largest stream a thread's own buffer is grown to: a larger file's
// stream is made in a buffer of its own, so that the pool's threads never
// hold more than this much each between files.
constexpr qsizetype kScratchLimit = 4 * 1024 * 1024;

// One state per thread, made at the first use and kept, and the buffer
// its streams are made in.
struct Deflater {
    z_stream zs{};
    bool ready = false;
    QByteArray scratch;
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
        out.squeeze();
        return out;
    }
    Deflater &d = t_deflater;
    if (!d.reset())
        return {};
    const qsizetype bound = qsizetype(deflateBound(&d.zs, uLong(plain.size())));
    const bool own = bound > kScratchLimit;
    QByteArray large;
    if (own)
        large = QByteArray(bound, Qt::Uninitialized);
    else if (d.scratch.size() < bound)
        d.scratch = QByteArray(std::max(bound, qsizetype(64 * 1024)), Qt::Uninitialized);
    QByteArray &buffer = own ? large : d.scratch;
    d.zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    d.zs.avail_in = uInt(plain.size());
    d.zs.next_out = reinterpret_cast<Bytef *>(buffer.data());
    d.zs.avail_out = uInt(bound);
    // The bound holds the whole stream: one call finishes it.
    if (deflate(&d.zs, Z_FINISH) != Z_STREAM_END) {
        deflateEnd(&d.zs);
        d.ready = false;
        return {};
    }
    if (!own)
        return QByteArray(buffer.constData(), qsizetype(d.zs.total_out));
    large.truncate(qsizetype(d.zs.total_out));
    large.squeeze();
    return large;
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

PackedFile packFile(const QByteArray &bytes, bool deflate, bool sha1)
{
    PackedFile p;
    p.stored = deflate ? deflateDefault(bytes) : bytes;
    if (sha1) {
        // OpenSSL's digest, which uses the processor's SHA instructions: a
        // package's files are hashed in about half the time of Qt's own.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha1(), nullptr) == 1)
            p.sha1 = QByteArray(reinterpret_cast<const char *>(digest), int(length));
    }
    return p;
}

int FilePacker::machineThreads()
{
    // The cores this process may run on, not all the machine has.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

FilePacker::FilePacker(int threads) : m_threads(threads > 0 ? threads : machineThreads()) {}

FilePacker::~FilePacker()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_queued.notify_all();
    for (std::thread &t : m_workers)
        t.join();
}

std::size_t FilePacker::add(const QByteArray &bytes, bool deflate, bool sha1)
{
    // Below this a file is packed faster than it is handed to a thread.
    constexpr qsizetype kSmall = 4096;
    const auto packHere = [&] {
        PackedFile p = packFile(bytes, deflate, sha1);
        std::lock_guard lock(m_mutex);
        Job &j = m_jobs.emplace_back();
        j.done = true;
        j.out = std::move(p);
        return m_first + m_jobs.size() - 1;
    };
    if (m_threads <= 1 || bytes.size() < kSmall)
        return packHere();
    {
        std::lock_guard lock(m_mutex);
        if (m_workers.empty()) {
            try {
                for (int i = 0; i < m_threads; ++i)
                    m_workers.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                // No thread could be made: the files are packed here.
                if (m_workers.empty())
                    m_threads = 1;
            }
        }
    }
    if (m_threads <= 1)
        return packHere();
    std::size_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        Job &j = m_jobs.emplace_back();
        j.bytes = bytes;
        j.deflate = deflate;
        j.sha1 = sha1;
        ticket = m_first + m_jobs.size() - 1;
        m_waiting.push_back(ticket);
    }
    m_queued.notify_one();
    return ticket;
}

PackedFile FilePacker::take(std::size_t ticket)
{
    std::unique_lock lock(m_mutex);
    Job &j = m_jobs[ticket - m_first];
    m_packed.wait(lock, [&] { return j.done; });
    PackedFile p = std::move(j.out);
    j.taken = true;
    while (!m_jobs.empty() && m_jobs.front().taken) {
        m_jobs.pop_front();
        ++m_first;
    }
    return p;
}

void FilePacker::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [&] { return m_ending || !m_waiting.empty(); });
        if (m_ending)
            return;
        const std::size_t ticket = m_waiting.front();
        m_waiting.pop_front();
        Job *j = &m_jobs[ticket - m_first];
        const QByteArray bytes = std::move(j->bytes);
        const bool deflate = j->deflate, sha1 = j->sha1;
        lock.unlock();
        PackedFile p = packFile(bytes, deflate, sha1);
        lock.lock();
        // The job is not taken before it is done: it is still held.
        j = &m_jobs[ticket - m_first];
        j->out = std::move(p);
        j->done = true;
        m_packed.notify_all();
    }
}

} // namespace sis
