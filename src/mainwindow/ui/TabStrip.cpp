#include "mainwindow/ui/TabStrip.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QTabBar>

namespace {

// The tabs painted in the strip's colours. No style sheet: one costs a
// re-polish and slow size hints on every caption change.
class ColourTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;
    QColor activeBack = Qt::white;
    QColor activeText = Qt::black;
    QColor otherText = Qt::black;

protected:
    // 4 pixels above and below the caption, 12 beside it.
    QSize tabSizeHint(int index) const override
    {
        const QFontMetrics fm = fontMetrics();
        return QSize(fm.horizontalAdvance(tabText(index)) + 2 * kSide, fm.height() + 8);
    }
    // A tab squeezed into a narrow strip keeps three letters and "...",
    // with a narrow margin beside them.
    QSize minimumTabSizeHint(int index) const override
    {
        const QFontMetrics fm = fontMetrics();
        const QString text = tabText(index);
        const QString shortest = text.size() > 3 ? text.left(3) + QChar(0x2026) : text;
        return QSize(qMin(fm.horizontalAdvance(shortest) + 2 * kTightSide, tabSizeHint(index).width()),
                     fm.height() + 8);
    }
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab opt;
            initStyleOption(&opt, i);
            const bool selected = i == currentIndex();
            p.drawControl(QStyle::CE_TabBarTabShape, opt);
            if (selected)
                p.fillRect(opt.rect.adjusted(2, 2, -2, 0), activeBack);
            // The caption fills the tab but for a narrow margin, cut short
            // only when the tab is narrower than the whole caption.
            const QRect textRect = opt.rect.adjusted(kTightSide, 0, -kTightSide, 0);
            p.setPen(selected ? activeText : otherText);
            p.drawText(textRect, Qt::AlignCenter,
                       fontMetrics().elidedText(tabText(i), Qt::ElideRight, textRect.width()));
        }
    }

private:
    static constexpr int kSide = 12;
    static constexpr int kTightSide = 3;
};

// `over` laid on `under` with the given opacity (0-255).
QColor blended(const QColor &under, const QColor &over, int alpha)
{
    const auto mix = [alpha](int a, int b) { return (a * (255 - alpha) + b * alpha + 127) / 255; };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

} // namespace

TabStrip::TabStrip(QWidget *parent)
    : QWidget(parent)
    , m_bar(new ColourTabBar(this))
{
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    // Tabs wider together than the strip share its width, their captions
    // cut short with "...", as the design's narrow strips show them: no
    // scroll arrows.
    m_bar->setUsesScrollButtons(false);
    m_bar->setElideMode(Qt::ElideRight);
    m_bar->addTab(QString());
    m_bar->move(2, 0);
    connect(m_bar, &QTabBar::currentChanged, this, &TabStrip::tabChanged);
    restyle();
}

int TabStrip::tabCount() const
{
    return m_bar->count();
}

void TabStrip::setTabCount(int n)
{
    n = qMax(1, n);
    while (m_bar->count() < n)
        m_bar->addTab(QString());
    while (m_bar->count() > n)
        m_bar->removeTab(m_bar->count() - 1);
    m_bar->adjustSize();
}

int TabStrip::currentTab() const
{
    return m_bar->currentIndex();
}

void TabStrip::setCurrentTab(int i)
{
    if (i >= 0 && i < m_bar->count())
        m_bar->setCurrentIndex(i);
}

QString TabStrip::caption(int i) const
{
    return m_bar->tabText(i);
}

void TabStrip::setCaption(int i, const QString &text)
{
    if (i >= 0 && i < m_bar->count()) {
        m_bar->setTabText(i, text);
        m_bar->adjustSize();
    }
}

void TabStrip::setTabToolTip(const QString &text)
{
    m_bar->setToolTip(text);
}

int TabStrip::stripHeight() const
{
    return m_bar->height();
}

void TabStrip::setStripHeight(int pixels)
{
    if (pixels > 0)
        m_bar->setFixedHeight(pixels);
}

void TabStrip::setActiveBackColor(const QColor &c)
{
    m_activeBack = c;
    restyle();
}

void TabStrip::setActiveTextColor(const QColor &c)
{
    m_activeText = c;
    restyle();
}

void TabStrip::setOtherTextColor(const QColor &c)
{
    m_otherText = c;
    restyle();
}

void TabStrip::setColors(const QColor &activeBack, const QColor &activeText, const QColor &otherText)
{
    m_activeBack = activeBack;
    m_activeText = activeText;
    m_otherText = otherText;
    restyle();
}

QColor TabStrip::fromColorRef(qint32 value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

void TabStrip::restyle()
{
    auto *bar = static_cast<ColourTabBar *>(m_bar);
    if (bar->activeBack == m_activeBack && bar->activeText == m_activeText && bar->otherText == m_otherText)
        return;
    bar->activeBack = m_activeBack;
    bar->activeText = m_activeText;
    bar->otherText = m_otherText;
    bar->update();
}

void TabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_bar->setMaximumWidth(qMax(0, width() - 4));
}

void TabStrip::paintEvent(QPaintEvent *)
{
    // The page area under the strip, framed like a tab page: a light face,
    // a dark outline, a faint highlight inside it and a faint shadow below.
    // Drawn here in opaque colours: the style's own frame draws its
    // highlight translucent, and a translucent line a page long makes the
    // raster engine start a pool of threads, a few milliseconds of every
    // program start.
    QPainter p(this);
    const QPalette &pal = palette();
    const QColor window = pal.color(QPalette::Window);
    const QColor face = pal.color(QPalette::Button).lighter(104);
    const QRect r(0, m_bar->height() - 1, width() - 1, height() - m_bar->height() - 1);
    p.fillRect(r, face);
    p.setPen(window.darker(140));
    p.drawRect(r);
    p.setPen(blended(face, Qt::white, 30));
    p.drawRect(r.adjusted(1, 1, -1, -1));
    p.setPen(blended(window, Qt::black, 15));
    p.drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
}
