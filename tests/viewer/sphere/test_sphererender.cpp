// The sphere widget drawn by a real GL 3.3 core context (Mesa under Xvfb): the context
// it gets, the empty sphere, the labels for each view preset, the trace's dots and
// lines, and the resize hand-shake. Pixels are checked where the widget's own matrices
// project known points, with tolerances: no stored images.
#include "glrenderer.h"
#include "spherewidget.h"
#include "startup.h"
#include "viewerlog.h"
#include "../viewertestsupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QtMath>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 600;
QTemporaryDir *logFolder = nullptr;

bool legacyGlRun() { return qEnvironmentVariableIsSet("SPHERE_TEST_LEGACY_GL"); }
const QColor kBackground(39, 40, 45);

class SphereRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = std::make_unique<SphereWidget>();
        widget->resize(kSize, kSize);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        ASSERT_TRUE(widget->isGlReady());
    }

    QImage grab() { return widget->grabFramebuffer(); }

    // Where the widget's own projection and view put a world point, in pixels.
    QPoint toPixel(const QVector3D &world) const
    {
        const QVector3D ndc = (widget->projectionMatrix() * widget->viewMatrix()).map(world);
        return QPoint(static_cast<int>(std::lround((ndc.x() + 1) / 2 * widget->width())),
                      static_cast<int>(std::lround((1 - ndc.y()) / 2 * widget->height())));
    }

    QColor at(const QImage &image, const QVector3D &world) const { return image.pixelColor(toPixel(world)); }

    // A point of a label's patch at texture position (u, v), v = 0 at the glyph's foot.
    static QVector3D labelPoint(SphereLabel label, float u, float v)
    {
        const double lambda = -0.04605 + 0.0921 * u, beta = -0.0567 + 0.1134 * v;
        const QVector3D onPatch(std::cos(beta) * std::sin(lambda), std::sin(beta), std::cos(beta) * std::cos(lambda));
        return labelModelMatrix(label).map(onPatch);
    }

    // The sphere's lit grey over the background at a visible point of its front.
    QColor sphereGrey(const QVector3D &p) const
    {
        const float diff = QVector3D::dotProduct(p.normalized(), (widget->cameraPosition() - p).normalized());
        const float grey = std::min(1.0f, (0.1f + 0.7f * diff + 0.3f) * 0.8784f);
        auto blend = [&](int background) { return static_cast<int>(std::lround(255 * (0.7f * grey) + 0.3f * background)); };
        return QColor(blend(kBackground.red()), blend(kBackground.green()), blend(kBackground.blue()));
    }

    std::unique_ptr<SphereWidget> widget;
};

::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 8)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << ", expected about "
                                         << expected.name().toStdString();
}

bool isLabelInk(const QColor &c) { return c.red() < 110 && c.green() < 110 && std::abs(c.red() - c.blue()) < 20; }
// Dominant colours, as dimmer light towards the rim still leaves them plain.
bool isTraceBlue(const QColor &c) { return c.blue() > 150 && c.red() < 90 && c.green() < 90; }
bool isGreen(const QColor &c) { return c.green() > 150 && c.red() < 90 && c.blue() < 90; }
bool isYellow(const QColor &c)
{
    return c.red() > 150 && c.green() > 150 && c.blue() < 90 && std::abs(c.red() - c.green()) < 40;
}
bool isRed(const QColor &c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }

QVector3D onSphere(float x, float y) { return QVector3D(x, y, std::sqrt(1 - x * x - y * y)); }

TEST_F(SphereRender, ContextIsCoreAndKeepsWideLines)
{
    widget->makeCurrent();
    QOpenGLContext *context = widget->context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->format().profile(), QSurfaceFormat::CoreProfile);
    EXPECT_GE(context->format().version(), qMakePair(3, 3));
    auto *gl = context->versionFunctions<QOpenGLFunctions_3_3_Core>();
    ASSERT_NE(gl, nullptr);
    GLint flags = 0;
    gl->glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_EQ(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT, 0) << "a forward-compatible context drops wide lines";
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    gl->glLineWidth(8);
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl->glLineWidth(1);
    widget->doneCurrent();
}

