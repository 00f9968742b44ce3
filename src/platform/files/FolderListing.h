#pragma once
// The one way the names in a folder are read: the folder opened (at a
// folder's descriptor, or the working folder, by its path), each name but
// "." and ".." handed over once with the open folder's descriptor for looks
// at it. A read that fails part way is never taken for the folder's end:
// its errno is returned, as is that of an open that fails, and the caller
// decides what a folder it could not read all of means.
//
//   const int err = fileid::listFolder(AT_FDCWD, "/d", [&](int dirFd, const fileid::FolderEntry &e) {
//       names << e.name;
//       return true;   // false stops the listing early, which is no failure
//   });
//   if (err && !fileid::nothingThere(err))
//       return fail(err);

#include <functional>
#include <sys/types.h>

namespace fileid {

struct FolderEntry
{
    const char *name;
    unsigned char type;   // DT_DIR, DT_REG, ..., or DT_UNKNOWN where the file system does not say
    ino_t inode;
};

using FolderVisitor = std::function<bool(int folderFd, const FolderEntry &entry)>;

// 0, or the errno of the open or of a read of the listing. With
// followLink false a symbolic link at the folder's own name is not listed
// through (ELOOP).
int listFolder(int at, const char *path, const FolderVisitor &each, bool followLink = true);

} // namespace fileid
