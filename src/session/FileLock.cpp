#include "session/FileLock.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace session {

bool IsFileLocked(const QString &fileName)
{
    if (fileName.isEmpty())
        return true;
    const QByteArray native = QFile::encodeName(fileName);
    QFileInfo info(fileName);
    if (info.exists() || info.isSymLink()) {
        if (info.isDir())
            return true;
        // Open without O_CREAT: a dangling link or a vanished file is locked
        // rather than created.
        int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return true;
        ::close(fd);
        return false;
    }
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QFileInfo folderInfo(info.absolutePath());
    if (!folderInfo.isDir())
        return true;
    return ::access(folder.constData(), W_OK | X_OK) != 0;
}

} // namespace session
