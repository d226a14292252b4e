// The panel's 30 ms repaint tick under X with a real GL context: the sphere rests while
// nothing it shows changes, and every kind of change is drawn at the next tick. Linked
// into the panel's test program, whose main it shares.
#include "sphctrlwidget.h"
#include "spherewidget.h"
#include "viewerlog.h"
#include "../viewertestsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

namespace {

// Ceiling for every wait on the window system or on painting.
constexpr int kWaitMs = 10000;
// The panel's repaint interval.
constexpr int kTickMs = 30;
// Ten ticks, i.e. 300 ms, without a paint count as at rest.
constexpr int kQuietTicks = 10;

class PanelRepaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log goes to this test's temporary directory.
        setupViewerLog(QFile::encodeName(dir.path()).constData());
        // No application listens: the client gives up at once and the panel runs alone.
        panel = std::make_unique<SphCtrlWidget>(nullptr, uniqueSocketName("zv_test_repaint"));
        panel->move(50, 50);
        panel->show();
        // The window must be exposed before the sphere can paint at all.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        sphere = panel->sphereWidget();
        // Waiting for the first paint puts later paint counts after the initial drawing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sphere->paintCount() > 0; }, kWaitMs));
    }
    void TearDown() override
    {
        // The panel is destroyed while the log is still open, so whatever it writes on the way out
        // still has a log to go to.
        panel.reset();
        closeViewerLog();
    }

public:
    // True once kQuietTicks ticks in a row pass without a paint. Shown windows get a
    // few paints of their own first (exposure, layout), so this waits for the rest.
    bool rests()
    {
        // Each round samples the count, waits 300 ms and succeeds if nothing was painted; a round
        // with paints tries again until 10 s have passed.
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            const int before = sphere->paintCount();
            QTest::qWait(kQuietTicks * kTickMs);
            if (sphere->paintCount() == before)
                return true;
        }
        return false;
    }
    // Returns null when no child has that object name.
    QWidget *popup(const char *objectName) { return panel->findChild<QWidget *>(objectName); }
    void clickButton(const char *objectName)
    {
        QTest::mouseClick(panel->findChild<QPushButton *>(objectName), Qt::LeftButton);
    }
    // The helper takes S1 first; the slot takes S2, S3, S1 and then a fixed 100.
    void addPoint(float s1, float s2, float s3) { panel->slot_addStdData(s2, s3, s1, 100); }

    QTemporaryDir dir;
    std::unique_ptr<SphCtrlWidget> panel;
    SphereWidget *sphere = nullptr;
};

TEST_F(PanelRepaint, IdleSphereIsNotRepaintedByTheTick)
{
    ASSERT_TRUE(rests()) << "the sphere is repainted at every tick";
    const int before = sphere->paintCount();
    // After coming to rest, 20 ticks (600 ms) pass with no paint at all.
    QTest::qWait(20 * kTickMs);
    EXPECT_EQ(sphere->paintCount(), before);
}

// Calls that leave the picture as it is: no paint.
TEST_F(PanelRepaint, ChangesThatShowNothingNewAreNotRepainted)
{
    ASSERT_TRUE(rests());
    const int before = sphere->paintCount();
    panel->slotFitSettingsChanged(0.05f, 0.05f, true, true, true);
    sphere->SlotSaveView();
    // Sends back the sphere's current trace settings, so nothing changes.
    sphere->slotUpdateTraceSettings(sphere->traceLength(), sphere->lineSize(), sphere->dotSize());
    QTest::qWait(kQuietTicks * kTickMs);
    EXPECT_EQ(sphere->paintCount(), before);
}

struct Change
{
    // Also the test's name through the name generator below, so it must be a valid identifier.
    const char *name;
    std::function<void(PanelRepaint &)> prepare;  // before the sphere comes to rest
    // The call whose effect must show up in a paint.
    std::function<void(PanelRepaint &)> change;
};

// googletest prints a parameter with this function, so failures name the case.
void PrintTo(const Change &c, std::ostream *os)
{
    *os << c.name;
}

class RepaintAfterChange : public PanelRepaint, public ::testing::WithParamInterface<Change>
{
};