TEST_F(SphereRender, EmptySphereIsALitGreyDiscWithTheHLabelFacingTheCamera)
{
    const QImage image = grab();
    ASSERT_EQ(image.size(), QSize(kSize, kSize));
    // Outside the sphere only the clear colour.
    EXPECT_TRUE(near(image.pixelColor(5, 5), kBackground, 2));
    EXPECT_TRUE(near(image.pixelColor(kSize - 5, kSize / 2), kBackground, 2));
    // Front points away from the grid, the circles and the labels: the lit grey.
    for (const QVector3D &p : {onSphere(0.68f, 0.25f), onSphere(-0.2f, -0.75f), onSphere(0.82f, -0.4f)})
        EXPECT_TRUE(near(at(image, p), sphereGrey(p))) << p.x() << ", " << p.y();
    // The H, upright, at +z: its stems are ink, the space between them above the bar is not.
    EXPECT_TRUE(isLabelInk(at(image, labelPoint(SphereLabel::H, 0.24f, 0.75f))));
    EXPECT_TRUE(isLabelInk(at(image, labelPoint(SphereLabel::H, 0.76f, 0.25f))));
    EXPECT_TRUE(isLabelInk(at(image, labelPoint(SphereLabel::H, 0.5f, 0.5f)))) << "the bar";
    EXPECT_FALSE(isLabelInk(at(image, labelPoint(SphereLabel::H, 0.5f, 0.75f))));
    EXPECT_FALSE(isLabelInk(at(image, labelPoint(SphereLabel::H, 0.5f, 0.25f))));
}

// Each preset brings its label to the middle of the picture, ink on the sphere.
TEST_F(SphereRender, EachPresetShowsItsLabelInTheMiddle)
{
    const struct {
        SphereLabel label;
        float pitch, yaw;
    } presets[] = {
        {SphereLabel::R, -90, 0}, {SphereLabel::L, 90, 0},      {SphereLabel::H, 0, 0},
        {SphereLabel::V, 0, 180}, {SphereLabel::Slash, 0, 90}, {SphereLabel::Backslash, 0, 270},
    };
    for (const auto &preset : presets) {
        SCOPED_TRACE(static_cast<int>(preset.label));
        widget->SlotSetPitchYaw(preset.pitch, preset.yaw);
        const QImage image = grab();
        int ink = 0, samples = 0;
        for (float u = 0.05f; u < 1; u += 0.05f)
            for (float v = 0.05f; v < 1; v += 0.05f, ++samples)
                ink += isLabelInk(at(image, labelPoint(preset.label, u, v)));
        EXPECT_GT(ink, samples / 20);
        EXPECT_LT(ink, samples * 8 / 10);
        // Beside the label, off the coordinate circle that runs through it (a line drawn
        // without multisampling is as dark as ink).
        EXPECT_FALSE(isLabelInk(at(image, labelPoint(preset.label, -0.6f, 0.25f)))) << "beside the label";
    }
}

// The L seen from below (camera on -S3) still stands upright: foot at the bottom right.
TEST_F(SphereRender, LabelsAreNotMirrored)
{
    widget->SlotSetPitchYaw(90, 0);
    const QImage image = grab();
    EXPECT_TRUE(isLabelInk(at(image, labelPoint(SphereLabel::L, 0.75f, 0.2f))));
    EXPECT_FALSE(isLabelInk(at(image, labelPoint(SphereLabel::L, 0.75f, 0.8f))));
    EXPECT_TRUE(isLabelInk(at(image, labelPoint(SphereLabel::L, 0.3f, 0.8f))));
}

