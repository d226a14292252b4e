// The frame shared by the tool windows: top-level flags, modality, the shadow on the
// panel, dragging by the title bar only, closing through the window manager.
#include "helpwidget.h"
#include "ltmwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// One window type per test instance: name labels the instance, make builds the window under the
// parent it is given.
struct WindowCase {
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;
};

class ToolWindowFrame : public ::testing::TestWithParam<WindowCase>
{
protected:
    // Each test gets a fresh window parented to owner, so it is deleted along with owner at the
    // end of the test.
    void SetUp() override { window = GetParam().make(&owner); }

    void send(QEvent::Type type, QPoint at)
    {
        // Press and move carry the held left button but the release carries none, as real mouse
        // input does; the global position is derived from the window-local point.
        QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers synchronously, so the window's position can be read as soon as it
        // returns.
        QApplication::sendEvent(window, &event);
    }
    QPoint dragBy(QPoint from, QPoint by)
    {
        // dragBy returns how far one press, move and release moved the window; QPoint(0, 0) means
        // the drag was ignored.
        const QPoint before = window->pos();
        send(QEvent::MouseButtonPress, from);
        send(QEvent::MouseMove, from + by);
        send(QEvent::MouseButtonRelease, from + by);
        return window->pos() - before;
    }

    QWidget owner;
    QWidget *window = nullptr;
};

TEST_P(ToolWindowFrame, IsAFramelessModalTopLevelWindowOverItsParent)
{
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);

    // The shadow sits on the wgBack panel rather than on the window, but the window owns the
    // effect object.
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(window->findChild<QWidget *>("wgBack")->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 10);
    EXPECT_EQ(shadow->offset(), QPointF(0, 0));
    EXPECT_EQ(shadow->color(), QColor(Qt::gray));
    EXPECT_EQ(shadow->parent(), window);

    const QWidget *title = window->findChild<QWidget *>("wgTitle");
    EXPECT_EQ(title->height(), 40);
    EXPECT_EQ(window->findChild<QWidget *>("pbClose")->size(), QSize(32, 32));
}

TEST_P(ToolWindowFrame, DragsByTheTitleBarOnly)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect title = window->findChild<QWidget *>("wgTitle")->geometry();
    EXPECT_EQ(dragBy(title.center(), QPoint(30, 20)), QPoint(30, 20));
    // The title's top-left corner still counts as the title, so a drag from there moves the window
    // too.
    EXPECT_EQ(dragBy(title.topLeft(), QPoint(-5, 7)), QPoint(-5, 7)) << "the edge belongs to the title";
    // A point 15 pixels above the bottom lies outside the title bar, so the window must not move.
    EXPECT_EQ(dragBy(QPoint(title.center().x(), window->height() - 15), QPoint(30, 20)), QPoint(0, 0));

    // A move without a press in the title does nothing.
    send(QEvent::MouseMove, QPoint(50, 50));
    // The stray move above did not start a drag, so a later drag outside the title still gives no
    // movement.
    EXPECT_EQ(dragBy(QPoint(title.center().x(), window->height() - 15), QPoint(1, 1)), QPoint(0, 0));
}

TEST_P(ToolWindowFrame, CloseButtonHidesTheWindow)
{
    window->show();
    QTest::mouseClick(window->findChild<QPushButton *>("pbClose"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    // Finding the window under owner by its object name shows the close button only hid it.
    EXPECT_NE(owner.findChild<QWidget *>(window->objectName()), nullptr) << "hidden, not deleted";
}

TEST_P(ToolWindowFrame, ShowsCentredOverAnotherWindow)
{
    owner.setGeometry(100, 80, 1001, 900);
    auto *tool = qobject_cast<ToolWindow *>(window);
    ASSERT_NE(tool, nullptr);
    tool->showCentredOver(&owner);
    EXPECT_TRUE(window->isVisible());
    // The window is centred inside owner's geometry with integer division; for example a 400×300
    // window gives (1001 - 400) / 2 + 100 = 400 and (900 - 300) / 2 + 80 = 380.
    EXPECT_EQ(window->pos(), QPoint((1001 - window->width()) / 2 + 100, (900 - window->height()) / 2 + 80));
}

// The last argument names each instance after WindowCase::name, so failures read as
// ToolWindowFrame.<test>/LtmWidget or /HelpWidget.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolWindowFrame,
    ::testing::Values(WindowCase{"LtmWidget", [](QWidget *parent) { return new LtmWidget(parent); }},
                      WindowCase{"HelpWidget", [](QWidget *parent) { return new HelpWidget(parent); }}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

}  // namespace
