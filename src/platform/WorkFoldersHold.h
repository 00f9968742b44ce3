#pragma once
// The hold on the work folders of the program set (the application folder,
// its tool folder bin/ and the temp folder's Corvane): every program of the
// set that writes there holds them while it does (a shared lock on one file
// beside them, kept until the process has gone), and an end removes them
// only when no other live process holds them.
//
//   QString why;
//   if (!folders::holdWorkFolders(folders::kWorkFoldersWaitMs, &why))
//       return fail(why);   // nothing is written
//   ...
//   if (folders::workFoldersHeldAlone()) removeTheFolders();

#include <QString>

namespace folders {

// "<windowsFolder>/Corvane.lock" ("" when that folder is not absolute).
QString workFoldersLockPath();

// Takes the shared hold for this process, waiting up to waitMs while an
// end that removes the folders holds them alone. False, with *why naming
// the lock file and the reason, when it could not be taken; true at once
// when this process holds them already.
inline constexpr int kWorkFoldersWaitMs = 10000;
bool holdWorkFolders(int waitMs = kWorkFoldersWaitMs, QString *why = nullptr);

// At the end: true when no other process holds the work folders, so that
// this end may remove them; from then on a start waits until this process
// has gone. False also when that cannot be known (no lock file of ours, or
// another file now in its place).
bool workFoldersHeldAlone();

} // namespace folders
