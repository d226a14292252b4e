// The compiled-in meshes and label images against their rules: sizes, counts, sample
// vertices and indices computed here independently, and the label colours.
#include <QFile>
#include <QImage>
#include <QVector3D>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Degrees are turned into radians here because the mesh layouts below are described in degree
// steps of 3.6, 7.2 and 1.5.
constexpr double kPi = 3.14159265358979323846;
double rad(double degrees) { return degrees * kPi / 180.0; }

// Reads the whole file as 4-byte words, and any trailing bytes short of a full word are dropped. A
// file that cannot be opened gives an empty vector, so the size assertions in the first test fail
// for it instead of reading anything.
template <typename T>
std::vector<T> readWords(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<T> words(static_cast<size_t>(bytes.size()) / 4);
    // The files are little-endian, like every machine this builds on.
    std::memcpy(words.data(), bytes.constData(), words.size() * 4);
    return words;
}

// The expected layout of one mesh's vertex and index files. The byte sizes are four times the word
// counts, for example 31212 bytes = 7803 floats = 2601 vertices of 3 floats.
struct MeshFiles {
    const char *name;
    int vertexBytes, vertexCount, indexBytes, indexCount, floatsPerVertex;
};

// The counts follow from each mesh's grid: sphere 51 x 51 vertices and 50 x 50 cells of 6 indices,
// dashed 8 curves of 241 points, tag 3 circles of 241 points, and direct 13 x 16 vertices of
// position plus texture coordinates.
const MeshFiles kMeshes[] = {
    {"sphere", 31212, 2601, 60000, 15000, 3},
    {"dashed", 23136, 1928, 5120, 1280, 3},
    {"tag", 8676, 723, 4800, 1200, 3},
    {"direct", 4160, 208, 4320, 1080, 5},
};

class MeshTest : public ::testing::Test
{
protected:
    static std::vector<float> vertices(const char *name)
    {
        return readWords<float>(QStringLiteral(":/vertex/%1Vertex.data").arg(name));
    }
    static std::vector<std::uint32_t> indices(const char *name)
    {
        return readWords<std::uint32_t>(QStringLiteral(":/vertex/%1Indices.data").arg(name));
    }
    // Vertex i starts at float stride * i. The direct mesh passes stride 5 so its two trailing
    // texture floats are skipped.
    static QVector3D point(const std::vector<float> &v, int i, int stride = 3)
    {
        return {v[stride * i], v[stride * i + 1], v[stride * i + 2]};
    }
    static void expectPoint(const std::vector<float> &v, int i, double x, double y, double z, int stride = 3)
    {
        const QVector3D p = point(v, i, stride);
        EXPECT_NEAR(p.x(), x, 1e-6) << "vertex " << i;
        EXPECT_NEAR(p.y(), y, 1e-6) << "vertex " << i;
        EXPECT_NEAR(p.z(), z, 1e-6) << "vertex " << i;
    }
    // The caller must keep from + n within the vector, since no bounds are checked.
    static std::vector<std::uint32_t> slice(const std::vector<std::uint32_t> &v, size_t from, size_t n)
    {
        return std::vector<std::uint32_t>(v.begin() + from, v.begin() + from + n);
    }
};

TEST_F(MeshTest, FilesHaveTheirSizesAndEveryIndexNamesAVertexOnTheUnitSphere)
{
    for (const MeshFiles &mesh : kMeshes) {
        SCOPED_TRACE(mesh.name);
        const std::vector<float> v = vertices(mesh.name);
        const std::vector<std::uint32_t> idx = indices(mesh.name);
        // These are ASSERTs because the per-vertex loop below indexes the vector by
        // mesh.vertexCount and must not run on a short file.
        ASSERT_EQ(static_cast<int>(v.size() * 4), mesh.vertexBytes);
        ASSERT_EQ(static_cast<int>(idx.size() * 4), mesh.indexBytes);
        EXPECT_EQ(static_cast<int>(v.size()) / mesh.floatsPerVertex, mesh.vertexCount);
        EXPECT_EQ(static_cast<int>(idx.size()), mesh.indexCount);
        for (int i = 0; i < mesh.vertexCount; ++i)
            ASSERT_NEAR(point(v, i, mesh.floatsPerVertex).length(), 1.0f, 2e-6) << "vertex " << i;
        // Every index must be below the vertex count, so no triangle or line refers past the
        // vertex data.
        for (std::uint32_t index : idx)
            ASSERT_LT(index, static_cast<std::uint32_t>(mesh.vertexCount));
    }
}

