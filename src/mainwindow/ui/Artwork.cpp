/*
 * Paints the program's small icons with QPainter, so no image files are loaded here. Shared
 * helpers fill outlines on a 16 by 16 transparent canvas; the menu pictures, numbered 1 to 51, use
 * an 18 by 16 one and wait until they are first needed. Pictures 1 to 9 reuse the toolbar images,
 * so a change there shows in both places. Tree, capability and menu icons stay in static caches
 * that are never emptied, while toolbar and status images are painted anew on each call. QPixmap
 * ties all of it to the GUI thread of a running QGuiApplication.
 */
#include "mainwindow/ui/Artwork.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace artwork {

namespace {

QPixmap canvas(int size = 16)
{
    QPixmap p(size, size);
    // A new QPixmap holds undefined pixels, so the fill must come before any painting; without it
    // the area around a shape could show garbage.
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
    // No antialiasing here: the whole-number lines stay one pixel wide and sharp. With a one-pixel
    // pen the box covers pixels 3 to 12 both ways.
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
    // The fold: these two lines meet at (10, 4) and, with the slanted edge from (10, 1) to (13,
    // 4), form the turned-down triangle.
    g.drawLine(10, 1, 10, 4);
    g.drawLine(10, 4, 13, 4);
    // The text lines are a darker shade of the page's own colour, so tinted pages get matching
    // lines; they fall at y = 6, 8, 10 and 12.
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
    // The gradient is centred at (6, 6), up and left of the button's centre (8, 8), which makes
    // the light seem to come from that corner. The rim beyond radius 8 takes the plain fill
    // colour.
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
    // Each key here has a branch in treeImage; a key added to this list needs one there too, or
    // the list offers an image that comes back null.
    static const QStringList keys = {"plus", "minus", "button", "file", "button2", "file4", "file2", "check", "lt"};
    return keys;
}

// Gives the image for a key, drawn on the first request and then cached. The match is exact,
// letter case included, and any other key gets a null icon that is not cached.
QIcon treeImage(const QString &key)
{
    static QHash<QString, QIcon> cache;
    // constFind, unlike operator[], adds nothing on a miss, so an unknown key leaves no empty
    // entry behind.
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

// One outline passes through (8, 8) twice, so a single polygon gives both triangles of the glass,
// meeting at the neck.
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
    // The 15 by 15 rectangle reaches pixel 15, the last of the canvas; at 16 the right and bottom
    // dots would fall outside.
    g.drawRect(0, 0, 15, 15);
    return p;
}

} // namespace artwork

namespace artwork {

// Draws the image for a toolbar key, without a cache. drawPicture also calls it for menu pictures
// 1 to 9, so a renamed key must change in kToolbarPictureKeys too. An unknown key gives a null
// icon.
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

namespace artwork {

// Cached like treeImage, but on a 9 by 9 canvas with a tick drawn for that size. The key "null"
// gives a real icon of the same size that is fully transparent, whereas a key other than these two
// gives a null icon and is not cached.
QIcon capabilityImage(const QString &key)
{
    static QHash<QString, QIcon> cache;
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    QPixmap p(9, 9);
    p.fill(Qt::transparent);
    if (key == QLatin1String("check")) {
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0x00, 0x80, 0x00), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPolyline(QPolygonF({QPointF(1.2, 4.6), QPointF(3.5, 7.2), QPointF(7.8, 1.5)}));
    } else if (key != QLatin1String("null")) {
        return QIcon();
    }
    // The trees lie on a disabled panel: the tick keeps its colour there.
    QIcon icon(p);
    // Without a pixmap of its own for Disabled, QIcon would derive a greyed one from the normal
    // image.
    icon.addPixmap(p, QIcon::Disabled);
    return cache[key] = icon;
}

} // namespace artwork

