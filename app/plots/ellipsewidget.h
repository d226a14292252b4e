#pragma once
// The polarisation ellipse inside a grey reference circle: major axis at the azimuth,
// minor-to-major ratio |tan χ|. The sampling thread stores values (setEllipse); the GUI
// thread computes the geometry and paints.

#include <QLine>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <atomic>

class EllipseWidget : public QWidget
{
public:
    explicit EllipseWidget(QWidget *parent = nullptr);

    // Any thread: stores the values (atomics only).
    void setEllipse(float azimuth, float axisRatio);
    // GUI thread: the geometry for the given drawing-area size.
    void updateGeometryFor(const QSize &size);

    // The geometry last computed, relative to the centre (for tests).
    QRect circleRect() const { return circleRectangle; }
    QRect ellipseRect() const { return ellipseRectangle; }
    QLine minorAxisLine() const { return minorAxis; }
    QLine horizontalAxisLine() const { return horizontalAxis; }
    QLine verticalAxisLine() const { return verticalAxis; }
    QPoint centrePoint() const { return centre; }
    qreal penWidth() const { return circlePen.widthF(); }
    float rotationDegrees() const { return rotation.load(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPen circlePen{QColor(180, 180, 180)};
    QRect circleRectangle;
    QLine verticalAxis;
    QPen ellipsePen{QColor(0, 0, 180)};
    QRect ellipseRectangle;
    QLine minorAxis;
    QLine horizontalAxis;
    QPoint centre;
    std::atomic<float> rotation{0.0f};
    std::atomic<float> axisRatio{0.0f};
    std::atomic<bool> shown{false};
};
