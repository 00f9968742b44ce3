#pragma once
// What the splash and about window needs of the main window, which lives in
// a library built on this one: the window itself (loaded hidden on first
// use) and the start of its hand-over timer. The main window fills these in
// when its library is linked.

class QWidget;

namespace MainWindowLink {

// Loads the main window when it is not loaded yet and returns it.
inline QWidget *(*load)() = nullptr;
// Starts the main window's hand-over timer (2000 ms after the splash loads).
inline void (*startHandOverTimer)() = nullptr;

} // namespace MainWindowLink
