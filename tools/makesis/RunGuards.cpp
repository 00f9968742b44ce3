#include "RunGuards.h"

#include "platform/files/ReservedNames.h"

#include <QFile>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace makesis {

namespace {

// What killed runs left: our own empty folders of our naming whose run no
// longer lives, untouched since before this run. rmdir takes nothing but
// an empty folder, never a link.
void removeStaleWorkFolders(const QByteArray &tmp)
{
    const time_t started = ::time(nullptr);
    DIR *dir = ::opendir(tmp.constData());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (!fileid::makerGone(fileid::reservedNameOwner(e->d_name, "MKS", '-')))
            continue;
        struct stat st{};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::geteuid() || st.st_mtime >= started)
            continue;
        ::unlinkat(dfd, e->d_name, AT_REMOVEDIR);
    }
    ::closedir(dir);
}

} // namespace

WorkFolder::WorkFolder()
{
    QByteArray tmp = qgetenv("TMPDIR");
    if (tmp.isEmpty())
        tmp = "/tmp";
    removeStaleWorkFolders(tmp);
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

} // namespace makesis
