/*
 * Four kinds of light trajectory and the vector helpers they use on the Poincare sphere. Each
 * factory returns a shared Trajectory whose at(t) yields the light state t seconds after
 * switch-on. Fixed, Drift and Circle depend only on t. RandomWalk keeps its state and steps
 * forward from the last time it was asked, so its output depends on the sequence of calls and on
 * the seed.
 */
#include "trajectory.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 direction(const LightState &l) { return {l.s1, l.s2, l.s3}; }

LightState withDirection(const LightState &l, const Vec3 &d) {
    LightState out = l;
    out.s1 = d[0];
    out.s2 = d[1];
    out.s3 = d[2];
    return out;
}

// Any unit vector perpendicular to v.
Vec3 perpendicular(const Vec3 &v) {
    // The helper is picked far from v so the cross product cannot be near zero: a vector with |s1|
    // of at least 0.9 is crossed with the y axis instead of x.
    const Vec3 helper = std::abs(v[0]) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return normalised(cross(v, helper));
}

class Fixed : public Trajectory {
public:
    explicit Fixed(const LightState &l) : light_(l) {}
    LightState at(double) override { return light_; }

private:
    LightState light_;
};

class Drift : public Trajectory {
public:
    Drift(const LightState &start, const Vec3 &axis, double degPerSecond, double powerPerSecond)
        : start_(start), axis_(normalised(axis)), rate_(degPerSecond * kRad),
          powerRate_(powerPerSecond) {}
    // The angle is rate times t measured from the start, not accumulated. Power changes linearly
    // and is clamped at zero; at -0.1 per second it reaches zero at 10 s and stays there.
    LightState at(double t) override {
        LightState l = withDirection(start_, rotated(direction(start_), axis_, rate_ * t));
        l.powerNw = std::max(0.0, start_.powerNw * (1.0 + powerRate_ * t));
        return l;
    }

private:
    LightState start_;
    Vec3 axis_;
    double rate_;
    double powerRate_;
};

class Circle : public Trajectory {
public:
    Circle(const Vec3 &axis, double radiusDeg, double period, double power, double dop)
        : axis_(normalised(axis)), period_(period), power_(power), dop_(dop) {
        // The axis tilted by the radius towards a perpendicular; turning this point about the axis
        // keeps it radiusDeg away from the axis.
        start_ = rotated(axis_, perpendicular(axis_), radiusDeg * kRad);
    }
    LightState at(double t) override {
        // A non-positive period leaves the state fixed at its starting point.
        const double turn = period_ > 0.0 ? 2.0 * kPi * t / period_ : 0.0;
        LightState l;
        l.powerNw = power_;
        l.dop = dop_;
        return withDirection(l, rotated(start_, axis_, turn));
    }

private:
    Vec3 axis_;
    Vec3 start_;
    double period_;
    double power_;
    double dop_;
};

class RandomWalk : public Trajectory {
public:
    RandomWalk(const LightState &start, double step, uint64_t seed)
        : light_(start), step_(step * kRad), rng_(seed) {}
    // A time that is not later than the last step returns the current state unchanged. last_
    // starts at 0, so the first step covers 0..t. The spread grows with sqrt(dt): 1 degree per
    // root second over 0.25 s gives a standard deviation of 0.5 degrees.
    LightState at(double t) override {
        const double dt = t - last_;
        if (dt > 0.0 && step_ > 0.0) {
            last_ = t;
            const Vec3 d = direction(light_);
            // A random direction in the tangent plane, a normally distributed angle.
            std::uniform_real_distribution<double> heading(0.0, 2.0 * kPi);
            std::normal_distribution<double> angle(0.0, step_ * std::sqrt(dt));
            const Vec3 p = perpendicular(d);
            // A perpendicular turned about d by a uniform heading gives an evenly spread axis in
            // the tangent plane; turning d about it moves d by the drawn angle.
            const Vec3 axis = rotated(p, d, heading(rng_));
            // Renormalised so rounding does not let the length drift over many steps.
            light_ = withDirection(light_, normalised(rotated(d, axis, angle(rng_))));
        }
        return light_;
    }

private:
    LightState light_;
    double step_;
    std::mt19937_64 rng_;
    double last_ = 0.0;
};

}  // namespace

// A zero vector gives (1, 0, 0) rather than a division by zero.
Vec3 normalised(const Vec3 &v) {
    const double n = std::sqrt(dot(v, v));
    if (n == 0.0) return {1, 0, 0};
    return {v[0] / n, v[1] / n, v[2] / n};
}

Vec3 rotated(const Vec3 &v, const Vec3 &axis, double radians) {
    // Rodrigues' rotation formula.
    const Vec3 k = normalised(axis);
    const double c = std::cos(radians), s = std::sin(radians);
    const Vec3 kxv = cross(k, v);
    // The component along the axis, scaled by 1 - cos, as the formula's third term needs.
    const double kv = dot(k, v) * (1.0 - c);
    return {v[0] * c + kxv[0] * s + k[0] * kv, v[1] * c + kxv[1] * s + k[1] * kv,
            v[2] * c + kxv[2] * s + k[2] * kv};
}

double angleDeg(const Vec3 &a, const Vec3 &b) {
    // atan2 of |a x b| and a . b stays accurate near 0 and 180 degrees, and the vectors need not
    // be unit length.
    return std::atan2(std::sqrt(dot(cross(a, b), cross(a, b))), dot(a, b)) / kRad;
}

std::shared_ptr<Trajectory> fixedLight(const LightState &light) {
    return std::make_shared<Fixed>(light);
}

std::shared_ptr<Trajectory> driftingLight(const LightState &start, const Vec3 &axis,
                                          double degPerSecond, double powerPerSecond) {
    return std::make_shared<Drift>(start, axis, degPerSecond, powerPerSecond);
}

std::shared_ptr<Trajectory> circlingLight(const Vec3 &axis, double radiusDeg,
                                          double periodSeconds, double powerNw, double dop) {
    return std::make_shared<Circle>(axis, radiusDeg, periodSeconds, powerNw, dop);
}

// For 20 dB, tan theta is 0.1, so theta is about 5.71 degrees and the radius about 11.42 degrees.
double circleRadiusForExtinctionRatio(double perDb) {
    const double theta = std::atan(std::pow(10.0, -perDb / 20.0));
    return 2.0 * theta / kRad;
}

std::shared_ptr<Trajectory> randomWalkLight(const LightState &start, double stepDegPerSqrtSecond,
                                            uint64_t seed) {
    return std::make_shared<RandomWalk>(start, stepDegPerSqrtSecond, seed);
}

}  // namespace sim
