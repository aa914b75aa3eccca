// The record buttons' pictures. See nav_glyphs.h.
#include "controls/navigator/nav_glyphs.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "controls/base/colors.h"

namespace qel::ui {
namespace {

constexpr int kSide = 16;

// A triangle pointing left (or right) whose flat side is at x.
QPolygon Arrow(int x, bool right)
{
    return right ? QPolygon({QPoint(x, 3), QPoint(x, 13), QPoint(x + 5, 8)})
                 : QPolygon({QPoint(x + 5, 3), QPoint(x + 5, 13), QPoint(x, 8)});
}

QPixmap Draw(int index, const QColor& color)
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (index) {
    case 0:  // first: a bar and an arrow to it
        p.drawRect(3, 3, 2, 11);
        p.drawPolygon(Arrow(6, false));
        break;
    case 1:
        p.drawPolygon(Arrow(5, false));
        break;
    case 2:
        p.drawPolygon(Arrow(6, true));
        break;
    case 3:
        p.drawPolygon(Arrow(5, true));
        p.drawRect(11, 3, 2, 11);
        break;
    case 4:  // add: a plus
        p.drawRect(7, 3, 2, 10);
        p.drawRect(3, 7, 10, 2);
        break;
    case 5:  // delete: a minus
        p.drawRect(3, 7, 10, 2);
        break;
    case 6:  // edit: a triangle pointing up
        p.drawPolygon(QPolygon({QPoint(3, 11), QPoint(13, 11), QPoint(8, 5)}));
        break;
    case 7:  // save: a tick
        p.setPen(QPen(color, 2));
        p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(6, 12), QPoint(13, 4)}));
        break;
    case 8:  // clear: a cross
        p.setPen(QPen(color, 2));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    case 9:  // refresh: a circling arrow
        p.setPen(QPen(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRect(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(12, 3), QPoint(8, 6)}));
        break;
    default:
        break;
    }
    return pixmap;
}

}  // namespace

QIcon NavGlyph(int index)
{
    if (index < 0 || index > 9) return {};
    QIcon icon;
    icon.addPixmap(Draw(index, ToQColor(clBtnText)), QIcon::Normal);
    icon.addPixmap(Draw(index, ToQColor(clBtnShadow)), QIcon::Disabled);
    return icon;
}

}  // namespace qel::ui