TEST_F(SphereRender, TraceDotsTakeTheirDopColoursAndTheFirstPointAloneIsNotDrawn)
{
    widget->slotUpdateTraceSettings(200, 0, 8);
    const QVector3D a = onSphere(-0.5f, 0.3f), b = onSphere(0.5f, 0.3f), c = onSphere(0.0f, -0.55f);
    widget->addStokesPoint(a.x(), a.y(), a.z(), 90);
    QImage image = grab();
    EXPECT_TRUE(near(at(image, a), sphereGrey(a))) << "one point: no segment, no dot";

    widget->addStokesPoint(b.x(), b.y(), b.z(), 110);
    widget->addStokesPoint(c.x(), c.y(), c.z(), 100);
    image = grab();
    EXPECT_TRUE(isGreen(at(image, a))) << at(image, a).name().toStdString();
    EXPECT_TRUE(isRed(at(image, b))) << at(image, b).name().toStdString();
    EXPECT_TRUE(isYellow(at(image, c))) << at(image, c).name().toStdString();
    // No lines at "Invisible": the middle of a-b is plain sphere.
    const QVector3D middle = onSphere(0.0f, 0.3f);
    EXPECT_TRUE(near(at(image, (a + b) / 2), sphereGrey(middle), 12));

    widget->slotUpdateTraceSettings(200, 0, 0);
    image = grab();
    EXPECT_TRUE(near(at(image, a), sphereGrey(a))) << "dots invisible too: nothing of the trace";
}

// Each dot is drawn once: the inner points of a trace look like its two ends (a dot
// drawn twice blends over itself and loses the sphere's grey under it).
TEST_F(SphereRender, InnerDotsLookLikeTheEndDots)
{
    widget->slotUpdateTraceSettings(200, 0, 8);
    // On a ring around the camera's axis, between the grid lines: the same light and the
    // same sphere under each.
    const float ring = std::sin(qDegreesToRadians(25.0f)), depth = std::cos(qDegreesToRadians(25.0f));
    std::vector<QVector3D> points;
    for (float turn : {45.0f, 135.0f, 225.0f, 315.0f}) {
        const float a = qDegreesToRadians(turn);
        points.emplace_back(ring * std::cos(a), ring * std::sin(a), depth);
        widget->addStokesPoint(points.back().x(), points.back().y(), points.back().z(), 90);
    }
    const QImage image = grab();
    const QColor end = at(image, points.front());
    ASSERT_TRUE(isGreen(end)) << end.name().toStdString();
    for (const QVector3D &p : points)
        EXPECT_TRUE(near(at(image, p), end, 6)) << p.x() << ", " << p.y();
}

TEST_F(SphereRender, TwoPointTraceAtLineSize8IsAbout8PixelsThick)
{
    widget->slotUpdateTraceSettings(200, 8, 0);
    const QVector3D a = onSphere(-0.45f, 0.35f), b = onSphere(0.45f, 0.35f);
    widget->addStokesPoint(a.x(), a.y(), a.z(), 100);
    widget->addStokesPoint(b.x(), b.y(), b.z(), 100);
    const QImage image = grab();
    const QPoint across = toPixel(a + 0.3f * (b - a));
    int thickness = 0;
    for (int y = across.y() - 20; y <= across.y() + 20; ++y)
        thickness += isTraceBlue(image.pixelColor(across.x(), y));
    EXPECT_GE(thickness, 6);
    EXPECT_LE(thickness, 10);
}

