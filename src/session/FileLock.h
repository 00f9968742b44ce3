#pragma once

#include <QString>

namespace session {

// The test the writing commands make before they write a file: true when an
// existing file cannot be opened for reading and writing (a folder counts as
// such), or when a missing file could not be created because its folder is
// missing or not writable. Creates nothing.
bool IsFileLocked(const QString &fileName);

} // namespace session
