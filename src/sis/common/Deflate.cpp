#include "sis/common/Deflate.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <sched.h>

#include <algorithm>
#include <limits>
#include <utility>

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

namespace {

// The one inflation of a stream that must give exactly size bytes and end
// where its stored bytes end: into out when given, else into a chunk that
// is written over, counting alone.
bool inflateExactlyInto(const StreamPieces &nextPiece, quint64 size, QByteArray *out)
{
    constexpr quint64 kChunk = 64 * 1024;
    // zlib's counts are 32 bits wide: more than this goes in steps.
    constexpr quint64 kStep = quint64(1) << 30;
    QByteArray chunk;
    char none = 0;
    if (out) {
        if (size > quint64(std::numeric_limits<qsizetype>::max()))
            return false;
        *out = QByteArray(qsizetype(size), Qt::Uninitialized);
    } else {
        chunk = QByteArray(qsizetype(qMin(kChunk, qMax<quint64>(size, 1))), Qt::Uninitialized);
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    QByteArrayView pending; // what is left of the piece at hand
    quint64 made = 0;
    int rc = Z_OK;
    for (;;) {
        if (zs.avail_in == 0) {
            if (pending.isEmpty())
                pending = nextPiece();
            if (pending.isEmpty())
                break;
            const qsizetype n = qsizetype(qMin(quint64(pending.size()), kStep));
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(pending.data()));
            zs.avail_in = uInt(n);
            pending = pending.sliced(n);
        }
        if (zs.avail_out == 0) {
            const quint64 left = size - made;
            if (out) {
                zs.next_out = reinterpret_cast<Bytef *>(left ? out->data() + made : &none);
                zs.avail_out = uInt(qMin(left, kStep));
            } else {
                // One byte past size is room enough to see a stream give more.
                zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
                zs.avail_out = uInt(qMin(quint64(chunk.size()), qMax<quint64>(left, 1)));
            }
        }
        const uInt room = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        made += room - zs.avail_out;
        if (rc == Z_STREAM_END || made > size)
            break;
        // No room left for what the stream still gives, or a false stream.
        if ((rc == Z_BUF_ERROR && zs.avail_in > 0) || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
    }
    // Nothing may follow the stream, in the piece at hand or after it.
    const bool ok = rc == Z_STREAM_END && made == size && zs.avail_in == 0 && pending.isEmpty()
                    && nextPiece().isEmpty();
    inflateEnd(&zs);
    return ok;
}

// stored as the stream's one piece.
StreamPieces onePiece(QByteArrayView stored)
{
    return [stored, given = false]() mutable -> QByteArrayView {
        return std::exchange(given, true) ? QByteArrayView() : stored;
    };
}

} // namespace

bool inflateExactly(const StreamPieces &nextPiece, quint64 size, QByteArray &out)
{
    return inflateExactlyInto(nextPiece, size, &out);
}

bool inflateExactly(QByteArrayView stored, quint64 size, QByteArray &out)
{
    return inflateExactlyInto(onePiece(stored), size, &out);
}

bool inflatesTo(QByteArrayView stored, quint64 size)
{
    return inflateExactlyInto(onePiece(stored), size, nullptr);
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
