#pragma once
// makesis's reading of a target: the rule of phone targets and its words
// are the compile's (pkg/compiler/StatementCheck), which leaves out a file
// line whose target names no drive by the same rule.
//
//   targetFault(PhoneTargetKind::File, "!:\\sys\\bin\\app.exe") == ""
//   storedSourceName("data/a.txt") == "data\\a.txt"

#include "pkg/compiler/StatementCheck.h"
#include "sis/common/PhonePath.h"

#include <QString>

namespace makesis {

using cv::compiler::targetFault;
using cv::compiler::targetKindOf;
using sis::PhoneTargetKind;

// The name an older-format file record stores for its source: "\" between
// folders, as the phone-era tools wrote it and as the readers cut it.
QString storedSourceName(const QString &source);

} // namespace makesis
