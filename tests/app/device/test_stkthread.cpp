// The sampling thread's pieces: averaging window, curve batch, publication tick, the
// application's conversion, and what the thread does with the records it fetched.

#include "averagingwindow.h"
#include "curvebatch.h"
#include "ellipsewidget.h"
#include "polaridatawidget.h"
#include "polarrecord.h"
#include "publicationtick.h"
#include "stkthread.h"

#include "temporarysettings.h"

#include <QLabel>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds a record with only azimuth, DOP, power and time set, and sets s1 to dop/100 so that
// averaging checks can confirm s1 is averaged along with DOP: dop 95 gives s1 0.95.
PolarResult result(float azimuth, float dop, float s0, double time = 0.0)
{
    PolarResult rec{};
    rec.azimuth = azimuth;
    rec.dop = dop;
    rec.s0 = s0;
    rec.s1 = dop / 100.0f;
    rec.time = time;
    return rec;
}

// Arguments are the four Stokes values, then the record's time in milliseconds.
StokesRecord stokes(float s0, float s1, float s2, float s3, int timeMs)
{
    return StokesRecord{s0, s1, s2, s3, timeMs};
}

// Distance of two azimuths as axes: 90° and −90° are one direction.
double axialDistance(double a, double b)
{
    // The remainder modulo 180 is folded to at most 90: for 89 and −89 the difference is 178,
    // which gives min(178, 2) = 2.
    const double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

// One averaging case. The first count is passed to every append and the second to average; the
// last three are the expected mean. The azimuth is compared as an axis.
struct AverageCase {
    const char *name;
    std::vector<PolarResult> appended;
    int countWhileAppending;
    int countWhenAveraging;
    float azimuth;
    float dop;
    float s0;
};

class AveragingWindowTable : public ::testing::TestWithParam<AverageCase>
{
};

TEST_P(AveragingWindowTable, AveragesTheRecordsItHolds)
{
    const AverageCase &c = GetParam();
    AveragingWindow window;
    for (const PolarResult &rec : c.appended)
        window.append(rec, c.countWhileAppending);
    const PolarResult mean = window.average(c.countWhenAveraging);
    EXPECT_NEAR(axialDistance(mean.azimuth, c.azimuth), 0.0, 1e-3);
    EXPECT_NEAR(mean.dop, c.dop, 1e-3);
    EXPECT_NEAR(mean.s0, c.s0, 1e-2);
    EXPECT_NEAR(mean.s1, c.dop / 100.0f, 1e-5);
    EXPECT_EQ(mean.time, 0.0) << "the mean has no time";
}

// Record i, for i from 1 to 10, has azimuth i, DOP 10i and power 100i. The newest five (6 to 10)
// therefore average to 8, 80 and 800, and the newest two to 9.5, 95 and 950.
const std::vector<PolarResult> tenRecords = [] {
    std::vector<PolarResult> records;
    for (int i = 1; i <= 10; ++i)
        records.push_back(result(float(i), float(10 * i), float(100 * i)));
    return records;
}();

// In UnequalAcross90, −70° is the axis 110°, so 80° and 110° average to 95°, the same axis as
// −85°. NothingHeld expects an all-zero mean. CountOfOne keeps only the newest record.
INSTANTIATE_TEST_SUITE_P(
    Cases, AveragingWindowTable,
    ::testing::Values(
        // Right after a start: three records held, five configured: their own mean.
        AverageCase{"ThreeOfFive", {result(10, 90, 1000), result(20, 95, 2000), result(30, 100, 3000)}, 5, 5,
                    20, 95, 2000},
        AverageCase{"NewestFive", tenRecords, 5, 5, 8, 80, 800},
        // The count lowered 10 → 2 before the next append: the newest two of the ten held.
        AverageCase{"CountLoweredBeforeAppend", tenRecords, 10, 2, 9.5f, 95, 950},
        AverageCase{"NothingHeld", {}, 5, 5, 0, 0, 0},
        // Near vertical the azimuth wraps from +90° to −90°: the mean stays vertical.
        AverageCase{"AcrossPlusMinus90", {result(89, 100, 1), result(-89, 100, 1)}, 2, 2, 90, 100, 1},
        AverageCase{"UnequalAcross90", {result(80, 100, 1), result(-70, 100, 1)}, 2, 2, -85,
                    100, 1},
        AverageCase{"CountOfOne", {result(40, 50, 5), result(-40, 70, 7)}, 1, 1, -40, 70, 7}),
    [](const ::testing::TestParamInfo<AverageCase> &info) {
        // GoogleTest allows only letters, digits and underscores in parameter names, so every
        // other character becomes '_'. The cast keeps isalnum defined for negative chars.
        std::string name = info.param.name;
        for (char &ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

// Appending with a count of 2 trims the ten held records to the newest two (10 and the new one).
// Averaging with a larger count then uses just those: DOP (100 + 110) / 2 = 105.
TEST(AveragingWindow, AppendTrimsToTheNewestCount)
{
    AveragingWindow window;
    for (const PolarResult &rec : tenRecords)
        window.append(rec, 10);
    window.append(result(11, 110, 1100), 2);
    EXPECT_EQ(window.size(), 2);
    EXPECT_NEAR(window.average(10).dop, 105, 1e-4) << "only the two kept are averaged";
}

// 405 points are appended, so the oldest five are dropped and the first time is 5 × 0.01. Every
// series must stay the same length as the others. Removing 398 leaves points 403 and 404. Removing
// 5 of the 2 left empties the batch.
TEST(CurveBatch, KeepsTheNewest400PointsInEverySeries)
{
    CurveBatch batch;
    for (int i = 0; i < 405; ++i)
        batch.append(result(float(i), float(i), float(i), i * 0.01));
    ASSERT_EQ(batch.size(), CurveBatch::kMaxPoints);
    for (const QVector<double> *series : {&batch.s1, &batch.s2, &batch.s3, &batch.azimuth, &batch.ellipticity,
                                          &batch.dop, &batch.s0})
        EXPECT_EQ(series->size(), batch.size());
    EXPECT_DOUBLE_EQ(batch.time.first(), 5 * 0.01);
    EXPECT_DOUBLE_EQ(batch.time.last(), 404 * 0.01);
    EXPECT_DOUBLE_EQ(batch.dop.last(), 404);

    batch.removeFirst(398);
    EXPECT_EQ(batch.size(), 2);
    EXPECT_DOUBLE_EQ(batch.s0.first(), 403);
    batch.removeFirst(5);
    EXPECT_EQ(batch.size(), 0);
    EXPECT_TRUE(batch.azimuth.isEmpty());
}

// A record is due on the first call in each new 50 ms tick, never before 50 ms. At 260 the tick
// 250–299 is new, so the call is due; 261 and 299 fall in that same tick and are not.
TEST(PublicationTick, OncePerFiftyMillisecondTickAndNeverInTheFirst)
{
    struct Step {
        qint64 elapsedMs;
        bool due;
    };
    const Step steps[] = {{0, false}, {49, false}, {50, true}, {99, false}, {100, true},
                          {260, true}, {261, false}, {299, false}, {300, true}};
    PublicationTick tick;
    for (const Step &step : steps)
        EXPECT_EQ(tick.due(step.elapsedMs), step.due) << "at " << step.elapsedMs << " ms";
}

// Ellipticity is half the arcsine of S3 over the polarised length: for (0.6, 0, 0.8) that is
// asin(0.8)/2 = 26.565°. Time is milliseconds × 0.001. Only records with power above 1 are
// compared byte for byte with the library's caculatePolarData.
TEST(PolarRecord, ComputesTheEllipseWithoutLightAndMatchesTheLibraryWithIt)
{
    struct Case {
        StokesRecord in;
        float dop;
        float ellipticity;
    };
    const Case cases[] = {
        {stokes(0, 0.6f, 0, 0.8f, 1000), 100, 26.565f},     // no power: the shape all the same
        {stokes(-3, 0, 0.5f, 0, 2000), 50, 0},               // negative power likewise
        {stokes(1000, 0, 0, 0, 3000), 0, 0},                 // no polarisation
        {stokes(1000, 0.48f, 0.6f, 0.64f, 4000), 100, 19.896f},  // as the library
    };
    for (const Case &c : cases) {
        const PolarResult out = toPolarResult(c.in);
        EXPECT_EQ(out.s0, c.in.s0);
        EXPECT_NEAR(out.dop, c.dop, 1e-3);
        EXPECT_NEAR(out.ellipticity, c.ellipticity, 1e-2);
        EXPECT_DOUBLE_EQ(out.time, c.in.timeMs * 0.001);
        if (c.in.s0 > 1) {
            PolarResult library{};
            caculatePolarData(&c.in, &library);
            EXPECT_EQ(0, std::memcmp(&library, &out, sizeof out)) << "the same record as the library's";
        }
    }
}

class StkThreadRecords : public ::testing::Test
{
protected:
    // The thread gets the ellipse and data widgets as receivers; the other two receivers are null.
    void SetUp() override
    {
        ASSERT_TRUE(settings.isValid());
        thread.setReceivers(nullptr, &ellipse, &data, nullptr);
    }

    // The label is read only after UpdateData has refreshed the widget.
    QString shownDop()
    {
        data.UpdateData();
        return data.findChild<QLabel *>("lbDop")->text();
    }

    TemporarySettings settings;
    EllipseWidget ellipse;
    PolariDataWidget data;
    StkThread thread;
};

// The third argument to acceptRecords is the elapsed time. At 10 ms nothing is published yet. At
// 60 ms the batch's latest record (S2 = 0.5, DOP 50%) reaches the widgets. At 99 ms, still the
// same tick, the widgets keep it while currentRecord already shows the new one. At 100 ms S2 = −1
// is published with DOP 100%.
TEST_F(StkThreadRecords, PublishesTheLatestRecordOncePerTickAfterTheFirst)
{
    const StokesRecord first[] = {stokes(1, 1, 0, 0, 10), stokes(1, 0, 0.5f, 0, 20)};
    thread.acceptRecords(first, 2, 10);
    EXPECT_EQ(ellipse.rotationDegrees(), 0.0f) << "nothing in the first 50 ms";
    EXPECT_EQ(shownDop(), "--.--");

    thread.acceptRecords(first, 2, 60);
    EXPECT_FLOAT_EQ(ellipse.rotationDegrees(), -45.0f) << "the latest of the batch: S2 = 0.5 is +45°";
    EXPECT_EQ(shownDop(), "50.00%");

    const StokesRecord later[] = {stokes(1, 0, -1, 0, 30)};
    thread.acceptRecords(later, 1, 99);
    EXPECT_FLOAT_EQ(ellipse.rotationDegrees(), -45.0f) << "not twice within one tick";
    EXPECT_EQ(shownDop(), "50.00%");
    EXPECT_FLOAT_EQ(thread.currentRecord().azimuth, -45.0f) << "but the current record moves on";

    thread.acceptRecords(later, 1, 100);
    EXPECT_FLOAT_EQ(ellipse.rotationDegrees(), 45.0f);
    EXPECT_EQ(shownDop(), "100.00%");
}

// Points gather in one batch. takeCurveBatch returns it only once it holds at least two points,
// and taking it leaves nothing behind.
TEST_F(StkThreadRecords, HandsOverBatchesOfTwoPointsOrMore)
{
    const StokesRecord one[] = {stokes(1, 1, 0, 0, 1000)};
    thread.acceptRecords(one, 1, 0);
    EXPECT_EQ(thread.takeCurveBatch(), nullptr) << "a single point waits for the next";
    thread.acceptRecords(one, 1, 0);
    std::unique_ptr<CurveBatch> batch(thread.takeCurveBatch());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->size(), 2);
    EXPECT_EQ(thread.takeCurveBatch(), nullptr) << "taken whole";
    thread.acceptRecords(one, 1, 0);
    EXPECT_EQ(thread.takeCurveBatch(), nullptr) << "the next append starts a new batch";
}

// With five configured but three held, the mean divides by three: DOP (90 + 95 + 100) / 3 = 95 and
// power 2000.
TEST_F(StkThreadRecords, AveragesOnlyTheRecordsReceivedSinceStart)
{
    thread.setAverageCount(5);
    const StokesRecord records[] = {stokes(1000, 0.9f, 0, 0, 0), stokes(2000, 0.95f, 0, 0, 0),
                                    stokes(3000, 1, 0, 0, 0)};
    thread.acceptRecords(records, 3, 0);
    const PolarResult mean = thread.averagedRecord();
    EXPECT_NEAR(mean.dop, 95.0f, 1e-3) << "not 3/5 of it";
    EXPECT_NEAR(mean.s0, 2000.0f, 1e-2);
}

// Three points are pending when setDevice(−1) is called on the running thread. After a second of
// passes the batch is expected gone, and stop is expected to return only once the thread has
// finished.
TEST_F(StkThreadRecords, SetDeviceDropsThePendingBatch)
{
    const StokesRecord records[] = {stokes(1, 1, 0, 0, 0), stokes(1, 1, 0, 0, 1), stokes(1, 1, 0, 0, 2)};
    thread.acceptRecords(records, 3, 0);
    thread.start();  // no device: the loop only looks for requests
    thread.setDevice(-1);
    QThread::msleep(1000);  // hundreds of passes, even on a stalled machine
    EXPECT_EQ(thread.takeCurveBatch(), nullptr);
    thread.stop();
    EXPECT_TRUE(thread.isFinished());
}

}  // namespace