namespace artwork {

namespace {

// The toolbar's keys in the order of pictures 1 to 9.
const char *const kToolbarPictureKeys[9] = {"switch", "new", "open", "close", "save",
                                            "compile", "build", "stop build", "extract"};

// Two pixels wider than the default canvas(): a 16-pixel toolbar image drawn at x = 1 keeps one
// clear column on each side.
QPixmap pictureCanvas()
{
    QPixmap p(18, 16);
    p.fill(Qt::transparent);
    return p;
}

// A page outline at x with an optional fill, used by several pictures.
void drawPage(QPainter &g, double x, double y, const QColor &fill)
{
    // Sets its pen and brush and leaves them on the painter, as the folder, magnifier and arrow
    // helpers do, so a caller sets its own colours after the call. The page is 10 wide and 13 high
    // from (x, y), with the top right corner cut by 3.
    g.setPen(QColor(0x50, 0x50, 0x50));
    g.setBrush(fill);
    g.drawPolygon(QPolygonF({QPointF(x, y), QPointF(x + 7, y), QPointF(x + 10, y + 3), QPointF(x + 10, y + 13),
                             QPointF(x, y + 13)}));
}

void drawFolder(QPainter &g, double x, double y)
{
    g.setPen(QColor(0x80, 0x60, 0x10));
    g.setBrush(QColor(0xf0, 0xc8, 0x50));
    g.drawPolygon(QPolygonF({QPointF(x, y + 2), QPointF(x + 5, y + 2), QPointF(x + 6, y + 4), QPointF(x + 14, y + 4),
                             QPointF(x + 14, y + 12), QPointF(x, y + 12)}));
}

// The lens is 7 across and the handle ends at (x + 10, y + 10), plus its round cap. Pictures 18
// and 22 draw it last, so that it covers the folder or package beneath.
void drawMagnifier(QPainter &g, double x, double y)
{
    g.setPen(QPen(QColor(0x20, 0x20, 0x60), 1.5));
    g.setBrush(QColor(0xc0, 0xe0, 0xff));
    g.drawEllipse(QRectF(x, y, 7, 7));
    g.setPen(QPen(QColor(0x60, 0x40, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap));
    g.drawLine(QPointF(x + 6.5, y + 6.5), QPointF(x + 10, y + 10));
}

// The two branches mirror each other about x = 9, the middle of the canvas: the tail at 14 becomes
// 4 and the tip at 4 becomes 14. Change both together.
void drawArrow(QPainter &g, bool left)
{
    g.setPen(QPen(QColor(0x20, 0x60, 0xb0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath would otherwise close the open curve and fill it with whatever brush was left on
    // the painter.
    g.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (left) {
        path.moveTo(14, 13);
        path.cubicTo(15, 6, 9, 4, 4, 6);
        g.drawPath(path);
        g.drawPolyline(QPolygonF({QPointF(7, 2.5), QPointF(4, 6), QPointF(7.5, 9)}));
    } else {
        path.moveTo(4, 13);
        path.cubicTo(3, 6, 9, 4, 14, 6);
        g.drawPath(path);
        g.drawPolyline(QPolygonF({QPointF(11, 2.5), QPointF(14, 6), QPointF(10.5, 9)}));
    }
}

// A coloured disc or rounded badge with a short text on it.
void drawBadge(QPainter &g, const QColor &fill, const QString &text, bool round)
{
    g.setPen(fill.darker(150));
    g.setBrush(fill);
    if (round)
        g.drawEllipse(QRectF(2, 1, 14, 14));
    else
        g.drawRoundedRect(QRectF(1.5, 1.5, 15, 13), 3, 3);
    QFont f;
    // One character gets 11 pixels; longer text such as "{}" or "</>" drops to 8 to fit the badge.
    // A size in pixels, not points, keeps it in step with the fixed canvas.
    f.setPixelSize(text.size() > 1 ? 8 : 11);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRectF(1, 0, 16, 16), Qt::AlignCenter, text);
}

// Draws picture n on a fresh canvas: 1 to 9 come from toolbarImage, the rest from the switch. A
// number without a case gives a transparent pixmap of full size, not a null one, and PictureEngine
// relies on that to tell that it has drawn.
QPixmap drawPicture(int n)
{
    QPixmap p = pictureCanvas();
    if (n >= 1 && n <= 9) {
        QPainter g(&p);
        // Picture n takes key n - 1: picture 1 is "switch", picture 9 is "extract". A key that
        // toolbarImage doesn't know would give an empty picture without any error.
        g.drawPixmap(1, 0, toolbarImage(QLatin1String(kToolbarPictureKeys[n - 1])).pixmap(16, 16));
        return p;
    }
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    switch (n) {
    case 10: drawBadge(g, QColor(0x20, 0x60, 0xc0), QStringLiteral("?"), true); break;
    case 11: // scissors
        g.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.4));
        g.drawLine(QPointF(5, 2), QPointF(12, 11));
        g.drawLine(QPointF(13, 2), QPointF(6, 11));
        g.setPen(QPen(QColor(0xc0, 0x20, 0x20), 1.4));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRectF(3, 10, 4.5, 4.5));
        g.drawEllipse(QRectF(10.5, 10, 4.5, 4.5));
        break;
    case 12: drawPage(g, 2, 1, Qt::white); drawPage(g, 6, 3, QColor(0xe8, 0xf0, 0xff)); break;
    case 13: // clipboard with a page
        g.setPen(QColor(0x60, 0x40, 0x20));
        g.setBrush(QColor(0xc0, 0x90, 0x50));
        g.drawRoundedRect(QRectF(2, 2, 11, 13), 1.5, 1.5);
        g.setBrush(QColor(0x90, 0x90, 0x90));
        g.drawRect(QRectF(5, 1, 5, 3));
        drawPage(g, 7, 5, Qt::white);
        break;
    case 14: // a red cross
        g.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2.6, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(4, 3), QPointF(14, 13));
        g.drawLine(QPointF(14, 3), QPointF(4, 13));
        break;
    case 15: drawArrow(g, false); break;
    case 16: drawArrow(g, true); break;
    case 17: drawMagnifier(g, 3, 2); break;
    case 18: drawFolder(g, 0, 2); drawMagnifier(g, 7, 4); break;
    case 19: drawFolder(g, 2, 1); break;
    case 20: drawPage(g, 1, 1, Qt::white); drawPage(g, 4, 2, Qt::white); drawPage(g, 7, 3, QColor(0xff, 0xf0, 0xc0)); break;
    case 21: // stacked packages
        // Each box sits 2 to the right of the last and 3.5 higher, with lightness factors 100, 115
        // and 130: the tops fall at y = 9, 5.5 and 2. At 5 high, each covers 1.5 of the one below.
        for (int i = 0; i < 3; ++i) {
            g.setPen(QColor(0x60, 0x40, 0x10));
            g.setBrush(QColor(0xd8, 0xa8, 0x60).lighter(100 + 15 * i));
            g.drawRect(QRectF(2 + 2 * i, 9 - 3.5 * i, 10, 5));
        }
        break;
    case 22: // package with a magnifier
        g.setPen(QColor(0x60, 0x40, 0x10));
        g.setBrush(QColor(0xd8, 0xa8, 0x60));
        g.drawRect(QRectF(1, 5, 10, 9));
        g.drawLine(QPointF(1, 8), QPointF(11, 8));
        drawMagnifier(g, 7, 1);
        break;
    case 23: // pencil
        g.setPen(QColor(0x60, 0x40, 0x00));
        g.setBrush(QColor(0xf0, 0xb0, 0x30));
        g.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(4, 11), QPointF(13, 2), QPointF(16, 5), QPointF(7, 14)}));
        break;
    case 24: // page with a plus
        drawPage(g, 2, 1, Qt::white);
        g.setPen(QPen(QColor(0x10, 0x90, 0x10), 2.2));
        g.drawLine(QPointF(13, 8), QPointF(13, 15));
        g.drawLine(QPointF(9.5, 11.5), QPointF(16.5, 11.5));
        break;
    case 25: // a picture
        g.setPen(QColor(0x40, 0x40, 0x40));
        g.setBrush(QColor(0xa0, 0xd0, 0xff));
        g.drawRect(QRectF(1.5, 2.5, 15, 11));
        g.setBrush(QColor(0x30, 0xa0, 0x30));
        g.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(7, 7), QPointF(11, 11), QPointF(13, 9), QPointF(16, 13)}));
        g.setBrush(QColor(0xff, 0xd0, 0x20));
        g.drawEllipse(QRectF(11, 4, 3, 3));
        break;
    case 26: // a key
        g.setPen(QPen(QColor(0x80, 0x60, 0x00), 1.2));
        g.setBrush(QColor(0xf0, 0xd0, 0x40));
        g.drawEllipse(QRectF(1.5, 4.5, 7, 7));
        g.drawRect(QRectF(8, 7, 9, 2));
        g.drawRect(QRectF(13, 9, 1.5, 3));
        break;
    case 27: // globe with a down arrow
        g.setPen(QColor(0x10, 0x50, 0x90));
        g.setBrush(QColor(0x60, 0xb0, 0xf0));
        g.drawEllipse(QRectF(1, 1, 12, 12));
        g.setPen(QPen(QColor(0x10, 0x90, 0x10), 2));
        g.drawLine(QPointF(14, 6), QPointF(14, 14));
        g.drawPolyline(QPolygonF({QPointF(11.5, 11.5), QPointF(14, 14.5), QPointF(16.5, 11.5)}));
        break;
    case 29: // light bulb
        g.setPen(QColor(0x90, 0x70, 0x00));
        g.setBrush(QColor(0xff, 0xe8, 0x40));
        g.drawEllipse(QRectF(4, 1, 10, 10));
        g.setBrush(QColor(0x90, 0x90, 0x90));
        g.drawRect(QRectF(6.5, 11, 5, 3.5));
        break;
    case 30: // a phone
        g.setPen(QColor(0x20, 0x20, 0x20));
        g.setBrush(QColor(0x50, 0x50, 0x60));
        g.drawRoundedRect(QRectF(5, 0.5, 8, 15), 1.5, 1.5);
        g.setBrush(QColor(0x90, 0xd0, 0x90));
        g.drawRect(QRectF(6.5, 2.5, 5, 5));
        break;
    case 31: // speech bubble
        g.setPen(QColor(0x30, 0x50, 0x80));
        g.setBrush(QColor(0xe0, 0xf0, 0xff));
        g.drawRoundedRect(QRectF(1, 1, 16, 10), 3, 3);
        g.drawPolygon(QPolygonF({QPointF(5, 11), QPointF(5, 15), QPointF(9, 11)}));
        break;
    case 32: // page with a title bar
        drawPage(g, 4, 1, Qt::white);
        g.fillRect(QRectF(5, 3, 6, 2.5), QColor(0x20, 0x60, 0xc0));
        break;
    case 33: // a list
        // Rows are 3.5 apart; the fourth mark starts at 12.5 and ends at 15, inside the 16-pixel
        // height.
        for (int i = 0; i < 4; ++i) {
            g.fillRect(QRectF(2, 2 + 3.5 * i, 2.5, 2.5), QColor(0x20, 0x60, 0xc0));
            g.fillRect(QRectF(6, 2.5 + 3.5 * i, 10, 1.5), QColor(0x40, 0x40, 0x40));
        }
        break;
    case 34: drawBadge(g, QColor(0x20, 0x80, 0xd0), QStringLiteral("i"), true); break;
    case 35: // a tag
        g.setPen(QColor(0x80, 0x50, 0x10));
        g.setBrush(QColor(0xf0, 0xc0, 0x70));
        g.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(6, 3), QPointF(16, 3), QPointF(16, 13), QPointF(6, 13)}));
        g.setBrush(Qt::white);
        g.drawEllipse(QRectF(5, 7, 2.5, 2.5));
        break;
    case 36: // a check list
        drawPage(g, 3, 1, Qt::white);
        g.setPen(QPen(QColor(0x10, 0x90, 0x10), 1.6));
        g.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(7, 10.5), QPointF(11.5, 4.5)}));
        break;
    case 37: { // a star
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Ten points 36 degrees apart swap between radius 7.5 for the tips and 3.2 for the
            // notches. Starting at -90 degrees puts the first tip straight up, at (9, 1), since y
            // grows downwards.
            const double r = i % 2 ? 3.2 : 7.5, a = M_PI / 5 * i - M_PI / 2;
            star << QPointF(9 + r * std::cos(a), 8.5 + r * std::sin(a));
        }
        g.setPen(QColor(0xa0, 0x70, 0x00));
        g.setBrush(QColor(0xff, 0xc8, 0x20));
        g.drawPolygon(star);
        break;
    }
    case 38: // page with an arrow
        drawPage(g, 1, 1, Qt::white);
        g.setPen(QPen(QColor(0x10, 0x70, 0xd0), 2));
        g.drawLine(QPointF(8, 10), QPointF(15.5, 10));
        g.drawPolyline(QPolygonF({QPointF(13, 7.5), QPointF(16, 10), QPointF(13, 12.5)}));
        break;
    case 39: // box in a box
        g.setPen(QColor(0x60, 0x40, 0x10));
        g.setBrush(QColor(0xd8, 0xa8, 0x60));
        g.drawRect(QRectF(1.5, 1.5, 14, 13));
        g.setBrush(QColor(0xf0, 0xd8, 0xa0));
        g.drawRect(QRectF(5.5, 5.5, 6, 5));
        break;
    case 40: // text page
        drawPage(g, 3, 1, Qt::white);
        g.setPen(QColor(0x20, 0x20, 0x20));
        for (int y = 5; y <= 12; y += 2)
            g.drawLine(QPointF(5, y), QPointF(11, y));
        break;
    case 41: // page with a red minus
        drawPage(g, 2, 1, Qt::white);
        g.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2.4));
        g.drawLine(QPointF(9.5, 11.5), QPointF(16.5, 11.5));
        break;
    case 42: // option list: round marks
        for (int i = 0; i < 3; ++i) {
            g.setPen(QColor(0x30, 0x30, 0x30));
            g.setBrush(i == 1 ? QColor(0x20, 0x90, 0x20) : QColor(Qt::white));
            g.drawEllipse(QRectF(2, 1.5 + 4.5 * i, 4, 4));
            g.fillRect(QRectF(8, 3 + 4.5 * i, 8, 1.5), QColor(0x40, 0x40, 0x40));
        }
        break;
    case 43: drawBadge(g, QColor(0x80, 0x30, 0xa0), QStringLiteral("{}"), false); break;
    case 44: // comment bubble with dots
        g.setPen(QColor(0x50, 0x70, 0x30));
        g.setBrush(QColor(0xe8, 0xf8, 0xc8));
        g.drawEllipse(QRectF(1, 1, 16, 11));
        g.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(3, 15), QPointF(8, 11)}));
        g.setPen(QColor(0x30, 0x30, 0x30));
        for (int x = 5; x <= 13; x += 4)
            g.drawPoint(QPointF(x, 6.5));
        break;
    case 45: // a shield
        g.setPen(QColor(0x10, 0x40, 0x70));
        g.setBrush(QColor(0x40, 0x90, 0xd0));
        g.drawPolygon(QPolygonF({QPointF(9, 1), QPointF(15, 3), QPointF(14, 10), QPointF(9, 15), QPointF(4, 10),
                                 QPointF(3, 3)}));
        break;
    case 46: drawBadge(g, QColor(0x40, 0x40, 0x40), QStringLiteral("</>"), false); break;
    case 47: // a log book
        g.setPen(QColor(0x30, 0x30, 0x60));
        g.setBrush(QColor(0x60, 0x70, 0xb0));
        g.drawRect(QRectF(3, 1.5, 11, 13));
        g.fillRect(QRectF(5, 3.5, 7, 3), Qt::white);
        break;
    case 48: { // a gear
        g.setPen(QColor(0x40, 0x40, 0x40));
        g.setBrush(QColor(0xa0, 0xa0, 0xa8));
        QPolygonF gear;
        for (int i = 0; i < 16; ++i) {
            // Points go 22.5 degrees apart in pairs: i = 0 and 1 lie at radius 7.2, 2 and 3 at
            // 5.2, and so on, so 16 points make four flat teeth. A plain i % 2 would give a spiked
            // star.
            const double r = (i / 2) % 2 ? 5.2 : 7.2, a = M_PI / 8 * i;
            gear << QPointF(9 + r * std::cos(a), 8 + r * std::sin(a));
        }
        g.drawPolygon(gear);
        g.setBrush(Qt::white);
        g.drawEllipse(QRectF(7, 6, 4, 4));
        break;
    }
    case 49: // a wrench
        g.setPen(QPen(QColor(0x50, 0x50, 0x58), 2.6, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(4, 13), QPointF(11, 6));
        g.setPen(QPen(QColor(0x50, 0x50, 0x58), 1.6));
        g.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc
        // starts at 200 degrees and runs 270 more, to 110, leaving the jaw's gap at the upper
        // left.
        g.drawArc(QRectF(9, 1, 7, 7), 200 * 16, 270 * 16);
        break;
    case 50: drawBadge(g, QColor(0xa0, 0x20, 0x40), QStringLiteral("A"), false); break;
    default: // 28 and 51: blank
        break;
    }
    return p;
}

} // namespace

