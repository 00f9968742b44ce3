#pragma once
// Tests only: makes the one file writer fail as a full disk would, for
// window tests that cannot fill a disk. Process-wide; an empty hook ends it.
//
//   fileid::testing::setWriteFault([](const QString &) { return ENOSPC; });

#include <QString>

#include <functional>

namespace fileid::testing {

// Asked as each write is finished, with the target's path; a non-zero errno
// fails that write with the system's words for it.
using WriteFault = std::function<int(const QString &target)>;
void setWriteFault(WriteFault fault);
// Asked just before a finished file is renamed over its target (the last
// step of a write, or one step of a set of files).
void setRenameFault(WriteFault fault);

} // namespace fileid::testing
