#include "platform/files/FileSetWriter.h"

#include "platform/files/FileLooks.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/FolderListing.h"
#include "platform/files/NewFolders.h"
#include "platform/files/ReservedNames.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileid {

// One file of a set as its journal records it.
struct FileSetReplacement::Entry
{
    QByteArray target;   // absolute; a plain name in `dir` when recovered
    QByteArray temp;     // the new file's name until its rename
    QByteArray keep;     // the old file's second name; empty: there was none
    quint64 newDevice = 0, newInode = 0;
    quint64 oldDevice = 0, oldInode = 0;
    int dir = AT_FDCWD;   // what the names are relative to
    QByteArray folder;    // shown before a name relative to dir
};

namespace {

using Entry = FileSetReplacement::Entry;
using Clock = std::chrono::steady_clock;

QMutex g_setLock;
testing::SetStep g_stepHook;
std::function<void()> g_lockWaitHook;
RecoveryReporter g_reporter;
QSet<QString> g_recoveredFolders;
QSet<QString> g_told;   // the notes of journals left as they are, said once a run

// A folder found locked by another run of ours: since when, and whether
// the end of the wait was said. Every later wait of this run (or of this
// LockWaitScope) for that folder ends at the same time, so a run waits
// once, however many times it asks; a lock had ends it, and so does the
// end of the scope.
struct Busy
{
    Clock::time_point since;
    bool endSaid = false;
};
QHash<QByteArray, Busy> g_busy;   // by wait scope and folder
// The journals of this process's sets while their commits run, by name.
QHash<QByteArray, const void *> g_liveJournals;

constexpr char kJournalHead[] = "corvane file set 1";
// A set holds its folder's lock for a few renames and syncs; a writer
// kept waiting longer than this says so instead.
constexpr auto kLockWait = std::chrono::seconds(30);
// A list in a note names this many at most, then counts the rest: a note
// is read in a box.
constexpr qsizetype kNamesShown = 5;

QString reasonOf(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

QString nameOf(const QByteArray &native)
{
    return QFile::decodeName(native);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// A name of an entry as the user knows it: the full path.
QString shown(const Entry &e, const QByteArray &name)
{
    return nameOf(e.folder.isEmpty() ? name : joined(e.folder, name));
}

// "A", "A and B", "A, B and C"
QString listed(const QStringList &names)
{
    QString text;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
        text += names[i];
    }
    return text;
}

// As listed(), or "12 files" past the few a note shows.
QString listedOrCounted(const QStringList &names)
{
    return names.size() <= kNamesShown ? listed(names) : QStringLiteral("%1 files").arg(names.size());
}

// The first few, then "and 7 more".
QString firstOf(const QStringList &items, const QString &separator)
{
    if (items.size() <= kNamesShown)
        return items.join(separator);
    return items.mid(0, kNamesShown).join(separator) + separator
           + QStringLiteral("and %1 more").arg(items.size() - kNamesShown);
}

// "another program kept writing in /d for 30.0 seconds"
QString secondsSince(Clock::time_point since)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
    return QString::number(seconds, 'f', 1);
}

// A line on standard error: "<program>: text", the text's first letter
// small.
void sayOnStandardError(const QString &text)
{
    QString line = text;
    line.replace(0, 1, line.left(1).toLower());
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.toLocal8Bit().constData());
    std::fflush(stderr);
}

template<typename Hook>
Hook hookOf(const Hook &hook)
{
    QMutexLocker locker(&g_setLock);
    return hook;
}

void reachStep(int &counter)
{
    if (const testing::SetStep hook = hookOf(g_stepHook))
        hook(counter);
    ++counter;
}

// Whether a name holds a given file, told from what the look said: a look
// that failed (err) tells neither.
struct Match
{
    bool yes = false;
    int err = 0;
};

// The name holds that file: a regular file of that identity, never a
// folder or anything else a set does not make.
Match isAt(int dir, const QByteArray &path, quint64 device, quint64 inode)
{
    struct stat st{};
    const int err = lookAt(dir, path.constData(), st);
    if (err == ENOENT)
        return {};
    if (err)
        return {false, err};
    return {S_ISREG(st.st_mode) && quint64(st.st_dev) == device && quint64(st.st_ino) == inode, 0};
}

enum class Holds { New, Old, Nothing, Other };

struct Holding
{
    Holds what = Holds::Nothing;
    int err = 0;   // the look failed: what the name holds is not known
};

// What the target's name holds now, by identity, never by its bytes.
Holding holds(const Entry &e)
{
    struct stat st{};
    const int err = lookAt(e.dir, e.target.constData(), st);
    if (err == ENOENT)
        return {Holds::Nothing, 0};
    if (err)
        return {Holds::Other, err};
    const quint64 device = quint64(st.st_dev), inode = quint64(st.st_ino);
    if (!S_ISREG(st.st_mode))
        return {Holds::Other, 0};
    if (device == e.newDevice && inode == e.newInode)
        return {Holds::New, 0};
    if (!e.keep.isEmpty() && device == e.oldDevice && inode == e.oldInode)
        return {Holds::Old, 0};
    return {Holds::Other, 0};
}

// The second name still holds the old file (and nothing that took the
// name since).
Match keptIsOld(const Entry &e)
{
    return e.keep.isEmpty() ? Match{} : isAt(e.dir, e.keep, e.oldDevice, e.oldInode);
}

