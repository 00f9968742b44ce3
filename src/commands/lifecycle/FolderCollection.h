#pragma once
// Collect Files > From Folders without widgets: the folders beneath a root,
// breadth first, then one statement per file, the subfolders' files first
// and the root's own files last. Runs on a worker thread: it never yields,
// reports each file and polls the cancel flag.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace commands {

// The root as the walk takes it: a "/" at the end unless it has one.
QString collectionRoot(const QString &folder);

// Every folder beneath the root, level by level, each ending in "/".
// Hidden folders (dot-names) and folders reached through a symbolic link are
// not walked, so a link cycle cannot make the walk endless.
QStringList folderQueue(const QString &root, const std::atomic<bool> &cancel);

struct CollectionCalls {
    // The statement for one file ("" gives none).
    std::function<QString(const QString &path)> addFileEntry;
    // The file being looked at (the window shows its name).
    std::function<void(const QString &path)> progress;
};

// The statement lines of the collection. Hidden files, sockets, pipes and
// devices are skipped, as are names that cannot stand in a quoted PKG path
// (a double quote, CR or LF).
QStringList collectFiles(const QString &root, const CollectionCalls &calls, const std::atomic<bool> &cancel);

} // namespace commands
