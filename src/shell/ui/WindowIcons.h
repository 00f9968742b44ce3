#pragma once
// Window icons of the main program's windows.

#include <QIcon>
#include <QString>

class QWidget;

namespace Module1 {

// The icon resource of the program file by name ("CV"); a null icon when
// there is none.
QIcon ProgramIcon(const QString &resName);

// Sets the big and the small icon of the window and, with withOwner, of its
// top-level owner too (the window the task bar shows).
void SetWindowIcons(QWidget *window, const QString &resName, bool withOwner);

} // namespace Module1