// 0, or why the new file under its temporary name (there after a kill
// before its rename) could not be checked or removed.
int removeTemporary(const Entry &e)
{
    const Match m = isAt(e.dir, e.temp, e.newDevice, e.newInode);
    if (m.err)
        return m.err;
    if (m.yes && ::unlinkat(e.dir, e.temp.constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

QString temporaryLeft(const Entry &e, int errnum)
{
    return QStringLiteral("the new copy of %1 (%2) could not be checked or removed: %3")
        .arg(shown(e, e.target), shown(e, e.temp), reasonOf(errnum));
}

QString keptNotChecked(const Entry &e, int errnum)
{
    return QStringLiteral("the old copy of %1 (%2) could not be checked: %3")
        .arg(shown(e, e.target), shown(e, e.keep), reasonOf(errnum));
}

// 0, or why the kept copy of the old file could not be removed.
int removeKept(const Entry &e)
{
    if (const int injected = testing::removeFaultFor(shown(e, e.target)))
        return injected;
    if (::unlinkat(e.dir, e.keep.constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

QString keptNotRemoved(const Entry &e, int errnum)
{
    return QStringLiteral("the old copy of %1 (%2) could not be removed: %3")
        .arg(shown(e, e.target), shown(e, e.keep), reasonOf(errnum));
}

// Rolls one file forward: the new file has its name, the old copy goes.
// A look that fails leaves the copy: the journal stays with it.
QString finishEntry(const Entry &e)
{
    const Match kept = keptIsOld(e);
    if (kept.err)
        return keptNotChecked(e, kept.err);
    if (kept.yes)
        if (const int err = removeKept(e))
            return keptNotRemoved(e, err);
    if (const int err = removeTemporary(e))
        return temporaryLeft(e, err);
    return {};
}

// Rolls one file back: its name holds the old file again, or nothing where
// there was none; a name that holds neither the old file nor the new one
// was changed by someone since and is left alone.
QString undoEntry(const Entry &e, bool &changedSince)
{
    const Match kept = keptIsOld(e);
    if (kept.err)
        return keptNotChecked(e, kept.err);
    const Holding now = holds(e);
    if (now.err)
        return QStringLiteral("%1 could not be checked: %2").arg(shown(e, e.target), reasonOf(now.err));
    const auto putBack = [&]() -> QString {
        if (::renameat(e.dir, e.keep.constData(), e.dir, e.target.constData()) != 0)
            return QStringLiteral("the old %1 could not be put back from %2: %3")
                .arg(shown(e, e.target), shown(e, e.keep), reasonOf(errno));
        return {};
    };
    QString why;
    switch (now.what) {
    case Holds::New:
        if (kept.yes)
            why = putBack();
        else if (e.keep.isEmpty() && ::unlinkat(e.dir, e.target.constData(), 0) != 0 && errno != ENOENT)
            why = QStringLiteral("the new %1 could not be removed: %2").arg(shown(e, e.target), reasonOf(errno));
        else if (!e.keep.isEmpty())
            why = QStringLiteral("the old %1 is no longer kept as %2").arg(shown(e, e.target), shown(e, e.keep));
        break;
    case Holds::Nothing:
        // Moved aside on a file system without hard links.
        if (kept.yes)
            why = putBack();
        break;
    case Holds::Old:
        if (kept.yes)
            if (const int err = removeKept(e))
                why = keptNotRemoved(e, err);
        break;
    case Holds::Other:
        changedSince = true;
        if (kept.yes)
            if (const int err = removeKept(e))
                why = keptNotRemoved(e, err);
        break;
    }
    if (const int err = removeTemporary(e); err && why.isEmpty())
        why = temporaryLeft(e, err);
    return why;
}

int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    ::close(fd);
    return err;
}

QByteArray randomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(6, '\0');
    for (char &c : s)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return s;
}

// ".cvkeep<pid>.XXXXXX" beside the target, not there yet: a name the
// temporary-file sweep never takes, which only a set's journal accounts
// for. A name that cannot be looked at is not taken; empty, with *err,
// when no name could be had.
QByteArray keepNameIn(const QByteArray &folder, int *err)
{
    *err = EEXIST;
    for (int tries = 0; tries < 64; ++tries) {
        const QByteArray name = folder + "/.cvkeep" + QByteArray::number(::getpid()) + '.' + randomSuffix();
        struct stat st{};
        const int looked = lookAt(AT_FDCWD, name.constData(), st);
        if (looked == ENOENT)
            return name;
        if (looked)
            *err = looked;
    }
    return {};
}

QByteArray encoded(const QByteArray &path)
{
    return path.toPercentEncoding("/");
}

QByteArray journalText(const QList<QByteArray> &journals, const std::vector<Entry> &entries)
{
    QByteArray text = QByteArray(kJournalHead) + '\n';
    for (const QByteArray &j : journals)
        text += "journal " + encoded(j) + '\n';
    for (const Entry &e : entries)
        text += "file " + encoded(e.target) + ' ' + encoded(e.temp) + ' ' + (e.keep.isEmpty() ? "-" : encoded(e.keep))
                + ' ' + QByteArray::number(e.newDevice) + ' ' + QByteArray::number(e.newInode) + ' '
                + QByteArray::number(e.oldDevice) + ' ' + QByteArray::number(e.oldInode) + '\n';
    return text + "end\n";
}

// --- The lock of a folder's sets ----------------------------------------

// How long a run waits for another run's lock in all. The tests shorten
// it, so that a lock kept past it takes them no half minute.
std::chrono::milliseconds lockWait()
{
    bool set = false;
    const int ms = qEnvironmentVariableIntValue("CORVANE_TEST_LOCK_WAIT_MS", &set);
    return set && ms >= 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(kLockWait);
}

// The lock of the sets of one folder: the user's own file ".cvlock<uid>"
// in the folder, locked (flock) by the set that writes into the folder
// from before it looks at its targets until its journal is gone, and by a
// recovery while it mends. Every run of the user's takes that one file,
// whatever its environment; another user's file of that name is never
// used. A kill lets go of the lock with the process; the holder removes
// the file as it lets go, and a waiter checks that the file it locked is
// still the one of that name.
struct FolderLock
{
    QByteArray path;
    int fd = -1;   // the folder, for the looks at its names
    bool held = false;
    bool made = false;   // the lock file was made by this lock
    bool identified = false;   // device and inode are the folder's
    // The lock could not be made there at all (a folder that cannot be
    // written, a name taken by another user's file): a recovery still
    // mends what dead runs left.
    bool unavailable = false;
    quint64 device = 0, inode = 0;
    QByteArray name;
    QByteArray busyKey;   // this attempt's wait for this folder
    int lockFd = -1;
    Clock::time_point busySince;   // when the wait began, after a wait past its end

    FolderLock() = default;
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    ~FolderLock()
    {
        if (lockFd >= 0) {
            if (held)
                ::unlinkat(fd, name.constData(), 0);
            ::close(lockFd);
        }
        if (fd >= 0)
            ::close(fd);
    }
};

// The waits of one attempt: the thread's innermost LockWaitScope, or the
// run's (0).
thread_local LockWaitScope *t_waitScope = nullptr;
std::atomic<quint64> g_waitScopes{0};

} // namespace

struct LockWaitScopeAccess
{
    static quint64 id() { return t_waitScope ? t_waitScope->m_id : 0; }
    static std::function<void(const QString &)> onWait()
    {
        return t_waitScope ? t_waitScope->m_onWait : std::function<void(const QString &)>();
    }
};

LockWaitScope::LockWaitScope(std::function<void(const QString &folder)> onWait)
    : m_outer(t_waitScope), m_id(++g_waitScopes), m_onWait(std::move(onWait))
{
    t_waitScope = this;
}

LockWaitScope::~LockWaitScope()
{
    t_waitScope = m_outer;
    const QByteArray mine = QByteArray::number(m_id) + ':';
    QMutexLocker locker(&g_setLock);
    for (auto it = g_busy.begin(); it != g_busy.end();)
        it = it.key().startsWith(mine) ? g_busy.erase(it) : std::next(it);
}

namespace {

// A lock file this run made but could not lock goes again, as its holder
// would remove it: only once it is locked, so that a run that opened it
// meanwhile and holds it keeps it.
void dropMadeLock(FolderLock &lock)
{
    if (!lock.made || lock.lockFd < 0 || ::flock(lock.lockFd, LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat had{}, named{};
    if (lookAt(lock.lockFd, "", had) == 0 && lookAt(lock.fd, lock.name.constData(), named) == 0
        && had.st_dev == named.st_dev && had.st_ino == named.st_ino)
        ::unlinkat(lock.fd, lock.name.constData(), 0);
}

// 0, or why the folder's lock could not be had (*why then says it, where
// the errno alone would not): EWOULDBLOCK when another run kept it past
// the wait.
int lockFolder(const QByteArray &folder, FolderLock &lock, QString *why)
{
    lock.path = folder;
    lock.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that can be written but not read is still written into.
    if (lock.fd < 0 && errno == EACCES)
        lock.fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (lock.fd < 0)
        return errno;
    struct stat st{};
    if (const int err = lookAt(lock.fd, "", st)) {
        *why = QStringLiteral("cannot look at its folder %1: %2").arg(nameOf(folder), reasonOf(err));
        return err;
    }
    lock.device = quint64(st.st_dev);
    lock.inode = quint64(st.st_ino);
    lock.identified = true;
    lock.name = setLockName();
    lock.busyKey = QByteArray::number(LockWaitScopeAccess::id()) + ':' + QByteArray::number(lock.device) + '-'
                   + QByteArray::number(lock.inode);
    const QString shownLock = nameOf(joined(folder, lock.name));
    const auto notOurs = [&] {
        lock.unavailable = true;
        *why = QStringLiteral("its lock %1 is not a file of this user's (it is not used; until it is removed no set "
                              "of files is written there)")
                   .arg(shownLock);
        return EPERM;
    };
    const auto lockNotLooked = [&](int err) {
        *why = QStringLiteral("cannot look at its lock %1: %2").arg(shownLock, reasonOf(err));
        dropMadeLock(lock);
        return err;
    };
    for (;;) {
        if (lock.lockFd < 0) {
            // Made new, or opened as it is: a run that cannot lock removes
            // only a lock file it made itself.
            constexpr int kOpen = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            lock.lockFd = ::openat(lock.fd, lock.name.constData(), kOpen | O_CREAT | O_EXCL, 0600);
            lock.made = lock.lockFd >= 0;
            if (lock.lockFd < 0 && errno == EEXIST) {
                lock.lockFd = ::openat(lock.fd, lock.name.constData(), kOpen);
                if (lock.lockFd < 0 && errno == ENOENT)
                    continue;   // its holder removed it as it let go
            }
            if (lock.lockFd < 0) {
                const int err = errno;
                if (err == ELOOP)
                    return notOurs();
                if (err != EINTR) {
                    lock.unavailable = err == EACCES || err == EROFS || err == EPERM || err == ENOSPC
                                       || err == EDQUOT || err == ETXTBSY || err == EISDIR;
                    *why = QStringLiteral("cannot make its lock %1: %2").arg(shownLock, reasonOf(err));
                    return err;
                }
                continue;
            }
            struct stat own{};
            if (const int looked = lookAt(lock.lockFd, "", own))
                return lockNotLooked(looked);
            if (!S_ISREG(own.st_mode) || own.st_uid != ::geteuid())
                return notOurs();
        }
        if (::flock(lock.lockFd, LOCK_EX | LOCK_NB) == 0) {
            // Still the file of that name: one its holder removed as it let
            // go is no lock any more.
            struct stat had{}, named{};
            if (const int looked = lookAt(lock.lockFd, "", had))
                return lockNotLooked(looked);
            const int looked = lookAt(lock.fd, lock.name.constData(), named);
            if (looked && looked != ENOENT)
                return lockNotLooked(looked);
            if (!looked && had.st_dev == named.st_dev && had.st_ino == named.st_ino) {
                lock.held = true;
                QMutexLocker locker(&g_setLock);
                g_busy.remove(lock.busyKey);
                return 0;
            }
            ::close(lock.lockFd);
            lock.lockFd = -1;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            const int err = errno;
            *why = QStringLiteral("cannot lock its folder %1: %2").arg(nameOf(folder), reasonOf(err));
            dropMadeLock(lock);
            return err;
        }
        bool first = false;
        {
            QMutexLocker locker(&g_setLock);
            auto it = g_busy.find(lock.busyKey);
            if (it == g_busy.end()) {
                it = g_busy.insert(lock.busyKey, Busy{Clock::now(), false});
                first = true;
            }
            lock.busySince = it->since;
        }
        if (first) {
            if (const auto onWait = LockWaitScopeAccess::onWait())
                onWait(nameOf(folder));
            else
                sayOnStandardError(QStringLiteral("waiting for another program writing in %1").arg(nameOf(folder)));
            if (const std::function<void()> hook = hookOf(g_lockWaitHook))
                hook();
        }
        if (Clock::now() - lock.busySince >= lockWait())
            return EWOULDBLOCK;
        const struct timespec pause{0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

// The end of a wait that found no lock, said once a wait (a recovery
// goes on without the lock).
void sayWaitEnded(const FolderLock &lock)
{
    {
        QMutexLocker locker(&g_setLock);
        auto it = g_busy.find(lock.busyKey);
        if (it == g_busy.end() || it->endSaid)
            return;
        it->endSaid = true;
    }
    if (LockWaitScopeAccess::onWait())
        return;   // the attempt's own failure says it
    sayOnStandardError(QStringLiteral("another program kept writing in %1 for %2 seconds: it is not waited for")
                           .arg(nameOf(lock.path), secondsSince(lock.busySince)));
}

QByteArray identityKey(quint64 device, quint64 inode)
{
    return QByteArray::number(device) + '-' + QByteArray::number(inode);
}

} // namespace

// The folders locked by one set or one recovery; a folder's lock is taken
// once.
struct LockedFolders
{
    std::vector<std::unique_ptr<FolderLock>> held;
    QHash<QByteArray, size_t> byIdentity;

    const FolderLock *find(quint64 device, quint64 inode) const
    {
        const auto it = byIdentity.constFind(identityKey(device, inode));
        return it == byIdentity.constEnd() ? nullptr : held[*it].get();
    }
    // The folder's lock, or null with *err set (and *why, where the errno
    // does not say it); *failed keeps what was had of it. A look at the
    // folder that fails is a failure, never a second lock of one folder.
    const FolderLock *take(const QByteArray &folder, int *err, QString *why = nullptr,
                           std::unique_ptr<FolderLock> *failed = nullptr)
    {
        struct stat st{};
        if (const int looked = lookAt(AT_FDCWD, folder.constData(), st, true); looked && looked != ENOENT) {
            *err = looked;
            if (why)
                *why = QStringLiteral("cannot look at its folder %1: %2").arg(nameOf(folder), reasonOf(looked));
            return nullptr;
        } else if (!looked) {
            if (const FolderLock *l = find(quint64(st.st_dev), quint64(st.st_ino)))
                return l;
        }
        auto lock = std::make_unique<FolderLock>();
        QString said;
        if ((*err = lockFolder(folder, *lock, &said)) != 0) {
            if (why)
                *why = said;
            if (failed)
                *failed = std::move(lock);
            return nullptr;
        }
        byIdentity.insert(identityKey(lock->device, lock->inode), held.size());
        held.push_back(std::move(lock));
        return held.back().get();
    }
};

namespace {

using Locks = LockedFolders;

// Why a set cannot write into a folder whose lock it could not have.
QString notLocked(const QByteArray &folder, int err, const QString &why, const FolderLock *lock)
{
    if (err == EWOULDBLOCK && lock)
        return QStringLiteral("another program kept writing in %1 for %2 seconds")
            .arg(nameOf(folder), secondsSince(lock->busySince));
    if (!why.isEmpty() && why.startsWith(QStringLiteral("cannot ")))
        return why;
    return QStringLiteral("cannot lock its folder %1: %2").arg(nameOf(folder), why.isEmpty() ? reasonOf(err) : why);
}

// --- Reading a journal back ---------------------------------------------

enum class Read { Whole, Gone, NotOurs, Unreadable, TooLarge };

// The whole of a small file of ours in the folder, never through a link,
// never a FIFO; another user's file or a link is not ours to read. A look
// or a read that fails says why. *seen: what the look at the open file
// said (its device is the file system a file made in the folder is on).
Read readOwnFile(int dir, const QByteArray &name, QByteArray &bytes, QString *why, struct stat *seen = nullptr)
{
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st{};
    if (fd < 0) {
        const int err = errno;
        const int looked = lookAt(dir, name.constData(), st);
        if (looked == ENOENT)
            return Read::Gone;
        if (!looked && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
            return Read::NotOurs;
        *why = reasonOf(looked ? looked : err);
        return Read::Unreadable;
    }
    if (const int looked = lookAt(fd, "", st)) {
        ::close(fd);
        *why = reasonOf(looked);
        return Read::Unreadable;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Read::NotOurs;
    }
    if (seen)
        *seen = st;
    Read read = Read::Whole;
    bytes.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = reasonOf(errno);
            read = Read::Unreadable;
            break;
        }
        if (n == 0)
            break;
        if (bytes.size() + n > kMaxJournalBytes) {
            read = Read::TooLarge;
            break;
        }
        bytes.append(buf, n);
    }
    ::close(fd);
    return read;
}

struct Journal
{
    QList<QByteArray> journals;
    std::vector<Entry> entries;
};

bool isNumber(const QByteArray &field, quint64 &out)
{
    if (field.isEmpty() || field.size() > 20)
        return false;
    for (const char c : field)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    out = field.toULongLong(&ok);
    return ok;
}

// The journal as its writer wrote it, every line whole up to its "end";
// anything else (cut short, a line missing, another file's bytes) is not
// read at all.
std::optional<Journal> parseJournal(const QByteArray &text)
{
    if (!text.startsWith(QByteArray(kJournalHead) + '\n') || !text.endsWith("\nend\n"))
        return std::nullopt;
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();   // after the last line end
    Journal j;
    // Where a path leads is judged later, by what the set could have made.
    const auto path = [](const QByteArray &field, QByteArray &out) {
        out = QByteArray::fromPercentEncoding(field);
        return !out.isEmpty() && !out.contains('\0');
    };
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        if (f[0] == "journal" && f.size() == 2 && j.entries.empty()) {
            QByteArray p;
            if (!path(f[1], p))
                return std::nullopt;
            j.journals << p;
            continue;
        }
        Entry e;
        if (f[0] != "file" || f.size() != 8 || !path(f[1], e.target) || !path(f[2], e.temp)
            || (f[3] != "-" && !path(f[3], e.keep)) || !isNumber(f[4], e.newDevice) || !isNumber(f[5], e.newInode)
            || !isNumber(f[6], e.oldDevice) || !isNumber(f[7], e.oldInode))
            return std::nullopt;
        j.entries.push_back(e);
    }
    if (j.entries.empty() || j.journals.isEmpty())
        return std::nullopt;
    return j;
}

// "/folder/name" as its folder and a plain name: no ".", ".." or empty
// part anywhere, as the writer's absolute paths never hold.
bool splitPath(const QByteArray &path, QByteArray &folder, QByteArray &name)
{
    if (!path.startsWith('/'))
        return false;
    const QList<QByteArray> parts = path.split('/');
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].isEmpty() || parts[i] == "." || parts[i] == "..")
            return false;
    folder = folderOf(path);
    name = parts.last();
    return parts.size() >= 2;
}

// The files of that pid's run in the folder (its kept old files and its
// new files under their temporary names), each with the file it stands
// for where a damaged journal still tells it: from the journal's lines
// that are whole, or, for a kept old file, from the name in the folder
// that still holds the same file. "/d/.cvkeep7.AbCdEf: the old /d/k.key"
QStringList leftBy(const FolderLock &folder, pid_t pid, const QByteArray &journalText)
{
    QHash<QByteArray, QString> standsFor;
    for (const QByteArray &line : journalText.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 8 || f[0] != "file")
            continue;
        const QString target = nameOf(QByteArray::fromPercentEncoding(f[1]));
        QByteArray inFolder, name;
        if (splitPath(QByteArray::fromPercentEncoding(f[2]), inFolder, name))
            standsFor.insert(name, QStringLiteral("the new %1").arg(target));
        if (f[3] != "-" && splitPath(QByteArray::fromPercentEncoding(f[3]), inFolder, name))
            standsFor.insert(name, QStringLiteral("the old %1").arg(target));
    }
    QList<QByteArray> left;
    QHash<quint64, QList<QByteArray>> others;   // the folder's other names by inode
    const int err = listFolder(folder.fd, ".", [&](int, const FolderEntry &e) {
        if (reservedNameOwner(e.name, ".cvkeep") == pid || reservedNameOwner(e.name, ".cv") == pid)
            left << e.name;
        else if (!isWritersOwnName(e.name))
            others[quint64(e.inode)] << e.name;
        return true;
    });
    // A listing cut short names no file as all there is.
    if (err)
        return {QStringLiteral("(the folder cannot be read)")};
    std::sort(left.begin(), left.end());
    QStringList found;
    for (const QByteArray &name : std::as_const(left)) {
        QString what = standsFor.value(name);
        if (what.isEmpty() && reservedNameOwner(name.constData(), ".cvkeep") == pid) {
            struct stat kept{};
            if (lookAt(folder.fd, name.constData(), kept) == 0)
                for (const QByteArray &other : others.value(quint64(kept.st_ino))) {
                    struct stat st{};
                    if (lookAt(folder.fd, other.constData(), st) == 0 && st.st_dev == kept.st_dev
                        && st.st_ino == kept.st_ino)
                        what = QStringLiteral("the old %1").arg(nameOf(joined(folder.path, other)));
                }
        }
        if (what.isEmpty())
            what = reservedNameOwner(name.constData(), ".cvkeep") == pid ? QStringLiteral("an old file, which one is not known")
                                                                         : QStringLiteral("a new file, which one is not known");
        found << QStringLiteral("%1: %2").arg(nameOf(joined(folder.path, name)), what);
    }
    return found;
}

// What became of one journal.
struct Outcome
{
    QString note;        // what was done or why nothing was; "" for nothing to say
    bool left = false;   // the journal is still there
    bool atWork = false;   // its writer is still running: nothing was looked at
};

Outcome leftAsItIs(const QString &note)
{
    return {note, true};
}

// When the process of that pid began, in seconds since the epoch, where
// the system tells it.
std::optional<qint64> processStart(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile uptime(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0)
        return std::nullopt;
    // The fields after the name: state is the first, the start the 20th.
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields[19].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    qint64 boot = -1;
    for (const QByteArray &l : uptime.read(1 << 20).split('\n'))
        if (l.startsWith("btime "))
            boot = l.mid(6).trimmed().toLongLong(&ok);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (boot < 0 || !ok || perSecond <= 0)
        return std::nullopt;
    return boot + ticks / perSecond;
}

// Whether the run that wrote that journal of ours is known to have ended:
// a set of this process whose commit has returned; no process of its pid;
// another user's process, or one begun after the journal was written,
// under its pid. A lock had says nothing of it (a run of another version,
// in another place, or on a file system without locks takes none).
bool writerGone(pid_t pid, const QByteArray &name, const struct stat &journal)
{
    if (pid == ::getpid()) {
        QMutexLocker locker(&g_setLock);
        return !g_liveJournals.contains(name);   // its commit has returned
    }
    if (::kill(pid, 0) != 0)
        return errno == ESRCH || errno == EPERM;
    const std::optional<qint64> started = processStart(pid);
    // The start is known to a second or so.
    return started && *started > qint64(journal.st_mtime) + 2;
}

// Finishes or undoes the set of one journal in a locked folder, in a few
// steps, each of which may end it with what it found:
//   read      the journal, whole, of a run known gone;
//   place     each folder it names, by what it is on disk, looked at once;
//   confirm   another folder's part: its lock, and the same journal there;
//   check     every file line: names its writer could have made;
//   mend      finish when every new file reached its name, else undo;
//   clear     remove its journals, the others first.
// Nothing is removed or renamed unless every name in the journal is one
// its writer could have made: a target a plain name in the folder of one
// of the set's journals, and its new file, its kept copy and every journal
// under our reserved names with the journal's own pid, the new files on
// the file system of the journal beside them, no more files than a set
// holds; and only while every look at them can be made. A look that fails
// leaves the journal as it is, said: never taken for a name the journal
// should not hold.
class SetRecovery
{
public:
    SetRecovery(const FolderLock &own, const QByteArray &name, Locks &locks)
        : m_own(own), m_name(name), m_locks(locks), m_pid(reservedNameOwner(name.constData(), ".cvset")),
          m_journalShown(nameOf(joined(own.path, name))),
          m_set(QStringLiteral("The journal %1 of an interrupted replacement").arg(m_journalShown))
    {
    }

    Outcome run()
    {
        if (auto stop = read())
            return *stop;
        if (auto stop = place())
            return *stop;
        if (auto stop = confirm())
            return *stop;
        if (auto stop = check())
            return *stop;
        return mend();
    }

private:
    using Stop = std::optional<Outcome>;

    // Each folder the journal names: the journal's own, or one holding the
    // same journal (a set across folders).
    struct Place
    {
        QByteArray path;
        const FolderLock *lock = nullptr;
        QByteArray journal;
        bool confirmed = false;
        quint64 fileDevice = 0;   // where the folder's new files are: its journal's device
    };
    // What a folder's path leads to: a place (or none, -1), or why the
    // look failed.
    struct PathLook
    {
        int err = 0;
        qsizetype place = -1;
    };

    // --- What is said --------------------------------------------------

    Outcome refusedFor(const QString &why) const
    {
        // A journal no run of ours tries again stays until the user removes it.
        return leftAsItIs(QStringLiteral("%1 is left as it is: %2; nothing was changed because of it. Remove %3 by "
                                         "hand: until then no set of files is written in %4.")
                              .arg(m_set, why, m_journalShown, nameOf(m_own.path)));
    }
    Outcome refused(const QByteArray &what) const
    {
        return refusedFor(QStringLiteral("it names %1, which no replacement in its folder makes").arg(nameOf(what)));
    }
    // A look or a read that fails says nothing of the set: the next run
    // looks again.
    Outcome notCheckedFor(const QString &what, const QString &reason) const
    {
        return leftAsItIs(QStringLiteral("%1 is left as it is: %2 could not be checked (%3); the next run that "
                                         "writes there tries again")
                              .arg(m_set, what, reason));
    }
    Outcome notChecked(const QString &what, int err) const { return notCheckedFor(what, reasonOf(err)); }

    // --- read ----------------------------------------------------------

    Stop read()
    {
        QString unreadable;
        struct stat seen{};
        switch (readOwnFile(m_own.fd, m_name, m_text, &unreadable, &seen)) {
        case Read::Gone:
        case Read::NotOurs:
            return Outcome{};
        case Read::Unreadable:
            return leftAsItIs(QStringLiteral("%1 cannot be read (%2); it is left as it is, and the next run that "
                                             "writes there tries again")
                                  .arg(m_set, unreadable));
        case Read::TooLarge:
            if (!writerGone(m_pid, m_name, seen))
                return Outcome{{}, true, true};
            return refusedFor(
                QStringLiteral("it is larger than any journal (%1 MiB)").arg(kMaxJournalBytes >> 20));
        case Read::Whole:
            break;
        }
        if (!writerGone(m_pid, m_name, seen))
            return Outcome{{}, true, true};
        // Counted before it is read: a journal of more files (or folders)
        // than a set holds is none of ours, and no work of its size is
        // done for it.
        if (const qsizetype files = m_text.count("\nfile "); files > kMaxSetFiles)
            return refusedFor(
                QStringLiteral("it names %1 files, more than a set of files holds (%2)").arg(files).arg(kMaxSetFiles));
        if (const qsizetype folders = m_text.count("\njournal "); folders > kMaxSetFiles)
            return refusedFor(QStringLiteral("it names %1 journals, more than a set of files writes (%2)")
                                  .arg(folders)
                                  .arg(kMaxSetFiles));
        m_journal = parseJournal(m_text);
        if (!m_journal)
            return damaged();
        m_places.push_back({m_own.path, &m_own, m_name, true, quint64(seen.st_dev)});
        m_byIdentity.insert(identityKey(m_own.device, m_own.inode), 0);
        return std::nullopt;
    }

    // A journal cut short while it was written: nothing was touched yet
    // when its run left nothing else behind.
    Outcome damaged() const
    {
        const QStringList left = leftBy(m_own, m_pid, m_text);
        if (left.isEmpty()) {
            if (testing::removeFaultFor(m_journalShown) == 0 && ::unlinkat(m_own.fd, m_name.constData(), 0) == 0)
                return {};
        }
        return leftAsItIs(
            QStringLiteral("%1 cannot be read whole (it does not read as a journal); it is left as it is%2: put the "
                           "files together by hand, then remove it. Until then no set of files is written in %3.")
                .arg(m_set,
                     left.isEmpty() ? QString()
                                    : QStringLiteral(", with what its run left beside it (%1)")
                                          .arg(firstOf(left, QStringLiteral("; "))),
                     nameOf(m_own.path)));
    }

    // --- place ---------------------------------------------------------

    // Where a folder's path leads, looked at once: a place of the set (or
    // none), or the errno of a look that failed. A folder gone since is
    // known by its path alone.
    PathLook lookUp(const QByteArray &folder)
    {
        if (const auto it = m_byPath.constFind(folder); it != m_byPath.constEnd())
            return *it;
        struct stat st{};
        PathLook look;
        look.err = lookAt(AT_FDCWD, folder.constData(), st, true);
        if (!look.err)
            look.place = m_byIdentity.value(identityKey(quint64(st.st_dev), quint64(st.st_ino)), -1);
        m_byPath.insert(folder, look);
        if (!look.err)
            m_identityOf.insert(folder, identityKey(quint64(st.st_dev), quint64(st.st_ino)));
        return look;
    }

    void addPlace(const QByteArray &folder, const QByteArray &journal)
    {
        const qsizetype index = qsizetype(m_places.size());
        m_places.push_back({folder, nullptr, journal, false, 0});
        if (const auto id = m_identityOf.constFind(folder); id != m_identityOf.constEnd())
            m_byIdentity.insert(*id, index);
        m_byPath[folder] = PathLook{0, index};
    }

    Stop place()
    {
        bool ownListed = false;
        for (const QByteArray &j : std::as_const(m_journal->journals)) {
            QByteArray folder, jname;
            if (!splitPath(j, folder, jname) || reservedNameOwner(jname.constData(), ".cvset") != m_pid)
                return refused(j);
            const PathLook look = lookUp(folder);
            if (look.err && look.err != ENOENT)
                return notChecked(nameOf(folder), look.err);
            if (look.place == 0) {
                if (jname != m_name)
                    return refused(j);
                ownListed = true;
                continue;
            }
            if (look.place > 0)
                return refused(j);
            addPlace(folder, jname);
        }
        if (!ownListed)
            return refused(joined(m_own.path, m_name));
        return std::nullopt;
    }

    // --- confirm -------------------------------------------------------

    // Another folder's part of the set is touched only under its lock and
    // while the same journal is there: gone (or its folder), the set was
    // past its last file there (its journals go last), and that folder is
    // left alone.
    Stop confirm()
    {
        for (size_t k = 1; k < m_places.size(); ++k) {
            Place &p = m_places[k];
            int err = 0;
            QString why;
            p.lock = m_locks.take(p.path, &err, &why);
            if (!p.lock) {
                if (err == ENOENT)
                    continue;
                if (err == EWOULDBLOCK)
                    return leftAsItIs({});   // its writer is still at work there
                return notCheckedFor(nameOf(p.path), why.isEmpty() ? reasonOf(err) : why);
            }
            QByteArray other;
            struct stat seen{};
            switch (readOwnFile(p.lock->fd, p.journal, other, &why, &seen)) {
            case Read::Gone:
                continue;
            case Read::Unreadable:
                return notCheckedFor(nameOf(joined(p.path, p.journal)), why);
            case Read::Whole:
                if (other == m_text)
                    break;
                [[fallthrough]];
            default:
                return refused(joined(p.path, p.journal));
            }
            p.fileDevice = quint64(seen.st_dev);
            p.confirmed = true;
        }
        // From here on a folder is known by the lock taken on it.
        m_byPath.clear();
        m_identityOf.clear();
        m_byIdentity.clear();
        for (size_t k = 0; k < m_places.size(); ++k) {
            const Place &p = m_places[k];
            if (p.lock)
                m_byIdentity.insert(identityKey(p.lock->device, p.lock->inode), qsizetype(k));
            else
                m_gone.insert(p.path, qsizetype(k));
        }
        return std::nullopt;
    }

    // The place of an entry's folder after confirm(): null for none, or
    // *err when the look failed.
    const Place *placeOf(const QByteArray &folder, int *err)
    {
        const PathLook look = lookUp(folder);
        *err = look.err;
        if (look.err == ENOENT) {
            *err = 0;
            const qsizetype k = m_gone.value(folder, -1);
            return k < 0 ? nullptr : &m_places[size_t(k)];
        }
        return look.err || look.place < 0 ? nullptr : &m_places[size_t(look.place)];
    }

    // --- check ---------------------------------------------------------

    Stop check()
    {
        QSet<QByteArray> names;
        for (const Entry &written : m_journal->entries) {
            QByteArray folder, target, tempFolder, temp, keepFolder, keep;
            if (!splitPath(written.target, folder, target) || isWritersOwnName(target.constData()))
                return refused(written.target);
            if (!splitPath(written.temp, tempFolder, temp) || tempFolder != folder
                || reservedNameOwner(temp.constData(), ".cv") != m_pid)
                return refused(written.temp);
            if (!written.keep.isEmpty()
                && (!splitPath(written.keep, keepFolder, keep) || keepFolder != folder
                    || reservedNameOwner(keep.constData(), ".cvkeep") != m_pid))
                return refused(written.keep);
            int err = 0;
            const Place *p = placeOf(folder, &err);
            if (err)
                return notChecked(nameOf(folder), err);
            if (!p)
                return refused(written.target);
            for (const QByteArray &n : {target, temp, keep})
                if (!n.isEmpty() && names.contains(p->path + '\0' + n))
                    return refused(joined(folder, n));
            for (const QByteArray &n : {target, temp, keep})
                if (!n.isEmpty())
                    names.insert(p->path + '\0' + n);
            if (!p->confirmed)
                continue;
            // The new files were made in the folder as its journal was: on
            // the same file system (the folder itself may say another, as
            // an overlay's folders do).
            if (written.newDevice != p->fileDevice)
                return refused(written.target);
            Entry e = written;
            e.target = target;
            e.temp = temp;
            e.keep = keep;
            e.dir = p->lock->fd;
            e.folder = p->lock->path;
            if (auto stop = checkNames(e, folder))
                return stop;
            m_entries.push_back(e);
        }
        if (std::none_of(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.dir == m_own.fd; }))
            return refused(joined(m_own.path, m_name));
        return std::nullopt;
    }

    // A name that holds the recorded file as no file (a folder of that
    // identity) holds nothing a set made.
    Stop checkNames(const Entry &e, const QByteArray &folder) const
    {
        for (const QByteArray &n : {e.target, e.temp, e.keep}) {
            struct stat st{};
            const int looked = n.isEmpty() ? ENOENT : lookAt(e.dir, n.constData(), st);
            if (looked == ENOENT)
                continue;
            if (looked)
                return notChecked(shown(e, n), looked);
            const quint64 device = quint64(st.st_dev), inode = quint64(st.st_ino);
            const bool recorded = (device == e.newDevice && inode == e.newInode)
                                  || (!e.keep.isEmpty() && device == e.oldDevice && inode == e.oldInode);
            if (recorded && !S_ISREG(st.st_mode))
                return refused(joined(folder, n));
        }
        return std::nullopt;
    }

    // --- mend ----------------------------------------------------------

    Outcome mend()
    {
        QStringList targets;
        bool forward = true;
        for (const Entry &e : m_entries) {
            targets << shown(e, e.target);
            const Holding now = holds(e);
            if (now.err)
                return notChecked(shown(e, e.target), now.err);
            forward = forward && now.what == Holds::New;
        }
        QStringList failures, changed, asBefore;
        for (const Entry &e : m_entries) {
            bool changedSince = false;
            const QString why = forward ? finishEntry(e) : undoEntry(e, changedSince);
            if (!why.isEmpty())
                failures << why;
            (changedSince ? changed : asBefore) << shown(e, e.target);
        }
        // A set of many files is named by its journal, not file by file.
        const QString replacement = targets.size() <= kNamesShown
                                        ? QStringLiteral("The interrupted replacement of %1").arg(listed(targets))
                                        : QStringLiteral("The interrupted replacement of %1 files (its journal %2)")
                                              .arg(targets.size())
                                              .arg(m_journalShown);
        if (!failures.isEmpty())
            return leftAsItIs(QStringLiteral("%1 could not be %2: %3; the next run that writes there tries again")
                                  .arg(replacement, forward ? QStringLiteral("finished") : QStringLiteral("undone"),
                                       firstOf(failures, QStringLiteral("; "))));
        return clear(mended(replacement, forward, targets, changed, asBefore));
    }

    static QString mended(const QString &replacement, bool forward, const QStringList &targets,
                          const QStringList &changed, const QStringList &asBefore)
    {
        const auto one = [](const QStringList &l, const char *single, const char *many) {
            return l.size() == 1 ? QString::fromLatin1(single) : QString::fromLatin1(many);
        };
        if (forward)
            return QStringLiteral("%1 was finished: %2")
                .arg(replacement, one(targets, "the new file is in place", "the new files are in place"));
        if (changed.isEmpty())
            return QStringLiteral("%1 was undone: %2")
                .arg(replacement,
                     one(targets, "the file is as it was before it", "the files are as they were before it"));
        if (asBefore.isEmpty())
            return QStringLiteral("%1 was given up: %2 %3 changed since by another program and %4 left as %5")
                .arg(replacement, listedOrCounted(changed), one(changed, "was", "were"), one(changed, "is", "are"),
                     one(changed, "it is", "they are"));
        return QStringLiteral("%1 was undone: %2 %3 before it; %4 %5 changed since by another program and %6 left "
                              "as %7")
            .arg(replacement, listedOrCounted(asBefore), one(asBefore, "is as it was", "are as they were"),
                 listedOrCounted(changed), one(changed, "was", "were"), one(changed, "is", "are"),
                 one(changed, "it is", "they are"));
    }

    // --- clear ---------------------------------------------------------

    // Every journal of the set goes, the others first: this one is what a
    // run that fails here finds again.
    Outcome clear(const QString &note) const
    {
        for (size_t k = m_places.size(); k-- > 0;) {
            const Place &p = m_places[k];
            if (!p.confirmed)
                continue;
            const QString shownJournal = nameOf(joined(p.path, p.journal));
            int err = testing::removeFaultFor(shownJournal);
            if (!err && ::unlinkat(p.lock->fd, p.journal.constData(), 0) != 0 && errno != ENOENT)
                err = errno;
            if (err)
                return leftAsItIs(QStringLiteral("%1, but its journal %2 could not be removed: %3")
                                      .arg(note, shownJournal, reasonOf(err)));
        }
        return {note, false};
    }

    const FolderLock &m_own;
    const QByteArray m_name;
    Locks &m_locks;
    const pid_t m_pid;
    const QString m_journalShown;
    const QString m_set;
    QByteArray m_text;
    std::optional<Journal> m_journal;
    std::vector<Place> m_places;
    QHash<QByteArray, PathLook> m_byPath;        // a folder's path, looked at once
    QHash<QByteArray, QByteArray> m_identityOf;  // a path's device and inode, as looked at
    QHash<QByteArray, qsizetype> m_byIdentity;   // a place by its device and inode
    QHash<QByteArray, qsizetype> m_gone;         // a place whose folder is gone, by its path
    std::vector<Entry> m_entries;
};

void report(const QString &note)
{
    RecoveryReporter reporter;
    {
        QMutexLocker locker(&g_setLock);
        reporter = g_reporter;
    }
    if (reporter) {
        reporter(note);
        return;
    }
    sayOnStandardError(note);
}

// A note about something left as it is: reported the first time in a run.
void reportOnce(const QString &note)
{
    {
        QMutexLocker locker(&g_setLock);
        if (g_told.contains(note))
            return;
        g_told.insert(note);
    }
    report(note);
}

// What a look into one folder for interrupted sets came to.
struct FolderRecovery
{
    QStringList notes;    // what was done, or why a journal was left
    QStringList left;     // the journals of ours left as they are, as the user knows them
    QStringList atWork;   // the journals of runs still at work
    QString failure;      // the folder could not be looked at: why ("" when it could)
    int errnum = 0;
};

// The names of the journals in a folder, or the errno of a listing that
// failed (never taken for a folder without journals).
int listJournals(const FolderLock &folder, QList<QByteArray> &journals)
{
    return listFolder(folder.fd, ".", [&](int, const FolderEntry &e) {
        if (reservedNameOwner(e.name, ".cvset") > 0)
            journals << e.name;
        return true;
    });
}

// A folder that can be neither listed nor written holds nothing a set of
// this user's could be mending there now.
bool nothingOfOursThere(const FolderLock &folder, int err)
{
    return err == EACCES && ::faccessat(folder.fd, ".", W_OK, AT_EACCESS) != 0;
}

// The sets left in a folder whose lock is ours (or a folder where no lock
// can be had). Every note is reported; one about a journal left as it is
// only the first time in a run.
FolderRecovery recoverLocked(const FolderLock &folder, Locks &locks)
{
    FolderRecovery r;
    QList<QByteArray> journals;
    if (const int err = listJournals(folder, journals); err && !nothingOfOursThere(folder, err)) {
        r.errnum = err;
        r.failure = QStringLiteral("Cannot look in %1 for an interrupted replacement: %2")
                        .arg(nameOf(folder.path), reasonOf(err));
        return r;
    }
    for (const QByteArray &j : std::as_const(journals)) {
        const Outcome o = SetRecovery(folder, j, locks).run();
        if (o.atWork) {
            r.atWork << nameOf(joined(folder.path, j));
            continue;
        }
        if (o.left)
            r.left << nameOf(joined(folder.path, j));
        if (o.note.isEmpty())
            continue;
        r.notes << o.note;
        if (o.left)
            reportOnce(o.note);
        else
            report(o.note);
    }
    return r;
}

FolderRecovery recoverFolder(const QString &folder)
{
    Locks locks;
    int err = 0;
    QString why;
    std::unique_ptr<FolderLock> failed;
    const QByteArray path = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
    if (const FolderLock *lock = locks.take(path, &err, &why, &failed))
        return recoverLocked(*lock, locks);
    // Kept past the wait: the set at work there puts itself whole.
    if (err == EWOULDBLOCK) {
        sayWaitEnded(*failed);
        return {};
    }
    // No folder there, nothing to mend.
    if (err == ENOENT || err == ENOTDIR)
        return {};
    // No lock of the user's to be had: the sets of runs known gone are
    // still put whole.
    if (failed && failed->identified && failed->unavailable)
        return recoverLocked(*failed, locks);
    // A look that failed, or a lock not had: whether a set is split there
    // is not known.
    FolderRecovery r;
    r.errnum = err;
    if (why.startsWith(QStringLiteral("cannot lock its folder"))) {
        r.failure = QStringLiteral("Cannot lock %1 to look for an interrupted replacement: %2")
                        .arg(nameOf(path), reasonOf(err));
        return r;
    }
    r.failure = QStringLiteral("Cannot look in %1 for an interrupted replacement: %2")
                    .arg(nameOf(path), why.isEmpty() || why.startsWith(QStringLiteral("cannot look at its folder"))
                                           ? reasonOf(err)
                                           : why);
    return r;
}

// True the first time the folder is looked at in this run.
bool firstLook(const QString &folder)
{
    QMutexLocker locker(&g_setLock);
    if (g_recoveredFolders.contains(folder))
        return false;
    g_recoveredFolders.insert(folder);
    return true;
}

// The journals of a set of this process while its commit runs: a journal
// of this pid not among them is one whose set has ended.
class LiveJournals
{
public:
    explicit LiveJournals(const void *set) : m_set(set) {}
    ~LiveJournals()
    {
        QMutexLocker locker(&g_setLock);
        for (auto it = g_liveJournals.begin(); it != g_liveJournals.end();)
            it = it.value() == m_set ? g_liveJournals.erase(it) : std::next(it);
    }
    static void add(const QByteArray &path, const void *set)
    {
        QMutexLocker locker(&g_setLock);
        g_liveJournals.insert(path.mid(path.lastIndexOf('/') + 1), set);
    }

private:
    const void *m_set;
};

} // namespace

void testing::setSetStepHook(SetStep hook)
{
    QMutexLocker locker(&g_setLock);
    g_stepHook = std::move(hook);
}

void testing::setLockWaitHook(std::function<void()> hook)
{
    QMutexLocker locker(&g_setLock);
    g_lockWaitHook = std::move(hook);
}

void setRecoveryReporter(RecoveryReporter reporter)
{
    QMutexLocker locker(&g_setLock);
    g_reporter = std::move(reporter);
}

QStringList recoverInterruptedSets(const QString &folder, QString *failure, int *errnum)
{
    if (!firstLook(folder))
        return {};
    FolderRecovery r = recoverFolder(folder);
    if (!r.failure.isEmpty()) {
        // Not looked at: the next writer there looks again.
        {
            QMutexLocker locker(&g_setLock);
            g_recoveredFolders.remove(folder);
        }
        if (failure) {
            *failure = r.failure;
            if (errnum)
                *errnum = r.errnum;
            return r.notes;
        }
        reportOnce(r.failure);
        r.notes << r.failure;
    }
    return r.notes;
}

QString recoverInterruptedSetsNow(const QString &folder)
{
    firstLook(folder);
    const FolderRecovery r = recoverFolder(folder);
    if (!r.failure.isEmpty())
        return r.failure;
    QString left = removeStaleTemporaries(folder, true);
    return left.isEmpty() ? left : left.replace(0, 1, left.left(1).toUpper());
}

FileSetReplacement::FileSetReplacement() = default;

FileSetReplacement::~FileSetReplacement() = default;

FileReplacement &FileSetReplacement::add(const QString &path, WriteOptions options)
{
    // A set reads its folders again, however long this run has been on:
    // another run may have been killed there since. (Its commit looks
    // again under its locks, and fails where that cannot be done.)
    // A look that fails there fails the commit.
    const QString folder = QFileInfo(path).absolutePath();
    m_files.push_back(std::make_unique<FileReplacement>(path, options));
    if (!m_looked.contains(folder)) {
        m_looked << folder;
        firstLook(folder);
        FolderRecovery r = recoverFolder(folder);
        if (r.failure.isEmpty())
            r.failure = removeStaleTemporaries(folder, true, &r.errnum);
        if (!r.failure.isEmpty() && m_notLooked.isEmpty()) {
            m_notLooked = r.failure.replace(0, 1, r.failure.left(1).toLower());
            m_notLookedErrno = r.errnum;
            m_notLookedAt = qsizetype(m_files.size()) - 1;
        }
    }
    return *m_files.back();
}

bool FileSetReplacement::write(qsizetype i, const QByteArray &bytes)
{
    FileReplacement &f = *m_files[size_t(i)];
    if (!f.open() || !f.write(bytes) || !f.finish())
        return failAt(i);
    return true;
}

bool FileSetReplacement::failAt(qsizetype i)
{
    m_result = m_files[size_t(i)]->result();
    m_result.ok = false;
    if (m_result.reason.isEmpty())
        m_result.reason = QStringLiteral("not written");
    for (const auto &f : m_files)
        f->discard();
    m_kept.clear();
    m_notMade.clear();
    for (const auto &f : m_files) {
        const QString &path = f->result().path;
        if (m_strandedPaths.contains(path))
            continue;
        // A name that held nothing before holds nothing now (one that
        // cannot be looked at is said as left).
        struct stat st{};
        if (lookAt(AT_FDCWD, QFile::encodeName(path).constData(), st) == ENOENT)
            m_notMade << path;
        else
            m_kept << path;
    }
    return false;
}

bool FileSetReplacement::failWith(qsizetype i, int errnum, const QString &reason)
{
    m_files[size_t(i)]->m_result.errnum = errnum;
    m_files[size_t(i)]->m_result.reason = reason;
    m_files[size_t(i)]->m_result.ok = false;
    return failAt(i);
}

void FileSetReplacement::rollBack()
{
    // Newest first, so each name gets back exactly what it held.
    bool whole = true;
    for (qsizetype j = qsizetype(m_entries.size()) - 1; j >= 0; --j) {
        const Entry &e = m_entries[size_t(j)];
        bool changedSince = false;
        if (const QString why = undoEntry(e, changedSince); !why.isEmpty()) {
            whole = false;
            m_strandedPaths << m_files[size_t(j)]->result().path;
            m_stranded << why;
        }
    }
    // A put-back that failed keeps the journal: the next run tries again.
    if (whole) {
        for (const QString &j : std::as_const(m_journals))
            ::unlink(QFile::encodeName(j).constData());
        m_journals.clear();
    }
}

void FileSetReplacement::reachStep()
{
    fileid::reachStep(m_step);
}

// The steps: every file finished; the folders locked, in one order for
// every set; what dead runs left there put whole; the targets looked at;
// the journals written; the old files kept under second names; the new
// files renamed into place; the folders synced; the old files and the
// journals dropped. A kill between two of them is finished or undone by
// the next run; a failure in one undoes what the ones before did.
bool FileSetReplacement::commit()
{
    if (!m_result.ok)
        return false;
    // More than a set holds would make a journal no recovery reads.
    if (qsizetype(m_files.size()) > kMaxSetFiles)
        return failWith(0, E2BIG,
                        QStringLiteral("a set of %1 files is more than one replacement writes (%2 at most)")
                            .arg(m_files.size())
                            .arg(kMaxSetFiles));
    if (!m_notLooked.isEmpty())
        return failWith(m_notLookedAt, m_notLookedErrno, m_notLooked);
    m_step = 0;
    if (!finishFiles())
        return false;
    reachStep();
    QList<QByteArray> folders;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const QByteArray folder = folderOf(QFile::encodeName(QFileInfo(m_files[i]->m_target).absoluteFilePath()));
        if (!folders.contains(folder))
            folders << folder;
    }
    std::sort(folders.begin(), folders.end());
    // The locks and the journals last as long as this commit.
    m_locks = std::make_unique<LockedFolders>();
    const LiveJournals live(this);
    const bool done = lockFolders(folders) && mendFolders() && lookAtTargets() && writeJournals(folders)
                      && keepOldFiles() && renameNewFiles() && syncFolders() && dropOldFilesAndJournals();
    m_locks.reset();
    return done;
}

bool FileSetReplacement::finishFiles()
{
    for (size_t i = 0; i < m_files.size(); ++i)
        if (!m_files[i]->finish())
            return failAt(qsizetype(i));
    return true;
}

// From before the targets are looked at until the journals are gone: two
// sets into a folder take turns.
bool FileSetReplacement::lockFolders(const QList<QByteArray> &folders)
{
    for (const QByteArray &folder : folders) {
        int err = 0;
        QString why;
        std::unique_ptr<FolderLock> failed;
        if (!m_locks->take(folder, &err, &why, &failed))
            return failWith(0, err, notLocked(folder, err, why, failed.get()));
    }
    return true;
}

// A set interrupted there is put whole first; one that cannot be stays,
// and this set is not written beside it, nor beside a set still at work,
// nor into a folder that cannot be looked into. (A set's journal may name
// another folder, whose lock then joins these.)
bool FileSetReplacement::mendFolders()
{
    QStringList left, atWork;
    const size_t own = m_locks->held.size();
    for (size_t k = 0; k < own; ++k) {
        const FolderRecovery r = recoverLocked(*m_locks->held[k], *m_locks);
        if (!r.failure.isEmpty()) {
            QString reason = r.failure;
            reason.replace(0, 1, reason.left(1).toLower());
            return failWith(0, r.errnum, reason);
        }
        left << r.left;
        atWork << r.atWork;
    }
    if (!left.isEmpty())
        return failWith(0, EEXIST,
                        QStringLiteral("the journal %1 of an interrupted replacement is left in its folder")
                            .arg(listedOrCounted(left)));
    if (!atWork.isEmpty())
        return failWith(0, EBUSY,
                        QStringLiteral("another program is still writing in its folder: the journal %1 of its "
                                       "replacement is there")
                            .arg(listedOrCounted(atWork)));
    return true;
}

// What each name holds now: the old file is kept under a second name, a
// link at a name is replaced as no file. A name that cannot be looked at
// is not written over blind.
bool FileSetReplacement::lookAtTargets()
{
    m_entries.clear();
    for (size_t i = 0; i < m_files.size(); ++i) {
        const FileReplacement &f = *m_files[i];
        Entry e;
        e.target = QFile::encodeName(QFileInfo(f.m_target).absoluteFilePath());
        e.temp = f.m_temp;
        // The new file as the system knows it: the journal tells by it
        // whether the new file reached its name.
        struct stat made{};
        if (const int err = lookAt(AT_FDCWD, e.temp.constData(), made))
            return failWith(qsizetype(i), err, reasonOf(err));
        e.newDevice = quint64(made.st_dev);
        e.newInode = quint64(made.st_ino);
        struct stat st{};
        const int looked = lookAt(AT_FDCWD, e.target.constData(), st);
        if (looked && looked != ENOENT)
            return failWith(qsizetype(i), looked, reasonOf(looked));
        if (!looked && !S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode))
                return failWith(qsizetype(i), EINVAL, QStringLiteral("it is not a regular file"));
            e.oldDevice = quint64(st.st_dev);
            e.oldInode = quint64(st.st_ino);
            int err = 0;
            e.keep = keepNameIn(folderOf(e.target), &err);
            if (e.keep.isEmpty())
                return failWith(qsizetype(i), err,
                                QStringLiteral("no name could be had to keep the old file under: %1").arg(reasonOf(err)));
        }
        m_entries.push_back(e);
    }
    return true;
}

