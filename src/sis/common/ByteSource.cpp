#include "sis/common/ByteSource.h"

#include "platform/files/FileLooks.h"

#include <QFile>
#include <QMutex>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sis {

namespace {

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QMutex g_faultLock;
testing::ReadFault g_readFault;
int g_readCalls = 0;

// The errno a test injects into this read, 0 for none.
int injectedReadFault()
{
    QMutexLocker locker(&g_faultLock);
    return g_readFault ? g_readFault(g_readCalls++) : 0;
}

} // namespace

void testing::setReadFault(ReadFault fault)
{
    QMutexLocker locker(&g_faultLock);
    g_readFault = std::move(fault);
    g_readCalls = 0;
}

bool ByteSource::read(qint64 pos, qint64 len, char *dest)
{
    if (!holds(pos, len))
        return false;
    if (len == 0)
        return true;
    if (damaged())
        return false;
    QString why;
    if (!fetch(pos, len, dest, why)) {
        markDamaged(why);
        return false;
    }
    return true;
}

bool ByteSource::read(qint64 pos, qint64 len, QByteArray &out)
{
    if (!holds(pos, len)) {
        out.clear();
        return false;
    }
    out.resize(qsizetype(len));
    if (!read(pos, len, out.data())) {
        out.clear();
        return false;
    }
    return true;
}

bool ByteSource::verify()
{
    QString why;
    if (!damaged() && !stillSame(why))
        markDamaged(why);
    return !damaged();
}

QByteArray ByteSource::readFresh(qint64 pos, qint64 len)
{
    QByteArray out;
    if (pos >= 0 && pos <= m_size && len >= 0)
        read(pos, qMin(len, m_size - pos), out);
    return out;
}

bool MemoryByteSource::fetch(qint64 pos, qint64 len, char *dest, QString &)
{
    std::memcpy(dest, m_bytes.constData() + pos, size_t(len));
    return true;
}

std::unique_ptr<FileByteSource> FileByteSource::open(const QString &path, QString *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return std::unique_ptr<FileByteSource>();
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no file name"));
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // A look that fails is said as what it is, never as a kind of file.
    struct stat st;
    if (const int err = fileid::lookAt(fd, "", st)) {
        ::close(fd);
        return fail(fileid::lookFailure(path, err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    const Stamp stamp = stampFrom(st);
    return std::unique_ptr<FileByteSource>(new FileByteSource(fd, path, stamp));
}

FileByteSource::FileByteSource(int fd, const QString &path, const Stamp &stamp)
    : ByteSource(stamp.size), m_fd(fd), m_path(path), m_stamp(stamp)
{
}

FileByteSource::~FileByteSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileByteSource::Stamp FileByteSource::stampFrom(const struct stat &st)
{
    Stamp out;
    out.size = st.st_size;
    out.mtimeSec = st.st_mtim.tv_sec;
    out.mtimeNsec = st.st_mtim.tv_nsec;
    out.ctimeSec = st.st_ctim.tv_sec;
    out.ctimeNsec = st.st_ctim.tv_nsec;
    out.links = st.st_nlink;
    return out;
}

std::optional<bool> FileByteSource::checkFileAt(const QString &path, QString *failure) const
{
    // Both looks through the one look, so that one that fails is said,
    // never taken for "another file" (a writer would go over the package).
    struct stat mine, there;
    if (const int err = fileid::lookAt(m_fd, "", mine)) {
        if (failure)
            *failure = fileid::lookFailure(m_path, err);
        return std::nullopt;
    }
    if (const int err = fileid::lookAt(AT_FDCWD, QFile::encodeName(path).constData(), there, true)) {
        // Nothing there, or a loop of links: no name of the package.
        if (fileid::nothingThere(err) || err == ELOOP)
            return false;
        if (failure)
            *failure = fileid::lookFailure(path, err);
        return std::nullopt;
    }
    return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool FileByteSource::stillSame(QString &why)
{
    struct stat st;
    if (const int err = fileid::lookAt(m_fd, "", st)) {
        why = fileid::lookFailure(m_path, err);
        // A check that could not be made: said as the look it is.
        QString failure = why;
        failure[0] = failure[0].toUpper();
        markUnreadable(failure);
        return false;
    }
    const Stamp now = stampFrom(st);
    if (now.size != m_stamp.size) {
        why = QStringLiteral("the file changed its size while it was read");
        return false;
    }
    if (now.mtimeSec != m_stamp.mtimeSec || now.mtimeNsec != m_stamp.mtimeNsec) {
        why = QStringLiteral("the file was written while it was read");
        return false;
    }
    // Replacing the file by a rename (or removing it) takes a link from the
    // opened file, which sets its change time but leaves its bytes as they
    // were: that alone is no change. Anything else that sets the change time
    // (a write whose modification time was put back) is.
    const bool changed = now.ctimeSec != m_stamp.ctimeSec || now.ctimeNsec != m_stamp.ctimeNsec;
    if (changed && now.links == m_stamp.links) {
        why = QStringLiteral("the file was changed while it was read");
        return false;
    }
    return true;
}

bool FileByteSource::preadFully(qint64 pos, qint64 len, char *dest, QString &why)
{
    if (m_hook)
        m_hook(pos, len);
    m_fetched += len;
    m_largest = qMax(m_largest, len);
    qint64 done = 0;
    while (done < len) {
        const int injected = injectedReadFault();
        if (injected)
            errno = injected;
        const ssize_t n = injected ? -1 : ::pread(m_fd, dest + done, size_t(len - done), off_t(pos + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            why = QStringLiteral("the file cannot be read at %1: %2").arg(pos + done).arg(systemReason(err));
            markUnreadable(QStringLiteral("Cannot read %1: %2").arg(m_path, systemReason(err)));
            return false;
        }
        if (n == 0) {
            why = QStringLiteral("the file ends at %1, before the %2 bytes it had when opened").arg(pos + done).arg(size());
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray FileByteSource::readFresh(qint64 pos, qint64 len)
{
    QByteArray out;
    if (pos < 0 || pos > size() || len < 0 || damaged())
        return out;
    out.resize(qsizetype(qMin(len, size() - pos)));
    QString why;
    if (!preadFully(pos, out.size(), out.data(), why)) {
        markDamaged(why);
        out.clear();
    }
    return out;
}

bool FileByteSource::fetch(qint64 pos, qint64 len, char *dest, QString &why)
{
    ++m_clock;
    for (Window &w : m_windows) {
        if (w.pos >= 0 && pos >= w.pos && pos + len <= w.pos + w.len) {
            std::memcpy(dest, w.bytes.constData() + (pos - w.pos), size_t(len));
            w.used = m_clock;
            return true;
        }
    }
    // Large ranges go straight to the caller's buffer.
    if (len > kWindowSize / 2)
        return preadFully(pos, len, dest, why);
    Window *lru = &m_windows[0];
    for (Window &w : m_windows) {
        if (w.used < lru->used)
            lru = &w;
    }
    const qint64 wlen = qMin(kWindowSize, size() - pos);
    if (lru->bytes.size() < kWindowSize)
        lru->bytes.resize(kWindowSize);
    lru->pos = -1;
    if (!preadFully(pos, wlen, lru->bytes.data(), why))
        return false;
    lru->pos = pos;
    lru->len = wlen;
    lru->used = m_clock;
    std::memcpy(dest, lru->bytes.constData(), size_t(len));
    return true;
}

} // namespace sis
