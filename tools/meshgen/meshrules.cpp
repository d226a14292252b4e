// The sphere viewer's meshes from their rules; all points lie on the unit sphere.
#include "meshrules.h"

#include <cmath>
#include <cstring>

namespace meshgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCurvePoints = 241; // 240 steps of 1.5 degrees, the last repeats the first

// Angle of step k of a closed curve; the last point takes the first one's angle, so
// that it repeats it exactly rather than within rounding of sin 360.
double curveAngle(int k) { return 1.5 * (k % (kCurvePoints - 1)) * kPi / 180.0; }

double rad(double degrees) { return degrees * kPi / 180.0; }

void addPoint(Mesh &mesh, double x, double y, double z)
{
    mesh.vertices.push_back(static_cast<float>(x));
    mesh.vertices.push_back(static_cast<float>(y));
    mesh.vertices.push_back(static_cast<float>(z));
}

// Curve `curve` of a mesh made of closed 241-point curves: the segment that starts at
// step k is drawn when `drawn(k)` says so.
template <typename Drawn>
void addCurveSegments(Mesh &mesh, int curve, Drawn drawn)
{
    // Curves lie one after another, 241 points each, so curve 2 starts at vertex 482. Segment k
    // joins points k and k + 1; the last, k = 239, ends on point 240, which repeats point 0 and
    // closes the loop.
    const std::uint32_t base = static_cast<std::uint32_t>(kCurvePoints * curve);
    for (std::uint32_t k = 0; k < kCurvePoints - 1; ++k) {
        if (!drawn(k))
            continue;
        mesh.indices.push_back(base + k);
        mesh.indices.push_back(base + k + 1);
    }
}

// Copies each value's bits into a word and emits its bytes lowest first, so the file is
// little-endian on any host: 1.0f, bits 0x3F800000, becomes 00 00 80 3F.
template <typename T>
std::string littleEndianBytes(const std::vector<T> &values)
{
    static_assert(sizeof(T) == 4, "files hold 32-bit words");
    std::string bytes;
    bytes.reserve(values.size() * 4);
    for (const T &value : values) {
        std::uint32_t word;
        std::memcpy(&word, &value, 4);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
    }
    return bytes;
}

} // namespace

// Row r sits 3.6 r degrees from +y and column c 7.2 c degrees about y, 2601 vertices in all. Each
// of the 2500 quads becomes two triangles, 15000 indices, with row stride 51 because column 50 is
// a seam copy.
Mesh sphereMesh()
{
    Mesh mesh{"sphere", 3, {}, {}};
    for (int r = 0; r <= 50; ++r) {
        const double theta = rad(180.0 * r / 50);
        for (int c = 0; c <= 50; ++c) {
            const double phi = rad(360.0 * (c % 50) / 50); // column 50 repeats column 0
            addPoint(mesh, std::sin(theta) * std::sin(phi), std::cos(theta),
                     std::sin(theta) * std::cos(phi));
        }
    }
    for (std::uint32_t r = 0; r < 50; ++r) {
        for (std::uint32_t c = 0; c < 50; ++c) {
            const std::uint32_t i = r * 51 + c;
            mesh.indices.insert(mesh.indices.end(), {i, i + 51, i + 52, i, i + 52, i + 1});
        }
    }
    return mesh;
}

Mesh dashedGridMesh()
{
    Mesh mesh{"dashed", 3, {}, {}};
    // The first four curves are great circles through both y poles, turned about y by phi; the
    // next four are parallels at height y with radius sqrt(1 - y^2).
    for (double phiDeg : {60.0, 30.0, -30.0, -60.0}) {
        const double phi = rad(phiDeg);
        for (int k = 0; k < kCurvePoints; ++k) {
            const double a = curveAngle(k);
            addPoint(mesh, std::sin(a) * std::sin(phi), std::cos(a), std::sin(a) * std::cos(phi));
        }
    }
    for (double y : {0.70710678, 0.5, -0.5, -0.70710678}) {
        const double rho = std::sqrt(1.0 - y * y);
        for (int k = 0; k < kCurvePoints; ++k) {
            const double a = curveAngle(k);
            addPoint(mesh, rho * std::cos(a), y, rho * std::sin(a));
        }
    }
    // k % 6 <= 1 keeps segments 0 and 1 of every 6, so 80 of a curve's 240 segments are drawn.
    for (int curve = 0; curve < 8; ++curve)
        addCurveSegments(mesh, curve, [](std::uint32_t k) { return k % 6 <= 1; });
    return mesh;
}

Mesh tagMesh()
{
    Mesh mesh{"tag", 3, {}, {}};
    for (int circle = 0; circle < 3; ++circle) {
        for (int k = 0; k < kCurvePoints; ++k) {
            const double a = curveAngle(k);
            const double s = std::sin(a), c = std::cos(a);
            if (circle == 0)
                addPoint(mesh, s, c, 0.0);
            else if (circle == 1)
                addPoint(mesh, 0.0, c, s);
            else
                addPoint(mesh, c, 0.0, s);
        }
    }
    // Of every 12 segments, 1 and 5 are left out, so the drawn runs alternate 7 steps (10.5
    // degrees, running from 6 round to 0) and 3 steps (4.5 degrees), with 1.5-degree gaps.
    for (int circle = 0; circle < 3; ++circle)
        addCurveSegments(mesh, circle, [](std::uint32_t k) { return k % 12 != 1 && k % 12 != 5; });
    return mesh;
}

Mesh labelPatchMesh()
{
    Mesh mesh{"direct", 5, {}, {}};
    // A 16 x 13 grid centred on (0, 0, 1): row r sets latitude beta, column c longitude lambda,
    // and each vertex carries u = c / 12 and v = r / 15 after its position.
    for (int r = 0; r < 16; ++r) {
        const double beta = -0.0567 + 0.1134 * r / 15;
        for (int c = 0; c < 13; ++c) {
            const double lambda = -0.04605 + 0.0921 * c / 12;
            addPoint(mesh, std::cos(beta) * std::sin(lambda), std::sin(beta),
                     std::cos(beta) * std::cos(lambda));
            mesh.vertices.push_back(static_cast<float>(c / 12.0));
            mesh.vertices.push_back(static_cast<float>(r / 15.0));
        }
    }
    // Each cell makes triangles (i, i+1, i+14) and (i, i+14, i+13), where i + 14 is the next row's
    // next column; 180 cells give 1080 indices.
    for (std::uint32_t r = 0; r < 15; ++r) {
        for (std::uint32_t c = 0; c < 12; ++c) {
            const std::uint32_t i = r * 13 + c;
            mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + 14, i, i + 14, i + 13});
        }
    }
    return mesh;
}

std::vector<Mesh> allMeshes()
{
    return {sphereMesh(), dashedGridMesh(), tagMesh(), labelPatchMesh()};
}

std::string vertexBytes(const Mesh &mesh) { return littleEndianBytes(mesh.vertices); }
std::string indexBytes(const Mesh &mesh) { return littleEndianBytes(mesh.indices); }

} // namespace meshgen
