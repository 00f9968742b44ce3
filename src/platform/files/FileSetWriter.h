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
// targets until its journal is gone: two sets into one folder take turns.
// The lock is the user's own file in the folder itself (".cvlock<uid>"):
// every run of the user's takes that one whatever its environment, another
// user's runs take their own, and it is had wherever the set can write. A
// journal is taken for a dead run's only when its writer is known gone
// (no process of its pid, or one started after the journal was written;
// a set of this process whose commit has returned), never because the
// lock is held. A run waits for the lock once, saying so on standard error
// at once, and at most 30 seconds in all, however many times it asks; a
// LockWaitScope makes the waits of one attempt its own.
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
// fails is never taken for "no file there" nor for a foreign journal, and
// a folder that cannot be listed is never taken for one without journals:
// the set fails (or is not finished), said, and its journal stays, named,
// for the next run.
//
//   fileid::FileSetReplacement set;
//   set.add(key, {0600}).write(pem);          // or open()/write()/finish() on it
//   set.add(cert).write(certPem);
//   if (!set.commit()) fail(set.message());   // "Cannot write /d/k.cer: Input/output error;
//                                             //  /d/k.key and /d/k.cer are left as they were"

#include "platform/files/FileWriter.h"

#include <QList>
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

struct LockedFolders;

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
    // The steps of commit(), in order; each false ends it, said.
    bool finishFiles();
    bool lockFolders(const QList<QByteArray> &folders);
    bool mendFolders();
    bool lookAtTargets();
    bool writeJournals(const QList<QByteArray> &folders);
    bool keepOldFiles();
    bool renameNewFiles();
    bool syncFolders();
    bool dropOldFilesAndJournals();

    bool failAt(qsizetype i);
    bool failWith(qsizetype i, int errnum, const QString &reason);
    void rollBack();
    void reachStep();

    std::vector<std::unique_ptr<FileReplacement>> m_files;
    std::vector<Entry> m_entries;
    QStringList m_journals;
    QStringList m_looked;   // the folders looked at for interrupted sets
    QString m_notLooked;    // why one of them could not be: the commit fails with it
    int m_notLookedErrno = 0;
    qsizetype m_notLookedAt = 0;   // the file whose folder it is
    WriteResult m_result{true, {}, {}, 0};
    QStringList m_kept;
    QStringList m_notMade;
    QStringList m_stranded;   // why a file could not be put back as it was
    QStringList m_strandedPaths;
    bool m_inPlace = false;
    bool m_journalNamed = false;   // the failure is the journal's own
    int m_step = 0;                // the step hook's count
    std::unique_ptr<LockedFolders> m_locks;   // held while commit() runs
};

// Finishes or undoes every set in the folder that a run of ours, no longer
// running, left half replaced; a folder is looked at once per run. What
// was done, one note per set ("The interrupted replacement of /d/k.key and
// /d/k.cer was undone: the files are as they were before it"), or why a
// journal was left as it is, goes to the reporter and is returned. A
// folder that could not be looked at is looked at again the next time:
// with `failure`, why ("Cannot look in /d for an interrupted replacement:
// Input/output error") is put there for the caller to say and act on (its
// errno in *errnum); without, it is reported and returned among the notes.
QStringList recoverInterruptedSets(const QString &folder, QString *failure = nullptr, int *errnum = nullptr);

// As recoverInterruptedSets, but every time it is asked: for a reader of
// a set's files. Empty, or why the folder could not be looked at for
// interrupted sets ("Cannot look in /d for an interrupted replacement:
// Input/output error", or that its leftovers could not be listed): the
// reader then does not know the set is whole.
QString recoverInterruptedSetsNow(const QString &folder);

// The lock waits of one attempt (Corvane's key creation, say), on the
// thread that makes it: while it lives, that thread's sets and recoveries
// wait for a folder's lock once, at most the wait in all, as a run does
// without one; the next attempt waits again. onWait is told (on that
// thread) when a wait begins, with the folder.
class LockWaitScope
{
public:
    explicit LockWaitScope(std::function<void(const QString &folder)> onWait = {});
    ~LockWaitScope();
    LockWaitScope(const LockWaitScope &) = delete;
    LockWaitScope &operator=(const LockWaitScope &) = delete;

private:
    LockWaitScope *m_outer;
    quint64 m_id;
    std::function<void(const QString &folder)> m_onWait;
    friend struct LockWaitScopeAccess;
};

// Where the notes of recoverInterruptedSets go, from whichever thread
// writes. Without one they are written on standard error as
// "<program>: <note>"; an empty reporter restores that.
using RecoveryReporter = std::function<void(const QString &note)>;
void setRecoveryReporter(RecoveryReporter reporter);

} // namespace fileid
