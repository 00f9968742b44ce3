#include "platform/files/SameFile.h"

#include "platform/files/FileLooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

// Whether a failed look found no file (a link that loops names none
// either), rather than that it could not look.
bool noFile(int err)
{
    return nothingThere(err) || err == ELOOP;
}

// The first look that failed for another reason than a missing file.
struct Failed
{
    int err = 0;
    QByteArray path;
    void note(int e, const QByteArray &at)
    {
        if (!err && e && !noFile(e)) {
            err = e;
            path = at;
        }
    }
};

QByteArray realPath(const QByteArray &path, Failed &failed)
{
    char buffer[PATH_MAX];
    if (::realpath(path.constData(), buffer))
        return QByteArray(buffer);
    failed.note(errno == ENAMETOOLONG ? 0 : errno, path);
    return QByteArray();
}

// The path a missing file would have once its folders are resolved.
QByteArray identityPath(QByteArray path, int links, Failed &failed)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (const QByteArray real = realPath(path, failed); !real.isEmpty() || failed.err)
        return real;
    struct stat st {};
    const int looked = lookAt(AT_FDCWD, path.constData(), st);
    failed.note(looked, path);
    if (failed.err)
        return {};
    if (!looked && S_ISLNK(st.st_mode) && links < kMaxLinks) {
        // A link to a file not yet there names that file.
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n > 0) {
            QByteArray to(target, qsizetype(n));
            if (!to.startsWith('/'))
                to = path.left(path.lastIndexOf('/') + 1) + to;
            return identityPath(to, links + 1, failed);
        }
    }
    const qsizetype cut = path.lastIndexOf('/');
    if (cut < 0)
        return path;
    const QByteArray name = path.mid(cut + 1);
    const QByteArray folder = cut == 0 ? QByteArray("/") : identityPath(path.left(cut), links, failed);
    if (failed.err)
        return {};
    if (name == ".")
        return folder;
    if (name == "..") {
        const qsizetype up = folder.lastIndexOf('/');
        return up <= 0 ? QByteArray("/") : folder.left(up);
    }
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

std::optional<bool> failedLook(const Failed &failed, const QString &a, const QByteArray &x, const QString &b,
                               QString *failure)
{
    if (failure) {
        // Named as the user gave it when it is that file, else by its path.
        const QString path = failed.path == x ? a : failed.path == absoluteOf(b) ? b : QFile::decodeName(failed.path);
        *failure = lookFailure(path, failed.err);
    }
    return std::nullopt;
}

std::optional<bool> compare(const QString &a, const QString &b, bool follow, QString *failure)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QByteArray x = absoluteOf(a), y = absoluteOf(b);
    struct stat sx {}, sy {};
    const int ex = lookAt(AT_FDCWD, x.constData(), sx, follow);
    const int ey = lookAt(AT_FDCWD, y.constData(), sy, follow);
    Failed failed;
    failed.note(ex, x);
    failed.note(ey, y);
    if (failed.err)
        return failedLook(failed, a, x, b, failure);
    const bool xThere = ex == 0, yThere = ey == 0;
    if (xThere && yThere)
        return sx.st_dev == sy.st_dev && sx.st_ino == sy.st_ino;
    if (xThere != yThere)
        return false;
    if (!follow) {
        // Two missing entries: one name in one folder.
        const QFileInfo fa(a), fb(b);
        if (fa.fileName() != fb.fileName())
            return false;
        return compare(fa.absolutePath(), fb.absolutePath(), true, failure);
    }
    const QByteArray ix = identityPath(x, 0, failed);
    const QByteArray iy = failed.err ? QByteArray() : identityPath(y, 0, failed);
    if (failed.err)
        return failedLook(failed, a, x, b, failure);
    return ix == iy;
}

} // namespace

std::optional<bool> checkSameFile(const QString &a, const QString &b, QString *failure)
{
    return compare(a, b, true, failure);
}

std::optional<bool> checkSameEntry(const QString &a, const QString &b, QString *failure)
{
    return compare(a, b, false, failure);
}

bool sameFile(const QString &a, const QString &b)
{
    return checkSameFile(a, b, nullptr).value_or(false);
}

bool sameEntry(const QString &a, const QString &b)
{
    return checkSameEntry(a, b, nullptr).value_or(false);
}

ReplaceCheck replaceCheck(const QString &target, const QString &except)
{
    ReplaceCheck c;
    if (target.isEmpty())
        return c;
    struct stat st {};
    if (const int err = lookAt(AT_FDCWD, QFile::encodeName(target).constData(), st)) {
        if (!nothingThere(err)) {
            c.verdict = ReplaceCheck::Failed;
            c.failure = lookFailure(target, err);
        }
        return c;
    }
    if (except.isEmpty()) {
        c.verdict = ReplaceCheck::Asks;
        return c;
    }
    QString failure;
    const std::optional<bool> same = checkSameFile(target, except, &failure);
    if (!same) {
        c.verdict = ReplaceCheck::Failed;
        c.failure = failure;
    } else if (!*same) {
        c.verdict = ReplaceCheck::Asks;
    }
    return c;
}

} // namespace fileid
