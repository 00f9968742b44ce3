#include "platform/WorkFoldersHold.h"

#include "platform/Folders.h"
#include "platform/files/FileLooks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folders {

namespace {

QMutex g_lock;
int g_fd = -1;
QString g_path;

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Whether the name still leads to the file open at fd: a lock file removed
// or replaced meanwhile is no hold another program can see.
int stillAtName(int fd, const QString &path, bool &same)
{
    struct stat mine, there;
    same = false;
    if (const int err = fileid::lookAt(fd, "", mine))
        return err;
    if (const int err = fileid::lookAt(AT_FDCWD, QFile::encodeName(path).constData(), there)) {
        if (fileid::nothingThere(err))
            return 0;
        return err;
    }
    same = S_ISREG(there.st_mode) && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
    return 0;
}

// The lock file, opened once per process (never removed: a removal would
// race with another program's open of it). -1 with *why on failure.
int lockFile(QString *why, bool reopenReplaced)
{
    const QString path = workFoldersLockPath();
    if (g_fd >= 0 && path == g_path) {
        bool same = false;
        if (!reopenReplaced || (stillAtName(g_fd, path, same) == 0 && same))
            return g_fd;
    }
    // The folder follows the environment (a test gives each run its own),
    // and a lock file replaced under its name is opened afresh.
    if (g_fd >= 0)
        ::close(g_fd);
    g_fd = -1;
    g_path.clear();
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return -1;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Cannot hold the work folders: the folder for their lock file is not known"));
    const QString folder = windowsFolder();
    if (!ensureFolder(folder, 0700)) {
        const QString reason = whyCannotMake(folder);
        return fail(QStringLiteral("Cannot hold the work folders: the folder %1 cannot be made%2")
                        .arg(folder, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    // Close-on-exec: a program we start does not hold the folders for us.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          0600);
    if (fd < 0)
        return fail(QStringLiteral("Cannot hold the work folders: cannot open %1: %2").arg(path, reasonOf(errno)));
    struct stat st;
    if (const int err = fileid::lookAt(fd, "", st)) {
        ::close(fd);
        return fail(QStringLiteral("Cannot hold the work folders: %1").arg(fileid::lookFailure(path, err)));
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return fail(QStringLiteral("Cannot hold the work folders: %1 is not a file of this user").arg(path));
    }
    g_fd = fd;
    g_path = path;
    return fd;
}

} // namespace

QString workFoldersLockPath()
{
    const QString folder = windowsFolder();
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) ? folder + QStringLiteral("/Corvane.lock") : QString();
}

bool holdWorkFolders(int waitMs, QString *why)
{
    QMutexLocker locker(&g_lock);
    QDeadlineTimer deadline(qMax(0, waitMs));
    for (;;) {
        const int fd = lockFile(why, true);
        if (fd < 0)
            return false;
        // Held already (shared, or alone at the end) by this process: flock
        // takes the same lock again at once.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            // Held on the file that still has the name, or taken again on
            // the one that has it now.
            bool same = false;
            if (const int err = stillAtName(fd, g_path, same)) {
                if (why)
                    *why = QStringLiteral("Cannot hold the work folders: %1").arg(fileid::lookFailure(g_path, err));
                return false;
            }
            if (same)
                return true;
            if (deadline.hasExpired()) {
                if (why)
                    *why = QStringLiteral("Cannot hold the work folders: %1 keeps being replaced").arg(g_path);
                return false;
            }
            continue;
        }
        const int err = errno;
        if (err != EWOULDBLOCK) {
            if (why)
                *why = QStringLiteral("Cannot hold the work folders: cannot lock %1: %2").arg(g_path, reasonOf(err));
            return false;
        }
        if (deadline.hasExpired()) {
            if (why)
                *why = QStringLiteral("Cannot hold the work folders: %1 stays locked by another program's end")
                           .arg(g_path);
            return false;
        }
        QThread::msleep(20);
    }
}

bool workFoldersHeldAlone()
{
    QMutexLocker locker(&g_lock);
    // The file held since the start, never one opened afresh: the programs
    // of the set hold that one.
    const int fd = lockFile(nullptr, false);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    // Kept until this process has gone: a start waits for the removal. The
    // name must still lead to the file locked: a hold taken on another file
    // in its place is one this end cannot see.
    bool same = false;
    return stillAtName(fd, g_path, same) == 0 && same;
}

} // namespace folders
