// The extinction-ratio panel: ER figures from a fit, the measurement's start, progress
// and stops, the wavelength hand-over and the live values from another thread.
#include "ermodewidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The panel with a clock the test sets.
class ClockedPanel : public ErModeWidget
{
public:
    // Elapsed milliseconds that the overridden clock reports. Each test sets it before calling
    // slotUpdateMeasureProgress, so the test chooses every tick's time and no real time has to
    // pass.
    qint64 now = 0;

protected:
    // Replaces the panel's own elapsed-time source, so the progress value and the end of a run
    // depend only on now and the sbMeasureTime value read at that tick.
    qint64 measureElapsedMs() const override { return now; }
};

// Everything the panel emits, in order, as short texts.
struct Emitted {
    // Signals in the order they arrived: "exit", "wave", "start" or "stop", and one "settings …"
    // text per settings signal. Tests compare whole lists, so both order and count matter.
    QStringList events;
    // Each value carried by signalWaveLengthChanged, kept beside the "wave" entries in events so
    // the exact floats can be compared.
    QList<float> waveLengths;

    explicit Emitted(ErModeWidget &panel)
    {
        QObject::connect(&panel, &ErModeWidget::SigExitErMode, [this] { events << "exit"; });
        QObject::connect(&panel, &ErModeWidget::signalWaveLengthChanged, [this](float l) {
            events << "wave";
            waveLengths << l;
        });
        QObject::connect(&panel, &ErModeWidget::signalErMeasureAction,
                         [this](bool act) { events << (act ? "start" : "stop"); });
        QObject::connect(&panel, &ErModeWidget::signalFitSettingsChanged,
                         [this](float tolR, float tolP, bool stop, bool ellipse, bool dop) {
                             // The two tolerances come first, then the stop, ellipticity and DOP
                             // flags as 0/1 digits run together. For example, "settings 0.002
                             // 0.002 001" means both tolerances are 0.002 and only DOP
                             // compensation is on.
                             events << QString("settings %1 %2 %3%4%5")
                                           .arg(double(tolR))
                                           .arg(double(tolP))
                                           .arg(int(stop))
                                           .arg(int(ellipse))
                                           .arg(int(dop));
                         });
    }
};

// Looks a child up by objectName. When it is missing, a non-fatal failure is recorded and null is
// returned, so the remaining checks of the test still run.
template <typename T>
T *child(const QWidget &panel, const char *name)
{
    T *w = panel.findChild<T *>(name);
    if (!w)
        ADD_FAILURE() << "no child " << name;
    return w;
}

// A missing label yields an empty string, so the comparison that follows fails instead of reading
// through a null pointer.
QString text(const QWidget &panel, const char *name)
{
    QLabel *label = child<QLabel>(panel, name);
    return label ? label->text() : QString();
}

QPushButton *measureButton(const QWidget &panel)
{
    return child<QPushButton>(panel, "pbErMeasure");
}

QProgressBar *progress(const QWidget &panel)
{
    return child<QProgressBar>(panel, "measureProgress");
}

// The measure button starts out disabled, so the connection has to be reported first. Without
// that, the click would neither check the button nor emit anything.
void connectAndStart(ErModeWidget &panel)
{
    panel.slotUpdateMeasureEnable(true);
    measureButton(panel)->click();
}

// The {} initialiser zeroes every field that is not set below, and s0 is fixed at 1000 for every
// record.
PolarResult liveRecord(float s1, float s2, float s3, float azimuth, float ellipticity, float dop)
{
    PolarResult r{};
    r.s0 = 1000;
    r.s1 = s1;
    r.s2 = s2;
    r.s3 = s3;
    r.azimuth = azimuth;
    r.ellipticity = ellipticity;
    r.dop = dop;
    return r;
}

// The order here matches the expected lists passed to resultTexts: point counts, ER, centre
// azimuth and ellipticity, centre S1–S3, radius, deviation.
const char *const kResultLabels[] = {"labTotalPoints",   "labUsedPoints",        "labExtinctionRatio",
                                     "labCenterAzimuth", "labCenterEllipticity", "labCenterS1",
                                     "labCenterS2",      "labCenterS3",          "labRadius",
                                     "labDeviation"};

