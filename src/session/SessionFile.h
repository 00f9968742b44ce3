#pragma once
// The session file (.csd): a 12-byte shifted header (tag "CSD", the
// inflated length, the platform digit) and a zlib stream of the content
// text, two bytes per character (its Windows-1252 code raised by the content
// offset, then a zero byte). The content is "Corvane" and the writer
// version, a table of six fields (length and start, four hex digits each),
// the six field texts and the script.

#include "session/SessionState.h"
#include "session/ZlibBuffer.h"

#include <QByteArray>
#include <QString>

namespace session {

// The writer's offsets. The content offset 0 stores every code from 1 to
// 255; the reader recovers both offsets from the text it knows, so files
// written with any offsets read.
constexpr int kCsdHeaderOffset = 7;
constexpr int kCsdContentOffset = 0;

QString invalidSessionMessage(const QString &path);

// Builds the whole file from the six project fields, the platform and the
// script. False with *refusal set when a field or the script holds a
// character this format cannot store, a field is longer than 65535
// characters or begins past position 65535, or the content is larger than
// the readers accept. Sets the writer version (4, 5, 0) in `s`.
// `maxContent` is the readers' cap on the inflated content; only tests
// pass a smaller one.
bool buildSessionFile(SessionState &s, const QString &script, QByteArray *file, QString *refusal,
                      qint64 maxContent = kInflateCap);

// Saves a session file through a save file (an earlier file survives a
// failed write). Shows its own messages. On success sets IsSessionSaved and
// PlatformCaption.
bool SaveCSD(SessionState &s, const QString &path, const QString &script);

struct SessionFileContent {
    int TargetPlatform = 0;
    int FileSoftMajor = 0;
    int FileSoftMinor = 0;
    int FileSoftBuild = 0;
    QString ProjectName;
    QString ProjectDescription;
    QString ProjectOwner;
    QString TargetSisFile;
    QString AppUid;
    QString LastBuilt;
    QString script;
};

// Decodes the bytes of a session file. False with *message set to the
// message for the user when the file is not a valid session file.
bool decodeSessionFile(const QByteArray &bytes, const QString &path, SessionFileContent *out, QString *message);

struct SessionReadResult {
    bool ok = false;
    QString message; // "" when the compile did not run to its end
    SessionState candidate;
    cv::compiler::CompileResult compile;
};

// Reads a session file into a candidate built from `base`: the fields, the
// platform and the writer version from the file, the script compiled (with
// three blanks in front), SessionFilePath and the tab caption naming it.
SessionReadResult readSessionFile(const QString &path, const SessionState &base, const SessionEnvironment &env);
SessionReadResult readSessionBytes(const QByteArray &bytes, const QString &path, const SessionState &base,
                                   const SessionEnvironment &env);

// Loads a session file into the live session (message and no change on failure).
bool OpenCSD(SessionState &live, const QString &path, const SessionEnvironment &env);

} // namespace session