// The journal, in every folder of the set, synced with its folder before
// any old file is touched; no larger than a recovery reads.
bool FileSetReplacement::writeJournals(const QList<QByteArray> &folders)
{
    QList<int> descriptors;
    QList<QByteArray> journals;
    int journalError = 0;
    for (const QByteArray &folder : folders) {
        QByteArray name = folder + "/.cvset" + QByteArray::number(::getpid()) + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            journalError = errno;
            break;
        }
        LiveJournals::add(name, this);
        descriptors << fd;
        journals << name;
        m_journals << QFile::decodeName(name);
    }
    const QByteArray text = journalText(journals, m_entries);
    if (!journalError && text.size() > kMaxJournalBytes)
        journalError = EFBIG;
    for (const int fd : std::as_const(descriptors)) {
        qsizetype done = 0;
        while (!journalError && done < text.size()) {
            const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                journalError = n < 0 ? errno : ENOSPC;
            else
                done += n;
        }
        if (!journalError && ::fsync(fd) != 0 && errno != EINVAL)
            journalError = errno;
        if (::close(fd) != 0 && !journalError && errno != EINTR)
            journalError = errno;
    }
    for (const QByteArray &folder : folders)
        if (!journalError)
            journalError = syncFolder(folder);
    if (journalError) {
        for (const QByteArray &j : std::as_const(journals))
            ::unlink(j.constData());
        m_journals.clear();
        return failWith(0, journalError,
                        journalError == EFBIG
                            ? QStringLiteral("the set's journal would be larger than %1 MiB").arg(kMaxJournalBytes >> 20)
                            : QStringLiteral("cannot write the set's journal: %1").arg(reasonOf(journalError)));
    }
    reachStep();
    return true;
}

