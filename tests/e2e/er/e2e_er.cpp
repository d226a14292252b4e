// The extinction-ratio measurement end to end: the real Tolvar (from a copy of the run
// folder) with its embedded Orbelune, under the simulated instrument's runner, light
// drawing the circle of a polarisation-maintaining fibre of 40 dB around vertical light
// (the -S1 axis). Driven with xdotool: scan, start, the tools page's ER button, the view
// from V, start of the ER measurement, which stops itself after its 10 s. The numbers
// come from the viewer's log and the ER panel's debug line, the picture is checked by
// colours inside known rectangles and kept as an artefact.
#include "e2edriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kWaitMs = 30000;
constexpr double kPerDb = 40.0;
constexpr double kPi = 3.141592653589793;

// Places in the 1700 x 1160 window at the screen's origin, from the forms: the tools
// page's ER button in the control menu's lower row (beside the device page's buttons),
// the tools menu button in its menu bar, the ER panel's start button below its 30-pixel
// title, and an empty stretch of the ER panel below its result group.
const QPoint kToolsMenu(311, 82);
const QPoint kErButton(80, 137);
const QPoint kErMeasureButton(150, 238);
const QRect kErPanelEmpty(30, 950, 240, 120);
const QColor kErPanelBackground(50, 50, 50);
const QColor kCheckedButton(0, 122, 204);
const QRect kStatusDot(15, 1125, 30, 20);
// The viewer's view pop-up: its button in the sphere's title bar, and the V preset
// inside the pop-up, which opens 10 pixels right of and below the title bar.
const QPoint kViewButtonInSphere(32, 15);
const QPoint kVPresetInPopup(10 + 91 + 12, 30 + 10 + 37 + 12);

bool yellow(const QColor &c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() < 80;
}

// The fitted circle and its centre are drawn black; the labels and grid are grey (64 and up).
bool black(const QColor &c)
{
    return std::max({c.red(), c.green(), c.blue()}) < 40;
}

double erOfRadius(double radiusDeg)
{
    return -20.0 * std::log10(std::tan(radiusDeg * kPi / 180.0 * 0.5));
}

class ErEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runDir.isValid());
        ASSERT_TRUE(e2e::copyRunFolder(QStringLiteral(ZV_RUN_DIR), runDir.path()));
        e2e::prepareRunner(runner, runDir.path());
        // Noise of 5 counts on signals of some 20000 counts at the instrument's level.
        const double radius = 2.0 * std::atan(std::pow(10.0, -kPerDb / 20.0)) * 180.0 / kPi;
        runner.start(QStringLiteral(SIMRUN), {"-n", "1", "--noise", "5", "--circle",
                                              QString("-1,0,0,%1,3").arg(radius, 0, 'g', 17), "--", "./Tolvar"});
        ASSERT_TRUE(runner.waitForStarted(kWaitMs));
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "--- viewer log ---\n%s\n--- runner ---\n%s\n", viewerLog().constData(),
                         appOutput().constData());
        e2e::terminate(runner, kWaitMs);
    }

    QByteArray viewerLog() { return e2e::readFile(runDir.filePath("log/orbelune.log")); }
    QByteArray appOutput() { return e2e::readFile(runDir.filePath("runner.err")); }
    // Only lines the viewer flushes at once (the sphere position, the fit) can be waited for.
    bool viewerLogs(const char *text) { return e2e::waitUntil([&] { return viewerLog().contains(text); }, kWaitMs); }
    QImage grab(const char *name) { return e2e::grabScreen(QStringLiteral(ARTEFACT_DIR "/") + name); }
    // Where the viewer's last position message put the sphere area on the screen.
    QPoint sphereAreaOnScreen()
    {
        const std::vector<QRect> areas = e2e::spherePositions(viewerLog());
        return areas.empty() ? QPoint() : areas.back().topLeft();
    }

    QTemporaryDir runDir;
    QProcess runner;
};

