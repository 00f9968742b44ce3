#include "platform/files/SameFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fileid {

namespace {

// Symbolic links followed before a name counts as unresolvable.
constexpr int kMaxLinks = 40;

QByteArray absoluteOf(const QString &path)
{
    // Not cleaned: ".." must be taken on the disk, after the links before it.
    const QString abs = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    return QFile::encodeName(abs);
}

QByteArray realPath(const QByteArray &path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.constData(), buffer) ? QByteArray(buffer) : QByteArray();
}

// The path a missing file would have once its folders are resolved.
QByteArray identityPath(QByteArray path, int links)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (const QByteArray real = realPath(path); !real.isEmpty())
        return real;
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode) && links < kMaxLinks) {
        // A link to a file not yet there names that file.
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n > 0) {
            QByteArray to(target, qsizetype(n));
            if (!to.startsWith('/'))
                to = path.left(path.lastIndexOf('/') + 1) + to;
            return identityPath(to, links + 1);
        }
    }
    const qsizetype cut = path.lastIndexOf('/');
    if (cut < 0)
        return path;
    const QByteArray name = path.mid(cut + 1);
    const QByteArray folder = cut == 0 ? QByteArray("/") : identityPath(path.left(cut), links);
    if (name == ".")
        return folder;
    if (name == "..") {
        const qsizetype up = folder.lastIndexOf('/');
        return up <= 0 ? QByteArray("/") : folder.left(up);
    }
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

bool sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QByteArray x = absoluteOf(a), y = absoluteOf(b);
    struct stat sx {}, sy {};
    const bool xThere = ::stat(x.constData(), &sx) == 0;
    const bool yThere = ::stat(y.constData(), &sy) == 0;
    if (xThere && yThere)
        return sx.st_dev == sy.st_dev && sx.st_ino == sy.st_ino;
    if (xThere != yThere)
        return false;
    return identityPath(x, 0) == identityPath(y, 0);
}

bool sameEntry(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QByteArray x = absoluteOf(a), y = absoluteOf(b);
    struct stat sx {}, sy {};
    const bool xThere = ::lstat(x.constData(), &sx) == 0;
    const bool yThere = ::lstat(y.constData(), &sy) == 0;
    if (xThere && yThere)
        return sx.st_dev == sy.st_dev && sx.st_ino == sy.st_ino;
    if (xThere != yThere)
        return false;
    const QFileInfo fa(a), fb(b);
    return fa.fileName() == fb.fileName() && sameFile(fa.absolutePath(), fb.absolutePath());
}

} // namespace fileid
