#include "platform/files/FileSetWriter.h"

#include "platform/files/FileWriterFault.h"
#include "platform/files/NewFolders.h"
#include "platform/files/ReservedNames.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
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

QMutex g_setLock;
testing::SetStep g_stepHook;
std::function<void()> g_lockWaitHook;
RecoveryReporter g_reporter;
QSet<QString> g_recoveredFolders;
QSet<QString> g_told;   // the notes of journals left as they are, said once a run

constexpr char kJournalHead[] = "corvane file set 1";
// A journal names a few paths per file: far below this even for the
// thousands of bitmaps of one MBM file.
constexpr qint64 kMaxJournalBytes = 16 * 1024 * 1024;
// A set holds its folder's lock for a few renames and syncs; a writer
// kept waiting longer than this says so instead.
constexpr auto kLockWait = std::chrono::seconds(30);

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

bool identityOf(int dir, const QByteArray &path, quint64 &device, quint64 &inode)
{
    struct stat st{};
    if (::fstatat(dir, path.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return true;
}

bool isAt(int dir, const QByteArray &path, quint64 device, quint64 inode)
{
    quint64 d = 0, i = 0;
    return identityOf(dir, path, d, i) && d == device && i == inode;
}

enum class Holds { New, Old, Nothing, Other };

// What the target's name holds now, by identity, never by its bytes.
Holds holds(const Entry &e)
{
    quint64 device = 0, inode = 0;
    if (!identityOf(e.dir, e.target, device, inode))
        return Holds::Nothing;
    if (device == e.newDevice && inode == e.newInode)
        return Holds::New;
    if (!e.keep.isEmpty() && device == e.oldDevice && inode == e.oldInode)
        return Holds::Old;
    return Holds::Other;
}

// The second name still holds the old file (and nothing that took the
// name since).
bool keptIsOld(const Entry &e)
{
    return !e.keep.isEmpty() && isAt(e.dir, e.keep, e.oldDevice, e.oldInode);
}

void removeTemporary(const Entry &e)
{
    if (isAt(e.dir, e.temp, e.newDevice, e.newInode))
        ::unlinkat(e.dir, e.temp.constData(), 0);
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
QString finishEntry(const Entry &e)
{
    if (keptIsOld(e))
        if (const int err = removeKept(e))
            return keptNotRemoved(e, err);
    removeTemporary(e);
    return {};
}

// Rolls one file back: its name holds the old file again, or nothing where
// there was none; a name that holds neither the old file nor the new one
// was changed by someone since and is left alone.
QString undoEntry(const Entry &e, bool &changedSince)
{
    const bool kept = keptIsOld(e);
    const auto putBack = [&]() -> QString {
        if (::renameat(e.dir, e.keep.constData(), e.dir, e.target.constData()) != 0)
            return QStringLiteral("the old %1 could not be put back from %2: %3")
                .arg(shown(e, e.target), shown(e, e.keep), reasonOf(errno));
        return {};
    };
    QString why;
    switch (holds(e)) {
    case Holds::New:
        if (kept)
            why = putBack();
        else if (e.keep.isEmpty() && ::unlinkat(e.dir, e.target.constData(), 0) != 0 && errno != ENOENT)
            why = QStringLiteral("the new %1 could not be removed: %2").arg(shown(e, e.target), reasonOf(errno));
        else if (!e.keep.isEmpty())
            why = QStringLiteral("the old %1 is no longer kept as %2").arg(shown(e, e.target), shown(e, e.keep));
        break;
    case Holds::Nothing:
        // Moved aside on a file system without hard links.
        if (kept)
            why = putBack();
        break;
    case Holds::Old:
        if (kept)
            if (const int err = removeKept(e))
                why = keptNotRemoved(e, err);
        break;
    case Holds::Other:
        changedSince = true;
        if (kept)
            if (const int err = removeKept(e))
                why = keptNotRemoved(e, err);
        break;
    }
    removeTemporary(e);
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
// temporary-file sweep never takes, which only a set's journal accounts for.
QByteArray keepNameIn(const QByteArray &folder)
{
    for (;;) {
        const QByteArray name = folder + "/.cvkeep" + QByteArray::number(::getpid()) + '.' + randomSuffix();
        struct stat st{};
        if (::lstat(name.constData(), &st) != 0)
            return name;
    }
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

// The folder itself, locked (flock) by the set that writes into it from
// before it looks at its targets until its journal is gone, and by a
// recovery while it mends: a journal found under the lock is one whose
// writer is gone, however young. A kill lets go of the lock with the
// process.
struct FolderLock
{
    QByteArray path;
    int fd = -1;
    bool held = false;   // false: a file system without locks
    quint64 device = 0, inode = 0;

    FolderLock() = default;
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    ~FolderLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// 0, or why the folder's lock could not be had: EWOULDBLOCK when another
// run kept it past the wait.
int lockFolder(const QByteArray &folder, FolderLock &lock)
{
    lock.path = folder;
    lock.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that can be written but not read is still written into,
    // without a lock.
    if (lock.fd < 0 && errno == EACCES)
        lock.fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (lock.fd < 0)
        return errno;
    struct stat st{};
    if (::fstat(lock.fd, &st) != 0)
        return errno;
    lock.device = quint64(st.st_dev);
    lock.inode = quint64(st.st_ino);
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    bool waited = false;
    for (;;) {
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) {
            lock.held = true;
            return 0;
        }
        if (errno == EINTR)
            continue;
        // Locks not kept there (some network file systems): the writers
        // are told apart by their pids, as far as that goes.
        if (errno != EWOULDBLOCK)
            return 0;
        if (!waited) {
            waited = true;
            if (const std::function<void()> hook = hookOf(g_lockWaitHook))
                hook();
        }
        if (std::chrono::steady_clock::now() >= until)
            return EWOULDBLOCK;
        const struct timespec pause{0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

// The folders locked by one set or one recovery; a folder's lock is taken
// once.
struct Locks
{
    std::vector<std::unique_ptr<FolderLock>> held;

    const FolderLock *find(quint64 device, quint64 inode) const
    {
        for (const auto &l : held)
            if (l->device == device && l->inode == inode)
                return l.get();
        return nullptr;
    }
    // The folder's lock, or null with *err set.
    const FolderLock *take(const QByteArray &folder, int *err)
    {
        struct stat st{};
        if (::stat(folder.constData(), &st) == 0)
            if (const FolderLock *l = find(quint64(st.st_dev), quint64(st.st_ino)))
                return l;
        auto lock = std::make_unique<FolderLock>();
        if ((*err = lockFolder(folder, *lock)) != 0)
            return nullptr;
        held.push_back(std::move(lock));
        return held.back().get();
    }
};

// --- Reading a journal back ---------------------------------------------

enum class Read { Whole, NotOurs, Damaged };

// The whole of a small file of ours in the folder, never through a link,
// never a FIFO; another user's file or a link is not ours to read.
Read readOwnFile(int dir, const QByteArray &name, QByteArray &bytes, QString *why)
{
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        struct stat st{};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid())
            return Read::NotOurs;
        *why = reasonOf(err);
        return Read::Damaged;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Read::NotOurs;
    }
    bytes.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = reasonOf(errno);
            break;
        }
        if (n == 0)
            break;
        if (bytes.size() + n > kMaxJournalBytes) {
            *why = QStringLiteral("it is larger than any journal");
            break;
        }
        bytes.append(buf, n);
    }
    ::close(fd);
    return why->isEmpty() ? Read::Whole : Read::Damaged;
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

// The files of that pid's run in the folder: its kept old files and its
// new files under their temporary names.
QStringList leftBy(const FolderLock &folder, pid_t pid)
{
    QStringList found;
    const int fd = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return {QStringLiteral("(the folder cannot be read)")};
    }
    while (const dirent *e = ::readdir(dir))
        if (reservedNameOwner(e->d_name, ".cvkeep") == pid || reservedNameOwner(e->d_name, ".cv") == pid)
            found << nameOf(joined(folder.path, e->d_name));
    ::closedir(dir);
    found.sort();
    return found;
}

// What became of one journal.
struct Outcome
{
    QString note;        // what was done or why nothing was; "" for nothing to say
    bool left = false;   // the journal is still there
};

Outcome leftAsItIs(const QString &note)
{
    return {note, true};
}

// Finishes or undoes the set of one journal in a locked folder. Nothing is
// removed or renamed unless every name in the journal is one its writer
// could have made: a target a plain name in the folder of one of the
// set's journals, and its new file, its kept copy and every journal under
// our reserved names with the journal's own pid.
Outcome recoverSet(const FolderLock &own, const QByteArray &name, Locks &locks)
{
    const pid_t pid = reservedNameOwner(name.constData(), ".cvset");
    const QString journalShown = nameOf(joined(own.path, name));
    QByteArray text;
    QString unreadable;
    const Read read = readOwnFile(own.fd, name, text, &unreadable);
    if (read == Read::NotOurs)
        return {};
    std::optional<Journal> journal;
    if (read == Read::Whole)
        journal = parseJournal(text);
    if (!journal) {
        // A journal cut short while it was written: nothing was touched
        // yet when its run left nothing else behind.
        const QStringList left = leftBy(own, pid);
        if (left.isEmpty()) {
            if (testing::removeFaultFor(journalShown) == 0 && ::unlinkat(own.fd, name.constData(), 0) == 0)
                return {};
        }
        return leftAsItIs(
            QStringLiteral("The journal %1 of an interrupted replacement cannot be read whole (%2); it is left as it "
                           "is%3: put the files together by hand, then remove it")
                .arg(journalShown, unreadable.isEmpty() ? QStringLiteral("it does not read as a journal") : unreadable,
                     left.isEmpty() ? QString()
                                    : QStringLiteral(", with what its run left beside it (%1)").arg(listed(left))));
    }

    const auto refused = [&](const QByteArray &what) {
        return leftAsItIs(QStringLiteral("The journal %1 of an interrupted replacement is left as it is: it names %2, "
                                         "which no replacement in its folder makes; nothing was changed because of it")
                              .arg(journalShown, nameOf(what)));
    };
    // Each folder the journal names, by what it is on disk: the journal's
    // own, or one holding the same journal (a set across folders).
    struct Place
    {
        QByteArray path;
        const FolderLock *lock = nullptr;
        QByteArray journal;
        bool confirmed = false;
    };
    std::vector<Place> places;
    const auto placeOf = [&](const QByteArray &folder) -> Place * {
        struct stat st{};
        if (::stat(folder.constData(), &st) != 0)
            return nullptr;
        for (Place &p : places) {
            struct stat pst{};
            if (p.lock ? (p.lock->device == quint64(st.st_dev) && p.lock->inode == quint64(st.st_ino))
                       : (::stat(p.path.constData(), &pst) == 0 && pst.st_dev == st.st_dev && pst.st_ino == st.st_ino))
                return &p;
        }
        return nullptr;
    };
    places.push_back({own.path, &own, name, true});
    bool ownListed = false;
    for (const QByteArray &j : std::as_const(journal->journals)) {
        QByteArray folder, jname;
        if (!splitPath(j, folder, jname) || reservedNameOwner(jname.constData(), ".cvset") != pid)
            return refused(j);
        struct stat st{};
        if (::stat(folder.constData(), &st) == 0 && quint64(st.st_dev) == own.device
            && quint64(st.st_ino) == own.inode) {
            if (jname != name)
                return refused(j);
            ownListed = true;
            continue;
        }
        if (placeOf(folder))
            return refused(j);
        places.push_back({folder, nullptr, jname, false});
    }
    if (!ownListed)
        return refused(joined(own.path, name));

    // Another folder's part of the set is touched only under its lock and
    // while the same journal is there: gone, the set was past its last
    // file there (its journals go last), and that folder is left alone.
    for (size_t k = 1; k < places.size(); ++k) {
        Place &p = places[k];
        int err = 0;
        p.lock = locks.take(p.path, &err);
        if (!p.lock)
            return leftAsItIs({});   // its writer is still at work there
        QByteArray other;
        QString why;
        const Read r = readOwnFile(p.lock->fd, p.journal, other, &why);
        if (r == Read::NotOurs && ::faccessat(p.lock->fd, p.journal.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (r != Read::Whole || other != text)
            return refused(joined(p.path, p.journal));
        p.confirmed = true;
    }

    std::vector<Entry> entries;
    QSet<QByteArray> names;
    for (const Entry &written : journal->entries) {
        QByteArray folder, target, tempFolder, temp, keepFolder, keep;
        if (!splitPath(written.target, folder, target) || isWritersOwnName(target.constData()))
            return refused(written.target);
        if (!splitPath(written.temp, tempFolder, temp) || tempFolder != folder
            || reservedNameOwner(temp.constData(), ".cv") != pid)
            return refused(written.temp);
        if (!written.keep.isEmpty()
            && (!splitPath(written.keep, keepFolder, keep) || keepFolder != folder
                || reservedNameOwner(keep.constData(), ".cvkeep") != pid))
            return refused(written.keep);
        const Place *p = placeOf(folder);
        if (!p)
            return refused(written.target);
        for (const QByteArray &n : {target, temp, keep})
            if (!n.isEmpty() && (names.contains(p->path + '\0' + n)))
                return refused(joined(folder, n));
        for (const QByteArray &n : {target, temp, keep})
            if (!n.isEmpty())
                names.insert(p->path + '\0' + n);
        if (!p->confirmed)
            continue;
        // The files were made in the folder, so on its file system.
        if (written.newDevice != p->lock->device || (!keep.isEmpty() && written.oldDevice != p->lock->device))
            return refused(written.target);
        Entry e = written;
        e.target = target;
        e.temp = temp;
        e.keep = keep;
        e.dir = p->lock->fd;
        e.folder = p->lock->path;
        entries.push_back(e);
    }
    if (std::none_of(entries.begin(), entries.end(), [&](const Entry &e) { return e.dir == own.fd; }))
        return refused(joined(own.path, name));

    QStringList targets;
    bool forward = true;
    for (const Entry &e : entries) {
        targets << shown(e, e.target);
        forward = forward && holds(e) == Holds::New;
    }
    QStringList failures, changed, asBefore;
    for (const Entry &e : entries) {
        bool changedSince = false;
        const QString why = forward ? finishEntry(e) : undoEntry(e, changedSince);
        if (!why.isEmpty())
            failures << why;
        (changedSince ? changed : asBefore) << shown(e, e.target);
    }
    const QString set = QStringLiteral("The interrupted replacement of %1").arg(listed(targets));
    if (!failures.isEmpty())
        return leftAsItIs(QStringLiteral("%1 could not be %2: %3; the next run that writes there tries again")
                              .arg(set, forward ? QStringLiteral("finished") : QStringLiteral("undone"),
                                   failures.join(QStringLiteral("; "))));
    QString note;
    if (forward)
        note = QStringLiteral("%1 was finished: %2")
                   .arg(set, targets.size() == 1 ? QStringLiteral("the new file is in place")
                                                 : QStringLiteral("the new files are in place"));
    else if (changed.isEmpty())
        note = QStringLiteral("%1 was undone: %2")
                   .arg(set, targets.size() == 1 ? QStringLiteral("the file is as it was before it")
                                                 : QStringLiteral("the files are as they were before it"));
    else if (asBefore.isEmpty())
        note = QStringLiteral("%1 was given up: %2 %3 changed since by another program and %4 left as %5")
                   .arg(set, listed(changed), changed.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                        changed.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                        changed.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
    else
        note = QStringLiteral("%1 was undone: %2 %3 before it; %4 %5 changed since by another program and %6 left "
                              "as %7")
                   .arg(set, listed(asBefore),
                        asBefore.size() == 1 ? QStringLiteral("is as it was") : QStringLiteral("are as they were"),
                        listed(changed), changed.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                        changed.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                        changed.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
    // Every journal of the set goes, the others first: this one is what a
    // run that fails here finds again.
    for (size_t k = places.size(); k-- > 0;) {
        const Place &p = places[k];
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
    QString text = note;
    text.replace(0, 1, text.left(1).toLower());
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The sets left in a folder whose lock is ours (or a folder without
// locks). Every note is reported; one about a journal left as it is only
// the first time in a run. The journals of ours left in the folder, as
// the user knows them, in *left.
QStringList recoverLocked(const FolderLock &folder, Locks &locks, QStringList *left)
{
    QList<QByteArray> journals;
    {
        const int fd = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            return {};
        }
        while (const dirent *e = ::readdir(dir)) {
            const pid_t pid = reservedNameOwner(e->d_name, ".cvset");
            // Without the lock, a maker still running is still at work.
            if (pid > 0 && (folder.held || makerGone(pid)))
                journals << e->d_name;
        }
        ::closedir(dir);
    }
    QStringList notes;
    for (const QByteArray &j : std::as_const(journals)) {
        const Outcome o = recoverSet(folder, j, locks);
        if (o.left && left)
            *left << nameOf(joined(folder.path, j));
        if (o.note.isEmpty())
            continue;
        notes << o.note;
        if (o.left) {
            QMutexLocker locker(&g_setLock);
            if (g_told.contains(o.note))
                continue;
            g_told.insert(o.note);
        }
        report(o.note);
    }
    return notes;
}

QStringList recoverFolder(const QString &folder)
{
    Locks locks;
    int err = 0;
    const FolderLock *lock = locks.take(QFile::encodeName(QFileInfo(folder).absoluteFilePath()), &err);
    // Kept past the wait: the set at work there puts itself whole.
    if (!lock)
        return {};
    return recoverLocked(*lock, locks, nullptr);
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

QStringList recoverInterruptedSets(const QString &folder)
{
    return firstLook(folder) ? recoverFolder(folder) : QStringList();
}

FileSetReplacement::FileSetReplacement() = default;

FileSetReplacement::~FileSetReplacement() = default;

FileReplacement &FileSetReplacement::add(const QString &path, WriteOptions options)
{
    // A set reads its folders again, however long this run has been on:
    // another run may have been killed there since.
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_looked.contains(folder)) {
        m_looked << folder;
        firstLook(folder);
        recoverFolder(folder);
        removeStaleTemporaries(folder, true);
    }
    m_files.push_back(std::make_unique<FileReplacement>(path, options));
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
        // A name that held nothing before holds nothing now.
        struct stat st{};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            m_kept << path;
        else
            m_notMade << path;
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
        if (!undoEntry(e, changedSince).isEmpty()) {
            whole = false;
            m_strandedPaths << m_files[size_t(j)]->result().path;
            m_stranded << QStringLiteral("the old %1 is kept as %2").arg(nameOf(e.target), nameOf(e.keep));
        }
    }
    // A put-back that failed keeps the journal: the next run tries again.
    if (whole) {
        for (const QString &j : std::as_const(m_journals))
            ::unlink(QFile::encodeName(j).constData());
        m_journals.clear();
    }
}

bool FileSetReplacement::commit()
{
    if (!m_result.ok)
        return false;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (!m_files[i]->finish())
            return failAt(qsizetype(i));
    int at = 0;
    reachStep(at);

    // The folders' locks, in one order for every set, from before the
    // targets are looked at until the journals are gone: two sets into a
    // folder take turns, and a journal found there now is a dead run's.
    QList<QByteArray> folders;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const QByteArray folder = folderOf(QFile::encodeName(QFileInfo(m_files[i]->m_target).absoluteFilePath()));
        if (!folders.contains(folder))
            folders << folder;
    }
    std::sort(folders.begin(), folders.end());
    Locks locks;
    for (const QByteArray &folder : std::as_const(folders)) {
        int err = 0;
        if (!locks.take(folder, &err))
            return failWith(0, err,
                            err == EWOULDBLOCK
                                ? QStringLiteral("another program kept replacing files in %1 for over %2 seconds")
                                      .arg(nameOf(folder))
                                      .arg(std::chrono::seconds(kLockWait).count())
                                : QStringLiteral("cannot lock its folder %1: %2").arg(nameOf(folder), reasonOf(err)));
    }
    // A set interrupted there is put whole first; one that cannot be
    // stays, and this set is not written beside it.
    // (A set's journal may name another folder, whose lock then joins these.)
    QStringList left;
    const size_t own = locks.held.size();
    for (size_t k = 0; k < own; ++k)
        recoverLocked(*locks.held[k], locks, &left);
    if (!left.isEmpty())
        return failWith(0, EEXIST,
                        QStringLiteral("the journal %1 of an interrupted replacement is left in its folder")
                            .arg(listed(left)));

    // What each name holds now: the old file is kept under a second name,
    // a link at a name is replaced as no file.
    m_entries.clear();
    for (size_t i = 0; i < m_files.size(); ++i) {
        const FileReplacement &f = *m_files[i];
        Entry e;
        e.target = QFile::encodeName(QFileInfo(f.m_target).absoluteFilePath());
        e.temp = f.m_temp;
        // The new file as the system knows it: the journal tells by it
        // whether the new file reached its name.
        if (!identityOf(AT_FDCWD, e.temp, e.newDevice, e.newInode)) {
            const int err = errno;
            return failWith(qsizetype(i), err, reasonOf(err));
        }
        struct stat st{};
        if (::lstat(e.target.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            if (!S_ISREG(st.st_mode))
                return failWith(qsizetype(i), EINVAL, QStringLiteral("it is not a regular file"));
            e.oldDevice = quint64(st.st_dev);
            e.oldInode = quint64(st.st_ino);
            e.keep = keepNameIn(folderOf(e.target));
        }
        m_entries.push_back(e);
    }

    // The journal, in every folder of the set, synced with its folder
    // before any old file is touched.
    QList<int> descriptors;
    QList<QByteArray> journals;
    int journalError = 0;
    for (const QByteArray &folder : std::as_const(folders)) {
        QByteArray name = folder + "/.cvset" + QByteArray::number(::getpid()) + ".XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            journalError = errno;
            break;
        }
        descriptors << fd;
        journals << name;
        m_journals << QFile::decodeName(name);
    }
    const QByteArray text = journalText(journals, m_entries);
    for (qsizetype k = 0; k < descriptors.size(); ++k) {
        const int fd = descriptors[k];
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
    for (const QByteArray &folder : std::as_const(folders))
        if (!journalError)
            journalError = syncFolder(folder);
    if (journalError) {
        for (const QByteArray &j : std::as_const(journals))
            ::unlink(j.constData());
        m_journals.clear();
        return failWith(0, journalError,
                        QStringLiteral("cannot write the set's journal: %1").arg(reasonOf(journalError)));
    }
    reachStep(at);

    // A hard link keeps the old file at its name until the rename; a file
    // system without them gets the old file moved aside instead.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (e.keep.isEmpty()) {
            reachStep(at);
            continue;
        }
        bool moved = false;
        if (::link(e.target.constData(), e.keep.constData()) != 0) {
            if (::rename(e.target.constData(), e.keep.constData()) != 0) {
                const int err = errno;
                rollBack();
                return failWith(qsizetype(i), err, QStringLiteral("cannot keep the old file: %1").arg(reasonOf(err)));
            }
            moved = true;
        }
        // A file put at the name by another program since the look is not
        // the old file the journal names, and would stay hidden for good:
        // it goes back to its name and the set stops.
        if (!isAt(AT_FDCWD, e.keep, e.oldDevice, e.oldInode)) {
            if (moved)
                ::rename(e.keep.constData(), e.target.constData());
            else
                ::unlink(e.keep.constData());
            rollBack();
            return failWith(qsizetype(i), EBUSY,
                            QStringLiteral("it was replaced by another program while it was written"));
        }
        reachStep(at);
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i]->commit()) {
            rollBack();
            return failAt(qsizetype(i));
        }
        reachStep(at);
    }
    // Every new file at its name, and so on disk, before any old one goes:
    // from here on a kill or a crash finishes the set instead of undoing it.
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
    reachStep(at);

    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QString why = finishEntry(m_entries[i]);
        if (!why.isEmpty() && !m_inPlace) {
            m_inPlace = true;
            m_result = WriteResult{false, m_files[i]->result().path, why, EIO};
        }
        reachStep(at);
    }
    // The journals stay with a kept copy that could not go: the next run
    // that writes there removes it.
    if (m_inPlace)
        return false;
    for (const QString &j : std::as_const(m_journals)) {
        int err = testing::removeFaultFor(j);
        if (!err && ::unlink(QFile::encodeName(j).constData()) != 0 && errno != ENOENT)
            err = errno;
        // Left, it would tell the next run of a replacement interrupted.
        if (err && !m_inPlace) {
            m_inPlace = true;
            m_result = WriteResult{false, m_files[0]->result().path,
                                   QStringLiteral("the set's journal %1 could not be removed: %2")
                                       .arg(j, reasonOf(err)),
                                   err};
        }
    }
    if (m_inPlace)
        return false;
    m_journals.clear();
    reachStep(at);
    return true;
}

QString FileSetReplacement::message() const
{
    if (m_result.ok)
        return {};
    if (m_inPlace) {
        QStringList targets;
        for (const auto &f : m_files)
            targets << f->result().path;
        return QStringLiteral("The new %1 %2 in place, but %3")
            .arg(listed(targets), targets.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), m_result.reason);
    }
    QString text = m_result.message();
    if (!m_kept.isEmpty())
        text += m_kept.size() == 1 ? QStringLiteral("; %1 is left as it was").arg(listed(m_kept))
                                   : QStringLiteral("; %1 are left as they were").arg(listed(m_kept));
    if (!m_notMade.isEmpty())
        text += m_notMade.size() == 1 ? QStringLiteral("; %1 is not made").arg(listed(m_notMade))
                                      : QStringLiteral("; %1 are not made").arg(listed(m_notMade));
    for (const QString &s : m_stranded)
        text += QStringLiteral("; ") + s;
    return text;
}

} // namespace fileid
