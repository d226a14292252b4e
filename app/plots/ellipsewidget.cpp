// Ellipse drawing: geometry from the stored values and painting.
#include "ellipsewidget.h"

#include "styledbackground.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

EllipseWidget::EllipseWidget(QWidget *parent) : QWidget(parent) {}

void EllipseWidget::setEllipse(float azimuth, float ratio)
{
    rotation.store(-azimuth);  // the painter turns clockwise; azimuth counts counter-clockwise
    axisRatio.store(ratio);
    // Until the first call, shown is false, and only the circle and the two axes are computed and
    // drawn.
    shown.store(true);
}

void EllipseWidget::updateGeometryFor(const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    centre = QPoint(w / 2, h / 2);
    const int m = std::min(w, h);
    // The pen width scales with the shorter side: a 480 px square gives a width of 5.
    const float penWidth = float(m) / 96.0f;
    circlePen.setWidthF(penWidth);
    ellipsePen.setWidthF(penWidth);

    // Example: m = 480 gives b = 196, a circle 392 px across with a margin around it. The axes
    // stop one pixel inside the circle.
    const int b = int(float(m) * 0.41f);
    circleRectangle = QRect(-b, -b, 2 * b, 2 * b);
    horizontalAxis = QLine(1 - b, 0, b - 1, 0);
    verticalAxis = QLine(0, b - 1, 0, 1 - b);
    if (!shown.load())
        return;
    const float r = axisRatio.load();
    // The major axis lies along x, 2b long, and the minor axis is 2rb long. Example: r = 0.5 and b
    // = 196 give a 392 × 196 rectangle before rotation.
    ellipseRectangle = QRect(-b, int(-r * float(b)), 2 * b, int(2.0f * r * float(b)));
    const int minor = int(float(b) * r);
    minorAxis = QLine(0, minor - 1, 0, 1 - minor);
}

void EllipseWidget::resizeEvent(QResizeEvent *event)
{
    updateGeometryFor(event->size());
    QWidget::resizeEvent(event);
}

void EllipseWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawStyledBackground(this, painter);

    painter.save();
    painter.translate(centre);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(circlePen);
    painter.drawEllipse(circleRectangle);
    painter.drawLine(horizontalAxis);
    painter.drawLine(verticalAxis);
    if (shown.load()) {
        painter.setPen(ellipsePen);
        // The rotation comes after the circle and fixed axes are drawn, so only the ellipse turns;
        // horizontalAxis is reused as its major axis.
        painter.rotate(rotation.load());
        painter.drawEllipse(ellipseRectangle);
        painter.drawLine(horizontalAxis);
        painter.drawLine(minorAxis);
    }
    painter.restore();
    painter.end();
    QWidget::paintEvent(event);
}
