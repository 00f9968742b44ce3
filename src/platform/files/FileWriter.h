#pragma once
// The one way a file of the user's is written: the new bytes go to a short
// temporary file beside the target, are written, flushed, checked and
// synced, and only then renamed over the target. A failure anywhere (a full
// disk, a size limit, no permission, a missing folder) removes the
// temporary file, leaves the old file byte for byte as it was and names the
// file and the system's reason. Every writer of the programs and tools goes
// through here, so none can report a failed write as a success.
//
// One rule for links: the writer replaces the name it is given. A symbolic
// link at the target (one a program of ours never makes: anyone who can
// write into a shared folder can plant it) is replaced by the new file and
// never written through, so its target keeps its bytes whatever the route.
//
//   const fileid::WriteResult r = fileid::replaceFile(path, bytes);
//   if (!r) fail(r.message());               // "Cannot write /x/s.cpf: No space left on device"
//
//   fileid::FileReplacement out(path);        // streaming, or several files all or none
//   if (!out.open() || !out.write(chunk) || !out.commit()) fail(out.result().message());

#include "platform/files/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace fileid {

struct WriteOptions
{
    // -1 keeps an existing target's permissions and gives a new file
    // 0666 less the umask; any other value is the file's mode whatever the
    // umask (0600 for a private key, 0644 for extracted data).
    int mode = -1;
    // false skips the fsync: for runs of thousands of small files, where a
    // full disk still shows at write() and close().
    bool sync = true;
    // false syncs (when sync is on) only a file that replaces one: without
    // the sync a crash after the rename could leave neither the old bytes
    // nor the new, while a new file has no old one to lose (extraction's
    // thousands of files, synced one by one, would cost a flush each).
    bool syncNewFiles = true;
    // Where the file is made, when that is not where it goes: a place in a
    // folder no one sees yet (a run's new folder, hidden until the run
    // ends: NewFolders). A new file is made there under its own name, with
    // no temporary name and no rename, since a kill leaves it only in that
    // hidden folder; a file already there is replaced as any other. The
    // result and its messages name the path the file goes to.
    QString madeAt = {};
};

struct [[nodiscard]] WriteResult
{
    bool ok = false;
    QString path;     // the file the caller asked for
    QString reason;   // the system's words: "No space left on device"
    int errnum = 0;   // errno of the failure, 0 on success

    explicit operator bool() const { return ok; }
    // "Cannot write PATH: REASON"
    QString message() const;
};

class FileSetReplacement;

class FileReplacement
{
public:
    // A symbolic link at the target is replaced, never followed.
    explicit FileReplacement(const QString &path, WriteOptions options = {});
    ~FileReplacement();   // without a commit the temporary file goes
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    [[nodiscard]] bool open();
    [[nodiscard]] bool write(const char *data, qint64 size);
    [[nodiscard]] bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Flushes, syncs and closes the temporary file: after true only the
    // rename is left, so a set of files can be made whole before any of
    // them replaces its target.
    [[nodiscard]] bool finish();
    // finish(), then the rename over the target; false leaves the target
    // as it was.
    [[nodiscard]] bool commit();
    // Drops the temporary file; the target stays as it was. What could not
    // be removed: "its unfinished copy T could not be removed: REASON".
    QString discard();
    // Stops with the caller's own reason (a failed read of the source).
    bool abandon(const QString &reason);

    const WriteResult &result() const { return m_result; }
    QString message() const { return m_result.message(); }
    QString targetPath() const { return m_target; }
    // After open(): a regular file is at the target, which the commit replaces.
    bool replacing() const { return m_replacing; }

private:
    friend class FileSetReplacement;
    bool fail(int errnum, const QString &reason = {});
    // A file that could not be made in folder: its reason, naming a
    // missing folder or one that is no folder as shownFolder.
    bool failToCreate(int errnum, const QString &folder, const QString &shownFolder);

    QString m_target;
    WriteOptions m_options;
    QByteArray m_temp;
    // The new file made under its own name (WriteOptions::madeAt), which
    // goes again unless committed.
    QByteArray m_made;
    int m_fd = -1;
    bool m_finished = false;
    bool m_replacing = false;
    WriteResult m_result;
};

// How many files this process has synced so far: the benchmarks and tests
// count the syncs a run makes.
quint64 syncCount();

// The whole file in one call.
WriteResult replaceFile(const QString &path, const QByteArray &bytes, WriteOptions options = {});
// The file from a producer that writes its bytes through the replacement
// (big outputs); a producer's false abandons the write.
WriteResult replaceFileFrom(const QString &path, const std::function<bool(FileReplacement &)> &produce,
                            WriteOptions options = {});

// The file `to` made a copy of the file `from`, streamed; a source that
// cannot be read leaves `to` as it was, the reason naming the source.
WriteResult copyFile(const QString &from, const QString &to, WriteOptions options = {});

// Rewrites the first bytes of `from` in place with `head` and renames it to
// `to`, for a file this program wrote and knows by its stamp (an undo
// history's slots: only their tag changes when they move, whatever their
// size). A file that is no longer that one (another file, a link, a FIFO,
// changed since) is neither written nor waited on. `between` runs after the
// rewrite and before the rename. On success `stamp` is the moved file's.
bool rewriteHeadAndRename(const QString &from, const QString &to, const QByteArray &head, Stamp &stamp,
                          const std::function<void()> &between = {});

// Removes, from the folder, what a killed run of ours left behind:
// regular files of our own user whose names follow our temporary pattern,
// and our hidden new folders (NewFolders) with all they hold, made by a
// process no longer alive, before this process started. A folder is looked
// at once per run, unless `again` (a set of files looks at its folders
// every time). Empty, or why the folder could not be listed ("cannot look
// in /d for the temporary files of ended runs: Input/output error", its
// errno in *errnum); a folder not listed is looked at again the next time.
[[nodiscard]] QString removeStaleTemporaries(const QString &folder, bool again = false, int *errnum = nullptr);

} // namespace fileid