TEST_F(MeshTest, SphereRunsFromPoleToPoleWithTwoTrianglesPerCell)
{
    const std::vector<float> v = vertices("sphere");
    const std::vector<std::uint32_t> idx = indices("sphere");
    // The sphere grid has 51 rows from theta 0 to 180 in steps of 3.6 and 51 columns from phi 0 to
    // 360 in steps of 7.2. Vertex (row, column) sits at row * 51 + column.
    expectPoint(v, 0, 0, 1, 0);              // row 0: +y pole
    // Checking column 7 rather than column 0 shows that a pole row's later vertices also collapse
    // onto the pole.
    expectPoint(v, 50 * 51 + 7, 0, -1, 0);   // row 50: -y pole
    expectPoint(v, 25 * 51, 0, 0, 1);        // equator, phi 0: +z
    // Row 10, column 13: theta 36, phi 93.6.
    const double t = rad(36), p = rad(93.6);
    // Here theta = 10 x 3.6 = 36 and phi = 13 x 7.2 = 93.6. Their sines and cosines give x = sin t
    // sin p, y = cos t and z = sin t cos p, so phi is measured from +z towards +x.
    expectPoint(v, 10 * 51 + 13, std::sin(t) * std::sin(p), std::cos(t), std::sin(t) * std::cos(p));
    // The seam column is duplicated rather than wrapped, so each row has its own closing vertex.
    for (int row = 0; row <= 50; ++row)
        EXPECT_EQ(point(v, row * 51 + 50), point(v, row * 51)) << "column 50 repeats column 0, row " << row;
    // Cell (row 0, column 0) is split into the triangles (0, 51, 52) and (0, 52, 1), where 51 and
    // 52 are the next row's first two vertices.
    EXPECT_EQ(slice(idx, 0, 6), (std::vector<std::uint32_t>{0, 51, 52, 0, 52, 1}));
    const std::uint32_t i = 49 * 51 + 49; // last cell
    // There are 2500 cells of 6 indices each, giving 15000 indices. The final six indices come
    // from cell (49, 49), whose corner is vertex 2548.
    EXPECT_EQ(slice(idx, idx.size() - 6, 6), (std::vector<std::uint32_t>{i, i + 51, i + 52, i, i + 52, i + 1}));
}

TEST_F(MeshTest, DashedGridHasFourMeridiansAndFourParallelsIn3DegreeDashes)
{
    const std::vector<float> v = vertices("dashed");
    const std::vector<std::uint32_t> idx = indices("dashed");
    // Meridian 0 at phi 60 (from +z towards +x), at a = 1.5 * 20 = 30.
    const double a = rad(30), p60 = rad(60);
    // Each of the 8 curves has 241 points, one every 1.5 degrees over 360 with the last repeating
    // the first. Curve c's point k is therefore vertex c * 241 + k, and k = 20 gives a = 30.
    expectPoint(v, 20, std::sin(a) * std::sin(p60), std::cos(a), std::sin(a) * std::cos(p60));
    // Meridian 3 at phi -60.
    expectPoint(v, 3 * 241 + 20, -std::sin(a) * std::sin(p60), std::cos(a), std::sin(a) * std::cos(p60));
    // Parallel 5 (y = 0.5) at a = 90: (0, 0.5, rho).
    expectPoint(v, 5 * 241 + 60, 0, 0.5, std::sqrt(0.75));
    // Parallel 7 (y = -0.70710678) at a = 0.
    expectPoint(v, 7 * 241, std::sqrt(1 - 0.70710678 * 0.70710678), -0.70710678, 0);
    for (int curve = 0; curve < 8; ++curve)
        EXPECT_EQ(point(v, curve * 241 + 240), point(v, curve * 241)) << "curve " << curve << " closes";
    // Two 1.5-degree segments drawn, four left out: 40 dashes per curve.
    const std::uint32_t b = 2 * 241;
    // Curve 2's indices begin at 2 x 160, because each curve has 40 dashes of 2 segments and 2
    // indices per segment. Each dash covers points k..k+2, and the next dash starts 6 points on.
    EXPECT_EQ(slice(idx, 2 * 160, 8), (std::vector<std::uint32_t>{b, b + 1, b + 1, b + 2, b + 6, b + 7, b + 7, b + 8}));
    // Indices 1278 and 1279 are the last pair. They are the second segment of curve 7's last dash,
    // which starts at point 234.
    EXPECT_EQ(slice(idx, 1278, 2), (std::vector<std::uint32_t>{7 * 241 + 235, 7 * 241 + 236}));
}

TEST_F(MeshTest, TagsAreThreeDashDottedCoordinateCircles)
{
    const std::vector<float> v = vertices("tag");
    const std::vector<std::uint32_t> idx = indices("tag");
    // Point 10 on each circle is at 15 degrees. Circle 0 lies in the xy plane, circle 1 in the yz
    // plane and circle 2 in the xz plane.
    const double a = rad(1.5 * 10);
    expectPoint(v, 10, std::sin(a), std::cos(a), 0);
    expectPoint(v, 241 + 10, 0, std::cos(a), std::sin(a));
    expectPoint(v, 482 + 10, std::cos(a), 0, std::sin(a));
    for (int circle = 0; circle < 3; ++circle)
        EXPECT_EQ(point(v, circle * 241 + 240), point(v, circle * 241)) << "circle " << circle << " closes";
    // Per 18 degrees: k = 0 (a 1.5-degree dot), gap, k = 2..4 (a 4.5-degree dash), gap,
    // k = 6..11 (a 9-degree dash).
    EXPECT_EQ(slice(idx, 0, 20), (std::vector<std::uint32_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9,
                                                              9, 10, 10, 11, 11, 12}));
    // Index 400 is where circle 1's indices begin, at its first point, vertex 241.
    EXPECT_EQ(slice(idx, 400, 2), (std::vector<std::uint32_t>{241, 242}));
}

