#pragma once
// Screenshots of the dialogs go to <build>/screens for a look.
#include "TestSupport.h"

#include <QDir>
#include <QWidget>

inline void shot(QWidget *w, const QString &name)
{
    const QString dir = cvtest::binDir() + "/../screens";
    QDir().mkpath(dir);
    w->grab().save(dir + "/" + name + ".png");
}
