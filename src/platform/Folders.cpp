/*
 * Works out the programs' folders from the environment and creates or checks them on disk. The XDG
 * paths are computed afresh on each call and no state is kept, so a changed variable takes effect
 * at once. Creation goes through ensureFolder, which ensurePrivateFolder uses for the parents and
 * tempFolder for its base. whyCannotMake only looks and creates nothing; the list of unmade
 * folders and the path test built on it rest on its answer.
 */
#include "platform/Folders.h"

#include "platform/files/FileLooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folders {

namespace {

QString home()
{
    QString h = QString::fromUtf8(qgetenv("HOME"));
    if (h.isEmpty())
        h = QDir::homePath();
    // Stops at one character, so that "/" itself survives; "/home/u//" becomes "/home/u".
    while (h.size() > 1 && h.endsWith(QLatin1Char('/')))
        h.chop(1);
    return h;
}

QString xdg(const char *var, const char *fallback)
{
    QString v = QString::fromUtf8(qgetenv(var));
    if (v.isEmpty() || !v.startsWith(QLatin1Char('/')))
        return home() + QLatin1Char('/') + QLatin1String(fallback);
    while (v.size() > 1 && v.endsWith(QLatin1Char('/')))
        v.chop(1);
    return v;
}

bool isDir(const QByteArray &path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as one here, unlike in ensurePrivateFolder.
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }
QString dataHome() { return xdg("XDG_DATA_HOME", ".local/share"); }
QString cacheHome() { return xdg("XDG_CACHE_HOME", ".cache"); }

QString windowsFolder() { return dataHome() + QStringLiteral("/VelmoraTech"); }
QString systemFolder() { return QStringLiteral("/bin"); }

bool ensureFolder(const QString &path, unsigned mode)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(path);
    const QByteArray full = QFile::encodeName(clean);
    if (isDir(full))
        return true;
    // Create each missing level; EEXIST is success as long as a folder is
    // there, since another of our programs may create it at the same moment.
    qsizetype pos = 0;
    // For "/a/b" the search from index 1 gives "/a", then finds no more separators, so the whole
    // path is the last level and the loop ends.
    while (pos >= 0) {
        pos = clean.indexOf(QLatin1Char('/'), pos + 1);
        const QByteArray part = QFile::encodeName(pos < 0 ? clean : clean.left(pos));
        if (part.isEmpty() || isDir(part))
            continue;
        if (::mkdir(part.constData(), mode_t(mode)) != 0 && !(errno == EEXIST && isDir(part)))
            return false;
    }
    return isDir(full);
}

bool ensurePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !ensureFolder(parent))
        return false;
    const QByteArray p = QFile::encodeName(clean);
    // EEXIST says only that something has the name; the lstat below decides whether it will do.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Mode 0750 leaves 0050 under the mask and is narrowed; 0700 leaves 0 and needs no chmod.
    return (st.st_mode & 0077) == 0 || ::chmod(p.constData(), 0700) == 0;
}

QString tempFolder()
{
    const QString base = cacheHome() + QStringLiteral("/VelmoraTech");
    if (!ensureFolder(base, 0700))
        return QString();
    const QString tmp = base + QStringLiteral("/tmp");
    if (!ensurePrivateFolder(tmp))
        return QString();
    return tmp + QLatin1Char('/');
}

QString whyCannotMake(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    // Climbs to the nearest thing that exists: with "/home/u/x/y" asked for and "x" missing,
    // "/home/u" decides.
    for (QString path = clean;;) {
        struct stat st;
        const QByteArray name = QFile::encodeName(path);
        const QString parent = QFileInfo(path).path();
        if (const int error = fileid::lookAt(AT_FDCWD, name.constData(), st, true)) {
            // ENOTDIR: something above is no folder; found on the way up.
            if ((error != ENOENT && error != ENOTDIR) || parent == path)
                return QString::fromLocal8Bit(std::strerror(error));
            path = parent;
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return path + (S_ISREG(st.st_mode) ? QStringLiteral(" is a file, not a folder")
                                               : QStringLiteral(" is not a folder"));
        if (path == clean)
            return {};
        // A new entry needs both write and search permission; AT_EACCESS tests the effective user,
        // as mkdir does.
        if (::faccessat(AT_FDCWD, name.constData(), W_OK | X_OK, AT_EACCESS) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
}

QList<UnmadeFolder> unmadeProgramFolders()
{
    QList<UnmadeFolder> out;
    // The temp path is spelled out because tempFolder() would create it.
    for (const QString &folder : {windowsFolder(), cacheHome() + QStringLiteral("/VelmoraTech/tmp")})
        if (QString why = whyCannotMake(folder); !why.isEmpty())
            out.append({folder, why});
    return out;
}

bool liesInUnmadeProgramFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    // The added "/" keeps "/a/bc" from counting as inside "/a/b".
    for (const UnmadeFolder &u : unmadeProgramFolders())
        if (clean == u.folder || clean.startsWith(u.folder + QLatin1Char('/')))
            return true;
    return false;
}

QString programFilePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString programFolder()
{
    const QString exe = programFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

QString commandLineFile(const QString &text)
{
    QString path = text;
    // The text is tried unchanged first, so a file with quotes in its own name is still found.
    if (!QFileInfo(path).isFile())
        path.remove(QLatin1Char('"'));
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

QString joinPath(const QString &folder, const QString &name)
{
    // An empty folder gives the bare name, which stays relative instead of becoming "/name".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace folders
