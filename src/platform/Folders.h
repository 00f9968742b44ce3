#pragma once
// The folders of the programs, computed by the same code in every program
// (Corvane, Ambrik and the other agents must agree on them).
//   Windows folder: $XDG_DATA_HOME/VelmoraTech
//   system folder:  /bin
//   temp folder:    $XDG_CACHE_HOME/VelmoraTech/tmp/ (private to the user)
// Local folder paths that carry a trailing separator end in "/".

#include <QList>
#include <QString>

namespace folders {

// XDG base folders; a variable that is unset, empty or relative falls back
// to its default under $HOME.
QString configHome();
QString dataHome();
QString cacheHome();

// Without a trailing separator.
QString windowsFolder();
QString systemFolder();

// With its trailing "/". Created with mode 0700 when missing; an existing
// one must be a real folder owned by this user (its mode is narrowed to
// 0700). Returns "" when that cannot be assured. The folder lives under the
// user's cache rather than /tmp because programs are run from it.
QString tempFolder();

// Creates the folder and its parents; a folder that already exists (also
// one that appears meanwhile from another process) counts as success.
bool ensureFolder(const QString &path, unsigned mode = 0755);

// A folder only this user may enter, for files that may hold a script or a
// password: created 0700 (its missing parents as ensureFolder makes them);
// an existing one must be a real folder, not a link, owned by this user,
// and is narrowed to 0700.
bool ensurePrivateFolder(const QString &path);

// Why the folder is not there and cannot be made, as a mkdir -p would meet
// it: the nearest folder that is there takes no new folder ("Permission
// denied", "Read-only file system"), or something else stands in the way
// ("/home/u/.config is a file, not a folder"). "" when the folder is there
// or can be made.
QString whyCannotMake(const QString &folder);

// The folders every program keeps its tools and work files in (the Windows
// folder and the temp folder) that are not there and cannot be made, each
// with why; empty when both are there or can be made.
struct UnmadeFolder
{
    QString folder;
    QString why;
};
QList<UnmadeFolder> unmadeProgramFolders();
// Whether the path lies in (or is) one of those folders: what cannot be
// written there has been said at the start.
bool liesInUnmadeProgramFolder(const QString &path);

// The running program's file and folder (no trailing separator).
QString programFilePath();
QString programFolder();

// folder + "/" + name, without doubling a separator the folder ends in.
QString joinPath(const QString &folder, const QString &name);

// The file a command line names, made absolute from this program's working
// folder: the text as given when it names a file, else without the double
// quotes a command line may wrap a path in. "" stays "". Another program
// (a running copy handed the path) has another working folder.
QString commandLineFile(const QString &text);

} // namespace folders
