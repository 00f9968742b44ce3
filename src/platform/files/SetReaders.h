#pragma once
// Files that belong together (a key and its certificate) are read as one
// set: before a reader takes them, a set that a killed run of ours left
// half replaced in their folders is finished or undone
// (recoverInterruptedSets), and said so. Without it a kill between two
// renames leaves a new key beside its old certificate until something
// else writes into that folder, and every reader takes the split pair.
//
//   fileid::recoverBeforeReading({keyPath, certPath});
//   const auto key = readInput(keyPath, ...);

#include <QStringList>

namespace fileid {

// Each folder of the paths, every time (what was done goes to the
// recovery's reporter).
void recoverBeforeReading(const QStringList &paths);

} // namespace fileid
