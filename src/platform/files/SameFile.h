#pragma once
// Whether two paths name one file, whatever their spelling: "./", "..",
// doubled separators and symbolic links lead to the file they name. Two
// existing files are one when they share device and inode (hard links
// included); a file not yet there is named by the real path of its nearest
// existing folder and the rest of its name, so two spellings of one new
// output are one file as well.
//
//   if (fileid::sameFile(output, key)) refuse();

#include <QString>

namespace fileid {

// An empty path names no file.
bool sameFile(const QString &a, const QString &b);

// Whether two paths name one entry of a folder: as sameFile, except that a
// symbolic link at the end is the link itself, not the file it leads to.
// (A link "x.sis" to "app.exe" is the same file as "app.exe", but not the
// same entry.)
bool sameEntry(const QString &a, const QString &b);

} // namespace fileid
