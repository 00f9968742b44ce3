#pragma once
// The one way the writers look at a file or a folder: fstatat without
// following a link at the name (unless told to: a folder's path), or fstat
// of a descriptor for an empty name. A look that fails says why (its errno), so that a check it was
// for is a failure, never taken for "no file there". The tests' stat hook
// (FileWriterFault.h) sees every look.
//
//   struct stat st{};
//   if (const int err = fileid::lookAt(dirFd, "k.key", st); err && err != ENOENT) fail(err);

#include <sys/stat.h>

namespace fileid {

// 0, or the errno of the look. AT_FDCWD and a path look from the working
// folder; a descriptor and "" look at what it is open on.
int lookAt(int dir, const char *name, struct stat &st, bool follow = false);

} // namespace fileid
