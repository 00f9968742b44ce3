#pragma once
// The tab control of the main window and later windows: a strip of tabs
// over a page area that the owner lays its pages on. Used by its roles:
// count, current tab, captions, enabled, tool tip, height, a whole-number
// style value and three colours (active background, active text, text of
// the other tabs).

#include <QColor>
#include <QWidget>

class QTabBar;

class TabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr);

    int tabCount() const;
    // Adds or removes tabs at the end; at least one tab stays.
    void setTabCount(int n);
    int currentTab() const;
    void setCurrentTab(int i);
    QString caption(int i) const;
    void setCaption(int i, const QString &text);
    void setTabToolTip(const QString &text);

    int styleValue() const { return m_style; }
    void setStyleValue(int v) { m_style = v; }
    // Height of the strip of tabs (the page area takes the rest).
    int stripHeight() const;
    void setStripHeight(int pixels);

    QColor activeBackColor() const { return m_activeBack; }
    QColor activeTextColor() const { return m_activeText; }
    QColor otherTextColor() const { return m_otherText; }
    void setActiveBackColor(const QColor &c);
    void setActiveTextColor(const QColor &c);
    void setOtherTextColor(const QColor &c);
    // All three at once: one style sheet instead of three.
    void setColors(const QColor &activeBack, const QColor &activeText, const QColor &otherText);

    // A Windows colour value (0x00BBGGRR) as a colour.
    static QColor fromColorRef(qint32 value);

    QTabBar *bar() const { return m_bar; }

signals:
    void tabChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    QTabBar *m_bar = nullptr;
    int m_style = 0;
    QColor m_activeBack = Qt::white;
    QColor m_activeText = Qt::black;
    QColor m_otherText = Qt::black;
};
