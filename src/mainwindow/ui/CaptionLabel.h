#pragma once

#include "mainwindow/ui/FittingFont.h"

#include <QEvent>
#include <QLabel>

#include <optional>

// A caption box's label: the boxes keep their design widths, so a text that
// does not fit at the label's font is drawn in a smaller size of that font
// rather than cut off at the box's edge.
class CaptionLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::FontChange && !m_fitting)
            m_base = font();
        return QLabel::event(e);
    }
    void paintEvent(QPaintEvent *e) override
    {
        fit();
        QLabel::paintEvent(e);
    }

private:
    void fit()
    {
        if (!m_base)
            m_base = font();
        const QFont f = fittingFont(*m_base, {text()}, contentsRect().width(), 5.0, 0.5);
        if (f != font()) {
            m_fitting = true;
            setFont(f);
            m_fitting = false;
        }
    }

    std::optional<QFont> m_base;
    bool m_fitting = false;
};
