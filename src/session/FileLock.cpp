#include "session/FileLock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace session {

namespace {

QString systemReason(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

} // namespace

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
            return systemReason(errno);
        ::close(fd);
        return {};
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
    QString text = QStringLiteral("File ") + fileName
                   + QStringLiteral(" can not access, file is already lock by other application");
    if (!why.isEmpty())
        text += QStringLiteral("\r\nCannot write %1: %2").arg(fileName, why);
    return text;
}

} // namespace session
