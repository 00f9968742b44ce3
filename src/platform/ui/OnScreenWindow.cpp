/*
 * Keeps top-level windows, frame included, on the available area of a screen; centring is a first
 * placement by the bare window, which the same correction then adjusts for the frame.
 */
#include "platform/ui/OnScreenWindow.h"

#include "platform/OnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void moveOnScreen(QWidget *window, const QMargins &frame)
{
    if (!window)
        return;
    QRect outer = window->frameGeometry();
    // With the default margins, a 200 by 100 window counts here as 208 by 128, still starting at
    // pos(), which is the frame's corner.
    if (outer == window->geometry()) // frame not known yet
        outer = QRect(window->pos(), window->size().grownBy(frame));
    QScreen *screen = QGuiApplication::screenAt(outer.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint to = platform::keptOnScreen(outer, screen->availableGeometry());
    if (to != outer.topLeft())
        window->move(to);
}

void centreOnAvailableScreen(QWidget *window, const QMargins &frame)
{
    if (!window)
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    moveOnScreen(window, frame);
}

void showInFront(QWidget *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
}
