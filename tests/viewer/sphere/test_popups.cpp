// The sphere's pop-ups and its DOP legend on the offscreen platform: what the buttons
// send, what the trace settings keep and forget, closing on deactivation, and the
// legend's geometry and colours.
#include "colorbarwidget.h"
#include "dirctrlwidget.h"
#include "spherewidget.h"
#include "tracesetupwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

template <typename T>
T *child(QWidget &parent, const char *name)
{
    // A missing child records a failure but still returns null, so callers check before use.
    T *found = parent.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void click(QWidget &parent, const char *button)
{
    // With no such button nothing is clicked; child has already recorded the failure.
    if (auto *b = child<QPushButton>(parent, button))
        QTest::mouseClick(b, Qt::LeftButton);
}

// Shows a window and makes it the active one: a pop-up opened from its panel button, or
// the window the user clicks elsewhere.
::testing::AssertionResult activate(QWidget &window)
{
    window.show();
    window.activateWindow();
    // On timeout the failure names the window's class, so the caller's ASSERT shows which window
    // failed.
    if (!QTest::qWaitForWindowActive(&window))
        return ::testing::AssertionFailure() << window.metaObject()->className() << " never became active";
    return ::testing::AssertionSuccess();
}

TEST(DirCtrlWidget, ButtonsSitInTheirCrossAndSendTheirPresets)
{
    DirCtrlWidget popup;
    EXPECT_EQ(popup.size(), QSize(161, 99));
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup.testAttribute(Qt::WA_TranslucentBackground));
    // Records the arguments of each preset emission.
    QSignalSpy presets(&popup, &DirCtrlWidget::signalSetPitchYaw);
    // The six preset buttons, 25×25 each, on a 27-pixel grid at 10, 37, 64 and 91: a cross with
    // pbDirH at its centre (37, 37).
    const struct {
        const char *button;
        QPoint position;
        QString text;
        float pitch, yaw;
    } cases[] = {
        {"pbDirR", {37, 10}, "R", -90, 0},          {"pbDir135Degree", {10, 37}, "\\", 0, 270},
        {"pbDirH", {37, 37}, QString::fromUtf8("一"), 0, 0}, {"pbDir45Degree", {64, 37}, "/", 0, 90},
        {"pbDirV", {91, 37}, "|", 0, 180},          {"pbDirL", {37, 64}, "L", 90, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        QPushButton *button = child<QPushButton>(popup, c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), QRect(c.position, QSize(25, 25)));
        EXPECT_EQ(button->text(), c.text);
        // Cleared so each button's click is counted alone.
        presets.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(presets.count(), 1);
        EXPECT_EQ(presets.at(0).at(0).toFloat(), c.pitch);
        EXPECT_EQ(presets.at(0).at(1).toFloat(), c.yaw);
    }
    // Cleared so the final check counts only what the view buttons sent.
    presets.clear();
    const struct {
        const char *button;
        QPoint position;
        // The signal to spy on, given as a member pointer to QSignalSpy.
        void (DirCtrlWidget::*signal)();
    } views[] = {
        {"pbSaveView", {126, 10}, &DirCtrlWidget::signalSaveView},
        {"pbOpenView", {126, 37}, &DirCtrlWidget::signalOpenView},
        {"pbZoomHome", {126, 64}, &DirCtrlWidget::signalZoomHome},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.button);
        QSignalSpy spy(&popup, v.signal);
        QPushButton *button = child<QPushButton>(popup, v.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), QRect(v.position, QSize(25, 25)));
        EXPECT_TRUE(button->text().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(spy.count(), 1);
    }
    EXPECT_EQ(presets.count(), 0) << "the view buttons send no preset";
}

