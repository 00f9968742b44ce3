#pragma once
// The lines of a PKG text that its compile did not keep: the statements the
// session cannot hold as written. Text typed in the PKG view is checked
// with it before it is taken, so that no typed line vanishes unseen.
//
//   const QStringList lost = refusedLines(typed, compiled.SessionScript);
//   if (!lost.isEmpty())
//       askAboutThem(lost);

#include <QString>
#include <QStringList>

namespace session {

// The written lines the compiled script does not hold, in order. Compared
// without white space and letter case, in order through the compiled
// script; what follows a line's last quote (options the compiler writes in
// their short form) is not compared.
QStringList refusedLines(const QString &written, const QString &compiled);

} // namespace session
