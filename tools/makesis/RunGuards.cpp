#include "RunGuards.h"

#include "InputFile.h"
#include "platform/files/FileLooks.h"
#include "platform/files/FolderListing.h"
#include "platform/files/ReservedNames.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace makesis {

namespace {

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// What killed runs left: our own empty folders of our naming whose run no
// longer lives, untouched since before this run. rmdir takes nothing but
// an empty folder, never a link. Empty, or why the folder could not be
// listed.
QString removeStaleWorkFolders(const QByteArray &tmp)
{
    const time_t started = ::time(nullptr);
    const int err = fileid::listFolder(AT_FDCWD, tmp.constData(), [&](int dfd, const fileid::FolderEntry &e) {
        if (!fileid::makerGone(fileid::reservedNameOwner(e.name, "MKS", '-')))
            return true;
        struct stat st{};
        if (fileid::lookAt(dfd, e.name, st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_mtime >= started)
            return true;
        ::unlinkat(dfd, e.name, AT_REMOVEDIR);
        return true;
    });
    // A temp folder that is not there holds none (its work folder cannot
    // be made there either, and that is said).
    if (!err || fileid::nothingThere(err))
        return {};
    return QStringLiteral("cannot look in %1 for the work folders of ended runs: %2")
        .arg(QFile::decodeName(tmp), systemReason(err));
}

} // namespace

WorkFolder::WorkFolder()
{
    QByteArray tmp = qgetenv("TMPDIR");
    if (tmp.isEmpty())
        tmp = "/tmp";
    m_failure = removeStaleWorkFolders(tmp);
    if (!m_failure.isEmpty())
        return;
    QByteArray pattern = tmp + "/MKS" + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
    else
        m_failure = QStringLiteral("cannot make a work folder in %1: %2")
                        .arg(QFile::decodeName(tmp), systemReason(errno));
}

WorkFolder::~WorkFolder()
{
    // A run that fails says why already; the folder goes if it can.
    (void)remove();
}

QString WorkFolder::remove()
{
    if (m_path.isEmpty())
        return {};
    // rmdir takes only an empty folder and never a symbolic link: whatever
    // stands there that the run did not put there stays. A removal that
    // fails is tried again while the folder is still there, and only one
    // that is known to stay is said.
    int err = 0;
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
        if (::rmdir(m_path.constData()) == 0) {
            err = 0;
            break;
        }
        err = errno;
        struct stat st{};
        if (err == ENOENT || fileid::lookAt(AT_FDCWD, m_path.constData(), st) == ENOENT) {
            err = 0;
            break;
        }
    }
    if (err)
        return QStringLiteral("cannot remove the work folder %1: %2").arg(QFile::decodeName(m_path), systemReason(err));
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