// Wired as the viewer's panel wires them: presets keep the distance, zoom home keeps
// the direction, and the saved view comes back.
TEST(DirCtrlWidget, DrivesTheSphereCamera)
{
    SphereWidget sphere;
    DirCtrlWidget popup;
    QObject::connect(&popup, &DirCtrlWidget::signalSetPitchYaw, &sphere, &SphereWidget::SlotSetPitchYaw);
    QObject::connect(&popup, &DirCtrlWidget::signalZoomHome, &sphere, &SphereWidget::SlotZoomHome);
    QObject::connect(&popup, &DirCtrlWidget::signalOpenView, &sphere, &SphereWidget::SlotOpenView);
    QObject::connect(&popup, &DirCtrlWidget::signalSaveView, &sphere, &SphereWidget::SlotSaveView);

    // Opening before anything was saved gives distance 3.
    click(popup, "pbOpenView"); // before any save: 3.0, 0, 0
    EXPECT_FLOAT_EQ(sphere.camera().distance(), 3.0f);
    click(popup, "pbDirL");
    // A preset changes the direction but keeps the distance 3.
    EXPECT_FLOAT_EQ(sphere.camera().distance(), 3.0f);
    EXPECT_FLOAT_EQ(sphere.camera().pitch(), 90.0f);
    EXPECT_LT(sphere.cameraPosition().y(), -2.99f) << "the eye on -S3, below L";
    click(popup, "pbSaveView");
    click(popup, "pbZoomHome");
    // Zoom home sets distance 3.5 and keeps pitch 90.
    EXPECT_FLOAT_EQ(sphere.camera().distance(), 3.5f);
    EXPECT_FLOAT_EQ(sphere.camera().pitch(), 90.0f);
    click(popup, "pbDir45Degree");
    click(popup, "pbOpenView");
    // After the 45-degree preset, opening brings back the saved view: distance 3, pitch 90, yaw 0.
    EXPECT_FLOAT_EQ(sphere.camera().distance(), 3.0f);
    EXPECT_FLOAT_EQ(sphere.camera().pitch(), 90.0f);
    EXPECT_FLOAT_EQ(sphere.camera().yaw(), 0.0f);
}

class TraceSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Connected like the panel's wiring, so the sphere takes what OK sends.
        QObject::connect(&popup, &TraceSetupWidget::signalUpdateTraceSettings, &sphere,
                         &SphereWidget::slotUpdateTraceSettings);
        popup.show();
        length = child<QSpinBox>(popup, "sbTraceLength");
        width = child<QComboBox>(popup, "cbTraceWidth");
        dots = child<QComboBox>(popup, "cbTraceDots");
        // An assert in SetUp ends the test before its body runs.
        ASSERT_TRUE(length && width && dots);
    }

    void reopen()
    {
        popup.close();
        popup.show();
    }

    SphereWidget sphere;
    TraceSetupWidget popup;
    QSpinBox *length = nullptr;
    QComboBox *width = nullptr;
    QComboBox *dots = nullptr;
};

TEST_F(TraceSetup, OpensWithTheDefaultsAndItsFourSizes)
{
    EXPECT_EQ(popup.size(), QSize(200, 159));
    EXPECT_EQ(length->value(), 200);
    EXPECT_EQ(length->minimum(), 1);
    // The length runs from 1 to 50000 and starts at 200.
    EXPECT_EQ(length->maximum(), 50000);
    for (QComboBox *combo : {width, dots}) {
        ASSERT_EQ(combo->count(), 4);
        const char *texts[] = {"Invisible", "Thin", "Normal", "Bold"};
        // The data behind each text is the size sent; Normal, the start value, is 4.
        const int values[] = {0, 2, 4, 8};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(combo->itemText(i), texts[i]);
            EXPECT_EQ(combo->itemData(i).toInt(), values[i]);
        }
        EXPECT_EQ(combo->currentText(), "Normal");
    }
}

TEST_F(TraceSetup, OkSendsTheSettingsAndClosesAndTheyAreShownNextTime)
{
    QSignalSpy sent(&popup, &TraceSetupWidget::signalUpdateTraceSettings);
    length->setValue(1234);
    width->setCurrentIndex(0);
    // Index 0 is Invisible (0) and index 3 is Bold (8).
    dots->setCurrentIndex(3);
    click(popup, "pbOK");
    ASSERT_EQ(sent.count(), 1);
    // The signal carries length, line size and dot size, in that order.
    EXPECT_EQ(sent.at(0).at(0).toInt(), 1234);
    EXPECT_EQ(sent.at(0).at(1).toInt(), 0);
    EXPECT_EQ(sent.at(0).at(2).toInt(), 8);
    EXPECT_FALSE(popup.isVisible());
    // The sphere holds the sent values through the connection.
    EXPECT_EQ(sphere.traceLength(), 1234);
    EXPECT_EQ(sphere.lineSize(), 0);
    EXPECT_EQ(sphere.dotSize(), 8);

    popup.show();
    // Reopening shows the confirmed values, not the defaults.
    EXPECT_EQ(length->value(), 1234);
    EXPECT_EQ(width->currentText(), "Invisible");
    EXPECT_EQ(dots->currentText(), "Bold");
}

