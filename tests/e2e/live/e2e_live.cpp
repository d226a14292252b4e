// End to end: the real Tolvar from (a copy of) the run folder, under the simulated
// instrument's runner and an X server of its own, driven from outside with xdotool:
// scan, start, watch, stop, start, scan and at once SIGTERM. Checks colours inside the panels' rectangles of the
// screen and keeps the last screenshot beside the test as an artefact.
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <cstdio>

#include "e2edriver.h"

namespace {

int checks = 0;
int failures = 0;

void check(bool ok, const QString &what)
{
    std::fprintf(stderr, "%s: %s\n", ok ? "ok" : "FAILED", qPrintable(what));
    ++checks;
    if (!ok)
        ++failures;
}

// A click at p in the window, and time for the program to answer it.
void click(const QRect &window, QPoint p)
{
    e2e::click(window.topLeft() + p);
    e2e::pause(300);
}

// A pixel of the colour c, however thin or antialiased the line: the same hue, clearly
// coloured (the dark style's backgrounds, grids and texts are all grey).
bool sameHue(QRgb pixel, QColor c)
{
    const QColor p = QColor::fromRgb(pixel);
    if (p.hsvSaturationF() < 0.4 || p.valueF() < 0.25)
        return false;
    const int d = qAbs(p.hsvHue() - c.hsvHue());
    return qMin(d, 360 - d) <= 12;
}

// How many pixels inside r (window coordinates) have the hue of c.
int countColour(const QImage &screen, const QRect &window, QRect r, QColor c)
{
    const QRect asked = r;
    r.translate(window.topLeft());
    r &= screen.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += sameHue(screen.pixel(x, y), c);
    std::fprintf(stderr, "  %d pixels of %s in (%d, %d, %d x %d)\n", n, qPrintable(c.name()), asked.x(), asked.y(),
                 asked.width(), asked.height());
    return n;
}

int countChanged(const QImage &a, const QImage &b, const QRect &window, const QRect &r)
{
    return e2e::changedPixels(a, b, r.translated(window.topLeft()));
}

// Places in the 1700 x 1160 window, from its form: the two columns below the control
// menu, the status bar 30 at the bottom.
const QRect kStatusDot(1, 1115, 60, 40);
const QRect kReadout(11, 181, 500, 200);
const QRect kEllipse(11, 380, 500, 720);
// The plot areas of the first three panels of the curve page (below their colour swatches).
const QRect kStokesPlot(540, 305, 1120, 230);
const QRect kAnglePlot(540, 594, 1120, 206);
const QRect kDopPlot(540, 870, 1120, 205);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString artefacts = QStringLiteral(ARTEFACT_DIR);

    // A copy of the run folder, so that config.ini and log/ of this run are its own.
    QTemporaryDir runDir;
    if (!runDir.isValid() || !e2e::copyRunFolder(QStringLiteral(ZV_RUN_DIR), runDir.path())) {
        std::fprintf(stderr, "could not copy the run folder\n");
        return 1;
    }

    QProcess simrun;
    simrun.setWorkingDirectory(runDir.path());
    simrun.setProcessEnvironment(e2e::programEnvironment());
    simrun.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray runnerOutput;
    QObject::connect(&simrun, &QProcess::readyReadStandardError, [&] { runnerOutput += simrun.readAllStandardError(); });
    // Elliptical light turning about S3: curves, numbers and ellipse keep moving.
    simrun.start(QStringLiteral(SIMRUN), {"-n", "1", "--light", "2000,0.6,0.64,0.48", "--drift", "20", "--", "./Tolvar"});
    if (!simrun.waitForStarted()) {
        std::fprintf(stderr, "could not start the runner\n");
        return 1;
    }
    QRect w;
    check(e2e::waitUntil([&] { return (w = e2e::windowGeometry("^Polarimeter$")).isValid(); }, 30000),
          "the main window appears");
    if (!w.isValid()) {
        e2e::killTree(simrun.processId());
        simrun.waitForFinished();
        std::fprintf(stderr, "%s", runnerOutput.constData());
        return 1;
    }
    check(w.size() == QSize(1700, 1160),
          QString("the window is 1700 x 1160 (%1 x %2)").arg(w.width()).arg(w.height()));
    e2e::pause(1000);
    const QImage before = e2e::grabScreen(artefacts + "/tolvar_before_scan.png");

    click(w, e2e::kScanButton);
    const QColor green(50, 177, 108);
    check(e2e::waitUntil([&] { return countColour(e2e::grabScreen(artefacts + "/tolvar_scan.png"), w, kStatusDot, green) > 100; },
                         15000),
          "the status bar's dot turns green after the scan");

    click(w, e2e::kStartButton);
    auto runnerSays = [&](const char *text) {
        runnerOutput.clear();
        simrun.write("status\n");
        return e2e::waitUntil([&] { return runnerOutput.contains(text); }, 5000);
    };
    check(runnerSays(" sampling:"), "the instrument samples after the start button");
    e2e::pause(3000);
    const QImage first = e2e::grabScreen(artefacts + "/tolvar_live_1.png");
    e2e::pause(1500);
    const QImage shot = e2e::grabScreen(artefacts + "/tolvar_live.png");

    // The power plot lies below the fold of the curve page's scroll area.
    const QColor s1(0x80, 0x80, 0x00), s2(0xff, 0x45, 0x00), s3(0xc7, 0x15, 0x85), azimuth(0, 0xff, 0), dop(0, 0, 0xff);
    check(countColour(shot, w, kStokesPlot, s1) > 200, "the S1 curve is drawn");
    check(countColour(shot, w, kStokesPlot, s2) > 200, "the S2 curve is drawn");
    check(countColour(shot, w, kStokesPlot, s3) > 200, "the S3 curve is drawn");
    check(countColour(shot, w, kAnglePlot, azimuth) > 200, "the azimuth curve is drawn");
    check(countColour(shot, w, kDopPlot, dop) > 200, "the DOP curve is drawn");
    check(countColour(shot, w, kEllipse, QColor(0, 0, 180)) > 200, "the ellipse is drawn");
    check(countChanged(first, shot, w, kStokesPlot) > 500, "the curves advance");
    check(countChanged(first, shot, w, kEllipse) > 100, "the ellipse turns");
    check(countChanged(before, shot, w, kReadout) > 200, "the read-out shows values");

    click(w, e2e::kStartButton);
    check(runnerSays("transfers in/out") && !runnerOutput.contains(" sampling:"),
          "the instrument stops sampling after the stop button");

    // Sampling again, a scan click, and at once SIGTERM: the window closes as the close
    // button would while the scan holds the worker; the program still ends cleanly.
    click(w, e2e::kStartButton);
    check(runnerSays(" sampling:"), "the instrument samples again");
    e2e::click(w.topLeft() + e2e::kScanButton);
    check(e2e::terminate(simrun, 30000), "the program ends after SIGTERM");
    check(simrun.exitStatus() == QProcess::NormalExit && simrun.exitCode() == 0,
          QString("the program's exit code is 0 (%1)").arg(simrun.exitCode()));
    if (failures)
        std::fprintf(stderr, "--- runner output ---\n%s\n", runnerOutput.constData());
    std::fprintf(stderr, "%d passed, %d failed\n", checks - failures, failures);
    return failures ? 1 : 0;
}
