// Frame time of the sphere view with a full 50,000-point trace: one paintGL (with the
// upload of the window that a 30 ms repaint period brings at the top sampling rate),
// finished on the GPU, against the viewer's repaint period of 30 ms. Beside the frame
// time, the process's CPU per frame: with a software renderer that is the drawing's
// work on all its threads, a steadier figure than the time on a loaded machine.
//
// Needs an X display with OpenGL 3.3 core, e.g.:
//   MESA_GL_VERSION_OVERRIDE=3.3 MESA_GLSL_VERSION_OVERRIDE=330
//     xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/viewer/bench_spherepaint
#include "spherewidget.h"
#include "startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr double kRepaintPeriodMs = 30.0;
// The first case's median as the sphere first landed (llvmpipe under Xvfb, 4 samples,
// dots drawn through the segment pairs), for reference.
constexpr double kLandedPanelMedianMs = 54.0;
constexpr int kPointsPerRepaint = 6; // 190 samples/s for 30 ms
constexpr int kFrames = 60;

class TimedSphere : public SphereWidget
{
public:
    using SphereWidget::paintGL;
};

// A trace that winds round the sphere, front and back, with DOP across the colour ramp.
void addPoint(TimedSphere &sphere, int n)
{
    const float t = n * 0.0031f;
    const float x = std::cos(t) * std::cos(7 * t), y = std::sin(7 * t), z = std::sin(t) * std::cos(7 * t);
    sphere.addStokesPoint(x, y, z, 95.0f + static_cast<float>(n % 100) / 10.0f);
}

struct Result {
    double medianMs, p90Ms, worstMs;
    double cpuMsPerFrame; // the process's CPU, all threads (a software renderer's too)
};

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

Result timeFrames(TimedSphere &sphere, int &next)
{
    std::vector<double> frames;
    sphere.makeCurrent();
    QOpenGLFunctions *gl = sphere.context()->functions();
    const double cpuBefore = processCpuMs();
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int i = 0; i < kPointsPerRepaint; ++i)
            addPoint(sphere, next++);
        QElapsedTimer timer;
        timer.start();
        sphere.paintGL();
        gl->glFinish();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double cpuMs = processCpuMs() - cpuBefore;
    sphere.doneCurrent();
    std::sort(frames.begin(), frames.end());
    return {frames[frames.size() / 2], frames[frames.size() * 9 / 10], frames.back(), cpuMs / kFrames};
}

} // namespace

int main(int argc, char **argv)
{
    setViewerSurfaceFormat();
    QApplication app(argc, argv);
    const struct {
        const char *name;
        QSize size;
        int length, lineSize, dotSize;
    } cases[] = {
        {"panel 400x300, line 4, dots 4", {400, 300}, StokesTrace::kMaxLength, 4, 4},
        {"expanded 1000x900, line 4, dots 4", {1000, 900}, StokesTrace::kMaxLength, 4, 4},
        {"expanded 1000x900, line 8, dots 8", {1000, 900}, StokesTrace::kMaxLength, 8, 8},
        // Where the time goes: the trace's lines, its dots, the sphere alone.
        {"panel 400x300, lines only", {400, 300}, StokesTrace::kMaxLength, 4, 0},
        {"panel 400x300, dots only", {400, 300}, StokesTrace::kMaxLength, 0, 4},
        {"panel 400x300, no trace", {400, 300}, StokesTrace::kMaxLength, 0, 0},
        // The default trace, for comparison.
        {"panel 400x300, 200 points", {400, 300}, StokesTrace::kDefaultLength, 4, 4},
    };
    std::printf("paintGL with a full trace of %d points unless said otherwise, %d new points per frame, %d frames; "
                "goal <= %.0f ms\n",
                StokesTrace::kMaxLength, kPointsPerRepaint, kFrames, kRepaintPeriodMs);
    double panelMedianMs = 0;
    for (const auto &c : cases) {
        TimedSphere sphere;
        sphere.resize(c.size);
        sphere.show();
        if (!QTest::qWaitForWindowExposed(&sphere) || !sphere.isGlReady()) {
            std::fprintf(stderr, "no OpenGL 3.3 core context\n");
            return 1;
        }
        if (&c == cases) {
            sphere.makeCurrent();
            QOpenGLFunctions *gl = sphere.context()->functions();
            GLint samples = 0;
            gl->glGetIntegerv(GL_SAMPLES, &samples);
            std::printf("renderer: %s, %d samples per pixel\n",
                        reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER)), samples);
            sphere.doneCurrent();
        }
        sphere.slotUpdateTraceSettings(c.length, c.lineSize, c.dotSize);
        int next = 0;
        for (; next < c.length; ++next)
            addPoint(sphere, next);
        sphere.grabFramebuffer(); // first frame: buffers sized and the whole trace uploaded
        const Result r = timeFrames(sphere, next);
        std::printf("%-36s median %7.2f ms  p90 %7.2f ms  worst %7.2f ms  median/goal %.2f  cpu/frame %6.2f ms\n",
                    c.name, r.medianMs, r.p90Ms, r.worstMs, r.medianMs / kRepaintPeriodMs, r.cpuMsPerFrame);
        if (&c == cases)
            panelMedianMs = r.medianMs;
    }
    std::printf("\n%s: median/period %.2f now, %.2f as landed (%.0f ms)\n", cases[0].name,
                panelMedianMs / kRepaintPeriodMs, kLandedPanelMedianMs / kRepaintPeriodMs, kLandedPanelMedianMs);
    return 0;
}
