#pragma once
// Several files that belong together (a key and its certificate, the
// bitmaps of one MBM file) replaced all or none, also across a kill: every
// new file is written and synced beside its target first; then a small
// journal beside the files records what the set is replacing (written and
// synced before any old file is touched); every old file is kept under a
// second name, the new files are renamed into place, the folders synced,
// and only then the kept files and the journal go. A failure at any step
// puts the old files back and says which file failed, why, and that the
// others were left as they were.
//
// A set holds a lock on each of its folders from before it looks at its
// targets until its journal is gone: two sets into one folder take turns,
// and a journal found under the lock is one whose writer is gone. The lock
// is a file named after the folder in the user's own folder of locks (in
// the user's cache folder, 0700), so only the user's own programs can hold
// it. A run waits for it once, saying so on standard error at once, and at
// most 30 seconds in all, however many times it asks.
//
// A run killed between those steps leaves its journal. The next run of any
// program of ours that writes into that folder (the one writer looks at
// each folder once per run, a set at its own folders every time, and
// Corvane at its own folders when it starts) finishes the set when every
// new file had reached its name, and undoes it otherwise, then tells what
// it did; no kept copy of an old file outlives that. A journal is read as
// untrusted input: one that names anything but what such a set makes in
// its own folder (a plain target name, our reserved names with the
// journal's own pid), or that cannot be read whole once its run had
// touched a file, is left as it is with the files beside it, and said; a
// set is not written into a folder that holds one. A look at a file that
// fails is never taken for "no file there": the set fails (or is not
// finished) and its journal stays, named, for the next run.
//
//   fileid::FileSetReplacement set;
//   set.add(key, {0600}).write(pem);          // or open()/write()/finish() on it
//   set.add(cert).write(certPem);
//   if (!set.commit()) fail(set.message());   // "Cannot write /d/k.cer: Input/output error;
//                                             //  /d/k.key and /d/k.cer are left as they were"

#include "platform/files/FileWriter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace fileid {

// The most files one set replaces together, and the largest journal: a
// recovery refuses a journal past either, as none a set of ours made
// (the bitmaps of a real MBM file are some tens).
inline constexpr qsizetype kMaxSetFiles = 10000;
inline constexpr qint64 kMaxJournalBytes = 16 * 1024 * 1024;

class FileSetReplacement
{
public:
    FileSetReplacement();
    ~FileSetReplacement();   // without a commit every temporary file goes
    FileSetReplacement(const FileSetReplacement &) = delete;
    FileSetReplacement &operator=(const FileSetReplacement &) = delete;

    // One more file of the set; written through the replacement returned
    // (open, write, finish), or whole with write().
    FileReplacement &add(const QString &path, WriteOptions options = {});
    // The whole of the set's file i, written and synced beside its target.
    [[nodiscard]] bool write(qsizetype i, const QByteArray &bytes);
    // Finishes what is not finished, then puts every file in place; false
    // leaves every target as it was, unless inPlace() says otherwise.
    [[nodiscard]] bool commit();

    // The first failure: the file and the system's reason.
    const WriteResult &result() const { return m_result; }
    // The targets left as they were after a failure (those that were
    // there; a target that was not is not made).
    const QStringList &kept() const { return m_kept; }
    // After a false commit: every new file is in place all the same, but a
    // kept copy of an old file could not be checked or removed, or the
    // journal could not be removed (the next run that writes into its
    // folder removes it).
    bool inPlace() const { return m_inPlace; }
    // "Cannot write F: REASON; A and B are left as they were" ("; C is not
    // made" for a target that was not there), or, in
    // place: "The new A and B are in place, but the old copy of A (K)
    // could not be removed: REASON"; a journal left is named after it
    // ("; the set's journal J is kept: the next run that writes in D
    // finishes it").
    QString message() const;

    struct Entry;

private:
    bool failAt(qsizetype i);
    bool failWith(qsizetype i, int errnum, const QString &reason);
    void rollBack();

    std::vector<std::unique_ptr<FileReplacement>> m_files;
    std::vector<Entry> m_entries;
    QStringList m_journals;
    QStringList m_looked;   // the folders looked at for interrupted sets
    WriteResult m_result{true, {}, {}, 0};
    QStringList m_kept;
    QStringList m_notMade;
    QStringList m_stranded;   // why a file could not be put back as it was
    QStringList m_strandedPaths;
    bool m_inPlace = false;
    bool m_journalNamed = false;   // the failure is the journal's own
};

// Finishes or undoes every set in the folder that a run of ours, no longer
// running, left half replaced; a folder is looked at once per run. What
// was done, one note per set ("The interrupted replacement of /d/k.key and
// /d/k.cer was undone: the files are as they were before it"), or why a
// journal was left as it is, goes to the reporter and is returned.
QStringList recoverInterruptedSets(const QString &folder);

// Where the notes of recoverInterruptedSets go, from whichever thread
// writes. Without one they are written on standard error as
// "<program>: <note>"; an empty reporter restores that.
using RecoveryReporter = std::function<void(const QString &note)>;
void setRecoveryReporter(RecoveryReporter reporter);

} // namespace fileid
