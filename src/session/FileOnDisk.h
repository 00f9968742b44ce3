#pragma once
// What the session's file was on disk when the session last read or wrote
// it, so that a file another program changed or removed meanwhile is
// noticed before a save writes over it and when the window comes back.
//
//   QByteArray bytes = session::readAndRecord(file, s.SessionFileOnDisk); // at the open's read
//   s.SessionFileOnDisk = session::fileOnDiskOf(s.SessionFilePath);       // after a save
//   if (session::diskStateOf(s) == session::DiskState::Changed) ask();

#include <QByteArray>
#include <QString>

class QFile;

namespace session {

struct SessionState;

struct FileOnDisk {
    QString path;           // the name it was recorded under; "" = nothing recorded
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;  // modification time, nanoseconds
    QByteArray hash;        // of the bytes; empty above the hashing limit
};

// The file at `path` as it is now; an empty record when no regular file is
// there (a link is followed).
FileOnDisk fileOnDiskOf(const QString &path);

// Reads an open file to its end and records what was read: the file the
// descriptor reads, its modification time when the read began, and the size
// and hash of the bytes. A write or a replacement by rename after the read,
// however long the open takes after it (a question shown), is then a change.
// A read that fails, or stops short of the size the file had when it
// began (a read error, the file cut meanwhile), returns nothing and sets
// why (the system's words, or that the file was cut): the bytes got are
// not the file, and a session made of them would stand in for it unsaid.
QByteArray readAndRecord(QFile &opened, FileOnDisk &record, QString *why = nullptr);

enum class DiskState {
    NotTracked, // the session's file was never read or written here (a new session, a SIS preview)
    Unchanged,  // the file is the one recorded, or holds the same bytes
    Changed,    // another file or other bytes are there now
    Gone,       // no file is there now
};

// The session's file compared with what was recorded for it.
DiskState diskStateOf(const SessionState &s);

// Records the session's file as it is now (after an open or a save).
void recordSessionFile(SessionState &s);

// A session whose file another program removed is kept by no file: it now
// counts as unsaved, so a command that drops it asks first. True when the
// file is gone.
bool markUnsavedWhenGone(SessionState &s);

// Whether letting the session go (Close, New, an open, Exit) asks to save
// it: a named session with unsaved changes. The tab's "changed" mark shows
// exactly this.
bool savePromptDue(const SessionState &s);

// The question before a session with changes is let go: "<path> has
// changed, do you want to save the session?" (twoBlanks: two blanks after
// the comma), or, when its file was removed outside, that it was removed.
QString saveQuestion(const QString &path, bool removed, bool twoBlanks = false);
// The same for the session as its file is now.
QString saveQuestion(const SessionState &s, bool twoBlanks = false);

// A save that would write over the session's file asks this first when the
// file was changed outside; a save that is not to ask returns true.
QString changedOutsideQuestion(const QString &path);
// Asked when the window comes back and the file was changed outside.
QString reloadQuestion(const QString &path);

// What the window does when it regains focus.
enum class OutsideChange {
    None,
    Gone,    // the file is gone: the session now counts as unsaved (Save writes it again)
    Changed, // changed outside, not asked about yet: ask whether to reload
};

// Looks at the session's file once: a gone file makes the session unsaved;
// a changed one is reported once for each outside version (the version is
// remembered, so the next look does not ask again about it).
OutsideChange noticeOutsideChange(SessionState &s);

// Whether a save of the session's file may write over it: true when the
// file is not changed outside, or when the question was answered Yes.
bool mayWriteSessionFile(SessionState &s);

} // namespace session
