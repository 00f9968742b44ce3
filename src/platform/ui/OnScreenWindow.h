#pragma once
// Moves a top-level window onto the available area of its screen.

#include <QMargins>

class QWidget;

// Moves `window` so that it and its frame lie inside the available area of
// the screen under it (the primary screen when none is). `frame` is the
// frame the window manager adds around the window, taken as given before
// the window is shown (by default a frame of the usual size: a 24-pixel
// title bar and 4-pixel borders); once shown, the frame Qt reports is used.
void moveOnScreen(QWidget *window, const QMargins &frame = QMargins(4, 24, 4, 4));

// Centres `window` on the available area of the primary screen, then keeps
// it and its frame on that area as moveOnScreen does.
void centreOnAvailableScreen(QWidget *window, const QMargins &frame = QMargins(4, 24, 4, 4));

// Shows `window`, raises it and makes it the active window: a window that a
// command opens comes to the front, also when it was open already behind
// another window.
void showInFront(QWidget *window);
