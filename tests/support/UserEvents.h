#pragma once
// Mouse and menu input as the window system delivers it, for the widget
// tests.
#include "Patience.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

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

// A menu already open: the items of the path (captions as shown, without
// their blanks) reached by keys, a submenu entered with Right, the last item run
// with Return.
inline void chooseInMenu(QMenu *menu, const QStringList &path)
{
    for (int i = 0; i < path.size(); ++i) {
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, cvtest::kPatienceMs)) << path.join('>').toStdString();
        QAction *target = nullptr;
        for (QAction *a : menu->actions())
            if (QString(a->text()).replace(QStringLiteral("&&"), QStringLiteral("&")).trimmed() == path.at(i))
                target = a;
        ASSERT_NE(target, nullptr) << path.at(i).toStdString();
        for (int n = 0; n < 2 * menu->actions().size() && menu->activeAction() != target; ++n)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), target) << path.at(i).toStdString();
        if (i + 1 < path.size()) {
            QTest::keyClick(menu, Qt::Key_Right);
            menu = target->menu();
            ASSERT_NE(menu, nullptr);
        } else {
            QTest::keyClick(menu, Qt::Key_Return);
        }
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// A menu of a window's bar opened by a click on its title, then the rest of
// the path chosen in it. The window is to be active.
inline void chooseFromMenuBar(QMainWindow *window, const QStringList &path)
{
    QMenuBar *bar = window->menuBar();
    QAction *title = nullptr;
    for (QAction *a : bar->actions())
        if (a->isVisible() && a->text().trimmed() == path.first() && !title)
            title = a;
    ASSERT_NE(title, nullptr) << path.first().toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    chooseInMenu(title->menu(), path.mid(1));
}

} // namespace cvtest