namespace {

// A menu picture drawn when first shown: most menus never drop down in a
// run, and drawing all seventy at start-up costs more than the window's
// first paint. Once drawn it answers as an icon of that one pixmap.
class PictureEngine : public QIconEngine
{
public:
    explicit PictureEngine(int number) : m_number(number) {}
    // A ratio of 1 hands each size straight to the pixmap's own engine.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The size of rect is in logical units; multiplied by the device's ratio it asks for real
        // pixels, so a 16 by 16 rect at ratio 2 requests 32 by 32. A painter without a device
        // falls back on the application's ratio.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, drawn().pixmap(rect.size() * dpr, 1.0, mode, state));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return drawn().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return drawn().availableSizes(mode, state);
    }
    // Answers without calling drawn(), so a test for null doesn't force the painting. menuPicture
    // admits only numbers from 1 to 51, and those without a drawing still give a blank pixmap.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("corvane-picture"); }
    // Copies the number and the icon: a clone made after the drawing shares the finished pixmap,
    // an earlier one draws its own.
    QIconEngine *clone() const override { return new PictureEngine(*this); }

private:
    // The methods that need the picture come through here; the first call paints it and later ones
    // return the same icon. A null m_icon means not drawn yet. That holds for blank pictures too,
    // since a transparent pixmap still makes a non-null icon.
    const QIcon &drawn()
    {
        if (m_icon.isNull())
            m_icon = QIcon(drawPicture(m_number));
        return m_icon;
    }
    int m_number;
    QIcon m_icon;
};

} // namespace

// Hands out an icon whose engine holds just the number until it is asked for pixels. The QIcon
// owns the engine and its copies share it, so a picture used in several menus is painted once.
// Numbers outside 1 to 51 give a null icon and never reach the cache.
QIcon menuPicture(int number)
{
    static QHash<int, QIcon> cache;
    if (number < 1 || number > 51)
        return QIcon();
    if (const auto it = cache.constFind(number); it != cache.cend())
        return *it;
    return cache[number] = QIcon(new PictureEngine(number));
}

} // namespace artwork
