// The sphere camera: drag, wheel, presets, saved view, and where the eye ends up.
#include "spherecamera.h"
#include "spherelabels.h"

#include <gtest/gtest.h>

namespace {

void expectNear(const QVector3D &actual, const QVector3D &expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << "z";
}

TEST(SphereCamera, DragStopsPitchAtTheVerticals)
{
    SphereCamera camera; // distance 3.5: k = 0.21 degrees per pixel
    camera.press(100, 100);
    camera.drag(100, -1000); // 1100 px up: pitch would be +231
    EXPECT_FLOAT_EQ(camera.pitch(), 90.0f);
    camera.drag(100, 5000);
    EXPECT_FLOAT_EQ(camera.pitch(), -90.0f);
}

TEST(SphereCamera, DragWrapsYawOncePerEvent)
{
    struct Case {
        float startYaw;
        int dx;           // pixels to the right turn the yaw down
        float expectedYaw;
    };
    // k = 3.5 * 0.06 = 0.21; dx = -100 turns by +21, dx = 3810 by -800.1.
    const Case cases[] = {
        {350.0f, -100, 11.0f},     // 371 wraps to 11
        {0.0f, 3810, -440.1f},     // -800.1 wraps once only
        {-350.0f, 100, -11.0f},    // -371 wraps to -11
        {359.0f, -5, 0.05f},       // just past 360
        {360.0f, 0, 360.0f},       // 360 itself stays
        {100.0f, 0, 100.0f},
    };
    for (const Case &c : cases) {
        SphereCamera camera;
        camera.setPitchYaw(0, c.startYaw);
        camera.press(0, 0);
        camera.drag(c.dx, 0);
        EXPECT_NEAR(camera.yaw(), c.expectedYaw, 1e-3) << "start " << c.startYaw << ", dx " << c.dx;
    }
}

TEST(SphereCamera, DragSpeedFollowsTheDistance)
{
    SphereCamera camera;
    camera.wheel(-1440 * 2); // out to the far limit, 5: k = 0.3
    camera.press(10, 10);
    camera.drag(20, 0); // 10 right, 10 up
    EXPECT_NEAR(camera.yaw(), -3.0f, 1e-5);
    EXPECT_NEAR(camera.pitch(), 3.0f, 1e-5);
    camera.drag(20, 0); // the last position moved with the drag: nothing more
    EXPECT_NEAR(camera.yaw(), -3.0f, 1e-5);
}

TEST(SphereCamera, WheelKeepsTheDistanceBetweenItsLimits)
{
    SphereCamera camera;
    camera.wheel(120); // one notch in: 1/12 closer
    EXPECT_NEAR(camera.distance(), 3.5f - 1.0f / 12, 1e-6);
    camera.wheel(120 * 100);
    EXPECT_FLOAT_EQ(camera.distance(), 1.2f);
    camera.wheel(-120 * 100);
    EXPECT_FLOAT_EQ(camera.distance(), 5.0f);
}

TEST(SphereCamera, ZoomHomeAndPresetsLeaveEachOtherAlone)
{
    SphereCamera camera;
    camera.wheel(-600);
    camera.setPitchYaw(-90, 0);
    EXPECT_NEAR(camera.distance(), 3.5f + 600.0f / 1440, 1e-6);
    camera.setPitchYaw(30, 45);
    camera.zoomHome();
    EXPECT_FLOAT_EQ(camera.distance(), 3.5f);
    EXPECT_FLOAT_EQ(camera.pitch(), 30.0f);
    EXPECT_FLOAT_EQ(camera.yaw(), 45.0f);
}

TEST(SphereCamera, OpenViewBeforeAnySaveGivesTheInitialSavedView)
{
    SphereCamera camera;
    camera.setPitchYaw(12, 34);
    camera.openView();
    EXPECT_FLOAT_EQ(camera.distance(), 3.0f);
    EXPECT_FLOAT_EQ(camera.pitch(), 0.0f);
    EXPECT_FLOAT_EQ(camera.yaw(), 0.0f);

    camera.setPitchYaw(-20, 200);
    camera.wheel(240);
    camera.saveView();
    camera.setPitchYaw(0, 0);
    camera.zoomHome();
    camera.openView();
    EXPECT_FLOAT_EQ(camera.pitch(), -20.0f);
    EXPECT_FLOAT_EQ(camera.yaw(), 200.0f);
    EXPECT_NEAR(camera.distance(), 3.0f - 240.0f / 1440, 1e-6);
}

// The view-direction presets put the eye on their label's axis; the view matrix looks
// from there at the centre, so the label's point lands in the middle of the picture.
TEST(SphereCamera, PresetsLookAlongTheirAxes)
{
    struct Preset {
        const char *label;
        float pitch, yaw;
        QVector3D axis; // GL coordinates: (S2, S3, S1)
    };
    const Preset presets[] = {
        {"R", -90, 0, {0, 1, 0}}, {"L", 90, 0, {0, -1, 0}},  {"H", 0, 0, {0, 0, 1}},
        {"V", 0, 180, {0, 0, -1}}, {"45", 0, 90, {1, 0, 0}}, {"135", 0, 270, {-1, 0, 0}},
    };
    for (const Preset &p : presets) {
        SCOPED_TRACE(p.label);
        SphereCamera camera;
        camera.setPitchYaw(p.pitch, p.yaw);
        expectNear(camera.position(), 3.5f * p.axis);
        // The axis point sits straight ahead of the eye, 2.5 away.
        expectNear(camera.view().map(p.axis), QVector3D(0, 0, -2.5f));
    }
}

TEST(SphereLabels, EachModelMatrixMovesThePatchToItsAxis)
{
    const std::pair<SphereLabel, QVector3D> cases[] = {
        {SphereLabel::H, {0, 0, 1}},  {SphereLabel::V, {0, 0, -1}}, {SphereLabel::Slash, {1, 0, 0}},
        {SphereLabel::Backslash, {-1, 0, 0}}, {SphereLabel::R, {0, 1, 0}}, {SphereLabel::L, {0, -1, 0}},
    };
    for (const auto &[label, axis] : cases) {
        SCOPED_TRACE(static_cast<int>(label));
        expectNear(labelModelMatrix(label).map(QVector3D(0, 0, 1)), axis, 1e-6f);
    }
}

TEST(SphereLabels, FarLabelsFirstNearLabelsLast)
{
    using L = SphereLabel;
    using Order = std::array<L, kSphereLabelCount>;
    // Camera on +z (the start): H is drawn last, V first of the z pair; at x = y = 0
    // both labels of those pairs are drawn, the negative side first.
    EXPECT_EQ(labelDrawOrder({0, 0, 3.5f}), (Order{L::Backslash, L::L, L::V, L::Slash, L::R, L::H}));
    EXPECT_EQ(labelDrawOrder({-1, -2, -3}), (Order{L::Slash, L::R, L::H, L::Backslash, L::L, L::V}));
    EXPECT_EQ(labelDrawOrder({1, 2, 3}), (Order{L::Backslash, L::L, L::V, L::Slash, L::R, L::H}));
}

} // namespace
