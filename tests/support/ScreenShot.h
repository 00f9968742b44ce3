#pragma once
// Screenshots of windows under test go to <build>/screens for a look.
#include "TestSupport.h"

#include <QDir>
#include <QWidget>

namespace cvtest {

inline void shot(QWidget *w, const QString &name)
{
    const QString dir = binDir() + "/../screens";
    QDir().mkpath(dir);
    w->grab().save(dir + "/" + name + ".png");
}

} // namespace cvtest
