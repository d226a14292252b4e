// The frameless window's border: hit-test order, hand-made resize, cursor, frame colour.
#include "framelesswindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// One hit-test probe: a point in window coordinates and the edges expected there.
struct HitCase {
    QPoint pos;
    Qt::Edges expected;
};

// Each border zone is 10 pixels deep in the 400×300 window: x 0–9 is the left edge, 390–399 the
// right, y 0–9 the top and 290–299 the bottom. A corner needs both zones, so (9, 10) is left only
// and (10, 9) is top only, while (10, 10) and (389, 289) fall just inside.
TEST(FramelessHitTest, CornersWinOverEdgesAndZonesAreTenPixels)
{
    const QSize size(400, 300);
    // A default-constructed Qt::Edges has no flags set, meaning the point is not on the border.
    const Qt::Edges none;
    const HitCase cases[] = {
        {{0, 0}, Qt::TopEdge | Qt::LeftEdge},
        {{9, 9}, Qt::TopEdge | Qt::LeftEdge},
        {{390, 0}, Qt::TopEdge | Qt::RightEdge},
        {{399, 9}, Qt::TopEdge | Qt::RightEdge},
        {{0, 290}, Qt::BottomEdge | Qt::LeftEdge},
        {{399, 299}, Qt::BottomEdge | Qt::RightEdge},
        {{0, 150}, Qt::LeftEdge},
        {{9, 10}, Qt::LeftEdge},
        {{390, 150}, Qt::RightEdge},
        {{200, 0}, Qt::TopEdge},
        {{10, 9}, Qt::TopEdge},
        {{200, 290}, Qt::BottomEdge},
        {{10, 10}, none},
        {{389, 289}, none},
        {{200, 150}, none},
    };
    for (const HitCase &c : cases)
        EXPECT_EQ(FramelessWindow::hitTest(c.pos, size), c.expected) << c.pos.x() << "," << c.pos.y();
}

struct ResizeCase {
    Qt::Edges edges;
    QPoint delta;
    QRect expected;
};