TEST_F(TraceSetup, CancelForgetsTheChanges)
{
    QSignalSpy sent(&popup, &TraceSetupWidget::signalUpdateTraceSettings);
    length->setValue(77);
    width->setCurrentIndex(1);
    // The button's object name is spelled "pbCancle" in the widget.
    click(popup, "pbCancle");
    EXPECT_EQ(sent.count(), 0);
    EXPECT_FALSE(popup.isVisible());
    popup.show();
    // Reopening after cancel shows the earlier values again.
    EXPECT_EQ(length->value(), 200);
    EXPECT_EQ(width->currentText(), "Normal");
}

TEST_F(TraceSetup, OkWithTheSameLengthKeepsTheTraceAndANewLengthEmptiesIt)
{
    for (int i = 0; i < 5; ++i)
        sphere.addStokesPoint(0, 0, 1, 100);
    width->setCurrentIndex(1); // only the line width changes
    click(popup, "pbOK");
    // The length is unchanged at 200, so the five points stay.
    EXPECT_EQ(sphere.traceCount(), 5);
    EXPECT_EQ(sphere.lineSize(), 2);

    popup.show();
    // 201 differs from 200, so OK empties the trace.
    length->setValue(201);
    click(popup, "pbOK");
    EXPECT_EQ(sphere.traceCount(), 0);
    EXPECT_EQ(sphere.traceLength(), 201);
}

// A length the arrays cannot hold is never taken, whoever sends it: above the longest
// the longest, and below 1 nothing changes.
TEST(SphereTraceSettings, LengthIsClampedToWhatTheArraysHold)
{
    SphereWidget sphere;
    const struct {
        int requested, expected;
    } cases[] = {{50000, 50000}, {300, 300}, {80000, 50000}, {0, 50000}, {-3, 50000}, {1, 1}};
    for (const auto &c : cases) {
        sphere.slotUpdateTraceSettings(c.requested, 4, 4);
        EXPECT_EQ(sphere.traceLength(), c.expected) << "requested " << c.requested;
    }
}

// The panel stands in for the window the user clicks: it shows the pop-up from its
// button (so it was active just before) and takes the activation back when clicked.
TEST(PopupClosing, EachPopUpClosesWhenAnotherWindowIsActivatedAndOpensAgain)
{
    QWidget panel;
    panel.resize(100, 100);
    DirCtrlWidget directions;
    TraceSetupWidget trace;
    // Both pop-up kinds go through the same steps.
    for (QWidget *popup : {static_cast<QWidget *>(&directions), static_cast<QWidget *>(&trace)}) {
        SCOPED_TRACE(popup->metaObject()->className());
        // A second round shows that a pop-up closed by deactivation opens and closes again.
        for (int round = 0; round < 2; ++round) {
            // The panel is made active first, as when the user clicks its button.
            ASSERT_TRUE(activate(panel));
            ASSERT_TRUE(activate(*popup)) << "round " << round;
            if (popup == &directions) {
                click(*popup, "pbDirR");
                // A preset click must leave the direction pop-up open.
                EXPECT_TRUE(popup->isVisible()) << "presets can be tried one after another";
            }
            ASSERT_TRUE(activate(panel));
            // Making the panel active again must close the pop-up within 2 s.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000)) << "round " << round;
        }
    }
}

TEST(PopupClosing, DeactivationForgetsUnconfirmedTraceSettings)
{
    QWidget elsewhere;
    TraceSetupWidget trace;
    QSignalSpy sent(&trace, &TraceSetupWidget::signalUpdateTraceSettings);
    ASSERT_TRUE(activate(elsewhere));
    ASSERT_TRUE(activate(trace));
    // The length is changed but never confirmed with OK.
    trace.findChild<QSpinBox *>("sbTraceLength")->setValue(999);
    ASSERT_TRUE(activate(elsewhere));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trace.isVisible(); }, 2000));
    EXPECT_EQ(sent.count(), 0);
    trace.show();
    // The unconfirmed 999 is dropped; reopening shows the 200 default.
    EXPECT_EQ(trace.findChild<QSpinBox *>("sbTraceLength")->value(), 200);
}

