// The trace window: which points are live, when the window moves back, the DOP colours
// and length changes.
#include "stokestrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Appends points whose s2 is their sequence number, so a live point says which it is.
void appendNumbered(StokesTrace &trace, int from, int to)
{
    // The constant s3, s1 and fourth argument keep every point alike except for its number.
    for (int n = from; n < to; ++n)
        trace.append(static_cast<float>(n), 0.5f, -0.5f, 100.0f);
}

std::vector<int> liveNumbers(const StokesTrace &trace)
{
    std::vector<int> numbers;
    for (int i = 0; i < trace.count(); ++i)
        numbers.push_back(static_cast<int>(trace.livePositions()[3 * i]));
    return numbers;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> numbers;
    for (int n = from; n < to; ++n)
        numbers.push_back(n);
    return numbers;
}

TEST(StokesTrace, FirstPointAloneHasNoSegment)
{
    StokesTrace trace;
    // A new trace has length 200 and nothing to upload.
    EXPECT_EQ(trace.length(), 200);
    EXPECT_FALSE(trace.isDirty());
    trace.append(0.1f, 0.2f, 0.3f, 99.0f);
    EXPECT_EQ(trace.count(), 1);
    EXPECT_EQ(trace.segments(), 0);
    EXPECT_TRUE(trace.isDirty());
    // Stored in GL order as given: (s2, s3, s1).
    EXPECT_FLOAT_EQ(trace.livePositions()[0], 0.1f);
    EXPECT_FLOAT_EQ(trace.livePositions()[1], 0.2f);
    EXPECT_FLOAT_EQ(trace.livePositions()[2], 0.3f);
    trace.append(0.4f, 0.5f, 0.6f, 99.0f);
    EXPECT_EQ(trace.count(), 2);
    EXPECT_EQ(trace.segments(), 1);
}

TEST(StokesTrace, OldestPointLeavesAfterLengthPlusOneAppends)
{
    StokesTrace trace;
    ASSERT_TRUE(trace.setLength(5));
    appendNumbered(trace, 0, 5);
    EXPECT_EQ(liveNumbers(trace), range(0, 5));
    EXPECT_EQ(trace.segments(), 4);
    appendNumbered(trace, 5, 6);
    // The sixth append on a length of 5 drops point 0, so the window starts at 1, and there are
    // still 4 segments between 5 points.
    EXPECT_EQ(trace.start(), 1);
    EXPECT_EQ(liveNumbers(trace), range(1, 6));
    EXPECT_EQ(trace.segments(), 4);
}

// The window slides to the end of the doubled array, then one copy brings it back to 0;
// what is live stays the newest `length` points in order throughout.
TEST(StokesTrace, WindowMovesBackToTheStartWithoutLosingPoints)
{
    StokesTrace trace;
    ASSERT_TRUE(trace.setLength(4));
    // With length 4, eight appends fill indices 0..7. That leaves start 4 and count 4, with the
    // live window against the end of the 8-slot array.
    appendNumbered(trace, 0, 8); // start 4, count 4: start + count = 2 x length
    EXPECT_EQ(trace.start(), 4);
    EXPECT_EQ(liveNumbers(trace), range(4, 8));
    // The compaction copies points 4..7 down to slots 0..3. The new point then goes to slot 4, and
    // dropping point 4 sets start to 1.
    appendNumbered(trace, 8, 9); // compacts first, then the new point leaves start at 1
    EXPECT_EQ(trace.start(), 1);
    EXPECT_EQ(liveNumbers(trace), range(5, 9));
    for (int n = 9; n < 60; ++n) {
        appendNumbered(trace, n, n + 1);
        // This bound says the window never passes 2 x length slots.
        ASSERT_LT(trace.start() + trace.count(), 2 * trace.length() + 1);
        ASSERT_EQ(liveNumbers(trace), range(n - 3, n + 1)) << "after point " << n;
    }
}