// A hard link keeps the old file at its name until the rename; a file
// system without them gets the old file moved aside instead.
bool FileSetReplacement::keepOldFiles()
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (e.keep.isEmpty()) {
            reachStep();
            continue;
        }
        bool moved = false;
        if (::link(e.target.constData(), e.keep.constData()) != 0) {
            const int linkError = errno;
            // Only where links are not made at all: a name taken since is
            // never renamed over.
            const bool noLinks = linkError == EPERM || linkError == EOPNOTSUPP || linkError == ENOSYS
                                 || linkError == EMLINK;
            if (!noLinks || ::rename(e.target.constData(), e.keep.constData()) != 0) {
                const int err = noLinks ? errno : linkError;
                rollBack();
                return failWith(qsizetype(i), err, QStringLiteral("cannot keep the old file: %1").arg(reasonOf(err)));
            }
            moved = true;
        }
        // A file put at the name by another program since the look is not
        // the old file the journal names, and would stay hidden for good:
        // it goes back to its name and the set stops. One that cannot be
        // looked at stays with the journal, for the undo to judge.
        const Match kept = isAt(AT_FDCWD, e.keep, e.oldDevice, e.oldInode);
        if (kept.err) {
            rollBack();
            return failWith(qsizetype(i), kept.err,
                            QStringLiteral("the old file kept as %1 could not be checked: %2")
                                .arg(nameOf(e.keep), reasonOf(kept.err)));
        }
        if (!kept.yes) {
            if (moved)
                ::rename(e.keep.constData(), e.target.constData());
            else
                ::unlink(e.keep.constData());
            rollBack();
            return failWith(qsizetype(i), EBUSY,
                            QStringLiteral("it was replaced by another program while it was written"));
        }
        reachStep();
    }
    return true;
}