QStringList resultTexts(const QWidget &panel)
{
    QStringList texts;
    for (const char *name : kResultLabels)
        texts << text(panel, name);
    return texts;
}

}  // namespace

TEST(ErPanel, StartsIdleWithZeroTextsAndHiddenTolerances)
{
    ErModeWidget panel;
    EXPECT_FALSE(measureButton(panel)->isEnabled());
    EXPECT_FALSE(measureButton(panel)->isChecked());
    EXPECT_EQ(measureButton(panel)->text(), QString("启动ER测量"));
    EXPECT_EQ(progress(panel)->value(), 0);
    EXPECT_FALSE(progress(panel)->isTextVisible());
    EXPECT_FALSE(panel.isMeasuring());

    // The tolerance spin boxes and the stop-on-ring box are hidden from the start. The wavelength,
    // duration and both compensation boxes are visible.
    for (const char *name : {"label_12", "dsbTolR", "label_13", "dsbTolP", "cbStopWhenRing"})
        EXPECT_TRUE(child<QWidget>(panel, name)->isHidden()) << name;
    for (const char *name : {"dsbWaveLength", "sbMeasureTime", "cbCompensateEllipticity", "cbCompensateDOP"})
        EXPECT_FALSE(child<QWidget>(panel, name)->isHidden()) << name;
    EXPECT_EQ(child<QSpinBox>(panel, "sbMeasureTime")->value(), 10);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(panel, "dsbWaveLength")->value(), 532.0);

    const QStringList live{text(panel, "labAzimuth"), text(panel, "labEllipticity"), text(panel, "labS1"),
                           text(panel, "labS2"),      text(panel, "labS3"),          text(panel, "labDOP"),
                           text(panel, "labPower")};
    // Angles show three decimals and " °", Stokes values two decimals, DOP three decimals and "
    // %", and power three decimals and " mw".
    EXPECT_EQ(live, (QStringList{"0.000 °", "0.000 °", "0.00", "0.00", "0.00", "0.000 %", "0.000 mw"}));
    EXPECT_EQ(resultTexts(panel), (QStringList{"0", "0", "0.00 dB", "0.000 °", "0.000 °", "0.00", "0.00",
                                               "0.00", "0.000 °", "0.000 °"}));
}

TEST(ErPanel, ExtinctionRatioFromTheRadius)
{
    const struct {
        float r;
        const char *shown;
        double db;
    } cases[] = {
        {90, "0.00 dB", 0.0},
        {10, "21.16 dB", 21.160964},
        {1.1458774f, "40.00 dB", 40.0},
        {120, "-4.77 dB", -4.771213},  // a supplement reads as a negative ratio
    };
    for (const auto &c : cases) {
        ErModeWidget panel;
        // The arguments are success, centre S1, S2 and S3, radius, total points and used points;
        // the last two reappear as the point-count labels.
        panel.slotCircleFitterResult(true, 0.98f, 0, 0, c.r, 500, 480);
        EXPECT_EQ(text(panel, "labExtinctionRatio"), QString(c.shown)) << c.r;
        EXPECT_NEAR(panel.extinctionRatio(), c.db, 2e-4) << c.r;
        EXPECT_EQ(text(panel, "labTotalPoints"), QString("500"));
        EXPECT_EQ(text(panel, "labUsedPoints"), QString("480"));
    }
}