// A shorter length takes effect at the next paint: only the newest points stay.
TEST_F(SphereRender, NewLengthKeepsOnlyPointsAddedAfterIt)
{
    widget->slotUpdateTraceSettings(200, 0, 8);
    const QVector3D points[] = {onSphere(-0.6f, -0.2f), onSphere(-0.3f, -0.2f), onSphere(0.0f, -0.3f),
                                onSphere(0.3f, -0.2f), onSphere(0.6f, -0.2f)};
    widget->addStokesPoint(points[0].x(), points[0].y(), points[0].z(), 90);
    grab();
    widget->slotUpdateTraceSettings(3, 0, 8);
    EXPECT_EQ(widget->traceCount(), 0);
    for (const QVector3D &p : points)
        widget->addStokesPoint(p.x(), p.y(), p.z(), 90);
    const QImage image = grab();
    EXPECT_FALSE(isGreen(at(image, points[0])));
    EXPECT_FALSE(isGreen(at(image, points[1])));
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(isGreen(at(image, points[i]))) << "point " << i;

    widget->SlotClearData();
    EXPECT_FALSE(isGreen(at(grab(), points[4])));
}

// Points of the circle of angular radius `degrees` around `axis`, from `fromTurn` to
// `toTurn` of the way round.
std::vector<QVector3D> arc(const QVector3D &axis, float degrees, float fromTurn, float toTurn, int n)
{
    const QVector3D a = axis.normalized();
    const QVector3D u = QVector3D::crossProduct(a, QVector3D(1, 0, 0)).normalized();
    const QVector3D v = QVector3D::crossProduct(a, u);
    const float theta = qDegreesToRadians(degrees);
    std::vector<QVector3D> points;
    for (int k = 0; k < n; ++k) {
        const float t = 2 * float(M_PI) * (fromTurn + (toTurn - fromTurn) * k / (n - 1));
        points.push_back(std::cos(theta) * a + std::sin(theta) * (std::cos(t) * u + std::sin(t) * v));
    }
    return points;
}

bool isFitBlack(const QColor &c) { return c.red() < 45 && c.green() < 45 && c.blue() < 45; }

// While measuring only the collected points show (yellow, not their DOP colours); after
// the stop the fitted circle and its centre are drawn black under them, and the trace
// comes back for new points.
TEST_F(SphereRender, ErMeasurementShowsItsPointsThenTheFittedCircle)
{
    widget->slotUpdateTraceSettings(200, 0, 8);
    const QVector3D axis(0.45f, 0.35f, 0.82f);
    widget->setErMode(true);
    widget->setErMeasuring(true);
    const std::vector<QVector3D> collected = arc(axis, 20, 0.0f, 0.45f, 30);
    for (const QVector3D &p : collected)
        widget->addStokesPoint(p.x(), p.y(), p.z(), 90); // a green trace, were it drawn
    QImage image = grab();
    for (int i : {3, 15, 26})
        EXPECT_TRUE(isYellow(at(image, collected[i]))) << "point " << i << " " << at(image, collected[i]).name().toStdString();

    QSignalSpy fitted(widget.get(), &SphereWidget::signalCircleFitterResult);
    widget->setErMeasuring(false);
    ASSERT_EQ(fitted.count(), 1);
    ASSERT_TRUE(fitted.at(0).at(0).toBool());
    image = grab();
    const std::vector<QVector3D> rest = arc(axis, 20, 0.55f, 0.95f, 5);
    for (const QVector3D &p : rest)
        EXPECT_TRUE(isFitBlack(at(image, p))) << at(image, p).name().toStdString();
    EXPECT_TRUE(isFitBlack(at(image, std::cos(qDegreesToRadians(20.0f)) * axis.normalized()))) << "the centre";
    EXPECT_TRUE(isYellow(at(image, collected[15]))) << "the points stay on top";

    const QVector3D a = onSphere(-0.6f, -0.3f), b = onSphere(-0.3f, -0.6f);
    widget->addStokesPoint(a.x(), a.y(), a.z(), 90);
    widget->addStokesPoint(b.x(), b.y(), b.z(), 90);
    EXPECT_TRUE(isGreen(at(grab(), a))) << "the trace shows again once the measurement stopped";
}