// The start rect spans x 100–499 and y 100–399. Left by +300 would leave a width of 100, so the
// width is held at the minimum 300 and the left edge stops at 200 with the right edge still at
// 499. Top-right by (10, 500) holds the height at 200, so the top goes to 200 and the width grows
// to 410.
TEST(FramelessResize, OppositeEdgeStaysAndMinimumHolds)
{
    const QRect start(100, 100, 400, 300);
    // A maximum of QWIDGETSIZE_MAX sets no upper bound, so only the minimum can clamp in these
    // cases.
    const QSize minimum(300, 200), maximum(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const ResizeCase cases[] = {
        {Qt::RightEdge, {50, 30}, QRect(100, 100, 450, 300)},
        {Qt::BottomEdge, {50, 30}, QRect(100, 100, 400, 330)},
        {Qt::LeftEdge, {-50, 0}, QRect(50, 100, 450, 300)},
        {Qt::TopEdge, {0, 40}, QRect(100, 140, 400, 260)},
        {Qt::TopEdge | Qt::LeftEdge, {-20, -10}, QRect(80, 90, 420, 310)},
        {Qt::BottomEdge | Qt::RightEdge, {-500, -500}, QRect(100, 100, 300, 200)},
        // Shrinking from the left past the minimum: the right edge stays where it was.
        {Qt::LeftEdge, {300, 0}, QRect(200, 100, 300, 300)},
        {Qt::TopEdge | Qt::RightEdge, {10, 500}, QRect(100, 200, 410, 200)},
    };
    for (const ResizeCase &c : cases)
        EXPECT_EQ(FramelessWindow::resizedGeometry(start, c.edges, c.delta, minimum, maximum), c.expected)
            << int(c.edges) << " by " << c.delta.x() << "," << c.delta.y();
}

TEST(FramelessResize, CursorShapeFollowsTheEdge)
{
    // Top-left and bottom-right corners share the FDiag cursor, the other two corners the BDiag
    // one.
    EXPECT_EQ(FramelessWindow::cursorFor(Qt::TopEdge | Qt::LeftEdge), Qt::SizeFDiagCursor);
    EXPECT_EQ(FramelessWindow::cursorFor(Qt::BottomEdge | Qt::RightEdge), Qt::SizeFDiagCursor);
    EXPECT_EQ(FramelessWindow::cursorFor(Qt::TopEdge | Qt::RightEdge), Qt::SizeBDiagCursor);
    EXPECT_EQ(FramelessWindow::cursorFor(Qt::BottomEdge | Qt::LeftEdge), Qt::SizeBDiagCursor);
    EXPECT_EQ(FramelessWindow::cursorFor(Qt::LeftEdge), Qt::SizeHorCursor);
    EXPECT_EQ(FramelessWindow::cursorFor(Qt::BottomEdge), Qt::SizeVerCursor);
}

// A shown top-level window with a child covering its inside, as the main window has.
class FramelessWindowTest : public ::testing::Test
{
protected:
    // The minimum 300×200 matches the pure resize cases above, and a 400×300 geometry gives the
    // same border zones as the hit test.
    void SetUp() override
    {
        window.setMinimumSize(300, 200);
        window.setGeometry(100, 100, 400, 300);
        child = new QWidget(&window);
        child->setGeometry(0, 0, 400, 300); // covers the border zones too
        frame = new FramelessWindow(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Events go to the QWindow rather than the widget, so Qt routes them as it routes platform
    // input, here to the child that covers the border.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWindow *handle = window.windowHandle();
        QMouseEvent event(type, pos, handle->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    }

    QWidget window;
    QWidget *child = nullptr;
    FramelessWindow *frame = nullptr;
};

TEST_F(FramelessWindowTest, HoverOverTheBorderShowsTheResizeCursorEvenAboveAChild)
{
    // (395, 295) lies in the bottom-right corner zone, (200, 5) in the top zone and (200, 150)
    // inside, where the cursor returns to the arrow.
    mouse(QEvent::MouseMove, {395, 295}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.windowHandle()->cursor().shape(), Qt::SizeFDiagCursor);
    mouse(QEvent::MouseMove, {200, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.windowHandle()->cursor().shape(), Qt::SizeVerCursor);
    mouse(QEvent::MouseMove, {200, 150}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.windowHandle()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FramelessWindowTest, WithoutAWindowManagerThePressResizesByHandWithinTheMinimum)
{
    const QRect before = window.geometry();
    mouse(QEvent::MouseButtonPress, {399, 150}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(frame->isResizingByHand()); // the offscreen platform has no system resize
    // The press was at x = 399, so the move to 449 is a delta of 50 and the width becomes 450. The
    // move to x = 0 is a delta of -399, which would leave 1 pixel, so the width is held at the
    // minimum 300.
    mouse(QEvent::MouseMove, {449, 150}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.geometry(), QRect(before.topLeft(), QSize(450, 300)));
    mouse(QEvent::MouseMove, {0, 150}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.geometry().size(), QSize(300, 300));
    mouse(QEvent::MouseButtonRelease, {0, 150}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(frame->isResizingByHand());
    // After the release, moves no longer resize.
    mouse(QEvent::MouseMove, {100, 150}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.geometry().size(), QSize(300, 300));
}

TEST_F(FramelessWindowTest, TopLeftCornerMovesTheWindowOriginAndKeepsTheBottomRight)
{
    const QRect before = window.geometry();
    mouse(QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
    // The move is a delta of (-20, -30) from the press, so the size grows to 420×330 while the
    // bottom-right corner stays fixed.
    mouse(QEvent::MouseMove, {-18, -28}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {-18, -28}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window.geometry().bottomRight(), before.bottomRight());
    EXPECT_EQ(window.geometry().size(), QSize(420, 330));
}

TEST_F(FramelessWindowTest, PressInsideIsLeftToTheWidgets)
{
    // A press at the centre is outside every border zone, so no resize starts.
    mouse(QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(frame->isResizingByHand());
    mouse(QEvent::MouseButtonRelease, {200, 150}, Qt::LeftButton, Qt::NoButton);
}

TEST_F(FramelessWindowTest, MaximisedOrFullScreenWindowsGetNoResize)
{
    // Each state is set back to normal before the next one; processEvents lets each change of
    // state take effect before the mouse is probed.
    for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        window.setWindowState(state);
        QApplication::processEvents();
        const QPoint corner(window.width() - 1, window.height() - 1);
        mouse(QEvent::MouseMove, corner, Qt::NoButton, Qt::NoButton);
        // In these states the bottom-right corner must not offer the diagonal resize cursor, and a
        // press there must not start a resize.
        EXPECT_NE(window.windowHandle()->cursor().shape(), Qt::SizeFDiagCursor) << state;
        mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
        EXPECT_FALSE(frame->isResizingByHand()) << state;
        mouse(QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
        window.setWindowState(Qt::WindowNoState);
        QApplication::processEvents();
    }
}

TEST_F(FramelessWindowTest, OnePixelFrameIsPaintedAroundTheChildren)
{
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, Qt::white);
    child->setPalette(palette);
    // The frame keeps the outermost pixel clear of children.
    EXPECT_EQ(window.contentsMargins(), QMargins(1, 1, 1, 1));
    child->setGeometry(window.contentsRect());
    const QImage image = window.grab().toImage();
    // The frame colour is probed at points on all four sides; (1, 1), the first pixel inside, and
    // the centre must show the child's white.
    const QColor frameColour(50, 50, 50);
    for (const QPoint &p : {QPoint(0, 0), QPoint(200, 0), QPoint(399, 150), QPoint(200, 299), QPoint(0, 150)})
        EXPECT_EQ(image.pixelColor(p), frameColour) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200, 150), QColor(Qt::white));
}

} // namespace
