#include "session/FileLock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace session {

namespace {

QString systemReason(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// Whether another open of the file holds a lock on it: a record lock (of
// any process) or a whole-file lock of another program.
bool heldByAnother(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

} // namespace

const QString kHeldByAnotherProgram = QStringLiteral("another program holds it locked");

QString lockReason(const QString &fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("no file name");
    const QByteArray native = QFile::encodeName(fileName);
    QFileInfo info(fileName);
    if (info.exists() || info.isSymLink()) {
        if (info.isDir())
            return QStringLiteral("it is a folder");
        // Open without O_CREAT: a dangling link or a vanished file is locked
        // rather than created.
        int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            // A program file that runs is held by that program.
            return errno == ETXTBSY ? kHeldByAnotherProgram : systemReason(errno);
        const bool held = heldByAnother(fd);
        ::close(fd);
        return held ? kHeldByAnotherProgram : QString();
    }
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QFileInfo folderInfo(info.absolutePath());
    if (!folderInfo.exists())
        return QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(info.absolutePath()));
    if (!folderInfo.isDir())
        return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(info.absolutePath()));
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return systemReason(errno);
    return {};
}

bool IsFileLocked(const QString &fileName)
{
    return !lockReason(fileName).isEmpty();
}

QString lockedMessage(const QString &fileName, const QString &why)
{
    // Only a file another program holds is locked; any other reason is
    // said as the system gives it, as every failed write says it.
    if (why.isEmpty() || why == kHeldByAnotherProgram)
        return QStringLiteral("File ") + fileName
               + QStringLiteral(" can not access, file is already lock by other application");
    return QStringLiteral("Cannot write %1: %2").arg(fileName, why);
}

} // namespace session
