// Light trajectories on the Poincare sphere.
#include "trajectory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

sim::Vec3 dir(const sim::LightState &l) { return {l.s1, l.s2, l.s3}; }
double norm(const sim::LightState &l) { return std::sqrt(l.s1 * l.s1 + l.s2 * l.s2 + l.s3 * l.s3); }

TEST(Trajectory, CircleKeepsItsRadiusAndPeriod) {
    const sim::Vec3 axis = sim::normalised({1, 1, 0});
    auto circle = sim::circlingLight(axis, 25.0, 2.0, 700.0, 0.9);
    const sim::Vec3 start = dir(circle->at(0.0));
    for (double t = 0; t < 4; t += 0.13) {
        const sim::LightState l = circle->at(t);
        EXPECT_NEAR(sim::angleDeg(dir(l), axis), 25.0, 1e-9);
        EXPECT_NEAR(norm(l), 1.0, 1e-12);
        EXPECT_EQ(l.powerNw, 700.0);
        EXPECT_EQ(l.dop, 0.9);
    }
    EXPECT_NEAR(sim::angleDeg(dir(circle->at(2.0)), start), 0.0, 1e-6);
    // Half a period later the point is opposite on the circle: twice the radius away.
    EXPECT_NEAR(sim::angleDeg(dir(circle->at(1.0)), start), 50.0, 1e-6);
}

TEST(Trajectory, ExtinctionRatioGivesTheCircleOfAMisalignedLaunch) {
    // PER = -20 log10(tan theta), radius 2 theta.
    EXPECT_NEAR(sim::circleRadiusForExtinctionRatio(20.0), 2 * std::atan(0.1) * 180 / M_PI, 1e-12);
    EXPECT_NEAR(sim::circleRadiusForExtinctionRatio(0.0), 90.0, 1e-12);  // 45 deg launch
    EXPECT_LT(sim::circleRadiusForExtinctionRatio(40.0), 1.2);
}

TEST(Trajectory, DriftTurnsSteadilyAndChangesPower) {
    sim::LightState start{1000, 1, 0, 0, 1};
    auto drift = sim::driftingLight(start, {0, 0, 1}, 2.0, -0.01);
    EXPECT_NEAR(sim::angleDeg(dir(drift->at(10.0)), {1, 0, 0}), 20.0, 1e-9);
    EXPECT_NEAR(drift->at(10.0).s3, 0.0, 1e-12);
    EXPECT_NEAR(drift->at(10.0).powerNw, 900.0, 1e-9);
    EXPECT_EQ(drift->at(1000.0).powerNw, 0.0);  // power never below zero
}

TEST(Trajectory, RandomWalkSpreadsLikeADiffusionAndRepeatsPerSeed) {
    const sim::LightState start{1000, 0, 0, 1, 1};
    double sumSq = 0;
    const int walks = 200;
    for (int seed = 1; seed <= walks; ++seed) {
        auto walk = sim::randomWalkLight(start, 1.0, seed);
        sim::LightState l;
        for (int i = 1; i <= 100; ++i) l = walk->at(i * 0.01);  // 1 s in 100 steps
        EXPECT_NEAR(norm(l), 1.0, 1e-9);
        const double a = sim::angleDeg(dir(l), dir(start));
        sumSq += a * a;
    }
    // Each step moves N(0, sigma sqrt(dt)) in a random direction: after 1 s the mean square
    // distance is sigma^2 = 1 deg^2.
    EXPECT_NEAR(sumSq / walks, 1.0, 0.3);

    auto a = sim::randomWalkLight(start, 5.0, 42), b = sim::randomWalkLight(start, 5.0, 42);
    for (double t = 0.1; t < 1; t += 0.1) EXPECT_EQ(dir(a->at(t)), dir(b->at(t)));
    EXPECT_EQ(dir(a->at(0.9)), dir(a->at(0.9)));  // the same time: no new step
}

TEST(Trajectory, FixedLightStaysPut) {
    const sim::LightState l{12, 0, 1, 0, 0.5};
    auto fixed = sim::fixedLight(l);
    EXPECT_EQ(fixed->at(1e6).s2, 1.0);
    EXPECT_EQ(fixed->at(0).dop, 0.5);
}

}  // namespace
