#pragma once
// zlib's compress at the default level for writers that pack many small
// files: the deflate state of the thread is reset between buffers rather
// than made and freed for each one, and the stream is made in a buffer the
// thread keeps, so that each file costs one allocation of its stored size.
// The bytes are those of compress2.
//
//   const QByteArray stored = sis::deflateDefault(content);
//
// FilePacker packs the files of a package on the machine's cores: each
// file is deflated (or kept as it is) and hashed on a bounded pool of
// threads, and its stored form is taken back by its ticket, in whatever
// order the writer needs it. The bytes are those of deflateDefault.
//
//   sis::FilePacker packer;
//   const std::size_t t = packer.add(content, true);
//   ...
//   const sis::PackedFile p = packer.take(t);

#include <QByteArray>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sis {

// The zlib stream of plain; empty only when zlib runs out of memory.
QByteArray deflateDefault(const QByteArray &plain);

// Inflates one whole zlib stream that gives exactly size bytes, with
// nothing after it within the stored bytes, into out (sized to size).
// Bytes past the stream are covered by no check or signature and a copy
// would carry them on: they make the stream false, as a stream that gives
// more or fewer bytes does. The stored bytes are read where they stand.
bool inflateExactly(QByteArrayView stored, quint64 size, QByteArray &out);

// The same for a stream held in pieces: nextPiece gives the stream's next
// bytes in order, empty once there are none (or they cannot be read).
using StreamPieces = std::function<QByteArrayView()>;
bool inflateExactly(const StreamPieces &nextPiece, quint64 size, QByteArray &out);

// Whether inflateExactly would take stored, without keeping the bytes:
// inflated in chunks, so a block that claims gigabytes costs no more than
// the chunk.
bool inflatesTo(QByteArrayView stored, quint64 size);

// A file as a package stores it.
struct PackedFile
{
    QByteArray stored; // deflated, or the bytes themselves
    QByteArray sha1;   // of the bytes themselves; empty unless asked for
};

// Packs one file on the calling thread.
PackedFile packFile(const QByteArray &bytes, bool deflate, bool sha1);

class FilePacker
{
public:
    // threads: how many files are packed at once; 0: one a core of the
    // machine. With one, every file is packed by add itself.
    explicit FilePacker(int threads = 0);
    // Files not yet packed are dropped; the threads end before it returns.
    ~FilePacker();
    FilePacker(const FilePacker &) = delete;
    FilePacker &operator=(const FilePacker &) = delete;

    // Queues a file (its bytes are shared, not copied) and returns its
    // ticket. A small file is packed at once: handing it over would cost
    // more than packing it.
    std::size_t add(const QByteArray &bytes, bool deflate, bool sha1);
    // The file's stored form, once packed; each ticket is taken once.
    PackedFile take(std::size_t ticket);

    int threads() const { return m_threads; }
    // One a core of the machine (at least one).
    static int machineThreads();

private:
    struct Job
    {
        QByteArray bytes;
        bool deflate = true;
        bool sha1 = false;
        bool done = false;
        bool taken = false;
        PackedFile out;
    };
    void work();

    int m_threads = 1;
    std::mutex m_mutex;
    std::condition_variable m_queued; // a job waits, or the packer ends
    std::condition_variable m_packed; // a job is done
    std::deque<Job> m_jobs;           // from ticket m_first on
    std::deque<std::size_t> m_waiting; // tickets no thread has started
    std::size_t m_first = 0;          // the ticket of m_jobs.front()
    bool m_ending = false;
    std::vector<std::thread> m_workers; // started at the first file handed over
};

} // namespace sis
