#pragma once
// The one way every look at a file or a folder is taken: fstatat without
// following a link at the name (unless told to: a folder's path, or a file
// a link leads to), or fstat of a descriptor for an empty name. A look
// that fails says why (its errno), so that a check it was for is a
// failure, never taken for "no file there". The tests' stat hook
// (FileWriterFault.h) sees every look.
//
//   struct stat st{};
//   if (const int err = fileid::lookAt(dirFd, "k.key", st); err && !fileid::nothingThere(err))
//       return fail(fileid::lookFailure(path, err));   // cannot look at k.key: Input/output error

#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace fileid {

// 0, or the errno of the look. AT_FDCWD and a path look from the working
// folder; a descriptor and "" look at what it is open on.
int lookAt(int dir, const char *name, struct stat &st, bool follow = false);

// Whether a failed look found that nothing is there (no such name, or a
// file where a folder of the path should be), rather than that it could
// not look.
inline bool nothingThere(int err)
{
    return err == ENOENT || err == ENOTDIR;
}

// "cannot look at PATH: REASON", the words for a look that failed.
QString lookFailure(const QString &path, int err);

} // namespace fileid
