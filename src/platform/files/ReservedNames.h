#pragma once
// The names our writers give the files and folders they make beside the
// user's ("<prefix><pid>.XXXXXX": a temporary file, a kept old file, a
// set's journal, a hidden new folder; makesis' "MKS<pid>-XXXXXX"), read
// back: the pid of the run that made one, and whether that run is gone.
//
//   if (const pid_t pid = fileid::reservedNameOwner(name, ".cvset"); pid > 0 && fileid::makerGone(pid)) ...

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace fileid {

// "<prefix><pid><separator>XXXXXX" (1 to 9 digits, six letters or
// digits): the pid, or 0 for any other name.
pid_t reservedNameOwner(const char *name, const char *prefix, char separator = '.');

// One of the names above that our writers give their own files beside the
// user's: a temporary ".cv", a kept old file ".cvkeep", a set's journal
// ".cvset" or a hidden new folder, each "<pid>.XXXXXX", or a set's lock
// ".cvlock<uid>".
bool isWritersOwnName(const char *name);

// ".cvlock<uid>": the lock of one user's sets of files in a folder, kept
// in that folder (FileSetWriter.h); this user's.
QByteArray setLockName();
// A name of that form, of any user's.
bool isSetLockName(const char *name);

// ".cv-extract-XXXXXX", the extraction's temporary name of earlier
// versions, which holds no pid.
bool isOldExtractionTemporary(const char *name);

// Whether a name (one component of a path) has a form the writers keep for
// their own files: one of the writers' own names or an earlier extraction's
// temporary: what the sweep of stale temporaries and the recovery of sets
// take for their own. A file of anyone else's (a package's file being
// extracted) never takes such a name.
bool isReservedName(const QString &name);

// The process of that pid no longer runs (this process never counts as
// gone), so what it made is no longer being worked on.
bool makerGone(pid_t pid);

} // namespace fileid
