#pragma once
// Light arriving at the instrument over time: a fixed state, a slow drift, a circle on
// the Poincare sphere, a random walk. Evaluated once per revolution with non-decreasing
// times in seconds since the instrument was switched on.

#include "samplegenerator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>

namespace sim {

using Vec3 = std::array<double, 3>;  // (s1, s2, s3)

class Trajectory {
public:
    virtual ~Trajectory() = default;
    virtual LightState at(double seconds) = 0;
};

std::shared_ptr<Trajectory> fixedLight(const LightState &light);

// The state turns about axis at degPerSecond (a great circle when the axis is
// perpendicular to it); the power changes by powerPerSecond (relative, 0.01 = 1 %/s).
std::shared_ptr<Trajectory> driftingLight(const LightState &start, const Vec3 &axis,
                                          double degPerSecond, double powerPerSecond = 0.0);

// A circle of angular radius radiusDeg around axis, run through once per periodSeconds:
// what a polarisation-maintaining fibre under changing stress draws.
std::shared_ptr<Trajectory> circlingLight(const Vec3 &axis, double radiusDeg,
                                          double periodSeconds, double powerNw = 1000.0,
                                          double dop = 1.0);

// Angular radius on the sphere of the circle drawn behind a fibre with this
// polarisation extinction ratio: a launch misaligned by theta draws radius 2 theta,
// PER = -20 log10(tan theta).
double circleRadiusForExtinctionRatio(double perDb);

// Steps of stepDegPerSqrtSecond * sqrt(dt) in a random direction; reproducible per seed.
std::shared_ptr<Trajectory> randomWalkLight(const LightState &start, double stepDegPerSqrtSecond,
                                            uint64_t seed = 1);

// Helpers on the sphere.
Vec3 normalised(const Vec3 &v);
Vec3 rotated(const Vec3 &v, const Vec3 &axis, double radians);
double angleDeg(const Vec3 &a, const Vec3 &b);

}  // namespace sim