// Points arriving between paints join those already drawn; a new measurement draws
// only its own points, even when it has fewer than the last one.
TEST_F(SphereRender, ErPointsAddedBetweenPaintsAndThoseOfTheNextMeasurementShow)
{
    widget->slotUpdateTraceSettings(200, 0, 8);
    const std::vector<QVector3D> first = arc(QVector3D(0.45f, 0.35f, 0.82f), 20, 0.0f, 0.9f, 40);
    const std::vector<QVector3D> second = arc(QVector3D(-0.5f, -0.4f, 0.77f), 15, 0.0f, 0.6f, 12);
    widget->setErMode(true);
    widget->setErMeasuring(true);
    for (size_t i = 0; i < first.size(); ++i) {
        widget->addStokesPoint(first[i].x(), first[i].y(), first[i].z(), 90);
        if (i == 9 || i == 24)
            grab();
    }
    QImage image = grab();
    for (int i : {2, 15, 30, 38})
        EXPECT_TRUE(isYellow(at(image, first[i]))) << "first, point " << i;
    widget->setErMeasuring(false);
    grab();

    widget->setErMeasuring(true);
    for (const QVector3D &p : second)
        widget->addStokesPoint(p.x(), p.y(), p.z(), 90);
    image = grab();
    for (int i : {1, 6, 10})
        EXPECT_TRUE(isYellow(at(image, second[i]))) << "second, point " << i;
    for (int i : {2, 15, 30, 38})
        EXPECT_FALSE(isYellow(at(image, first[i]))) << "first, point " << i;
}

// Moved into another window the widget gets a new context, with new programs and
// buffers and no resize when the size stays: the picture must not change.
TEST_F(SphereRender, MovedToAnotherWindowDrawsTheSameWithItsNewContext)
{
#if defined(__SANITIZE_ADDRESS__)
    // Qt 5 never frees the function tables that the widget's GL-functions base took from
    // a context that goes before the widget: the leak check would report them.
    GTEST_SKIP() << "a widget outliving its context leaks Qt's function tables";
#endif
    widget->slotUpdateTraceSettings(200, 0, 8);
    const QVector3D axis(0.45f, 0.35f, 0.82f);
    const std::vector<QVector3D> collected = arc(axis, 20, 0.0f, 0.45f, 30);
    widget->setErMode(true);
    widget->setErMeasuring(true);
    for (const QVector3D &p : collected)
        widget->addStokesPoint(p.x(), p.y(), p.z(), 90);
    widget->setErMeasuring(false);
    ASSERT_TRUE(widget->fitValid());
    grab();

    QWidget host;
    host.resize(kSize, kSize);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The old context's end is watched, not its address: the new one may take that.
    bool firstGone = false;
    QObject::connect(widget->context(), &QOpenGLContext::aboutToBeDestroyed, [&] { firstGone = true; });
    widget->setParent(&host);
    widget->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstGone && widget->isGlReady(); }, 5000));
    const QImage image = grab();
    const QVector3D grey = onSphere(0.68f, 0.25f);
    EXPECT_TRUE(near(at(image, grey), sphereGrey(grey)));
    for (int i : {3, 15, 26})
        EXPECT_TRUE(isYellow(at(image, collected[i]))) << "point " << i;
    for (const QVector3D &p : arc(axis, 20, 0.55f, 0.95f, 5))
        EXPECT_TRUE(isFitBlack(at(image, p))) << at(image, p).name().toStdString();
    widget->setParent(nullptr);  // the fixture owns it, not the host
}

TEST_F(SphereRender, ResizeAfterExpandPendingSignalsOnce)
{
    QSignalSpy resized(widget.get(), &SphereWidget::SigResize);
    widget->resize(kSize - 50, kSize);
    QTest::qWait(50);
    EXPECT_EQ(resized.count(), 0);
    widget->setExpandPending();
    widget->resize(kSize + 50, kSize);
    if (resized.count() == 0)
        resized.wait(2000);
    EXPECT_EQ(resized.count(), 1);
    widget->resize(kSize, kSize);
    QTest::qWait(50);
    EXPECT_EQ(resized.count(), 1);
}

