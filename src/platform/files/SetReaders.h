#pragma once
// Files that belong together (a key and its certificate) are read as one
// set: before a reader takes them, a set that a killed run of ours left
// half replaced in their folders is finished or undone
// (recoverInterruptedSets), and said so. Without it a kill between two
// renames leaves a new key beside its old certificate until something
// else writes into that folder, and every reader takes the split pair. A
// folder that cannot be looked into is a failure: the reader does not
// know whether the pair is whole.
//
//   if (const auto failed = fileid::recoverBeforeReading({keyPath, certPath})) fail(*failed);
//   const auto key = readInput(keyPath, ...);

#include <QString>
#include <QStringList>

#include <optional>

namespace fileid {

// Each folder of the paths, every time (what was done goes to the
// recovery's reporter); why a folder could not be looked into
// ("Cannot look in /d for an interrupted replacement: Input/output
// error"), if one could not.
[[nodiscard]] std::optional<QString> recoverBeforeReading(const QStringList &paths);

} // namespace fileid
