#pragma once
// Small helpers the dialogs' windows share.

#include "platform/ui/OnScreenWindow.h"

#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace dialogs::ui {

// A push button at a fixed place; Enter in a box never presses it.
inline QPushButton *button(QWidget *parent, const char *name, const char *caption, const QRect &r)
{
    auto *b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setAutoDefault(false);
    return b;
}

// left = (screen width - window width) / 2, top likewise.
inline void centreOnScreen(QWidget &w)
{
    if (QScreen *s = w.screen()) {
        const QRect r = s->geometry();
        w.move((r.width() - w.width()) / 2, (r.height() - w.height()) / 2);
    }
}

// The modeless openers' last steps: centred, shown and brought to the front.
inline void showCentred(QWidget &w)
{
    centreOnScreen(w);
    showInFront(&w);
}

} // namespace dialogs::ui