TEST_P(RepaintAfterChange, IsDrawnAtTheNextTicksAndThenRestsAgain)
{
    // prepare is null for cases that need nothing set up.
    if (GetParam().prepare)
        GetParam().prepare(*this);
    ASSERT_TRUE(rests());
    const int before = sphere->paintCount();
    GetParam().change(*this);
    // Any paint after the change counts, and then 392 requires the sphere to rest again, so a
    // change that starts endless repaints fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sphere->paintCount() > before; }, kWaitMs));
    EXPECT_TRUE(rests());
}

void drag(SphereWidget &sphere)
{
    // sendEvent delivers the press and the move straight to the sphere, without the window system;
    // the move keeps the left button held, so it drags.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sphere, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 90), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&sphere, &move);
}

void turnWheel(SphereWidget &sphere)
{
    // An angle delta of 120 is one wheel notch in Qt's units.
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&sphere, &wheel);
}

void measureEr(PanelRepaint &t)
{
    // ER mode is turned on before the measurement starts.
    t.panel->SlotErMode(true);
    t.panel->SlotErMeasure(true);
}

// Points on the circle S1 = 0.6: a fit that succeeds.
void collectCircle(PanelRepaint &t)
{
    measureEr(t);
    for (int k = 0; k < 12; ++k) {
        // Angles 0, 0.5, … 5.5 rad; with S1 = 0.6 and radius 0.8 each point has 0.36 + 0.64 = 1,
        // so all lie on the unit sphere.
        const float a = 0.5f * k;
        t.addPoint(0.6f, 0.8f * std::cos(a), 0.8f * std::sin(a));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RepaintAfterChange,
    ::testing::Values(
        Change{"NewPoint", nullptr, [](PanelRepaint &t) { t.addPoint(0.2f, 0.6f, 0.775f); }},
        Change{"ClearButton", [](PanelRepaint &t) { t.addPoint(0.2f, 0.6f, 0.775f); },
               [](PanelRepaint &t) { t.clickButton("pbSphClear"); }},
        Change{"ViewPreset", nullptr, [](PanelRepaint &t) { t.sphere->SlotSetPitchYaw(-90, 0); }},
        Change{"ZoomHome", [](PanelRepaint &t) { turnWheel(*t.sphere); },
               [](PanelRepaint &t) { t.sphere->SlotZoomHome(); }},
        Change{"OpenSavedView", nullptr, [](PanelRepaint &t) { t.sphere->SlotOpenView(); }},
        Change{"Drag", nullptr, [](PanelRepaint &t) { drag(*t.sphere); }},
        Change{"Wheel", nullptr, [](PanelRepaint &t) { turnWheel(*t.sphere); }},
        Change{"Resize", nullptr, [](PanelRepaint &t) { t.panel->resize(500, 400); }},
        Change{"TraceLength", nullptr, [](PanelRepaint &t) { t.sphere->slotUpdateTraceSettings(500, 4, 4); }},
        Change{"LineSize", nullptr, [](PanelRepaint &t) { t.sphere->slotUpdateTraceSettings(200, 8, 4); }},
        Change{"DotSize", nullptr, [](PanelRepaint &t) { t.sphere->slotUpdateTraceSettings(200, 4, 0); }},
        Change{"ErModeOn", nullptr, [](PanelRepaint &t) { t.panel->SlotErMode(true); }},
        Change{"ErModeOff", [](PanelRepaint &t) { t.panel->SlotErMode(true); },
               [](PanelRepaint &t) { t.panel->SlotErMode(false); }},
        Change{"ErMeasureStart", [](PanelRepaint &t) { t.panel->SlotErMode(true); },
               [](PanelRepaint &t) { t.panel->SlotErMeasure(true); }},
        Change{"ErPointCollected", measureEr, [](PanelRepaint &t) { t.addPoint(0.6f, 0.8f, 0); }},
        Change{"FitResult", collectCircle, [](PanelRepaint &t) { t.panel->SlotErMeasure(false); }},
        Change{"PopupShown", nullptr, [](PanelRepaint &t) { t.clickButton("pbSphView"); }},
        Change{"PopupHidden", [](PanelRepaint &t) { t.clickButton("pbSphSetting"); },
               [](PanelRepaint &t) { t.popup("TraceSetupWidget")->close(); }}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

}  // namespace
