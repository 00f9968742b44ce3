#pragma once
// makesis's words for a target the phone cannot use, from the shared rule
// of phone targets with the statement's kind: "" when the target is good.
// A null record may name a folder or files by a wildcard name to remove
// (older packages hold such records), never the drive.
//
//   targetFault(PhoneTargetKind::File, "!:\\sys\\bin\\app.exe") == ""
//   targetFault(PhoneTargetKind::File, "!:\\private\\01000000\\") names the missing file name
//   targetFault(PhoneTargetKind::RemovedFile, "!:\\private\\01000000\\") == ""

#include "sis/common/PhonePath.h"

#include <QString>

namespace makesis {

using sis::PhoneTargetKind;

QString targetFault(PhoneTargetKind kind, const QString &target);

// The name an older-format file record stores for its source: "\" between
// folders, as the phone-era tools wrote it and as the readers cut it.
QString storedSourceName(const QString &source);

} // namespace makesis
