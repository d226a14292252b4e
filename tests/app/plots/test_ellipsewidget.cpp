// The ellipse view: geometry for the designed and a small size, what is drawn where,
// and the panel's expand button.

#include "ellictrlwidget.h"
#include "ellipsewidget.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct GeometryCase {
    QSize size;
    bool valueGiven;
    float azimuth;
    float ratio;
    QPoint centre;
    qreal penWidth;
    QRect circle;
    QLine horizontal;
    QLine vertical;
    QRect ellipse;
    QLine minor;
};

// A fresh widget per case, so no value stored by an earlier case carries into the next.
TEST(EllipseGeometry, FollowsTheDrawingAreasSizeAndTheStoredValues)
{
    // The expected pen width is the height over 96 in both sizes (300 / 96 = 3.125, and 100 / 96),
    // and the centre is half the size with the width rounded down (381 / 2 = 190). At ratio 0.5
    // the ellipse keeps the circle's width of 246 and takes half its height, 123. Ratio 0 flattens
    // the ellipse to a line, and ratio 1 makes it the circle itself.
    const GeometryCase cases[] = {
        // The panel at its designed size, before any value: circle and axes only.
        {{381, 300}, false, 0, 0, {190, 150}, 3.125, {-123, -123, 246, 246}, {-122, 0, 122, 0}, {0, 122, 0, -122},
         QRect(), QLine()},
        {{381, 300}, true, 30, 0.5f, {190, 150}, 3.125, {-123, -123, 246, 246}, {-122, 0, 122, 0},
         {0, 122, 0, -122}, {-123, -61, 246, 123}, {0, 60, 0, -60}},
        {{381, 300}, true, 0, 0, {190, 150}, 3.125, {-123, -123, 246, 246}, {-122, 0, 122, 0}, {0, 122, 0, -122},
         {-123, 0, 246, 0}, {0, -1, 0, 1}},  // linear: only the major axis
        {{381, 300}, true, 0, 1, {190, 150}, 3.125, {-123, -123, 246, 246}, {-122, 0, 122, 0}, {0, 122, 0, -122},
         {-123, -123, 246, 246}, {0, 122, 0, -122}},  // circular: the circle itself
        {{200, 100}, true, 0, 0.25f, {100, 50}, 100.0 / 96.0, {-41, -41, 82, 82}, {-40, 0, 40, 0}, {0, 40, 0, -40},
         {-41, -10, 82, 20}, {0, 9, 0, -9}},
    };
    for (const GeometryCase &c : cases) {
        EllipseWidget widget;
        // When valueGiven is false, setEllipse is never called, and the case expects a
        // default-constructed QRect and QLine for the ellipse and the minor axis.
        if (c.valueGiven)
            widget.setEllipse(c.azimuth, c.ratio);
        // setEllipse runs before updateGeometryFor, so the geometry is computed with the value
        // already stored.
        widget.updateGeometryFor(c.size);
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " r=" << c.ratio);
        EXPECT_EQ(widget.centrePoint(), c.centre);
        EXPECT_FLOAT_EQ(widget.penWidth(), c.penWidth);
        EXPECT_EQ(widget.circleRect(), c.circle);
        EXPECT_EQ(widget.horizontalAxisLine(), c.horizontal);
        EXPECT_EQ(widget.verticalAxisLine(), c.vertical);
        EXPECT_EQ(widget.ellipseRect(), c.ellipse);
        EXPECT_EQ(widget.minorAxisLine(), c.minor);
        // The rotation is the negated azimuth: screen y grows downward, so an angle counted
        // counter-clockwise turns the other way on the painter.
        EXPECT_FLOAT_EQ(widget.rotationDegrees(), -c.azimuth);
    }
}

// Counts pixels of the ellipse pen's blue, and of the circle's grey, in a square.
struct Colours {
    int blue = 0;
    int grey = 0;
};

// Scans the (2 × half + 1)² square around centre, which is 81 pixels for the default half of 4.
// The two tests exclude each other: blue needs red below 60, and grey needs red above 120 with all
// three channels within 12 of one another.
Colours coloursAround(const QImage &image, QPoint centre, int half = 4)
{
    Colours found;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y) {
        for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 120 && c.red() < 60 && c.green() < 60)
                ++found.blue;
            if (c.red() > 120 && std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12)
                ++found.grey;
        }
    }
    return found;
}

class EllipsePanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Showing the panel and processing events lets its layout size the drawing area, which the
        // first test then checks as 381 × 300.
        panel.resize(381, 330);
        panel.show();
        QApplication::processEvents();
    }

    // The drawing area as shown, after the refresh's update.
    QImage drawing()
    {
        // The refresh runs before the grab, so whatever setEllipse stored reaches the picture.
        panel.updateEllipse();
        return panel.ellipseWidget()->grab().toImage();
    }

    // A point at radius on the line at angle (degrees, counter-clockwise from +x).
    QPoint at(double angleDeg, double radius)
    {
        const QPoint c = panel.ellipseWidget()->centrePoint();
        const double a = angleDeg * M_PI / 180.0;
        // y is negated because screen y grows downward. For example, at(30, 80) gives the centre
        // plus (69, -40), since 80·cos 30° ≈ 69.3 rounds to 69 and 80·sin 30° = 40.
        return c + QPoint(int(std::lround(radius * std::cos(a))), int(-std::lround(radius * std::sin(a))));
    }

    ElliCtrlWidget panel;
};

TEST_F(EllipsePanel, DrawsTheMajorAxisAtTheAzimuthCounterClockwise)
{
    ASSERT_EQ(panel.ellipseWidget()->size(), QSize(381, 300));
    QImage image = drawing();
    EXPECT_EQ(coloursAround(image, at(30, 80)).blue, 0) << "no ellipse before a value";
    EXPECT_GT(coloursAround(image, at(0, 123)).grey, 0) << "the reference circle";

    panel.ellipseWidget()->setEllipse(30, 0.5f);  // as the sampling thread stores it
    image = drawing();
    EXPECT_GT(coloursAround(image, at(30, 80)).blue, 0) << "major axis 30° above the horizontal, to the right";
    EXPECT_GT(coloursAround(image, at(210, 80)).blue, 0);
    // Had the azimuth been drawn clockwise, the major axis would pass through -30° instead.
    EXPECT_EQ(coloursAround(image, at(-30, 80)).blue, 0) << "not mirrored";
    // The minor axis lies 90° from the major one, at 120°. With ratio 0.5 it reaches about 60
    // pixels, so radius 60 touches it and radius 100 lies past its end.
    EXPECT_GT(coloursAround(image, at(120, 60)).blue, 0) << "the minor axis, half as long";
    EXPECT_EQ(coloursAround(image, at(120, 100)).blue, 0);
    // Column 8 at mid height lies far left of the circle, whose edge sits about 123 pixels from
    // the centre's x of 190, so only the background shows there.
    const QColor background = image.pixelColor(8, image.height() / 2);
    EXPECT_EQ(background, QColor("#27292D")) << "the style sheet's background";
}

TEST_F(EllipsePanel, ExpandButtonSignalsItsCheckedState)
{
    QSignalSpy spy(&panel, &ElliCtrlWidget::SigElliExpand);
    auto *button = panel.findChild<QPushButton *>("pbElliExpand");
    button->click();
    button->click();
    ASSERT_EQ(spy.count(), 2);
    // The first click checks the button and the second unchecks it, so the spied bool goes true,
    // then false.
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
}

}  // namespace
