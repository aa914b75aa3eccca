// The box layer of a text window.
#include "screen/window_boxes.h"

#include <QEvent>
#include <QPainter>
#include <QPen>

#include "controls/base/colors.h"

namespace qel::screen {

BoxLayer::BoxLayer(QWidget* panel) : QWidget(panel)
{
    // Mouse input falls through to the rows and entry controls underneath the layer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(panel->rect());
    // Qt does not resize a child along with its parent, so the layer watches the panel's resize
    // events and copies the new size in eventFilter.
    panel->installEventFilter(this);
    // A child made after its parent is on screen stays invisible until it is shown.
    show();
}

void BoxLayer::Add(const WindowBox& box)
{
    boxes_.push_back(box);
    // Rows laid after the layer was made would otherwise cover it.
    raise();
    update();
}

void BoxLayer::Clear()
{
    boxes_.clear();
    update();
}

void BoxLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    for (const WindowBox& box : boxes_) {
        QPen pen(ui::ToQColor(box.color));
        pen.setWidth(box.penWidth);
        painter.setPen(pen);
        if (box.x1 == box.x2 || box.y1 == box.y2)
            painter.drawLine(box.x1, box.y1, box.x2, box.y2);
        else
            painter.drawRect(box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
    }
}

bool BoxLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(static_cast<QWidget*>(watched)->rect());
    // False passes the event on, so the panel still handles its own resize.
    return false;
}

}  // namespace qel::screen
