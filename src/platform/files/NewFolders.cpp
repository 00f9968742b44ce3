#include "platform/files/NewFolders.h"

#include "platform/files/FileLooks.h"
#include "platform/files/FileWriter.h"
#include "platform/files/FileWriterFault.h"
#include "platform/files/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileid {

namespace {

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool isFolderAt(int dirfd, const char *name, unsigned char type)
{
    if (type != DT_UNKNOWN)
        return type == DT_DIR;
    struct stat st{};
    return lookAt(dirfd, name, st) == 0 && S_ISDIR(st.st_mode);
}

// Every file below the folder (for what cannot be placed).
void filesBelow(const QString &disk, const QString &real, QList<Unplaced> &out, const QString &reason)
{
    const QFileInfoList entries =
        QDir(disk).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        if (e.isDir() && !e.isSymLink())
            filesBelow(e.filePath(), real + QLatin1Char('/') + e.fileName(), out, reason);
        else
            out.append({real + QLatin1Char('/') + e.fileName(), reason});
    }
}

QMutex g_placeFaultLock;
testing::WriteFault g_placeFault;

int placeFault(const QString &to)
{
    QMutexLocker locker(&g_placeFaultLock);
    return g_placeFault ? g_placeFault(to) : 0;
}

// Renames from to to unless to names anything (a dangling link too).
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (const int injected = placeFault(QFile::decodeName(to))) {
        errno = injected;
        return false;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: looked at first. A look that fails
    // is no free name: the rename fails with its reason.
    struct stat st{};
    const int looked = lookAt(AT_FDCWD, to.constData(), st);
    if (!looked || !nothingThere(looked)) {
        errno = looked ? looked : EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// Whether a real folder (no link) stands at path; a look that fails is
// neither folder nor free name: *failure says why.
bool isRealFolder(const QByteArray &path, QString *failure)
{
    struct stat st{};
    const int err = lookAt(AT_FDCWD, path.constData(), st);
    if (err && !nothingThere(err))
        *failure = lookFailure(QFile::decodeName(path), err);
    return err == 0 && S_ISDIR(st.st_mode);
}

// Whether a failed rename met a name in use, rather than a failing disk.
bool nameTaken(int error)
{
    return error == EEXIST || error == ENOTEMPTY || error == ENOTDIR || error == EISDIR;
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Moves the entries of the hidden folder into the real one made meanwhile.
void merge(const QString &hidden, const QString &real, QList<Unplaced> &unplaced)
{
    QStringList names;
    const int err = listFolder(AT_FDCWD, QFile::encodeName(hidden).constData(), [&](int, const FolderEntry &e) {
        names << QFile::decodeName(e.name);
        return true;
    });
    // What could not be listed is said as not placed, each file below it.
    if (err && names.isEmpty()) {
        filesBelow(hidden, real, unplaced, reasonOf(err));
        return;
    }
    for (const QString &name : names) {
        const QString a = hidden + QLatin1Char('/') + name;
        const QString b = real + QLatin1Char('/') + name;
        const QByteArray an = QFile::encodeName(a), bn = QFile::encodeName(b);
        if (renameNoReplace(an, bn))
            continue;
        const int error = errno;
        QString reason = nameTaken(error) ? QString() : reasonOf(error);
        const bool folder = isRealFolder(an, &reason);
        if (folder && reason.isEmpty() && isRealFolder(bn, &reason))
            merge(a, b, unplaced);
        else if (folder)
            filesBelow(a, b, unplaced, reason);
        else
            unplaced.append({b, reason});
    }
    // A listing cut short: what is still in the hidden folder is not placed.
    if (err)
        filesBelow(hidden, real, unplaced, reasonOf(err));
}

} // namespace

NewFolders::~NewFolders()
{
    place();
}

bool NewFolders::make(const QString &path)
{
    const QString real = QDir::cleanPath(path);
    const QString parent = parentOf(real);
    const QString name = real.mid(parent.size() + (parent.endsWith(QLatin1Char('/')) ? 0 : 1));
    if (name.isEmpty()) {
        errno = EINVAL;
        return false;
    }
    const QString parentDisk = folderOnDisk(parent);
    if (parentDisk != parent)
        return ::mkdir(QFile::encodeName(parentDisk + QLatin1Char('/') + name).constData(), 0777) == 0;
    // What a killed run left beside it goes first; a folder that cannot
    // be listed is not written into.
    if (int err = 0; !removeStaleTemporaries(parent, false, &err).isEmpty()) {
        errno = err;
        return false;
    }
    const QString stem = (parent.endsWith(QLatin1Char('/')) ? parent : parent + QLatin1Char('/'))
                         + QLatin1String(kNewFolderPrefix) + QString::number(::getpid()) + QLatin1Char('.');
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString hidden = stem;
        for (int i = 0; i < 6; ++i)
            hidden += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        // mkdir, not mkdtemp: the folder gets a new folder's mode (0700 would stay after the rename).
        if (::mkdir(QFile::encodeName(hidden).constData(), 0777) == 0) {
            m_made.push_back({real, hidden});
            m_seen.clear();
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

QString NewFolders::folderOnDisk(const QString &folder) const
{
    if (m_made.empty())
        return folder;
    const auto seen = m_seen.constFind(folder);
    if (seen != m_seen.cend())
        return *seen;
    const QString clean = QDir::cleanPath(folder);
    QString disk = folder;
    for (const Made &m : m_made) {
        if (clean == m.real || (clean.startsWith(m.real) && clean.at(m.real.size()) == QLatin1Char('/'))) {
            disk = m.hidden + clean.mid(m.real.size());
            break;
        }
    }
    m_seen.insert(folder, disk);
    return disk;
}

QString NewFolders::onDisk(const QString &path) const
{
    if (m_made.empty())
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    const QString folder = path.left(slash);
    const QString disk = folderOnDisk(folder);
    return disk == folder ? path : disk + path.mid(slash);
}

QList<Unplaced> NewFolders::place()
{
    QList<Unplaced> unplaced;
    for (const Made &m : m_made) {
        const QByteArray real = QFile::encodeName(m.real);
        if (renameNoReplace(QFile::encodeName(m.hidden), real))
            continue;
        const int error = errno;
        QString failure;
        if (!nameTaken(error))
            filesBelow(m.hidden, m.real, unplaced, reasonOf(error));
        else if (isRealFolder(real, &failure))
            merge(m.hidden, m.real, unplaced);
        else
            filesBelow(m.hidden, m.real, unplaced, failure);
        const qsizetype slash = m.hidden.lastIndexOf(QLatin1Char('/'));
        const int parent = ::open(QFile::encodeName(m.hidden.left(slash + 1)).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent >= 0) {
            removeFolderTree(parent, QFile::encodeName(m.hidden.mid(slash + 1)).constData());
            ::close(parent);
        }
    }
    m_made.clear();
    m_seen.clear();
    return unplaced;
}

void testing::setPlaceFault(WriteFault fault)
{
    QMutexLocker locker(&g_placeFaultLock);
    g_placeFault = std::move(fault);
}

bool removeFolderTree(int dirfd, const char *name)
{
    bool ok = true;
    // Never through a link at the name: only what is below the folder goes.
    const int err = listFolder(
        dirfd, name,
        [&](int fd, const FolderEntry &e) {
            if (isFolderAt(fd, e.name, e.type))
                ok = removeFolderTree(fd, e.name) && ok;
            else
                ok = ::unlinkat(fd, e.name, 0) == 0 && ok;
            return true;
        },
        false);
    if (err)
        return false;
    return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 && ok;
}

} // namespace fileid
