#pragma once
// Turning names read from SIS files into local paths that stay inside a
// chosen folder. Target names such as "!:\..\..\x" or names holding "/" come
// from untrusted files; every local path made from them goes through here.
// Names shown as they are and PKG target paths are not touched by this.

#include <QString>

namespace sis {

// The name as a relative local path: split on "\" and "/", empty, "." and
// ".." parts dropped, ":" and control characters replaced by "_", parts
// joined with "/". A final separator of the name is kept (a name ending in
// "\" names a folder; the extraction names such files itself), unless
// nothing is left, which gives "".
QString sanitizeRelativePath(const QString &name);

// A device or PC path ("!:\\System\\x", "C:\\src\\x", "\\src\\x", "x") made
// relative: a drive part (one character, ":", then "\\" or "/") is dropped,
// and a path without one loses only its leading separators, so no word of
// the name is cut. A path that is only a drive part, or the start of one
// ("C:", "C", ""), gives "".
QString withoutDrivePart(const QString &path);

// One path component: like sanitizeRelativePath, but "\" and "/" are
// replaced too, so the result never holds a separator; "", "." and ".."
// come back as "_".
QString sanitizeComponent(const QString &name);

// True when path, once cleaned, lies strictly below the folder root.
bool liesUnder(const QString &root, const QString &path);

// root (a local folder, with or without final "/") joined with the
// sanitised name. Returns "" when the result would not lie under root
// (only possible for an odd root) or when the name leaves nothing.
QString safeLocalPath(const QString &root, const QString &name);

} // namespace sis
