#include "RunGuards.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>

namespace makesis {

WorkFolder::WorkFolder()
{
    QByteArray tmp = qgetenv("TMPDIR");
    if (tmp.isEmpty())
        tmp = "/tmp";
    QByteArray pattern = tmp + "/MKS" + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

WorkFolder::~WorkFolder()
{
    // rmdir takes only an empty folder and never a symbolic link: whatever
    // stands there that the run did not put there stays.
    if (!m_path.isEmpty())
        ::rmdir(m_path.constData());
}

std::optional<QByteArray> readPkgBytes(QFile &file)
{
    if (file.size() > kMaxPkgBytes)
        return std::nullopt;
    // A file that grows meanwhile is read no further than the limit.
    QByteArray bytes = file.read(kMaxPkgBytes + 1);
    if (bytes.size() > kMaxPkgBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readSmallFile(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > maxBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

} // namespace makesis
