// The sphere's extinction-ratio side without GL: which points are collected, what a stop
// sends and logs, what the mode and measurement changes empty, and the point cap.
#include "ipcmessages.h"
#include "spherewidget.h"
#include "viewerlog.h"
#include "../viewertestsupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Set by main to the temporary log folder before any test runs; logLinesWith reads the log from
// there, and the log is shared by every test in the process.
QString logDirectory;

// Flushes the viewer log, splits it at CRLF and keeps the lines holding text, so a count taken
// before and after an action shows how many lines that action added.
QStringList logLinesWith(const QString &text)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(flushedViewerLog(logDirectory)).split("\r\n"))
        if (line.contains(text))
            lines << line;
    return lines;
}

// n points on the circle where the sphere meets the plane y = height (GL order).
std::vector<QVector3D> circleAtY(float height, int n)
{
    std::vector<QVector3D> points;
    // The unit sphere cut at y = h has radius sqrt(1 - h*h); for example h = 0.5 gives about
    // 0.866.
    const float radius = std::sqrt(1 - height * height);
    for (int k = 0; k < n; ++k) {
        // k/n of a full turn, so the n points are evenly spaced and none repeats.
        const double a = 2 * M_PI * k / n;
        points.emplace_back(radius * std::cos(a), height, radius * std::sin(a));
    }
    return points;
}

std::vector<QVector3D> circleAtZ(float depth, int n)
{
    std::vector<QVector3D> points;
    // Turns (x, y, z) into (z, x, y), so the plane y = depth becomes z = depth and the points stay
    // on the unit sphere.
    for (const QVector3D &p : circleAtY(depth, n))
        points.emplace_back(p.z(), p.x(), p.y());
    return points;
}

class SphereEr : public ::testing::Test
{
protected:
    // Each test gets a fresh widget, so mode, trace, ER points and fit never carry over from one
    // test to the next.
    void SetUp() override { sphere = std::make_unique<SphereWidget>(); }

    // Every point gets the same DOP; the widget alone decides whether it is collected.
    void add(const std::vector<QVector3D> &points, float dop = 100)
    {
        for (const QVector3D &p : points)
            sphere->addStokesPoint(p.x(), p.y(), p.z(), dop);
    }

    // One measurement: start, the points, stop; the result message it sends.
    CircleFitterResult measure(const std::vector<QVector3D> &points)
    {
        // The spy exists before the start, so the single signal sent by the stop is caught.
        QSignalSpy sent(sphere.get(), &SphereWidget::signalCircleFitterResult);
        sphere->setErMeasuring(true);
        add(points);
        sphere->setErMeasuring(false);
        EXPECT_EQ(sent.count(), 1);
        // Returning an empty result keeps a failed count from indexing a signal that is not there.
        if (sent.count() != 1)
            return {};
        const QList<QVariant> args = sent.takeFirst();
        // Arguments are read in order: success flag, the centre's three coordinates, radius, total
        // and used point counts.
        return {args[0].toBool(), args[1].toFloat(), args[2].toFloat(), args[3].toFloat(),
                args[4].toFloat(), args[5].toInt(), args[6].toInt()};
    }

    std::unique_ptr<SphereWidget> sphere;
};

TEST_F(SphereEr, PointsAreCollectedOnlyInErModeWhileMeasuring)
{
    add(circleAtY(0.5f, 5));
    sphere->setErMeasuring(true); // outside the mode: nothing collected
    add(circleAtY(0.5f, 5));
    EXPECT_EQ(sphere->erPointCount(), 0);
    sphere->setErMeasuring(false);

    sphere->setErMode(true);
    add(circleAtY(0.5f, 5));
    EXPECT_EQ(sphere->erPointCount(), 0) << "in the mode, not measuring";
    sphere->setErMeasuring(true);
    add(circleAtY(0.5f, 7));
    EXPECT_EQ(sphere->erPointCount(), 7);
    EXPECT_EQ(sphere->traceCount(), 7) << "the trace keeps growing too";
}

TEST_F(SphereEr, LeavingTheModeDuringAMeasurementKeepsItRunning)
{
    sphere->setErMode(true);
    sphere->setErMeasuring(true);
    add(circleAtY(0.5f, 4));
    sphere->setErMode(false);
    EXPECT_TRUE(sphere->erMeasuring());
    EXPECT_EQ(sphere->erPointCount(), 0) << "the mode change empties the points";
    add(circleAtY(0.5f, 4));
    EXPECT_EQ(sphere->erPointCount(), 0);
    sphere->setErMode(true);
    add(circleAtY(0.5f, 4));
    EXPECT_EQ(sphere->erPointCount(), 4) << "collects at once on the next entry";
}

TEST_F(SphereEr, ModeAndMeasurementChangesEmptyTheTraceAndAStartEmptiesTheFit)
{
    add(circleAtY(0.2f, 10));
    sphere->setErMode(true);
    EXPECT_EQ(sphere->traceCount(), 0);
    // These trace points are added in the mode but before the measurement, whose start and stop
    // both change the measuring state.
    add(circleAtY(0.2f, 10));
    EXPECT_TRUE(measure(circleAtY(0.5f, 40)).result);
    EXPECT_EQ(sphere->traceCount(), 0) << "the stop empties the trace";
    EXPECT_EQ(sphere->erPointCount(), 40) << "the points stay shown after the stop";
    EXPECT_TRUE(sphere->fitValid());
    // Trace points after the stop; the next start must empty them together with the kept ER points
    // and the fit.
    add(circleAtY(0.2f, 3));
    sphere->setErMeasuring(true);
    EXPECT_EQ(sphere->traceCount(), 0);
    EXPECT_EQ(sphere->erPointCount(), 0);
    EXPECT_FALSE(sphere->fitValid());
}