TEST_F(ErEndToEnd, FortyDecibelCircleAroundVerticalLight)
{
    QRect window;
    ASSERT_TRUE(e2e::waitUntil([&] { return (window = e2e::windowGeometry("^Polarimeter$")).isValid(); }, kWaitMs));
    ASSERT_EQ(window, QRect(0, 0, 1700, 1160));
    ASSERT_TRUE(viewerLogs("<SpherePos>")) << "the viewer never joined";

    e2e::click(e2e::kScanButton);
    QImage screen;
    ASSERT_TRUE(e2e::waitUntil([&] {
        screen = grab("er_scan.png");
        return e2e::shareOf(screen, kStatusDot, [](const QColor &c) { return c.green() > 150 && c.red() < 100; }) > 0.1;
    }, kWaitMs)) << "no instrument connected";
    e2e::click(e2e::kStartButton);

    e2e::click(kToolsMenu);
    e2e::click(kErButton);
    ASSERT_TRUE(e2e::waitUntil([&] { return sphereAreaOnScreen().x() > kErPanelEmpty.right(); }, kWaitMs))
        << "no sphere position right of the ER panel";

    // Look from V, so that the circle faces the camera, and come closer.
    QRect sphere;
    ASSERT_TRUE(e2e::waitUntil([&] { return (sphere = e2e::windowGeometry("^Orbelune$")).width() > 1000; }, kWaitMs))
        << "the sphere area did not widen in ER mode";
    e2e::click(sphere.topLeft() + kViewButtonInSphere);
    QThread::msleep(500);
    e2e::click(sphereAreaOnScreen() + kVPresetInPopup);
    e2e::click(window.topLeft() + kErPanelEmpty.center());  // closes the pop-up
    const QPoint sphereCentre(sphere.center().x(), sphere.top() + 30 + (sphere.height() - 30) / 2);
    QProcess::execute("xdotool", {"mousemove", QString::number(sphereCentre.x()), QString::number(sphereCentre.y()),
                                  "click", "--repeat", "8", "4"});

    // The viewer flushes its log only at some lines, so the start shows on the screen:
    // the checked start button turns blue.
    e2e::click(kErMeasureButton);
    const QRect measureButton(kErMeasureButton.x() - 120, kErMeasureButton.y() - 5, 60, 10);  // left of the text
    ASSERT_TRUE(e2e::waitUntil([&] {
        return e2e::shareOfColour(grab("er_measuring.png"), measureButton.translated(window.topLeft()),
                                  kCheckedButton) > 0.8;
    }, kWaitMs)) << "the measurement did not start";
    QThread::msleep(4000);
    const QRect aroundCentre(sphereCentre - QPoint(40, 40), QSize(80, 80));
    const QImage during = grab("er_measuring.png");

    ASSERT_TRUE(viewerLogs("Send CircleFitterResult")) << viewerLog().constData();
    QThread::msleep(1000);  // the panel's read-outs and a few of the viewer's repaints
    const QImage done = grab("er_result.png");

    // The viewer's fit: a successful circle around -S1 that covers the 10 s.
    static const QRegularExpression fitLine(
        "Send CircleFitterResult: result:(\\d), center:\\(([^,]+),([^,]+),([^)]+)\\), r:(\\S+), tolPoint:(\\d+), "
        "usedPonit:(\\d+)");
    const QRegularExpressionMatch fit = fitLine.match(QString::fromUtf8(viewerLog()));
    ASSERT_TRUE(fit.hasMatch()) << viewerLog().constData();
    std::fprintf(stderr, "viewer: %s\n", qPrintable(fit.captured(0)));
    EXPECT_EQ(fit.captured(1), "1");
    const int total = fit.captured(6).toInt(), used = fit.captured(7).toInt();
    EXPECT_GE(total, 300) << "50 samples a second for 10 s, with a start at the next revolution";
    EXPECT_GE(used, total * 9 / 10);
    EXPECT_LT(fit.captured(2).toDouble(), -0.999);
    EXPECT_NEAR(erOfRadius(fit.captured(5).toDouble()), kPerDb, 0.1);

    // The panel's figures, written with the fit when it arrived.
    static const QRegularExpression panelLine(
        QStringLiteral("S1:(\\S+) S2:(\\S+) S3:(\\S+) dop:(\\S+) 消光比:(\\S+) 方位角:(\\S+) 椭圆度:(\\S+)"));
    const QRegularExpressionMatch panel = panelLine.match(QString::fromUtf8(appOutput()));
    ASSERT_TRUE(panel.hasMatch()) << appOutput().constData();
    std::fprintf(stderr, "panel: %s\n", qPrintable(panel.captured(0)));
    EXPECT_NEAR(panel.captured(5).toDouble(), kPerDb, 0.1);
    // The centre sits on -S1 up to the noise: within 0.05° in azimuth (either sign of
    // ±90°, by the side of the S1 axis it falls on) and in ellipticity.
    EXPECT_NEAR(std::fabs(panel.captured(6).toDouble()), 90.0, 0.05);
    EXPECT_NEAR(panel.captured(7).toDouble(), 0.0, 0.05);

    // The picture: the ER panel at the left; on the sphere the yellow points, and once
    // the fit is in, the black circle and centre among them.
    EXPECT_GT(e2e::shareOfColour(done, kErPanelEmpty.translated(window.topLeft()), kErPanelBackground), 0.9);
    const double yellowDuring = e2e::shareOf(during, aroundCentre, yellow);
    const double yellowDone = e2e::shareOf(done, aroundCentre, yellow);
    const double blackDuring = e2e::shareOf(during, aroundCentre, black);
    const double blackDone = e2e::shareOf(done, aroundCentre, black);
    std::fprintf(stderr, "around the centre: yellow %.3f then %.3f, black %.3f then %.3f\n", yellowDuring,
                 yellowDone, blackDuring, blackDone);
    EXPECT_GT(yellowDuring, 0.02) << "see " ARTEFACT_DIR "/er_measuring.png";
    EXPECT_GT(yellowDone, 0.02) << "see " ARTEFACT_DIR "/er_result.png";
    EXPECT_GT(blackDone, 0.01) << "see " ARTEFACT_DIR "/er_result.png";
    EXPECT_LT(blackDuring, blackDone / 4) << "nothing black is drawn while measuring";

    ASSERT_TRUE(e2e::terminate(runner, kWaitMs));
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.exitCode(), 0);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
