/*
 * Turns one stat of a path or descriptor into a Stamp, keeping an absent file (such stamps compare
 * equal) apart from a failed look (lookError set, equal to nothing).
 */
#include "platform/files/FileStamp.h"

#include "platform/files/FileLooks.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace fileid {

namespace {

Stamp stampFrom(const struct stat &st)
{
    Stamp s;
    // A folder or device gets the same stamp as a missing file, size -1.
    if (!S_ISREG(st.st_mode))
        return s;
    s.present = true;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

} // namespace

Stamp stampOf(const QString &path)
{
    struct stat st {};
    if (path.isEmpty())
        return {};
    if (const int err = lookAt(AT_FDCWD, QFile::encodeName(path).constData(), st, true)) {
        Stamp none;
        // A link loop reaches no file, so it counts as absent.
        if (!nothingThere(err) && err != ELOOP)
            none.lookError = err;
        return none;
    }
    return stampFrom(st);
}

Stamp stampOfOpen(int fd)
{
    struct stat st {};
    if (fd < 0)
        return {};
    // The empty name makes lookAt pass AT_EMPTY_PATH, so fd itself is examined.
    if (const int err = lookAt(fd, "", st)) {
        Stamp none;
        none.lookError = err;
        return none;
    }
    return stampFrom(st);
}

} // namespace fileid
