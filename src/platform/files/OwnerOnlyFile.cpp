#include "platform/files/OwnerOnlyFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileid {

OwnerOnlyFile::OwnerOnlyFile(const QString &target) : m_target(target)
{
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        m_target = real.isEmpty() ? info.symLinkTarget() : real;
    }
}

OwnerOnlyFile::~OwnerOnlyFile()
{
    discard();
}

bool OwnerOnlyFile::fail(const QString &what)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    discard();
    return false;
}

void OwnerOnlyFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
}

bool OwnerOnlyFile::open()
{
    discard();
    const QFileInfo info(m_target);
    if (m_target.isEmpty() || info.isDir()) {
        errno = EISDIR;
        return fail(QStringLiteral("cannot write ") + m_target);
    }
    // mkstemp creates the file with mode 0600 whatever the umask.
    m_temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temp.clear();
        return fail(QStringLiteral("cannot write ") + m_target);
    }
    if (::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0)
        return fail(QStringLiteral("cannot write ") + m_target);
    return true;
}

bool OwnerOnlyFile::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return false;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("cannot write ") + m_target);
        p += n;
        left -= n;
    }
    return true;
}

bool OwnerOnlyFile::commit()
{
    if (m_fd < 0)
        return false;
    if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
        m_fd = -1;
        return fail(QStringLiteral("cannot write ") + m_target);
    }
    m_fd = -1;
    if (::rename(m_temp.constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(QStringLiteral("cannot write ") + m_target);
    m_temp.clear();
    return true;
}

bool writeOwnerOnly(const QString &path, const QByteArray &bytes, QString *why)
{
    OwnerOnlyFile f(path);
    if (f.open() && f.write(bytes) && f.commit())
        return true;
    if (why)
        *why = f.errorString();
    return false;
}

bool copyOwnerOnly(const QString &from, const QString &to)
{
    QFile in(from);
    if (!QFileInfo(from).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    return in.error() == QFileDevice::NoError && writeOwnerOnly(to, bytes);
}

} // namespace fileid
