#pragma once
// Which file a path names and which version of it: device and inode, size
// and modification time, taken in one stat. Two stamps that differ say the
// file was replaced, cut, grown or written between them.
//
//   const fileid::Stamp before = fileid::stampOf(path);
//   ... read it ...
//   if (fileid::stampOf(path) != before) refuse(path);

#include <QString>

namespace fileid {

struct Stamp {
    bool present = false; // a regular file was there (a link is followed)
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0; // modification time, nanoseconds
    // The errno of a look that could not be made (not for a missing file):
    // such a stamp matches no file's, so nothing is taken as unchanged.
    int lookError = 0;

    bool operator==(const Stamp &o) const
    {
        return !lookError && !o.lookError && present == o.present && device == o.device && inode == o.inode
               && size == o.size && modifiedNs == o.modifiedNs;
    }
};

Stamp stampOf(const QString &path);
// The file an open descriptor reads, whatever its name holds now.
Stamp stampOfOpen(int fd);

} // namespace fileid
