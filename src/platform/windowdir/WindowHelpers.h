#pragma once
// The window helpers every one of our programs carries, and its application
// window: the hidden top-level window of class "ThunderRT6Main" that carries
// the application title, which the single-instance checks look for.
//
//   windowdir::SetAppTitle("Quillon New Instance");
//   if (!windowdir::FindApplicationWindow("Quillon").isNull())
//       return windowdir::ActivatePrevInstance("Quillon"), 0;
//   windowdir::SetAppTitle("Quillon");
//
// The main program compares window texts and class names ignoring letter
// case; an agent that compares exactly passes Qt::CaseSensitive.

#include "platform/windowdir/WindowDirectory.h"

#include <QString>

namespace windowdir {

inline const QString kApplicationWindowClass = QStringLiteral("ThunderRT6Main");

// The application title; setting it publishes the application window on
// first use and retitles it afterwards.
QString AppTitle();
void SetAppTitle(const QString &title);
WindowHandle ApplicationWindow();

// The application window of class "ThunderRT6Main" titled title, ours
// included; null when there is none.
WindowHandle FindApplicationWindow(const QString &title, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

// The first direct child of parent whose window text equals text; only the
// first 99 characters of a child's text are read, so a longer text never
// matches. Null when there is none (also for a null parent).
WindowHandle FindChildControl(const WindowHandle &parent, const QString &text,
                              Qt::CaseSensitivity cs = Qt::CaseInsensitive);

// The first direct child of parent whose class name starts with prefix and
// ends with postfix; null when there is none.
WindowHandle FindChildByClassPrefixAndPostfix(const WindowHandle &parent, const QString &prefix,
                                              const QString &postfix, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

// Restores and raises the main window of a running copy of the program whose
// plain title is title (the window just above its application window), then
// leaves our own application window titled title. Nothing visible happens
// when there is no running copy.
void ActivatePrevInstance(const QString &title);

// The desktop's activation or startup token this process was given, if any;
// passed on when a running copy is asked to come to the front.
QString ActivationToken();

} // namespace windowdir