// The legend as the viewer's panel sets it up, over a dark sphere-like background.
class ColorBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dark background keeps the white counts below to the text.
        background.setStyleSheet("background-color: rgb(39, 40, 45);");
        background.resize(400, 200);
        bar = new ColorBarWidget(&background);
        bar->setRange(95.0, 100.0, 105.0);
        bar->setBarSize(100, 10);
        bar->setTextColor(Qt::white);
        bar->setValueSpacing(3);
        // 0 is the horizontal layout; the tests pass 1 for vertical.
        bar->setVertical(0);
        bar->setTitle("DOP/%");
        bar->setTitleColor(Qt::white);
        bar->setTitlePointSize(8);
        bar->setTitleSpacing(6);
        bar->setTitlePosition(0);
    }

    // Renders the bar into an image without the window system.
    QImage picture() { return bar->grab().toImage(); }

    static int whitePixels(const QImage &image, const QRect &area)
    {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += qGray(image.pixel(x, y)) > 180;
        return count;
    }

    QWidget background;
    ColorBarWidget *bar = nullptr;
};

TEST_F(ColorBar, SizesFollowTheBarAndItsOrientation)
{
    ColorBarWidget fresh;
    // A bar that was never set up is 400×110; the setup above makes it 150×60.
    EXPECT_EQ(fresh.size(), QSize(400, 110));
    EXPECT_EQ(bar->size(), QSize(150, 60));
    bar->setVertical(1);
    // The bar size is given again after switching to vertical, and the widget becomes 90×150.
    bar->setBarSize(100, 10);
    EXPECT_EQ(bar->size(), QSize(90, 150));
}

TEST_F(ColorBar, HorizontalRampWithValuesBelowAndTitleLeft)
{
    const QImage image = picture();
    const QRect ramp(50, 30, 100, 10); // widget is 150 wide: the right edge is cut at 149
    // Each channel may differ by 30 from the expected colour.
    auto expectColour = [&](int x, QColor expected) {
        const QColor actual = image.pixelColor(x, ramp.center().y());
        EXPECT_NEAR(actual.red(), expected.red(), 30) << "x " << x;
        EXPECT_NEAR(actual.green(), expected.green(), 30) << "x " << x;
        EXPECT_NEAR(actual.blue(), expected.blue(), 30) << "x " << x;
    };
    // Green at the low end, yellow at the middle, red at the high end, sampled 3 pixels in from
    // each edge.
    expectColour(ramp.left() + 3, QColor(0, 255, 0));
    expectColour(ramp.center().x(), QColor(255, 255, 0));
    expectColour(ramp.right() - 3, QColor(255, 0, 0));
    EXPECT_GT(whitePixels(image, QRect(30, 42, 110, 18)), 20) << "values under the bar";
    EXPECT_GT(whitePixels(image, QRect(0, 25, 44, 20)), 10) << "title left of the bar";
    // Above the ramp not a single pixel is white.
    EXPECT_EQ(whitePixels(image, QRect(52, 0, 96, 28)), 0) << "nothing above the bar";
}

TEST_F(ColorBar, EmptyTitleDrawsNoTitle)
{
    bar->setTitle(QString());
    // The area where the title stood stays free of white.
    EXPECT_EQ(whitePixels(picture(), QRect(0, 25, 44, 20)), 0);
}

TEST_F(ColorBar, VerticalRampIsGreenAtTheBottom)
{
    bar->setVertical(1);
    bar->setBarSize(100, 10);
    const QImage image = picture();
    // The vertical ramp covers x 60–69 and y 30–129.
    const QRect ramp(60, 30, 10, 100);
    // Near the bottom green is high and red low, and near the top it is the other way round.
    EXPECT_GT(image.pixelColor(ramp.center().x(), ramp.bottom() - 3).green(), 200);
    EXPECT_LT(image.pixelColor(ramp.center().x(), ramp.bottom() - 3).red(), 60);
    EXPECT_GT(image.pixelColor(ramp.center().x(), ramp.top() + 3).red(), 200);
    EXPECT_LT(image.pixelColor(ramp.center().x(), ramp.top() + 3).green(), 60);
    // The values sit right of the ramp, 2 pixels past its edge.
    EXPECT_GT(whitePixels(image, QRect(ramp.right() + 2, 25, 18, 110)), 20) << "values right of the bar";
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication before any test builds one.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
