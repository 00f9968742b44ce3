#pragma once
// makesis's words for a target the phone cannot use, from the shared rule
// of phone targets: "" when the target is good. A null record may name a
// folder to remove (older packages hold such records), never the drive.
//
//   targetFault("!:\\sys\\bin\\app.exe", false) == ""
//   targetFault("!:\\private\\01000000\\", false) names the missing file name
//   targetFault("!:\\private\\01000000\\", true) == ""

#include <QString>

namespace makesis {

QString targetFault(const QString &target, bool mayNameFolder);

// The name an older-format file record stores for its source: "\" between
// folders, as the phone-era tools wrote it and as the readers cut it.
QString storedSourceName(const QString &source);

} // namespace makesis