TEST(StokesTrace, ColoursMoveWithTheirPointsWhenTheWindowMovesBack)
{
    StokesTrace trace;
    ASSERT_TRUE(trace.setLength(2));
    // Each point's s2 equals its DOP, so a colour can be checked against the position stored with
    // it. Length 2 keeps the last two, 102.5 and 90, after compactions.
    const float dops[] = {90, 100, 110, 102.5f, 90};
    for (float dop : dops)
        trace.append(dop, 0, 0, dop);
    ASSERT_EQ(trace.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const QVector3D expected = StokesTrace::dopColour(trace.livePositions()[3 * i]);
        EXPECT_FLOAT_EQ(trace.liveColours()[3 * i], expected.x());
        EXPECT_FLOAT_EQ(trace.liveColours()[3 * i + 1], expected.y());
    }
}

TEST(StokesTrace, DopColours)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float dop;
        QVector3D rgb;
    } cases[] = {
        {90, {0, 1, 0}},      {95, {0, 1, 0}},    {97.5f, {0.5f, 1, 0}}, {100, {1, 1, 0}},
        {102.5f, {1, 0.5f, 0}}, {105, {1, 0, 0}}, {110, {1, 0, 0}},      {nan, {1, 0, 0}},
        {inf, {1, 0, 0}},     {-inf, {0, 1, 0}},
    };
    for (const auto &c : cases) {
        const QVector3D rgb = StokesTrace::dopColour(c.dop);
        EXPECT_NEAR(rgb.x(), c.rgb.x(), 1e-6) << "dop " << c.dop;
        EXPECT_NEAR(rgb.y(), c.rgb.y(), 1e-6) << "dop " << c.dop;
        EXPECT_FLOAT_EQ(rgb.z(), 0.0f) << "dop " << c.dop;
    }
}

TEST(StokesTrace, ClearEmptiesAndAsksForAnUpload)
{
    StokesTrace trace;
    appendNumbered(trace, 0, 10);
    // Uploading clears the dirty flag, so the dirty flag after clear() must come from clear()
    // itself.
    trace.markUploaded();
    trace.clear();
    EXPECT_EQ(trace.count(), 0);
    EXPECT_EQ(trace.start(), 0);
    EXPECT_EQ(trace.segments(), 0);
    EXPECT_TRUE(trace.isDirty());
}

TEST(StokesTrace, OnlyANewValidLengthEmptiesTheTrace)
{
    const struct {
        int length;
        bool changes;
    } cases[] = {{200, false}, {0, false}, {-5, false}, {50001, false}, {1, true}, {50000, true}, {300, true}};
    for (const auto &c : cases) {
        StokesTrace trace;
        appendNumbered(trace, 0, 10);
        EXPECT_EQ(trace.setLength(c.length), c.changes) << c.length;
        EXPECT_EQ(trace.length(), c.changes ? c.length : 200) << c.length;
        EXPECT_EQ(trace.count(), c.changes ? 0 : 10) << c.length;
    }
}

TEST(StokesTrace, LongestTraceFillsAndSlidesWithinItsArrays)
{
    StokesTrace trace;
    ASSERT_TRUE(trace.setLength(StokesTrace::kMaxLength));
    // After 2 x kMaxLength + 7 appends the oldest live point is number kMaxLength + 7. The pair
    // indices count from the window start, so the last segment is (kMaxLength - 2, kMaxLength -
    // 1).
    appendNumbered(trace, 0, 2 * StokesTrace::kMaxLength + 7);
    EXPECT_EQ(trace.count(), StokesTrace::kMaxLength);
    EXPECT_EQ(trace.segments(), StokesTrace::kMaxLength - 1);
    EXPECT_EQ(static_cast<int>(trace.livePositions()[0]), StokesTrace::kMaxLength + 7);
    EXPECT_EQ(trace.pairs()[2 * (StokesTrace::kMaxLength - 2)], StokesTrace::kMaxLength - 2u);
    EXPECT_EQ(trace.pairs()[2 * (StokesTrace::kMaxLength - 2) + 1], StokesTrace::kMaxLength - 1u);
}

TEST(StokesTrace, LengthOneKeepsOnlyTheNewestPoint)
{
    StokesTrace trace;
    ASSERT_TRUE(trace.setLength(1));
    appendNumbered(trace, 0, 5);
    // Only point 4 survives, and a single point has no segment.
    EXPECT_EQ(liveNumbers(trace), std::vector<int>{4});
    EXPECT_EQ(trace.segments(), 0);
}

} // namespace
