#pragma once
// The work folders makesis leaves in the temp folder ("MKS" in any letter
// case, then a digit). The temp folder is the program's private one, which
// every tool run gets as TMPDIR, so nothing of other programs is touched.

#include <QString>

namespace build {

// Folders examined at most (the listing stops at the next folder).
constexpr int kMaxTempFolders = 2000;

// Whether a name is a makesis work folder's.
bool isMakesisWorkFolder(const QString &name);

// Deletes the makesis work folders directly in tempFolder. True when at
// least one was found (whether or not it could be wholly deleted). A
// read-only entry is not forced: its folder stays.
bool DelTempFolder(const QString &tempFolder);

} // namespace build