TEST_F(MeshTest, LabelPatchCoversItsWindowAroundPlusZWithTextureCoordinates)
{
    const std::vector<float> v = vertices("direct");
    const std::vector<std::uint32_t> idx = indices("direct");
    // Vertex (r, c) is r * 13 + c in a 16-row, 13-column grid. Lambda spans -0.04605..0.04605
    // across the columns and beta spans -0.0567..0.0567 up the rows, while the texture coordinates
    // run 0..1 as c / 12 and r / 15.
    auto expectVertex = [&](int r, int c) {
        const double lambda = -0.04605 + 0.0921 * c / 12, beta = -0.0567 + 0.1134 * r / 15;
        const int i = r * 13 + c;
        expectPoint(v, i, std::cos(beta) * std::sin(lambda), std::sin(beta), std::cos(beta) * std::cos(lambda), 5);
        EXPECT_NEAR(v[5 * i + 3], c / 12.0, 1e-7);
        EXPECT_NEAR(v[5 * i + 4], r / 15.0, 1e-7);
    };
    expectVertex(0, 0);   // bottom left: texture (0, 0)
    expectVertex(15, 12); // top right: texture (1, 1)
    expectVertex(7, 5);
    // The first cell joins vertices 0 and 1 with 14 and 13 of the next row, which is 13 wide.
    EXPECT_EQ(slice(idx, 0, 6), (std::vector<std::uint32_t>{0, 1, 14, 0, 14, 13}));
    const std::uint32_t i = 14 * 13 + 11;
    // There are 12 x 15 cells of 6 indices, giving 1080. The last cell, at row 14 and column 11,
    // begins at index 1074.
    EXPECT_EQ(slice(idx, 1074, 6), (std::vector<std::uint32_t>{i, i + 1, i + 14, i, i + 14, i + 13}));
}

TEST(LabelImages, GreyGlyphsOnTransparentTexelsOfTheSameGrey)
{
    for (const char *name : {"H", "V", "Slash", "Backslash", "R", "L"}) {
        SCOPED_TRACE(name);
        const QImage image(QStringLiteral(":/text/Text_%1.png").arg(name));
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), QSize(614, 756));
        ASSERT_TRUE(image.hasAlphaChannel());
        // Without premultiplication, fully transparent texels keep their rgb values. That lets the
        // grey check below cover them too.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888); // not premultiplied
        int opaque = 0, transparent = 0, otherGrey = 0;
        for (int y = 0; y < rgba.height(); ++y) {
            const uchar *line = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); ++x) {
                const uchar *px = line + 4 * x;
                // Any texel whose rgb differs from 64, 64, 64 counts as wrong, whatever its alpha.
                if (px[0] != 64 || px[1] != 64 || px[2] != 64)
                    ++otherGrey;
                opaque += px[3] == 255;
                transparent += px[3] == 0;
            }
        }
        EXPECT_EQ(otherGrey, 0) << "every texel, transparent or not, is rgb(64, 64, 64)";
        const int area = 614 * 756;
        // With 464184 texels, a glyph needs more than 23209 fully opaque texels and the background
        // more than 232092 fully transparent ones.
        EXPECT_GT(opaque, area / 20) << "a glyph, not a speck";
        EXPECT_GT(transparent, area / 2) << "on a transparent background";
        for (const QPoint corner : {QPoint(0, 0), QPoint(613, 0), QPoint(0, 755), QPoint(613, 755)})
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
    }
}

// The images are drawn upright (rows top-down); the widget mirrors them for GL. "L" has
// its foot at the bottom right, so its lowest opaque row reaches further right than its
// highest one.
TEST(LabelImages, GlyphsStandUpright)
{
    const QImage image(":/text/Text_L.png");
    ASSERT_FALSE(image.isNull());
    // Only alpha 255 counts as opaque. A row without any fully opaque texel gives -1.
    auto rightmostOpaque = [&](int y) {
        for (int x = image.width() - 1; x >= 0; --x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return x;
        return -1;
    };
    int top = 0, bottom = image.height() - 1;
    // The scan finds the first and last rows holding an opaque texel. The bounds stop it at the
    // image edges if no row qualifies.
    while (top < image.height() && rightmostOpaque(top) < 0)
        ++top;
    while (bottom > 0 && rightmostOpaque(bottom) < 0)
        --bottom;
    ASSERT_LT(top, bottom);
    // The rows compared are 5 inside each end of the glyph. The foot must reach more than 100
    // texels further right than the top does.
    EXPECT_GT(rightmostOpaque(bottom - 5), rightmostOpaque(top + 5) + 100);
}

} // namespace
