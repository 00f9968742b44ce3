#pragma once
// Screenshots of windows under test go to <build>/screens for a look.
#include "TestSupport.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace cvtest {

// A picture taken otherwise (the whole screen under Xvfb).
inline void shot(const QPixmap &picture, const QString &name)
{
    const QString dir = binDir() + "/../screens";
    QDir().mkpath(dir);
    picture.save(dir + "/" + name + ".png");
}

inline void shot(QWidget *w, const QString &name)
{
    shot(w->grab(), name);
}

} // namespace cvtest
