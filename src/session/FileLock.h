#pragma once

#include <QString>

namespace session {

// The test the writing commands make before they write a file: true when an
// existing file cannot be opened for reading and writing (a folder counts as
// such) or another program holds a lock on it, or when a missing file could
// not be created because its folder is missing or not writable. Creates
// nothing.
bool IsFileLocked(const QString &fileName);

// The same test, with the reason: "" when the file may be written,
// kHeldByAnotherProgram when another program holds it (a lock on it, or a
// program file that runs), else the system's words ("the folder /a does
// not exist", "Permission denied").
QString lockReason(const QString &fileName);
extern const QString kHeldByAnotherProgram;

// A file another program holds (or no reason known): "File PATH can not
// access, file is already lock by other application"; any other reason:
// "Cannot write PATH: REASON".
QString lockedMessage(const QString &fileName, const QString &why);

} // namespace session
