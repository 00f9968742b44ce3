#pragma once
// The names our writers give the files and folders they make beside the
// user's ("<prefix><pid>.XXXXXX": a temporary file, a kept old file, a
// set's journal, a hidden new folder; makesis' "MKS<pid>-XXXXXX"), read
// back: the pid of the run that made one, and whether that run is gone.
//
//   if (const pid_t pid = fileid::reservedNameOwner(name, ".cvset"); pid > 0 && fileid::makerGone(pid)) ...

#include <sys/types.h>

namespace fileid {

// "<prefix><pid><separator>XXXXXX" (1 to 9 digits, six letters or
// digits): the pid, or 0 for any other name.
pid_t reservedNameOwner(const char *name, const char *prefix, char separator = '.');

// The process of that pid no longer runs (this process never counts as
// gone), so what it made is no longer being worked on.
bool makerGone(pid_t pid);

} // namespace fileid
