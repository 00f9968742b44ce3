#pragma once
// Read-only bytes of a SIS file with positioned reads, so that a reader
// takes only the ranges it needs instead of the whole file. Two kinds: bytes
// held in memory, and an open regular file read with pread through a small
// read-ahead cache. Every read is bounded by the size taken when the source
// was made; a file that turns out shorter than that, or that changes while
// it is read, marks the source damaged, and a reader that finds its source
// damaged reports the file as damaged rather than listing what it read. A
// read or look the system refuses (EIO, say) marks it unreadable as well: a
// reader then says that failure, naming the file, and judges nothing.
//
//   std::unique_ptr<sis::FileByteSource> src = sis::FileByteSource::open(path);
//   if (!src) return invalid;
//   QByteArray head;
//   if (!src->read(0, 16, head)) ...;
//   ...
//   if (!src->verify()) damaged(src->damage());

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

struct stat;

namespace sis {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    ByteSource(const ByteSource &) = delete;
    ByteSource &operator=(const ByteSource &) = delete;

    // The size at open: no read reaches beyond it.
    qint64 size() const { return m_size; }

    // True when [pos, pos + len) lies inside the size.
    bool holds(qint64 pos, qint64 len) const { return pos >= 0 && len >= 0 && pos <= m_size && len <= m_size - pos; }

    // Copies len bytes at pos to dest. False when the range does not lie
    // inside the size, or when the bytes cannot be read (the source is then
    // damaged). A zero-length read inside the size succeeds.
    bool read(qint64 pos, qint64 len, char *dest);
    // The same into out, sized to len only once the range is known to lie
    // inside the size.
    bool read(qint64 pos, qint64 len, QByteArray &out);

    // True while every read so far succeeded and, for a file, the file still
    // has the size, modification and change time it had at open. Checked
    // again at every call.
    bool verify();

    bool damaged() const { return !m_damage.isEmpty(); }

    // The bytes at pos read from the file itself, past any cache (a check
    // that the file still holds what it held). Fewer than len only at the
    // end of the size; empty, with the source marked, when a read fails.
    virtual QByteArray readFresh(qint64 pos, qint64 len);

    // Set when the system refused a read or look of the file: "Cannot read
    // FILE: REASON" ("Cannot look at FILE: REASON"). The source is then
    // damaged too; what it read before is no package.
    bool unreadable() const { return !m_readFailure.isEmpty(); }
    QString readFailure() const { return m_readFailure; }

    // Whether path names the very file these bytes are read from (device
    // and inode, whatever the spelling or link): no writer goes over it.
    // nullopt when a look it needs failed, *failure naming the file and the
    // system's reason: the question is then open, never "another file".
    virtual std::optional<bool> checkFileAt(const QString &path, QString *failure = nullptr) const
    {
        (void)path;
        (void)failure;
        return false;
    }

    // The open file the bytes are read from, -1 for bytes in memory: its
    // identity is checked against the one recorded when it was opened.
    virtual int descriptor() const { return -1; }

    // The len bytes at pos where they are held, when they are held in
    // memory and lie inside the size: read in place, not copied. Null for
    // a file (read it), or a range that does not lie inside. Not virtual:
    // a walk asks it for every header of every stored file.
    const char *heldAt(qint64 pos, qint64 len) const { return m_held && holds(pos, len) ? m_held + pos : nullptr; }

    // A hint that the bytes at pos are read next. Walks over the stored
    // files of a large package wait on memory more than they work.
    virtual void prefetch(qint64 pos) const { (void)pos; }
    // What was found wrong, "" while nothing was.
    QString damage() const { return m_damage; }

protected:
    explicit ByteSource(qint64 size) : m_size(size) {}
    // Reads exactly len bytes (inside the size) or fails with a reason.
    virtual bool fetch(qint64 pos, qint64 len, char *dest, QString &why) = 0;
    virtual bool stillSame(QString &why) { (void)why; return true; }
    void markDamaged(const QString &why)
    {
        if (m_damage.isEmpty())
            m_damage = why;
    }
    // The source's bytes are held in memory at bytes, all of its size.
    void hold(const char *bytes) { m_held = bytes; }
    void markUnreadable(const QString &failure)
    {
        if (m_readFailure.isEmpty())
            m_readFailure = failure;
        markDamaged(failure);
    }

private:
    qint64 m_size = 0;
    const char *m_held = nullptr;
    QString m_damage;
    QString m_readFailure;
};

// Bytes held in memory (tests, fuzzers, a controller inflated from a stream).
class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(QByteArray bytes) : ByteSource(bytes.size()), m_bytes(std::move(bytes))
    {
        hold(m_bytes.constData());
    }
    const QByteArray &bytes() const { return m_bytes; }
    void prefetch(qint64 pos) const override
    {
        if (pos >= 0 && pos < m_bytes.size())
            __builtin_prefetch(m_bytes.constData() + pos);
    }

protected:
    bool fetch(qint64 pos, qint64 len, char *dest, QString &why) override;

private:
    QByteArray m_bytes;
};

// An open regular file. The descriptor stays open for the source's
// lifetime, so a file replaced by a rename meanwhile is still read as it
// was opened.
class FileByteSource : public ByteSource {
public:
    // Opens path without blocking (a FIFO named x.sis does not hang the
    // open) and refuses anything but a regular file. Null on failure, with
    // the reason in *why.
    static std::unique_ptr<FileByteSource> open(const QString &path, QString *why = nullptr);
    ~FileByteSource() override;

    // Called before every read from the file itself (not for reads the
    // cache answers), with the range about to be read. For tests that change
    // the file between a reader's reads.
    using ReadHook = std::function<void(qint64 pos, qint64 len)>;
    void setReadHook(ReadHook hook) { m_hook = std::move(hook); }

    // Bytes read from the file so far, and the largest single read.
    qint64 bytesFetched() const { return m_fetched; }
    qint64 largestFetch() const { return m_largest; }

    static constexpr qint64 kWindowSize = 4096;

protected:
    bool fetch(qint64 pos, qint64 len, char *dest, QString &why) override;
    bool stillSame(QString &why) override;

public:
    std::optional<bool> checkFileAt(const QString &path, QString *failure = nullptr) const override;
    int descriptor() const override { return m_fd; }
    QByteArray readFresh(qint64 pos, qint64 len) override;

protected:

private:
    struct Stamp {
        qint64 size = 0;
        qint64 mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        quint64 links = 0;
    };
    struct Window {
        qint64 pos = -1;
        qint64 len = 0;
        quint64 used = 0;
        QByteArray bytes;
    };

    FileByteSource(int fd, const QString &path, const Stamp &stamp);
    bool preadFully(qint64 pos, qint64 len, char *dest, QString &why);
    static Stamp stampFrom(const struct stat &st);

    int m_fd = -1;
    QString m_path;   // as opened: what a failed look names
    Stamp m_stamp;
    std::array<Window, 4> m_windows;
    quint64 m_clock = 0;
    ReadHook m_hook;
    qint64 m_fetched = 0;
    qint64 m_largest = 0;
};

namespace testing {
// Tests only: asked before each read a file source takes from its file,
// with its running number in this process (0, 1, ...); a non-zero errno
// fails that read with it. Process-wide; an empty hook ends it.
using ReadFault = std::function<int(int call)>;
void setReadFault(ReadFault fault);
} // namespace testing

} // namespace sis