bool FileSetReplacement::renameNewFiles()
{
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]->commit()) {
            rollBack();
            return failAt(qsizetype(i));
        }
        reachStep();
    }
    return true;
}

// Every new file at its name, and so on disk, before any old one goes:
// from here on a kill or a crash finishes the set instead of undoing it.
bool FileSetReplacement::syncFolders()
{
    QList<QByteArray> synced;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QByteArray folder = folderOf(m_entries[i].target);
        if (synced.contains(folder))
            continue;
        synced << folder;
        if (const int err = syncFolder(folder)) {
            rollBack();
            return failWith(qsizetype(i), err, QStringLiteral("cannot sync its folder: %1").arg(reasonOf(err)));
        }
    }
    reachStep();
    return true;
}

// The journals stay with a kept copy that could not go (or be looked at):
// the next run that writes there finishes the set.
bool FileSetReplacement::dropOldFilesAndJournals()
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QString why = finishEntry(m_entries[i]);
        if (!why.isEmpty() && !m_inPlace) {
            m_inPlace = true;
            m_result = WriteResult{false, m_files[i]->result().path, why, EIO};
        }
        reachStep();
    }
    if (m_inPlace)
        return false;
    for (const QString &j : std::as_const(m_journals)) {
        int err = testing::removeFaultFor(j);
        if (!err && ::unlink(QFile::encodeName(j).constData()) != 0 && errno != ENOENT)
            err = errno;
        // Left, it would tell the next run of a replacement interrupted.
        if (err && !m_inPlace) {
            m_inPlace = true;
            m_journalNamed = true;
            m_result = WriteResult{false, m_files[0]->result().path,
                                   QStringLiteral("the set's journal %1 could not be removed: %2")
                                       .arg(j, reasonOf(err)),
                                   err};
        }
    }
    if (m_inPlace)
        return false;
    m_journals.clear();
    reachStep();
    return true;
}

