#pragma once
// Whether a statement the parsers took reads as a whole by its kind's
// grammar (pkg/parsers/StatementGrammar): every quote paired, the source,
// "-" and target of a file statement and each of its options in the table,
// each language code known, each property key=value, and a header's UID and
// version numbers all there. The compile leaves out the lines of a
// statement that does not, the open names them and makesis refuses them,
// with the words given here. (Where a target lands is makesis's to judge at
// the build, by the phone's rule of targets.)
//
//   statementFault(EntryKind::Languages, "&EN,XX") == "unknown language code"
//   statementFault(EntryKind::CopyFile, "\"a.txt\"-\"!:\\a.txt\"") == ""

#include "pkg/compiler/EntryTree.h"

#include <QString>

namespace cv::compiler {

// "" when the statement reads whole; else why it does not. Condition
// lines, comments and kinds without parts of their own give "".
QString statementFault(EntryKind kind, const QString &statement);

} // namespace cv::compiler
