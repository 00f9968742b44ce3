#include "session/FileOnDisk.h"

#include "platform/UserInteraction.h"
#include "platform/files/FileStamp.h"
#include "session/SessionState.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace session {

namespace {

// Session files are small; a file beyond this is compared by its identity,
// size and time alone.
constexpr qint64 kHashLimit = 64 * 1024 * 1024;

bool sameVersion(const FileOnDisk &a, const FileOnDisk &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

// The same version and, where both were hashed, the same bytes: a rewrite
// in place of the same size with the old time put back (a copy tool keeping
// times, a coarse clock) agrees on everything the stat tells.
bool sameContent(const FileOnDisk &a, const FileOnDisk &b)
{
    return sameVersion(a, b) && (a.hash.isEmpty() || b.hash.isEmpty() || a.hash == b.hash);
}

void takeStamp(FileOnDisk &f, const QString &path, const fileid::Stamp &stamp)
{
    f.path = path;
    f.device = stamp.device;
    f.inode = stamp.inode;
    f.size = stamp.size;
    f.modifiedNs = stamp.modifiedNs;
}

} // namespace

FileOnDisk fileOnDiskOf(const QString &path)
{
    FileOnDisk f;
    const fileid::Stamp stamp = fileid::stampOf(path);
    if (!stamp.present)
        return f;
    takeStamp(f, path, stamp);
    if (f.size <= kHashLimit) {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
            f.hash = hash.result();
    }
    return f;
}

QByteArray readAndRecord(QFile &opened, FileOnDisk &record, QString *why)
{
    record = {};
    // Taken before the bytes: a write during the read leaves a later time.
    const fileid::Stamp stamp = fileid::stampOfOpen(opened.handle());
    QByteArray bytes = opened.readAll();
    const bool readError = opened.error() != QFileDevice::NoError;
    if (readError || (stamp.present && bytes.size() < stamp.size)) {
        if (why)
            *why = readError ? opened.errorString()
                             : QStringLiteral("it ended after %1 of its %2 bytes").arg(bytes.size()).arg(stamp.size);
        return {};
    }
    if (!stamp.present)
        return bytes;
    takeStamp(record, opened.fileName(), stamp);
    record.size = bytes.size();
    if (record.size <= kHashLimit)
        record.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return bytes;
}

DiskState diskStateOf(const SessionState &s)
{
    const FileOnDisk &recorded = s.SessionFileOnDisk;
    // A record of another name belongs to a session this one replaced.
    if (recorded.path.isEmpty() || recorded.path != s.SessionFilePath)
        return DiskState::NotTracked;
    struct stat st {};
    if (::stat(QFile::encodeName(recorded.path).constData(), &st) != 0)
        return DiskState::Gone;
    const FileOnDisk now = fileOnDiskOf(recorded.path);
    if (now.path.isEmpty())
        return DiskState::Changed; // a folder or device in its place
    if (sameContent(now, recorded))
        return DiskState::Unchanged;
    // Written again with the same bytes (a checkout, a copy back): nothing is lost.
    if (!now.hash.isEmpty() && now.hash == recorded.hash && now.size == recorded.size)
        return DiskState::Unchanged;
    return DiskState::Changed;
}

void recordSessionFile(SessionState &s)
{
    // A bare name (a new session, a SIS preview) names no file yet.
    s.SessionFileOnDisk = QDir::isAbsolutePath(s.SessionFilePath) ? fileOnDiskOf(s.SessionFilePath) : FileOnDisk{};
    s.SessionFileSeenOutside = {};
}

bool markUnsavedWhenGone(SessionState &s)
{
    if (diskStateOf(s) != DiskState::Gone)
        return false;
    s.IsSessionSaved = false;
    return true;
}

bool savePromptDue(const SessionState &s)
{
    return !s.SessionFilePath.isEmpty() && !s.IsSessionSaved;
}

QString saveQuestion(const QString &path, bool removed, bool twoBlanks)
{
    if (removed)
        return path + QStringLiteral(" was removed from the disk, do you want to save the session?");
    return path + (twoBlanks ? QStringLiteral(" has changed,  do you want to save the session?")
                             : QStringLiteral(" has changed, do you want to save the session?"));
}

QString saveQuestion(const SessionState &s, bool twoBlanks)
{
    return saveQuestion(s.SessionFilePath, diskStateOf(s) == DiskState::Gone, twoBlanks);
}

QString changedOutsideQuestion(const QString &path)
{
    return path + QStringLiteral(" has been changed by another program.\r\nDo you want to replace it?");
}

QString reloadQuestion(const QString &path)
{
    return path + QStringLiteral(" has been changed by another program.\r\nDo you want to reload it?");
}

OutsideChange noticeOutsideChange(SessionState &s)
{
    switch (diskStateOf(s)) {
    case DiskState::NotTracked:
    case DiskState::Unchanged:
        return OutsideChange::None;
    case DiskState::Gone:
        markUnsavedWhenGone(s);
        return OutsideChange::Gone;
    case DiskState::Changed:
        break;
    }
    FileOnDisk now = fileOnDiskOf(s.SessionFilePath);
    // Something that is no file (a folder put in its place) has no stamp:
    // noted by its path, so the window asks about it once.
    if (now.path.isEmpty())
        now.path = s.SessionFilePath;
    if (!s.SessionFileSeenOutside.path.isEmpty() && sameContent(now, s.SessionFileSeenOutside))
        return OutsideChange::None;
    s.SessionFileSeenOutside = now;
    return OutsideChange::Changed;
}

bool mayWriteSessionFile(SessionState &s)
{
    if (diskStateOf(s) != DiskState::Changed)
        return true;
    // The window does not ask about this version again when it comes back.
    s.SessionFileSeenOutside = fileOnDiskOf(s.SessionFilePath);
    return MsgBox(changedOutsideQuestion(s.SessionFilePath), MsgButtons::YesNo, MsgIcon::Exclamation,
                  QStringLiteral("Corvane"), 1)
        == MsgAnswer::Yes;
}

} // namespace session
