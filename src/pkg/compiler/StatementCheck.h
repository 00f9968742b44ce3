#pragma once
// Whether a statement the parsers took reads as a whole by its kind's
// grammar (pkg/parsers/StatementGrammar): every quote paired, the source,
// "-" and target of a file statement and each of its options in the table,
// each language code known, each property key=value, and a header's UID and
// version numbers all there. The compile leaves out the lines of a
// statement that does not, the open names them and makesis refuses them,
// with the words given here. A file's target that names no drive is no
// place on the phone at all, and is left out so too; where a target with
// its drive lands (its names, its length) is makesis's to judge at the
// build, by the phone's rule of targets, in the words of targetFault.
//
//   statementFault(EntryKind::Languages, "&EN,XX") == "unknown language code"
//   statementFault(EntryKind::CopyFile, "\"a.txt\"-\"!:\\a.txt\"") == ""
//   statementFault(EntryKind::CopyFile, "\"a.txt\"-\"a.txt\"") names the missing drive
//   statementFault(EntryKind::ShowText, "\"a.txt\"-\"\",FT,TC") == ""

#include "pkg/compiler/EntryTree.h"
#include "pkg/parsers/StatementGrammar.h"
#include "sis/common/PhonePath.h"

#include <QString>

namespace cv::compiler {

// "" when the statement reads whole; else why it does not. Condition
// lines, comments and kinds without parts of their own give "".
QString statementFault(EntryKind kind, const QString &statement);

// Which rule of phone targets a file statement's target follows: a null
// record's may name a folder or files by a wildcard, a text shown while
// installing may have none.
sis::PhoneTargetKind targetKindOf(parsers::FileKind kind);

// Words for a target the phone cannot use, by the shared rule of phone
// targets with the statement's kind: "" when the target is good. A null
// record may name a folder or files by a wildcard name to remove (older
// packages hold such records), never the drive.
//
//   targetFault(PhoneTargetKind::File, "!:\\sys\\bin\\app.exe") == ""
//   targetFault(PhoneTargetKind::File, "!:\\private\\01000000\\") names the missing file name
//   targetFault(PhoneTargetKind::RemovedFile, "!:\\private\\01000000\\") == ""
QString targetFault(sis::PhoneTargetKind kind, const QString &target);

} // namespace cv::compiler
