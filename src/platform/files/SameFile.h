#pragma once
// Whether two paths name one file, whatever their spelling: "./", "..",
// doubled separators and symbolic links lead to the file they name. Two
// existing files are one when they share device and inode (hard links
// included); a file not yet there is named by the real path of its nearest
// existing folder and the rest of its name, so two spellings of one new
// output are one file as well.
//
//   if (fileid::sameFile(output, key)) refuse();
//
// A look that cannot be made (anything but the file's absence: an I/O
// error, a folder that cannot be searched) leaves the question open: the
// checked forms say so, and a gate that keeps an output off its inputs
// fails with those words rather than writing.
//
//   QString failure;
//   const std::optional<bool> same = fileid::checkSameFile(output, key, &failure);
//   if (!same) return fail(failure);   // cannot look at k.key: Input/output error

#include <QString>

#include <optional>

namespace fileid {

// An empty path names no file. A look that fails counts as no match here.
bool sameFile(const QString &a, const QString &b);
// As sameFile; nullopt when a look it needs failed, *failure saying which
// and why.
std::optional<bool> checkSameFile(const QString &a, const QString &b, QString *failure);

// Whether two paths name one entry of a folder: as sameFile, except that a
// symbolic link at the end is the link itself, not the file it leads to.
// (A link "x.sis" to "app.exe" is the same file as "app.exe", but not the
// same entry.)
bool sameEntry(const QString &a, const QString &b);
std::optional<bool> checkSameEntry(const QString &a, const QString &b, QString *failure);

// What stands where a write would go, as the question before replacing it
// needs to know: nothing (Free: the write goes on without a question), a
// file or anything else, a dangling link included (Asks), or the very file
// `except` names in any spelling (Free: a file signed in place, the
// session's own last build). A look that fails is Failed, with its words
// ("cannot look at PATH: REASON"): never taken for "nothing there", and no
// question is asked over a file that could not be seen.
struct ReplaceCheck {
    enum Verdict { Free, Asks, Failed };
    Verdict verdict = Free;
    QString failure;
};
ReplaceCheck replaceCheck(const QString &target, const QString &except = QString());

} // namespace fileid
