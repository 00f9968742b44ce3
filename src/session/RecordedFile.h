#pragma once
// A session or package file read whole for an open, what was read recorded
// on the candidate it makes (so a later save notices a change outside):
//
//   return readRecordedFile<SessionReadResult>(path, 2 * kInflateCap, invalidSessionMessage(path),
//                                              [&](const QByteArray &bytes) { return readSessionBytes(bytes, ...); });

#include "session/FileOnDisk.h"
#include "session/PkgTextFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace session {

// A file that cannot be opened or read says so (it is not known to be
// damaged); one larger than maxSize is tooLarge, refused unread; the
// bytes of the rest are made into a candidate by parse.
template <typename Result, typename Parse>
Result readRecordedFile(const QString &path, qint64 maxSize, const QString &tooLarge, Parse parse)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Result r;
        r.message = unreadableFileMessage(path);
        return r;
    }
    if (f.size() > maxSize) {
        Result r;
        r.message = tooLarge;
        return r;
    }
    FileOnDisk read;
    QString why;
    const QByteArray bytes = readAndRecord(f, read, &why);
    if (!why.isEmpty()) {
        Result r;
        r.message = unreadableFileMessage(path, why);
        return r;
    }
    Result r = parse(bytes);
    if (r.ok) {
        r.candidate.SessionFileOnDisk = read;
        r.candidate.SessionFileSeenOutside = {};
    }
    return r;
}

} // namespace session
