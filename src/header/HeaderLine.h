#pragma once
// The package header statement ("#{...}, (uid), major, minor, build, ...")
// of a script, found as the compiler finds it: the first line whose first
// character past the blanks is '#'.

#include <QString>

namespace header {

// The header line as written (without its line break), empty when none.
QString packageHeaderLine(const QString &script);

// The script with its header line replaced by `line`; unchanged when it
// has none.
QString withPackageHeaderLine(const QString &script, const QString &line);

// Whether two scripts' header lines differ (blanks at either end and the
// case of letters aside).
bool headerLinesDiffer(const QString &a, const QString &b);

} // namespace header
