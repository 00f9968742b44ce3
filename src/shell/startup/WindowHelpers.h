#pragma once
// The window helpers of Module1 and the program's application window: the
// hidden top-level window of class "ThunderRT6Main" that carries the
// application title, which the single-instance checks look for.

#include "platform/windowdir/WindowDirectory.h"

#include <QString>

namespace Module1 {

using windowdir::WindowHandle;

inline const QString kApplicationWindowClass = QStringLiteral("ThunderRT6Main");

// The application title; setting it publishes the application window on
// first use and retitles it afterwards.
QString AppTitle();
void SetAppTitle(const QString &title);
WindowHandle ApplicationWindow();

// The first direct child of parent whose window text equals text, ignoring
// letter case; only the first 99 characters of a child's text are read, so
// a longer text never matches. Null when there is none (also for a null
// parent).
WindowHandle FindChildControl(const WindowHandle &parent, const QString &text);

// The first direct child of parent whose class name starts with prefix and
// ends with postfix, both ignoring letter case; null when there is none.
WindowHandle FindChildByClassPrefixAndPostfix(const WindowHandle &parent, const QString &prefix,
                                              const QString &postfix);

// Restores and raises the main window of a running copy of the main program
// (the window just above its application window). Nothing visible happens
// when there is no running copy.
void ActivatePrevInstance();

// The desktop's activation or startup token this process was given, if any;
// passed on when a running copy is asked to come to the front.
QString ActivationToken();

} // namespace Module1
