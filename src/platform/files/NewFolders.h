#pragma once
// The folders a run of many new files makes (an extraction's), each made
// under a hidden name beside its real one and renamed into place whole
// when the run ends. A file written into one is a new file no one else
// sees, so it is made under its own name there (WriteOptions::madeAt),
// without a temporary name and a rename of its own: a kill leaves it only
// in a hidden folder ".cvnew<pid>.XXXXXX", which the next run's sweep
// (removeStaleTemporaries) removes, never as a cut file under a real name.
//
//   fileid::NewFolders made;
//   made.make("/out/bin/pkg");                        // as /out/bin/.cvnew4711.a1B2c3
//   fileid::replaceFile("/out/bin/pkg/f.bin", bytes,
//                       {.madeAt = made.onDisk("/out/bin/pkg/f.bin")});
//   made.place();                                     // /out/bin/pkg, whole

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace fileid {

// The start of a hidden folder's name; the maker's pid and a random tail follow.
inline constexpr char kNewFolderPrefix[] = ".cvnew";

// A file of a run that could not be placed: its real path, and the system's
// reason, or "" when something else took its name (or a folder's above it).
struct Unplaced {
    QString path;
    QString reason;
    bool operator==(const Unplaced &) const = default;
};

class NewFolders
{
public:
    NewFolders() = default;
    ~NewFolders();   // place()
    NewFolders(const NewFolders &) = delete;
    NewFolders &operator=(const NewFolders &) = delete;

    // Makes the missing folder path ("/" separators), whose parent exists
    // on disk or is one of these: below a hidden folder under its own
    // name, elsewhere as a new hidden folder. False, errno set, when it
    // cannot be made.
    [[nodiscard]] bool make(const QString &path);
    // Where the folder, or the file, at path is on disk until place():
    // inside a hidden folder when it lies below one of these, else path.
    QString folderOnDisk(const QString &folder) const;
    QString onDisk(const QString &path) const;

    // The files written into the hidden folders, by their place there
    // (onDisk). No one else knows those folders: whether a name there is
    // taken is asked here, not of the disk (a look per file).
    void noteWritten(const QString &disk) { m_written.insert(disk); }
    bool written(const QString &disk) const { return m_written.contains(disk); }

    // Renames every hidden folder to its real name. Where anything took
    // that name meanwhile (a folder, a file, a link), the entries go in one
    // by one, a folder into a folder of its name; nothing there is
    // replaced. What cannot go in is removed and returned, with the
    // system's reason where the rename failed for another cause.
    QList<Unplaced> place();

private:
    struct Made {
        QString real;     // cleaned, no "/" at the end
        QString hidden;
    };
    std::vector<Made> m_made;
    // Folders looked up so far, as spelt, and where they are on disk.
    mutable QHash<QString, QString> m_seen;
    QSet<QString> m_written;
};

// Removes the folder name in the folder dirfd and everything in it, never
// through a link (a link inside goes as a link). False when anything stays.
bool removeFolderTree(int dirfd, const char *name);

} // namespace fileid
