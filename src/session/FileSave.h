#pragma once

#include <QByteArray>
#include <QString>

namespace session {

// Writes a whole file through a save file: an earlier file is replaced only
// once the new one is complete, and a read-only target is refused by the
// save file itself. On failure shows the system's error text and returns
// false.
bool saveWholeFile(const QString &path, const QByteArray &bytes);

} // namespace session
