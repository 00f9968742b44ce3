/*
 * Lists a folder through a descriptor, handing each name to a visitor and returning 0 or the errno
 * that stopped it.
 */
#include "platform/files/FolderListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace fileid {

int listFolder(int at, const char *path, const FolderVisitor &each, bool followLink)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    // An empty path lists the folder at itself.
    const int fd = ::openat(at, *path ? path : ".", flags);
    if (fd < 0)
        return errno;
    // On success the stream owns fd and closedir closes it; on failure fd is closed by hand, with
    // errno saved first as close may change it.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    int err = 0;
    for (;;) {
        // readdir says its end and its failure alike by a null entry: only
        // errno tells them apart.
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) {
            err = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (!each(fd, FolderEntry{e->d_name, e->d_type, e->d_ino}))
            break;
    }
    ::closedir(dir);
    return err;
}

} // namespace fileid
