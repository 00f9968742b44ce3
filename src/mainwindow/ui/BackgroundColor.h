#pragma once
// Sets a control's own background colour (a tree's or list's area behind
// its items), as the palettes and the entry editor's trees use it.

#include <QColor>

class QWidget;

void ChangeBackgroundColor(QWidget *control, const QColor &colour);
