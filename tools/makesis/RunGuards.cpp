#include "RunGuards.h"

#include "InputFile.h"
#include "platform/files/FileLooks.h"
#include "platform/files/ReservedNames.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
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
        if (fileid::lookAt(dfd, e->d_name, st) != 0 || !S_ISDIR(st.st_mode)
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
    // A run that fails says why already; the folder goes if it can.
    remove();
}

QString WorkFolder::remove()
{
    if (m_path.isEmpty())
        return {};
    // rmdir takes only an empty folder and never a symbolic link: whatever
    // stands there that the run did not put there stays.
    if (::rmdir(m_path.constData()) != 0 && errno != ENOENT)
        return QStringLiteral("cannot remove the work folder %1: %2")
            .arg(QFile::decodeName(m_path), QString::fromLocal8Bit(std::strerror(errno)));
    m_path.clear();
    return {};
}

PkgRead readPkgFile(const QString &path)
{
    PkgRead r;
    // A regular file of a PKG file's size only: a pipe or a device would be
    // waited on or read without end. A file written while it is read is
    // refused, not read in part.
    const std::unique_ptr<sis::FileByteSource> source =
        toolinput::openInput(path, std::numeric_limits<qint64>::max(), &r.why);
    if (!source)
        return r;
    r.tooLarge = source->size() > kMaxPkgBytes;
    if (!r.tooLarge)
        r.bytes = toolinput::readOpened(*source, &r.why);
    return r;
}

} // namespace makesis
