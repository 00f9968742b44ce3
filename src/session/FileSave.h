#pragma once

#include <QByteArray>
#include <QString>

namespace session {

// Writes a whole file through a save file: an earlier file is replaced only
// once the new one is complete, and a read-only target is refused by the
// save file itself. Quiet: on failure returns false with the system's error
// text in *error when asked for.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// writeWholeFile, showing the system's error text on failure.
bool saveWholeFile(const QString &path, const QByteArray &bytes);

} // namespace session
