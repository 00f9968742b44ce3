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

    bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const QString &path);
// The file an open descriptor reads, whatever its name holds now.
Stamp stampOfOpen(int fd);

} // namespace fileid
