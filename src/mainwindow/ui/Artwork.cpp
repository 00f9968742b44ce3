#include "mainwindow/ui/Artwork.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

QPixmap canvas(int size = 16)
{
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    return p;
}

// A filled outline in a pen and brush colour.
QPixmap shape(const QColor &pen, const QColor &brush, const QPolygonF &outline)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(pen);
    g.setBrush(brush);
    g.drawPolygon(outline);
    return p;
}

// A small box with a plus or minus sign (the expand marks).
QPixmap signBox(bool plus)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setPen(QColor(0x80, 0x80, 0x80));
    g.setBrush(Qt::white);
    g.drawRect(3, 3, 9, 9);
    g.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    g.drawLine(5, 8, 10, 8);
    if (plus)
        g.drawLine(7, 5, 7, 10);
    return p;
}

// A page with a folded corner in a given colour.
QPixmap page(const QColor &fill)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(3, 1);
    path.lineTo(10, 1);
    path.lineTo(13, 4);
    path.lineTo(13, 15);
    path.lineTo(3, 15);
    path.closeSubpath();
    g.setPen(QColor(0x40, 0x40, 0x40));
    g.setBrush(fill);
    g.drawPath(path);
    g.drawLine(10, 1, 10, 4);
    g.drawLine(10, 4, 13, 4);
    g.setPen(fill.darker(160));
    for (int y = 6; y <= 12; y += 2)
        g.drawLine(5, y, 11, y);
    return p;
}

// A round button in a given colour.
QPixmap button(const QColor &fill)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QRadialGradient grad(6, 6, 8);
    grad.setColorAt(0, fill.lighter(170));
    grad.setColorAt(1, fill);
    g.setPen(fill.darker(150));
    g.setBrush(grad);
    g.drawEllipse(2, 2, 12, 12);
    return p;
}

QPixmap check()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x00, 0x90, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)}));
    return p;
}

// A lightning-like arrow ("lt"): a script line that runs something.
QPixmap bolt()
{
    return shape(QColor(0x90, 0x60, 0x00), QColor(0xff, 0xc0, 0x20),
                 QPolygonF({QPointF(9, 1), QPointF(3, 9), QPointF(7.5, 9), QPointF(6, 15), QPointF(13, 6),
                            QPointF(8.5, 6)}));
}

QPixmap dot(const QColor &c)
{
    QPainterPath circle;
    circle.addEllipse(3, 3, 10, 10);
    return shape(c.darker(150), c, circle.toFillPolygon());
}

} // namespace

const QStringList &treeImageKeys()
{
    static const QStringList keys = {"plus", "minus", "button", "file", "button2", "file4", "file2", "check", "lt"};
    return keys;
}

QIcon treeImage(const QString &key)
{
    static QHash<QString, QIcon> cache;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QPixmap p;
    if (key == QLatin1String("plus"))
        p = signBox(true);
    else if (key == QLatin1String("minus"))
        p = signBox(false);
    else if (key == QLatin1String("button"))
        p = button(QColor(0x30, 0x70, 0xd0));
    else if (key == QLatin1String("button2"))
        p = button(QColor(0xd0, 0x60, 0x30));
    else if (key == QLatin1String("file"))
        p = page(QColor(0xff, 0xff, 0xf0));
    else if (key == QLatin1String("file2"))
        p = page(QColor(0xe0, 0xf0, 0xff));
    else if (key == QLatin1String("file4"))
        p = page(QColor(0xe8, 0xff, 0xe0));
    else if (key == QLatin1String("check"))
        p = check();
    else if (key == QLatin1String("lt"))
        p = bolt();
    else
        return QIcon();
    return cache[key] = QIcon(p);
}

QPixmap readyIcon()
{
    return dot(QColor(0x30, 0xb0, 0x40));
}

QPixmap busyIcon()
{
    // An hourglass.
    return shape(QColor(0x60, 0x40, 0x00), QColor(0xf0, 0xb0, 0x20),
                 QPolygonF({QPointF(3, 2), QPointF(13, 2), QPointF(8, 8), QPointF(13, 14), QPointF(3, 14),
                            QPointF(8, 8)}));
}

QPixmap downloadIcon()
{
    QPixmap p = shape(QColor(0x10, 0x40, 0x90), QColor(0x40, 0x90, 0xf0),
                      QPolygonF({QPointF(6, 1), QPointF(10, 1), QPointF(10, 7), QPointF(13, 7), QPointF(8, 12),
                                 QPointF(3, 7), QPointF(6, 7)}));
    QPainter g(&p);
    g.setPen(QColor(0x10, 0x40, 0x90));
    g.drawLine(3, 14, 13, 14);
    return p;
}

QPixmap dragIcon()
{
    QPixmap p = page(QColor(0xff, 0xff, 0xff));
    QPainter g(&p);
    g.setPen(QPen(QColor(0x30, 0x30, 0x30), 1, Qt::DotLine));
    g.setBrush(Qt::NoBrush);
    g.drawRect(0, 0, 15, 15);
    return p;
}

} // namespace artwork

namespace artwork {

QIcon toolbarImage(const QString &key)
{
    QPixmap p;
    if (key == QLatin1String("new")) {
        p = page(Qt::white);
    } else if (key == QLatin1String("open")) {
        p = shape(QColor(0x80, 0x60, 0x10), QColor(0xf0, 0xc8, 0x50),
                  QPolygonF({QPointF(1, 4), QPointF(6, 4), QPointF(7, 6), QPointF(15, 6), QPointF(15, 14),
                             QPointF(1, 14)}));
    } else if (key == QLatin1String("close")) {
        p = canvas();
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0xb0, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(4, 4, 12, 12);
        g.drawLine(12, 4, 4, 12);
    } else if (key == QLatin1String("save")) {
        p = shape(QColor(0x20, 0x30, 0x60), QColor(0x40, 0x60, 0xb0),
                  QPolygonF({QPointF(2, 2), QPointF(13, 2), QPointF(14, 3), QPointF(14, 14), QPointF(2, 14)}));
        QPainter g(&p);
        g.fillRect(5, 3, 6, 4, Qt::white);
    } else if (key == QLatin1String("compile")) {
        p = shape(QColor(0x10, 0x60, 0x10), QColor(0x40, 0xc0, 0x40),
                  QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
    } else if (key == QLatin1String("build")) {
        p = shape(QColor(0x40, 0x40, 0x40), QColor(0xa0, 0xa0, 0xb0),
                  QPolygonF({QPointF(2, 5), QPointF(8, 2), QPointF(14, 5), QPointF(14, 12), QPointF(8, 15),
                             QPointF(2, 12)}));
    } else if (key == QLatin1String("stop build")) {
        p = shape(QColor(0x80, 0x10, 0x10), QColor(0xe0, 0x30, 0x30),
                  QPolygonF({QPointF(3, 3), QPointF(13, 3), QPointF(13, 13), QPointF(3, 13)}));
    } else if (key == QLatin1String("extract")) {
        p = downloadIcon();
    } else if (key == QLatin1String("switch")) {
        p = canvas();
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0x20, 0x60, 0xa0), 2));
        g.drawLine(2, 5, 13, 5);
        g.drawLine(10, 2, 13, 5);
        g.drawLine(3, 11, 14, 11);
        g.drawLine(3, 11, 6, 14);
    } else {
        return QIcon();
    }
    return QIcon(p);
}

} // namespace artwork