TEST_F(SphereRender, MouseAndWheelTurnAndZoomTheView)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget.get(), &move);
    // 100 px up at k = 0.21: the sphere turns with the hand, its top away from the eye.
    EXPECT_NEAR(widget->camera().pitch(), 21.0f, 1e-4);
    QWheelEvent wheel(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget.get(), &wheel);
    EXPECT_NEAR(widget->camera().distance(), 3.5f - 1.0f / 12, 1e-5);
    // The eye went down (towards L), and the picture follows: H now lies above the middle.
    EXPECT_LT(widget->cameraPosition().y(), -1.0f);
    EXPECT_LT(toPixel(QVector3D(0, 0, 1)).y(), kSize / 2 - 20);
    EXPECT_TRUE(isLabelInk(at(grab(), labelPoint(SphereLabel::H, 0.24f, 0.5f))));
}

TEST(SphereWidgetLife, WidgetNeverShownHasNoGlAndGoesQuietly)
{
    auto widget = std::make_unique<SphereWidget>();
    widget->addStokesPoint(0, 0, 1, 100);
    widget->SlotSetPitchYaw(-90, 0);
    widget->slotUpdateTraceSettings(100, 2, 2);
    EXPECT_FALSE(widget->isGlReady());
    EXPECT_EQ(widget->traceLength(), 100);
    widget.reset();
}

// A software renderer computes every sample on the CPU at every paint: it draws without.
TEST_F(SphereRender, MultisamplesOnlyOnAHardwareRenderer)
{
    widget->makeCurrent();
    auto *gl = widget->context()->versionFunctions<QOpenGLFunctions_3_3_Core>();
    ASSERT_NE(gl, nullptr);
    const QString renderer = QString::fromLatin1(reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER)));
    GLint samples = -1;
    gl->glGetIntegerv(GL_SAMPLES, &samples);  // of the widget's framebuffer, bound now
    widget->doneCurrent();
    EXPECT_EQ(probedGlRenderer(), renderer) << "the probe saw the renderer the widget got";
    if (isSoftwareRenderer(renderer))
        EXPECT_EQ(samples, 0) << renderer.toStdString();
    else
        EXPECT_GT(samples, 1) << renderer.toStdString();
}

TEST(SphereWidgetLife, WidgetGetsTheDefaultFormatWithTheRenderersSamples)
{
    SphereWidget widget;
    EXPECT_EQ(widget.format().samples(), sphereSampleCount(probedGlRenderer()));
    EXPECT_EQ(widget.format().profile(), QSurfaceFormat::CoreProfile);
    EXPECT_TRUE(widget.format().testOption(QSurfaceFormat::DeprecatedFunctions));
}

// Run in a process of its own whose context is OpenGL 2.1: the widget says so in the
// log and draws nothing, rather than call functions it does not have.
TEST(SphereWithoutCoreGl, LogsAndDrawsNothing)
{
    if (!legacyGlRun())
        GTEST_SKIP() << "needs a process with an OpenGL 2.1 context";
    SphereWidget widget;
    widget.resize(300, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.addStokesPoint(0, 0, 1, 100);
    widget.addStokesPoint(0, 1, 0, 100);
    widget.SlotSetPitchYaw(-90, 0);
    widget.grabFramebuffer();
    EXPECT_FALSE(widget.isGlReady());
    const QByteArray log = flushedViewerLog(logFolder->path());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.contains("<Sphere> No OpenGL 3.3 core functions"));
}

} // namespace

int main(int argc, char **argv)
{
    if (!legacyGlRun())
        setViewerSurfaceFormat();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    logFolder = &folder;
    setupViewerLog(folder.path().toLocal8Bit().constData());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    closeViewerLog();
    return result;
}
