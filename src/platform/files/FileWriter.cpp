#include "platform/files/FileWriter.h"

#include "platform/files/FileLooks.h"
#include "platform/files/FileSetWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/FolderListing.h"
#include "platform/files/NewFolders.h"
#include "platform/files/ReservedNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileid {

namespace {

// Leftovers are judged against the time this process began.
const time_t kRunStart = ::time(nullptr);

QMutex g_lock;
testing::WriteFault g_fault;
testing::WriteFault g_renameFault;
testing::WriteFault g_removeFault;
testing::StatHook g_statHook;
int g_statCalls = 0;
QSet<QString> g_cleanedFolders;
std::atomic<quint64> g_syncs{0};

QString systemReason(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// The umask without changing it (umask() would, for every thread).
mode_t currentUmask()
{
    static const mode_t mask = [] {
        if (FILE *f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    std::fclose(f);
                    return mode_t(value);
                }
            }
            std::fclose(f);
        }
        return mode_t(022);
    }();
    return mask;
}


} // namespace

QString WriteResult::message() const
{
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

quint64 syncCount()
{
    return g_syncs.load(std::memory_order_relaxed);
}

void testing::setWriteFault(WriteFault fault)
{
    QMutexLocker locker(&g_lock);
    g_fault = std::move(fault);
}

void testing::setRenameFault(WriteFault fault)
{
    QMutexLocker locker(&g_lock);
    g_renameFault = std::move(fault);
}

void testing::setRemoveFault(WriteFault fault)
{
    QMutexLocker locker(&g_lock);
    g_removeFault = std::move(fault);
}

void testing::setStatHook(StatHook hook)
{
    QMutexLocker locker(&g_lock);
    g_statHook = std::move(hook);
    g_statCalls = 0;
}

int lookAt(int dir, const char *name, struct stat &st, bool follow)
{
    const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | (*name ? 0 : AT_EMPTY_PATH);
    const int err = ::fstatat(dir, name, &st, flags) == 0 ? 0 : errno;
    testing::StatHook hook;
    int call = 0;
    {
        QMutexLocker locker(&g_lock);
        if (!g_statHook)
            return err;
        hook = g_statHook;
        call = g_statCalls++;
    }
    if (err)
        st = {};
    const int injected = hook(call, name, st);
    if (injected)
        st = {};
    return injected ? injected : err;
}

QString lookFailure(const QString &path, int err)
{
    return QStringLiteral("cannot look at %1: %2").arg(path, systemReason(err));
}

int testing::removeFaultFor(const QString &path)
{
    WriteFault fault;
    {
        QMutexLocker locker(&g_lock);
        fault = g_removeFault;
    }
    return fault ? fault(path) : 0;
}

bool rewriteHeadAndRename(const QString &from, const QString &to, const QByteArray &head, Stamp &stamp,
                          const std::function<void()> &between)
{
    const QByteArray fromPath = QFile::encodeName(from);
    const int fd = ::open(fromPath.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = stamp.present && stampOfOpen(fd) == stamp && stamp.size >= head.size()
              && ::pwrite(fd, head.constData(), size_t(head.size()), 0) == head.size();
    Stamp after;
    if (ok)
        after = stampOfOpen(fd);
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        return false;
    if (between)
        between();
    if (::rename(fromPath.constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    stamp = after;
    return true;
}

WriteResult copyFile(const QString &from, const QString &to, WriteOptions options)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        WriteResult r;
        r.path = to;
        r.errnum = ENOENT;
        r.reason = QStringLiteral("cannot read %1: %2").arg(from, in.errorString());
        return r;
    }
    return replaceFileFrom(
        to,
        [&](FileReplacement &out) {
            QByteArray chunk;
            for (;;) {
                chunk = in.read(1024 * 1024);
                if (in.error() != QFileDevice::NoError)
                    return out.abandon(QStringLiteral("cannot read %1: %2").arg(from, in.errorString()));
                if (chunk.isEmpty())
                    return true;
                if (!out.write(chunk))
                    return false;
            }
        },
        options);
}

QString removeStaleTemporaries(const QString &folder, bool again, int *errnum)
{
    {
        QMutexLocker locker(&g_lock);
        if (g_cleanedFolders.contains(folder) && !again)
            return {};
        g_cleanedFolders.insert(folder);
    }
    const QByteArray native = QFile::encodeName(folder);
    // A listing that fails is said, and the folder is looked at again the
    // next time: never taken for a folder without leftovers.
    const auto failed = [&](int err) {
        {
            QMutexLocker locker(&g_lock);
            g_cleanedFolders.remove(folder);
        }
        if (errnum)
            *errnum = err;
        return QStringLiteral("cannot look in %1 for the temporary files of ended runs: %2")
            .arg(folder, systemReason(err));
    };
    // The new files of a set whose journal is still there belong to that
    // set's recovery, which tells whether they are all it has left: a
    // listing cut short removes nothing.
    QSet<pid_t> journalled;
    int err = listFolder(AT_FDCWD, native.constData(), [&](int, const FolderEntry &e) {
        if (const pid_t pid = reservedNameOwner(e.name, ".cvset"))
            journalled.insert(pid);
        return true;
    });
    if (err) {
        // No folder, or one that can be neither read nor written: nothing
        // of ours is left there.
        if (nothingThere(err) || (err == EACCES && ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0))
            return {};
        return failed(err);
    }
    err = listFolder(AT_FDCWD, native.constData(), [&](int dfd, const FolderEntry &e) {
        const pid_t filePid = reservedNameOwner(e.name, ".cv");
        const pid_t folderPid = filePid > 0 ? 0 : reservedNameOwner(e.name, kNewFolderPrefix);
        const pid_t pid = filePid > 0 ? filePid : folderPid;
        const bool old = isOldExtractionTemporary(e.name);
        if (pid <= 0 && !old)
            return true;
        // A process of that number still running may be writing it.
        if (pid > 0 && (!makerGone(pid) || journalled.contains(pid)))
            return true;
        // A leftover that cannot be looked at stays: only what is known to
        // be ours and old goes.
        struct stat st{};
        if (lookAt(dfd, e.name, st) != 0 || st.st_uid != ::geteuid()
            || !(folderPid > 0 ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
            return true;
        // Untouched since before this run began (an hour for a name without
        // its maker's pid).
        if (st.st_mtime >= kRunStart - (old ? 3600 : 0))
            return true;
        if (folderPid > 0)
            removeFolderTree(dfd, e.name);
        else
            ::unlinkat(dfd, e.name, 0);
        return true;
    });
    // Gone since the first listing: nothing of ours is left there.
    return err && !nothingThere(err) ? failed(err) : QString();
}

FileReplacement::FileReplacement(const QString &path, WriteOptions options) : m_target(path), m_options(options)
{
    m_result.path = path;
}

FileReplacement::~FileReplacement()
{
    discard();
}

QString FileReplacement::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    QString left;
    for (QByteArray *file : {&m_temp, &m_made}) {
        if (file->isEmpty())
            continue;
        int err = testing::removeFaultFor(QFile::decodeName(*file));
        if (!err && ::unlink(file->constData()) != 0 && errno != ENOENT)
            err = errno;
        if (err && left.isEmpty())
            left = QStringLiteral("its unfinished copy %1 could not be removed: %2")
                       .arg(QFile::decodeName(*file), systemReason(err));
        file->clear();
    }
    return left;
}

bool FileReplacement::fail(int errnum, const QString &reason)
{
    // A copy that stays behind is said with the failure, not left unnamed.
    const QString left = discard();
    m_result.ok = false;
    m_result.errnum = errnum;
    m_result.reason = reason.isEmpty() ? systemReason(errnum) : reason;
    if (!left.isEmpty())
        m_result.reason += QStringLiteral("; ") + left;
    return false;
}

bool FileReplacement::failToCreate(int errnum, const QString &folder, const QString &shownFolder)
{
    // The folder is looked at only now: thousands of files are written
    // into folders that are there.
    struct stat st{};
    if (const int looked = lookAt(AT_FDCWD, QFile::encodeName(folder).constData(), st, true)) {
        if (looked == ENOENT)
            return fail(ENOENT,
                        QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(shownFolder)));
    } else if (!S_ISDIR(st.st_mode)) {
        return fail(ENOTDIR, QStringLiteral("%1 is not a folder").arg(shownFolder));
    }
    return fail(errnum);
}

bool FileReplacement::abandon(const QString &reason)
{
    return fail(ECANCELED, reason);
}

bool FileReplacement::open()
{
    discard();
    m_finished = false;
    m_result = WriteResult{false, m_result.path, {}, 0};
    m_replacing = false;
    if (m_target.isEmpty())
        return fail(ENOENT, QStringLiteral("no file name"));
    const bool hidden = !m_options.madeAt.isEmpty();
    const QString onDisk = hidden ? m_options.madeAt : m_target;
    if (hidden) {
        // A new file in a folder no one sees yet: made under its own name,
        // its mode given at once (unless the umask takes part of it).
        const QByteArray at = QFile::encodeName(onDisk);
        const mode_t mode = m_options.mode >= 0 ? mode_t(m_options.mode) : (0666 & ~currentUmask());
        m_fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_made = at;
            if ((mode & currentUmask()) != 0 && ::fchmod(m_fd, mode) != 0)
                return fail(errno);
            return true;
        }
        if (errno != EEXIST)
            return failToCreate(errno, QFileInfo(onDisk).absolutePath(), QFileInfo(m_target).absolutePath());
        // A file made there before in this run: replaced as anywhere else.
    }
    const QString folder = QFileInfo(onDisk).absolutePath();
    // A set a killed run of ours left half replaced there is put whole
    // first, so that this file replaces what the folder is meant to hold.
    // A hidden folder holds only what this run made. A folder that cannot
    // be looked into may hold a half replaced set: nothing is written there.
    if (!hidden) {
        QString notLooked;
        int err = 0;
        recoverInterruptedSets(folder, &notLooked, &err);
        if (!notLooked.isEmpty())
            return fail(err ? err : EIO, notLooked.replace(0, 1, notLooked.left(1).toLower()));
    }
    const QByteArray target = QFile::encodeName(onDisk);
    struct stat old{};
    // A target that cannot be looked at may be there: not written blind.
    const int looked = lookAt(AT_FDCWD, target.constData(), old);
    if (looked && looked != ENOENT && looked != ENOTDIR)
        return fail(looked);
    bool exists = looked == 0;
    // A link is replaced like a missing file: never written through.
    if (exists && S_ISLNK(old.st_mode))
        exists = false;
    if (exists && S_ISDIR(old.st_mode))
        return fail(EISDIR, QStringLiteral("it is a folder"));
    // A device or pipe would be replaced by a plain file, not written.
    if (exists && !S_ISREG(old.st_mode))
        return fail(EINVAL, QStringLiteral("it is not a regular file"));
    // A read-only file stays read-only: the rename alone would replace it.
    if (exists && m_options.mode < 0 && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return fail(errno);
    // A short name of its own, whatever the length of the target's name.
    m_temp = QFile::encodeName(folder + QStringLiteral("/.cv%1.XXXXXX").arg(::getpid()));
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int err = errno;
        m_temp.clear();
        return failToCreate(err, folder, hidden ? QFileInfo(m_target).absolutePath() : folder);
    }
    if (!hidden) {
        int err = 0;
        if (const QString left = removeStaleTemporaries(folder, false, &err); !left.isEmpty())
            return fail(err, left);
    }
    m_replacing = exists;
    const mode_t mode = m_options.mode >= 0 ? mode_t(m_options.mode)
                        : exists            ? (old.st_mode & 07777)
                                            : (0666 & ~currentUmask());
    if (::fchmod(m_fd, mode) != 0)
        return fail(errno);
    return true;
}

bool FileReplacement::write(const char *data, qint64 size)
{
    if (m_fd < 0 || m_finished)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            return fail(ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool FileReplacement::finish()
{
    if (m_finished)
        return true;
    if (m_fd < 0)
        return m_result.reason.isEmpty() ? fail(EBADF, QStringLiteral("the file was not opened")) : false;
    int injected = 0;
    {
        QMutexLocker locker(&g_lock);
        if (g_fault)
            injected = g_fault(m_result.path);
    }
    if (injected != 0)
        return fail(injected);
    // Some file systems report a full disk only here.
    if (m_options.sync && (m_replacing || m_options.syncNewFiles)) {
        if (::fdatasync(m_fd) != 0 && errno != EINVAL)
            return fail(errno);
        g_syncs.fetch_add(1, std::memory_order_relaxed);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    m_finished = true;
    return true;
}

bool FileReplacement::commit()
{
    if (!finish())
        return false;
    if (!m_made.isEmpty()) {
        // Made under its own name: nothing to rename.
        m_made.clear();
        m_result.ok = true;
        m_result.errnum = 0;
        m_result.reason.clear();
        return true;
    }
    if (m_temp.isEmpty())
        return false;
    int injected = 0;
    {
        QMutexLocker locker(&g_lock);
        if (g_renameFault)
            injected = g_renameFault(m_result.path);
    }
    if (injected != 0)
        return fail(injected);
    const QString &onDisk = m_options.madeAt.isEmpty() ? m_target : m_options.madeAt;
    if (::rename(m_temp.constData(), QFile::encodeName(onDisk).constData()) != 0)
        return fail(errno);
    // The folder is not synced: after a crash the name holds the old file
    // or the new one, each whole.
    m_temp.clear();
    m_result.ok = true;
    m_result.errnum = 0;
    m_result.reason.clear();
    return true;
}

WriteResult replaceFile(const QString &path, const QByteArray &bytes, WriteOptions options)
{
    FileReplacement out(path, options);
    // On failure the result names the file and the failed step's reason.
    [[maybe_unused]] const bool written = out.open() && out.write(bytes) && out.commit();
    return out.result();
}

WriteResult replaceFileFrom(const QString &path, const std::function<bool(FileReplacement &)> &produce,
                            WriteOptions options)
{
    FileReplacement out(path, options);
    if (out.open()) {
        if (!produce(out)) {
            if (out.result().reason.isEmpty())
                out.abandon(QStringLiteral("stopped"));
        } else if (!out.commit()) {
            return out.result();   // the failure, named
        }
    }
    return out.result();
}

} // namespace fileid
