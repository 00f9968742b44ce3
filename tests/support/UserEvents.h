#pragma once
// Mouse input as the window system delivers it, for the widget tests.
#include <QTest>
#include <QWidget>

namespace cvtest {

// A double click as an X server's clicks reach a widget: press, release,
// the double click in place of the second press, release. (QTest::mouseDClick
// alone sends only the double click, which a view takes for a press when no
// press came before it.)
inline void doubleClick(QWidget *w, QPoint at)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

} // namespace cvtest