QString FileSetReplacement::message() const
{
    if (m_result.ok)
        return {};
    // A journal left says what the next run does with it.
    QString journal;
    if (!m_journals.isEmpty() && !m_journalNamed) {
        QStringList folders;
        for (const QString &j : m_journals)
            folders << QFileInfo(j).absolutePath();
        journal = QStringLiteral("; the set's journal %1 %2 kept: the next run that writes in %3 %4")
                      .arg(listed(m_journals), m_journals.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                           listed(folders),
                           m_inPlace ? QStringLiteral("finishes it") : QStringLiteral("puts the set whole"));
    }
    if (m_inPlace) {
        QStringList targets;
        for (const auto &f : m_files)
            targets << f->result().path;
        return QStringLiteral("The new %1 %2 in place, but %3%4")
            .arg(listedOrCounted(targets), targets.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                 m_result.reason, journal);
    }
    QString text = m_result.message();
    if (!m_kept.isEmpty())
        text += m_kept.size() == 1 ? QStringLiteral("; %1 is left as it was").arg(listed(m_kept))
                                   : QStringLiteral("; %1 are left as they were").arg(listedOrCounted(m_kept));
    if (!m_notMade.isEmpty())
        text += m_notMade.size() == 1 ? QStringLiteral("; %1 is not made").arg(listed(m_notMade))
                                      : QStringLiteral("; %1 are not made").arg(listedOrCounted(m_notMade));
    if (!m_stranded.isEmpty())
        text += QStringLiteral("; ") + firstOf(m_stranded, QStringLiteral("; "));
    return text + journal;
}

} // namespace fileid