// The centre goes out in Stokes order (S1, S2, S3) = (z, x, y) of the drawing, the radius
// as the angle in degrees, with the counts.
TEST_F(SphereEr, StopSendsTheCircleInStokesOrderAndLogsIt)
{
    sphere->setErMode(true);
    // Expected radius is the angle to the circle: height 0.5 gives acos(0.5) = 60 degrees, 0.8
    // gives about 36.87. The centre is the GL point in Stokes order (z, x, y), so GL y = 0.5 gives
    // cz = 0.5 and GL z = 0.8 gives cx = 0.8.
    const struct {
        const char *name;
        std::vector<QVector3D> points;
        float cx, cy, cz, r;
    } cases[] = {
        {"GL y = 0.5", circleAtY(0.5f, 36), 0, 0, 0.5f, 60},
        {"GL y = -0.5", circleAtY(-0.5f, 36), 0, 0, -0.5f, 60},
        {"GL z = 0.8", circleAtZ(0.8f, 50), 0.8f, 0, 0, 36.8699f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CircleFitterResult r = measure(c.points);
        EXPECT_TRUE(r.result);
        EXPECT_NEAR(r.cx, c.cx, 1e-4);
        EXPECT_NEAR(r.cy, c.cy, 1e-4);
        EXPECT_NEAR(r.cz, c.cz, 1e-4);
        EXPECT_NEAR(r.r, c.r, 1e-3);
        // The points lie on an exact circle, so all of them count as both total and used.
        EXPECT_EQ(r.tolPoint, static_cast<int>(c.points.size()));
        EXPECT_EQ(r.usedPonit, static_cast<int>(c.points.size()));
    }
    // Only the last case has 50 points, so exactly one log line carries these counts.
    EXPECT_EQ(logLinesWith("<CircleFitResult> 拟合结果:1, 总点数:50, 使用点数:50, 原因:OK").size(), 1);
}

TEST_F(SphereEr, FailedFitSendsFalseWithTheLastSuccessfulCircle)
{
    sphere->setErMode(true);
    // Two points are too few for a fit: it fails with 2 total and 0 used.
    CircleFitterResult r = measure(circleAtY(0.2f, 2));
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.cz, 0.0f) << "before any success: zeros";
    EXPECT_EQ(r.r, 0.0f);
    EXPECT_EQ(r.tolPoint, 2);
    EXPECT_EQ(r.usedPonit, 0);
    EXPECT_EQ(logLinesWith("拟合结果:0, 总点数:2, 使用点数:0, 原因:点数不足 3").size(), 1);

    // A good fit first, so the empty measurement after it shows a failure that still carries that
    // circle (cz 0.5, radius 60).
    ASSERT_TRUE(measure(circleAtY(0.5f, 20)).result);
    r = measure({});
    EXPECT_FALSE(r.result);
    EXPECT_NEAR(r.cz, 0.5f, 1e-4);
    EXPECT_NEAR(r.r, 60.0f, 1e-3);
    EXPECT_EQ(r.tolPoint, 0);
    EXPECT_FALSE(sphere->fitValid());
}

TEST_F(SphereEr, StopOutsideTheModeStillAnswersWithAFailedFit)
{
    QSignalSpy sent(sphere.get(), &SphereWidget::signalCircleFitterResult);
    // A stop with no start and outside the mode still sends exactly one failure, with a total of
    // 0.
    sphere->setErMeasuring(false);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_FALSE(sent.at(0).at(0).toBool());
    EXPECT_EQ(sent.at(0).at(5).toInt(), 0);
}

TEST_F(SphereEr, PointListStopsAtItsCapAndSaysSoOnce)
{
    const int before = logLinesWith("<ErPoints>").size();
    sphere->setErMode(true);
    sphere->setErMeasuring(true);
    const std::vector<QVector3D> ring = circleAtY(0.3f, 1024);
    // kMaxErPoints / 1024 + 2 rings give more than 1024 points past the cap, so the cap is reached
    // whatever its value.
    for (int i = 0; i < SphereWidget::kMaxErPoints / 1024 + 2; ++i)
        add(ring);
    EXPECT_EQ(sphere->erPointCount(), SphereWidget::kMaxErPoints);
    // The whole overflow adds exactly one ErPoints line to the log.
    EXPECT_EQ(logLinesWith("<ErPoints>").size(), before + 1);
    QSignalSpy sent(sphere.get(), &SphereWidget::signalCircleFitterResult);
    sphere->setErMeasuring(false);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_TRUE(sent.at(0).at(0).toBool());
    EXPECT_EQ(sent.at(0).at(5).toInt(), SphereWidget::kMaxErPoints);
    // A new measurement collects again and may say so again.
    sphere->setErMeasuring(true);
    add(ring);
    // The new start emptied the capped list, so the next ring is kept whole.
    EXPECT_EQ(sphere->erPointCount(), 1024);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    // The folder lives until main returns, so the log is closed before it is removed.
    logDirectory = folder.path();
    setupViewerLog(logDirectory.toLocal8Bit().constData());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    closeViewerLog();
    return result;
}
