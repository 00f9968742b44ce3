/*
 * Recolours a control by changing single roles in a copy of its palette and setting that back.
 */
#include "mainwindow/ui/BackgroundColor.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <QPlainTextEdit>
#include <QWidget>

void ChangeBackgroundColor(QWidget *control, const QColor &colour)
{
    if (!control)
        return;
    QPalette p = control->palette();
    // Item views and text boxes fill with Base, plain widgets with Window.
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Window, colour);
    control->setPalette(p);
    // A scroll area draws its content on its viewport, a separate widget, so that one gets the
    // colours too.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control)) {
        area->viewport()->setAutoFillBackground(true);
        area->viewport()->setPalette(p);
    }
}

void setTextColour(QWidget *control, const QColor &colour)
{
    QPalette p = control->palette();
    p.setColor(qobject_cast<QPlainTextEdit *>(control) ? QPalette::Text : QPalette::WindowText, colour);
    control->setPalette(p);
}