// The azimuth expectations are half the angle of (S1, S2): (−0.5, 0.5) lies at 135°, which gives
// 67.5°. The χ expectations are half the asin of S3 over the centre's length: 0.8 gives 53.13°,
// halved to 26.57°. The vertical case expects −90, and a zero centre expects 0 for both.
TEST(ErPanel, CentreAzimuthAndEllipticity)
{
    const struct {
        const char *name;
        float cx, cy, cz;
        float azimuth, chi;
    } cases[] = {
        {"horizontal", 0.5f, 0, 0, 0, 0},
        {"vertical", -0.5f, 0, 0, -90, 0},
        {"diagonal on the S2 axis", 0, 0.5f, 0, 45, 0},
        {"antidiagonal on the S2 axis", 0, -0.5f, 0, -45, 0},
        {"second quadrant", -0.5f, 0.5f, 0, 67.5f, 0},
        {"third quadrant", -0.5f, -0.5f, 0, -67.5f, 0},
        {"small S2 with S1 zero", 0, 0.05f, 0, 45, 0},
        {"right circular: no azimuth, χ 45", 0, 0, 0.5f, 0, 45},
        {"left circular", 0, 0, -0.5f, 0, -45},
        {"elliptical", 0.6f, 0, 0.8f, 0, 26.565051f},
        {"the sphere's centre", 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        ErModeWidget panel;
        panel.slotCircleFitterResult(true, c.cx, c.cy, c.cz, 10, 3, 3);
        EXPECT_NEAR(panel.centreAzimuth(), c.azimuth, 1e-4) << c.name;
        EXPECT_NEAR(panel.centreEllipticity(), c.chi, 1e-4) << c.name;
        // Deviation is expected to equal |χ| in every case, independent of the azimuth.
        EXPECT_NEAR(panel.deviation(), std::fabs(c.chi), 1e-4) << c.name;
        EXPECT_EQ(text(panel, "labCenterAzimuth"), QString::number(c.azimuth, 'f', 3) + " °") << c.name;
        EXPECT_EQ(text(panel, "labCenterEllipticity"), QString::number(c.chi, 'f', 3) + " °") << c.name;
        EXPECT_EQ(text(panel, "labDeviation"), QString::number(std::fabs(c.chi), 'f', 3) + " °") << c.name;
        EXPECT_EQ(text(panel, "labCenterS1"), QString::number(c.cx, 'f', 2)) << c.name;
        EXPECT_EQ(text(panel, "labCenterS2"), QString::number(c.cy, 'f', 2)) << c.name;
        EXPECT_EQ(text(panel, "labCenterS3"), QString::number(c.cz, 'f', 2)) << c.name;
        // The radius is shown as given, in degrees with three decimals, whatever the centre is.
        EXPECT_EQ(text(panel, "labRadius"), QString("10.000 °")) << c.name;
    }
}

TEST(ErPanel, Compensations)
{
    // r = 10°, the centre at the distance cos 10° of a fit on the unit sphere.
    const float c10 = float(std::cos(10 * M_PI / 180));
    const struct {
        const char *name;
        bool ellipse, dop;
        float cx, cz;
        double shown, withEllipse, withDop;  // NaN: not computed, stays 0
    } cases[] = {
        {"none", false, false, c10, 0, 21.160964, NAN, NAN},
        {"ellipticity, centre on the equator: unchanged", true, false, c10, 0, 21.160964, 21.160964, NAN},
        {"ellipticity, χ 26.57°", true, false, 0.6f * c10, 0.8f * c10, 4.231491, 4.231491, NAN},
        {"DOP", false, true, c10, 0, 18.134075, NAN, 18.134075},
        {"both: DOP after ellipticity", true, true, c10, 0, 18.134075, 21.160964, 18.134075},
    };
    for (const auto &c : cases) {
        ErModeWidget panel;
        if (c.ellipse)
            child<QCheckBox>(panel, "cbCompensateEllipticity")->click();
        if (c.dop)
            child<QCheckBox>(panel, "cbCompensateDOP")->click();
        panel.slotCircleFitterResult(true, c.cx, 0, c.cz, 10, 100, 100);
        EXPECT_NEAR(panel.extinctionRatio(), c.shown, 1e-3) << c.name;
        EXPECT_EQ(text(panel, "labExtinctionRatio"), QString::number(c.shown, 'f', 2) + " dB") << c.name;
        // NaN in the table marks a compensation that is switched off; its getter is then expected
        // to return 0 rather than a stale figure.
        EXPECT_NEAR(panel.extinctionRatioEllipticityCompensated(), std::isnan(c.withEllipse) ? 0 : c.withEllipse,
                    1e-3)
            << c.name;
        EXPECT_NEAR(panel.extinctionRatioDopCompensated(), std::isnan(c.withDop) ? 0 : c.withDop, 1e-3)
            << c.name;
    }
}

// Ticking a compensation box leaves the displayed ER and extinctionRatio() untouched. Only the
// next fit result, with the same χ 26.57° centre, changes from 21.16 dB to 4.23 dB.
TEST(ErPanel, FlagsApplyToTheNextResultOnly)
{
    ErModeWidget panel;
    panel.slotCircleFitterResult(true, 0.6f, 0, 0.8f, 10, 100, 100);
    EXPECT_EQ(text(panel, "labExtinctionRatio"), QString("21.16 dB"));

    child<QCheckBox>(panel, "cbCompensateEllipticity")->click();
    EXPECT_EQ(text(panel, "labExtinctionRatio"), QString("21.16 dB"));
    EXPECT_NEAR(panel.extinctionRatio(), 21.160964, 1e-3);

    panel.slotCircleFitterResult(true, 0.6f, 0, 0.8f, 10, 100, 100);
    EXPECT_EQ(text(panel, "labExtinctionRatio"), QString("4.23 dB"));
}

// A failed fit shows a fixed row in which the angles read "NaN °" and the numbers are zeros.
TEST(ErPanel, FailedFitShowsTheFailureRowAndKeepsTheLastFigures)
{
    ErModeWidget panel;
    panel.slotCircleFitterResult(false, 0, 0, 0, 0, 2, 0);
    const QStringList failure{"0", "0", "0.00 dB", "NaN °", "NaN °", "0.00", "0.00", "0.00", "NaN °", "NaN °"};
    EXPECT_EQ(resultTexts(panel), failure);
    // With no earlier success, the stored ratio is 0.
    EXPECT_EQ(panel.extinctionRatio(), 0.0f);

    panel.slotCircleFitterResult(true, 0, 0.98f, 0, 10, 400, 380);
    // The viewer repeats the last success's values with a failed result.
    panel.slotCircleFitterResult(false, 0, 0.98f, 0, 10, 700, 380);
    EXPECT_EQ(resultTexts(panel), failure);
    // The labels show the failure row while the getters still hold the last success: r = 10 gives
    // 21.16 dB, and centre (0, 0.98) gives azimuth 45.
    EXPECT_NEAR(panel.extinctionRatio(), 21.160964, 1e-3);
    EXPECT_NEAR(panel.centreAzimuth(), 45, 1e-4);
}

TEST(ErPanel, InfiniteRatioOfAZeroRadius)
{
    ErModeWidget panel;
    panel.slotCircleFitterResult(true, 1, 0, 0, 0, 10, 10);
    EXPECT_TRUE(std::isinf(panel.extinctionRatio()));
    // The expected text is whatever QString::number prints for infinity with 'f' and 2 decimals,
    // so the check follows Qt's formatting rather than a fixed string.
    EXPECT_EQ(text(panel, "labExtinctionRatio"), QString::number(std::numeric_limits<double>::infinity(), 'f', 2) + " dB");
}

TEST(ErPanel, StartSendsTheSettingsThenTheStart)
{
    ErModeWidget panel;
    Emitted emitted(panel);
    panel.slotCircleFitterResult(true, 0.9f, 0, 0, 20, 50, 50);
    panel.showLiveValues(liveRecord(0.5f, 0.5f, 0.5f, 12, 3, 88), "1.00 uW");
    // Runs the event loop so the live values are actually displayed before the start, which lets
    // the start's clearing of them be seen below.
    QCoreApplication::processEvents();

    child<QCheckBox>(panel, "cbCompensateDOP")->click();
    connectAndStart(panel);
    // The tolerance fields are hidden but still reported at their 0.002 values. The final digit 1
    // comes from the DOP box clicked above, and the settings always come before the start.
    EXPECT_EQ(emitted.events, (QStringList{"settings 0.002 0.002 001", "start"}));
    EXPECT_TRUE(panel.isMeasuring());
    EXPECT_TRUE(measureButton(panel)->isChecked());
    EXPECT_EQ(measureButton(panel)->text(), QString("停止ER测量"));
    EXPECT_FALSE(child<QWidget>(panel, "wgSet")->isEnabled());
    EXPECT_TRUE(progress(panel)->isTextVisible());
    // A start clears the result and the live values.
    EXPECT_EQ(text(panel, "labExtinctionRatio"), QString("0.00 dB"));
    EXPECT_EQ(text(panel, "labS1"), QString("0.00"));
    EXPECT_EQ(text(panel, "labPower"), QString("0.000 mw"));

    // The user's stop: one stop, the settings open again, the bar keeps its state.
    progress(panel)->setValue(40);
    measureButton(panel)->click();
    EXPECT_EQ(emitted.events, (QStringList{"settings 0.002 0.002 001", "start", "stop"}));
    EXPECT_FALSE(panel.isMeasuring());
    EXPECT_FALSE(measureButton(panel)->isChecked());
    EXPECT_EQ(measureButton(panel)->text(), QString("启动ER测量"));
    EXPECT_TRUE(child<QWidget>(panel, "wgSet")->isEnabled());
    EXPECT_EQ(progress(panel)->value(), 40);
}

// Expected values are elapsed × 100 / (seconds × 1000), truncated: 2500 of 10000 ms gives 25, and
// 9999 gives 99. At or past the limit the bar reads 100 with the finish text, the run ends with
// exactly one stop, and the button is unchecked. 250000 ms over 200 s still stops at 100.
TEST(ErPanel, ProgressTicks)
{
    const struct {
        int seconds;
        qint64 elapsed;
        int value;
        bool finished;
    } cases[] = {
        {10, 0, 0, false},       {10, 2500, 25, false}, {10, 9999, 99, false},
        {10, 10000, 100, true},  {1, 999, 99, false},   {1, 1000, 100, true},
        {200, 199999, 99, false}, {200, 250000, 100, true},
    };
    for (const auto &c : cases) {
        ClockedPanel panel;
        Emitted emitted(panel);
        child<QSpinBox>(panel, "sbMeasureTime")->setValue(c.seconds);
        connectAndStart(panel);
        panel.now = c.elapsed;
        panel.slotUpdateMeasureProgress();
        EXPECT_EQ(progress(panel)->value(), c.value) << c.seconds << " s at " << c.elapsed;
        EXPECT_EQ(progress(panel)->format(), c.finished ? QString("测量完成") : QString("%p%"));
        EXPECT_EQ(panel.isMeasuring(), !c.finished);
        EXPECT_EQ(emitted.events.count("stop"), c.finished ? 1 : 0);
        EXPECT_EQ(measureButton(panel)->isChecked(), !c.finished);
    }
}

// At 3000 ms a 10 s run is at 30. After the limit drops to 2 s, the same 3000 ms is past the end,
// so the next tick finishes the run.
TEST(ErPanel, LimitIsReadAtEveryTick)
{
    ClockedPanel panel;
    connectAndStart(panel);
    panel.now = 3000;
    panel.slotUpdateMeasureProgress();
    EXPECT_EQ(progress(panel)->value(), 30);
    child<QSpinBox>(panel, "sbMeasureTime")->setValue(2);
    panel.slotUpdateMeasureProgress();
    EXPECT_EQ(progress(panel)->value(), 100);
    EXPECT_FALSE(panel.isMeasuring());
}

// Runs on the real clock, so the panel's own timer has to produce the ticks. QTRY keeps the event
// loop turning until the run ends, and at least the full second must have passed by then.
TEST(ErPanel, OneSecondMeasurementEndsOnItsOwn)
{
    ErModeWidget panel;
    Emitted emitted(panel);
    child<QSpinBox>(panel, "sbMeasureTime")->setValue(1);
    QElapsedTimer clock;
    clock.start();
    connectAndStart(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isMeasuring(), 10000);
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(progress(panel)->value(), 100);
    EXPECT_EQ(progress(panel)->format(), QString("测量完成"));
    EXPECT_EQ(emitted.events.count("stop"), 1);

    // The next run shows the previous text until its first tick.
    child<QSpinBox>(panel, "sbMeasureTime")->setValue(200);
    // The finished run left the button unchecked, so this click starts a fresh run.
    measureButton(panel)->click();
    EXPECT_TRUE(panel.isMeasuring());
    EXPECT_EQ(progress(panel)->format(), QString("测量完成"));
    // The first tick of the new run puts the percentage format back.
    QTRY_COMPARE_WITH_TIMEOUT(progress(panel)->format(), QString("%p%"), 5000);
    // A 200 s run is nowhere near its end, so after this wait the count of stops must still be
    // one.
    QTest::qWait(200);
    EXPECT_EQ(emitted.events.count("stop"), 1);  // no further stop while running
}

TEST(ErPanel, DisconnectionStops)
{
    ErModeWidget panel;
    Emitted emitted(panel);
    panel.slotUpdateMeasureEnable(true);
    EXPECT_TRUE(measureButton(panel)->isEnabled());

    // Idle: the stop still goes out, so the viewer answers with what it holds.
    panel.slotUpdateMeasureEnable(false);
    EXPECT_EQ(emitted.events, QStringList{"stop"});
    EXPECT_FALSE(measureButton(panel)->isEnabled());
    // A failed result, as the viewer sends one after a stop, still updates the labels while
    // disconnected.
    panel.slotCircleFitterResult(false, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(text(panel, "labCenterAzimuth"), QString("NaN °"));

    emitted.events.clear();
    connectAndStart(panel);
    panel.slotUpdateMeasureEnable(false);
    // No compensation box was clicked here, so all three flag digits are 0.
    EXPECT_EQ(emitted.events, (QStringList{"settings 0.002 0.002 000", "start", "stop"}));
    EXPECT_FALSE(panel.isMeasuring());
    EXPECT_FALSE(measureButton(panel)->isChecked());
    EXPECT_FALSE(measureButton(panel)->isEnabled());
    // The disconnect unchecks and disables the button, and it re-enables the settings group just
    // as a user's stop does.
    EXPECT_TRUE(child<QWidget>(panel, "wgSet")->isEnabled());
}

TEST(ErPanel, ExitButtonAsksToLeaveEveryTime)
{
    ErModeWidget panel;
    Emitted emitted(panel);
    connectAndStart(panel);
    child<QPushButton>(panel, "pbExit")->click();
    child<QPushButton>(panel, "pbExit")->click();
    EXPECT_EQ(emitted.events.count("exit"), 2);
    EXPECT_TRUE(panel.isMeasuring());  // leaving the mode doesn't end a measurement
}

TEST(ErPanel, WaveLengthFollowsOnlyTheUsersEditing)
{
    ErModeWidget panel;
    Emitted emitted(panel);
    auto *box = child<QDoubleSpinBox>(panel, "dsbWaveLength");
    // Selecting all first makes the typed text replace the current value instead of being inserted
    // into it.
    auto typeAndEnter = [box](const QString &typed) {
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
    };

    // A value set by the program and then confirmed with Return emits nothing.
    panel.setWaveLength(1550.25);
    EXPECT_DOUBLE_EQ(box->value(), 1550.25);
    QTest::keyClick(box, Qt::Key_Return);  // leaving the box unedited announces nothing
    EXPECT_TRUE(emitted.events.isEmpty());

    typeAndEnter("1310.5");
    EXPECT_EQ(emitted.waveLengths, QList<float>{1310.5f});

    // A value from the control menu counts as the program's own: the Return that follows announces
    // nothing.
    panel.slotUpdateWaveLength(980.75f);
    EXPECT_DOUBLE_EQ(box->value(), 980.75);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(emitted.waveLengths, QList<float>{1310.5f});  // no echo of the control menu's value

    typeAndEnter("633");
    EXPECT_EQ(emitted.waveLengths, (QList<float>{1310.5f, 633.0f}));
    // Once the user has typed a value, every Return announces it again, even when it is unchanged.
    QTest::keyClick(box, Qt::Key_Return);  // the user's own value again: announced again
    EXPECT_EQ(emitted.waveLengths, (QList<float>{1310.5f, 633.0f, 633.0f}));
}

TEST(ErPanel, LiveValuesShowTheNewestCopyOnTheGuiThread)
{
    ErModeWidget panel;
    // Two copies before any event processing: only the second may appear. Its values round to two
    // decimals for Stokes and three for angles, so 44.9996 shows as 45.000. The power text is
    // shown exactly as passed.
    panel.showLiveValues(liveRecord(0.111f, -0.5f, 0.866f, -12.3456f, 7.5f, 99.5f), "1.00 uW");
    panel.showLiveValues(liveRecord(0.126f, -0.507f, 0.004f, 44.9996f, -0.4f, 100.0f), "12.34 mW");
    // showLiveValues only queues the display for the GUI thread, so the labels still hold their
    // initial texts here.
    EXPECT_EQ(text(panel, "labS1"), QString("0.00"));  // nothing before the GUI thread runs
    QCoreApplication::processEvents();
    const QStringList shown{text(panel, "labS1"),        text(panel, "labS2"),  text(panel, "labS3"),
                            text(panel, "labAzimuth"),   text(panel, "labEllipticity"),
                            text(panel, "labDOP"),       text(panel, "labPower")};
    EXPECT_EQ(shown, (QStringList{"0.13", "-0.51", "0.00", "45.000 °", "-0.400 °", "100.000 %", "12.34 mW"}));
}

TEST(ErPanel, LiveValuesFromTheSamplingThread)
{
    ErModeWidget panel;
    constexpr int kCount = 5000;
    // The thread calls showLiveValues directly from outside the GUI thread. The last record has
    // azimuth 5000 / 100 = 50 and power text "5000 nW".
    QThread *sampler = QThread::create([&panel] {
        for (int i = 1; i <= kCount; ++i)
            panel.showLiveValues(liveRecord(0, 0, 0, float(i) / 100, 0, 50), QString("%1 nW").arg(i));
    });
    sampler->start();
    // The GUI thread keeps showing while the copies arrive.
    while (!sampler->wait(1))
        QCoreApplication::processEvents();
    delete sampler;
    // The final copy may still be queued after the thread has ended, so the check retries for up
    // to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(text(panel, "labPower"), QString("%1 nW").arg(kCount), 5000);
    EXPECT_EQ(text(panel, "labAzimuth"), QString("50.000 °"));
}

TEST(ErPanel, StyledColours)
{
    ErModeWidget panel;
    panel.show();
    panel.slotUpdateMeasureEnable(true);
    QPushButton *button = measureButton(panel);
    // Renders the whole panel and samples a pixel 6 px inside the widget's left edge, halfway down
    // its height, in panel coordinates.
    const auto colourInside = [&panel](const QWidget *w) {
        const QImage image = panel.grab().toImage();
        const QPoint centre = w->mapTo(&panel, QPoint(6, w->height() / 2));
        return QColor(image.pixel(centre));
    };
    const auto titleBackground = [&panel] {
        const QImage image = panel.grab().toImage();
        return QColor(image.pixel(QPoint(panel.width() / 2, 15)));
    };

    EXPECT_EQ(titleBackground(), QColor(50, 50, 50));
    EXPECT_EQ(colourInside(button), QColor(50, 50, 50));
    button->click();
    // Checking the button through a click turns it from the idle grey to blue.
    EXPECT_EQ(colourInside(button), QColor(0, 122, 204));
    panel.slotUpdateMeasureEnable(false);
    // Reporting the disconnection unchecks and disables the button, which gives the disabled grey
    // rather than the blue.
    EXPECT_EQ(colourInside(button), QColor(81, 81, 81));
}
