#pragma once
// The package header statement ("#{...}, (uid), major, minor, build, ...")
// of a script, found as the compiler finds it: the first line whose first
// character past the blanks is '#'.

#include <QString>
#include <QStringList>

namespace header {

// The header line as written (without its line break), empty when none.
QString packageHeaderLine(const QString &script);

// The statements the header window writes: languages ("&"), package
// header ("#"), product line (a dependency naming a ProductID), signature
// ("*"), unique vendor (":"), localized vendors ("%") and logo ("="); each
// the first line of its kind, as written, empty when the script has none.
QStringList headerStatements(const QString &script);

// The same statement: blanks at either end and letter case aside.
bool sameStatement(const QString &a, const QString &b);

// Whether any of them differs between two scripts (one standing where the
// other has none included; blanks at either end and letter case aside).
bool headerStatementsDiffer(const QString &a, const QString &b);

// `script` with its header statements as `from` has them: each that
// differs is replaced where it stands, one that `from` lacks is removed
// (its line break too), one that only `from` has is left to the header
// window's regeneration, which adds what the script lacks.
QString withHeaderStatementsOf(const QString &script, const QString &from);

} // namespace header
