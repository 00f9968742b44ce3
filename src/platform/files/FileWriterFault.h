#pragma once
// Tests only: makes the one file writer fail as a full disk would, for
// window tests that cannot fill a disk, or stops a set of files between two
// of its steps. Process-wide; an empty hook ends it.
//
//   fileid::testing::setWriteFault([](const QString &) { return ENOSPC; });

#include <QString>

#include <functional>

struct stat;

namespace fileid::testing {

// Asked as each write is finished, with the target's path; a non-zero errno
// fails that write with the system's words for it.
using WriteFault = std::function<int(const QString &target)>;
void setWriteFault(WriteFault fault);
// Asked just before a finished file is renamed over its target (the last
// step of a write, or one step of a set of files).
void setRenameFault(WriteFault fault);
// Asked before a run's hidden new folder (or an entry of it) is renamed to
// its real name, with that name.
void setPlaceFault(WriteFault fault);
// Asked before a set removes the old file it kept under a second name,
// with the target's path, before it removes its journal, and before a
// write that failed removes its unfinished copy, with their paths.
void setRemoveFault(WriteFault fault);
// What the remove fault says for that path (0 without one).
int removeFaultFor(const QString &path);

// Called with 0, 1, 2, ... at each point between the steps of a set's
// replacement (its files written, its journal, each old file kept, each
// rename, the folders synced, each old file dropped, the journal gone): a
// test ends the process there as a kill would.
using SetStep = std::function<void(int step)>;
void setSetStepHook(SetStep hook);
// Called once when a set (or a recovery) finds its folder locked by
// another run of ours and starts to wait for it.
void setLockWaitHook(std::function<void()> hook);

// Asked after each look the writers take at a file or a folder (lookAt),
// with its running number in this process (0, 1, ...), the name looked at
// ("" for an open descriptor) and what the system said (zeroed when the
// look failed); a non-zero errno makes that look fail with it. A test may
// also change what the look says (the device of an overlay's files).
using StatHook = std::function<int(int call, const char *name, struct stat &st)>;
void setStatHook(StatHook hook);

} // namespace fileid::testing
