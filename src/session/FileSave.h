#pragma once

#include <QByteArray>
#include <QString>

namespace session {

// Writes a whole file through the one file writer: an earlier file is
// replaced only once the new one is complete and synced, and a read-only
// target is refused. Quiet: on failure returns false with the file's name
// and the system's reason in *error when asked for.
[[nodiscard]] bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// writeWholeFile, showing the system's error text on failure.
bool saveWholeFile(const QString &path, const QByteArray &bytes);

} // namespace session
