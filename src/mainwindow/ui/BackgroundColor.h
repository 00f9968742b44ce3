#pragma once
// A control's own colours: its background (a tree's or list's area behind
// its items, as the palettes and the entry editor's trees use it) and its
// text.

#include <QColor>

class QWidget;

void ChangeBackgroundColor(QWidget *control, const QColor &colour);

// Sets a control's text colour: a text box's text, another control's
// window text. Colours go through the palette rather than style sheets: a
// style sheet re-polishes its widget and costs more at start-up than the
// whole control. Only the role the control paints with, so that a text
// box's scroll bars keep their own look.
void setTextColour(QWidget *control, const QColor &colour);
