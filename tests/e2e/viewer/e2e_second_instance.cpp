// Two Tolvars of one user (one TMPDIR): the first, under the simulated instrument's
// runner, samples and its embedded Orbelune draws the trace; the second finds the
// socket name taken, starts no viewer of its own and says so. The first one's viewer
// must keep its link: its sphere area goes on changing and its log has no "Disconn".
#include "e2edriver.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kWaitMs = 30000;
// The status bar's connection dot in the 1700 x 1160 main window, and its colour when
// a device is connected.
const QRect kStatusDot(1, 1115, 60, 40);
const QColor kGreen(50, 177, 108);
const QString shot = QStringLiteral(ARTEFACT_DIR "/second_instance.png");

using e2e::readFile;
using e2e::waitUntil;

// Pixels of r that changed within one second.
int changedPerSecond(const QRect &r, const QString &name)
{
    const QImage a = e2e::grabScreen(QStringLiteral(ARTEFACT_DIR "/%1_a.png").arg(name));
    e2e::pause(1000);
    const QImage b = e2e::grabScreen(QStringLiteral(ARTEFACT_DIR "/%1_b.png").arg(name));
    return e2e::changedPixels(a, b, r);
}

// The top-level window of the process: Qt marks its windows with the process id.
QString windowOf(qint64 pid)
{
    QProcess search;
    search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Polarimeter$"});
    search.waitForFinished(kWaitMs);
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
}

TEST(SecondInstance, LeavesTheFirstOnesViewerDrawing)
{
    QTemporaryDir firstDir, secondDir;
    ASSERT_TRUE(firstDir.isValid() && secondDir.isValid());
    ASSERT_TRUE(e2e::copyRunFolder(QStringLiteral(ZV_RUN_DIR), firstDir.path()));
    ASSERT_TRUE(e2e::copyRunFolder(QStringLiteral(ZV_RUN_DIR), secondDir.path()));
    // Both with this test's TMPDIR (a private one), so their socket names meet.
    const QProcessEnvironment env = e2e::programEnvironment();

    QProcess simrun;
    simrun.setWorkingDirectory(firstDir.path());
    simrun.setProcessEnvironment(env);
    QByteArray runnerOutput;
    QObject::connect(&simrun, &QProcess::readyReadStandardError, [&] { runnerOutput += simrun.readAllStandardError(); });
    // Light turning about S3: the trace keeps moving.
    simrun.start(QStringLiteral(SIMRUN), {"-n", "1", "--light", "2000,0.6,0.64,0.48", "--drift", "20", "--", "./Tolvar"});
    ASSERT_TRUE(simrun.waitForStarted(kWaitMs));

    const QString viewerLog = firstDir.filePath("log/orbelune.log");
    std::vector<QRect> areas;
    ASSERT_TRUE(waitUntil([&] { return !(areas = e2e::spherePositions(readFile(viewerLog))).empty(); }, kWaitMs))
        << readFile(viewerLog).constData();
    // The sphere below the viewer's title bar.
    const QRect sphere = areas.front().adjusted(0, 40, 0, 0);
    QRect w;
    ASSERT_TRUE(waitUntil([&] { return (w = e2e::windowGeometry("^Polarimeter$")).isValid(); }, kWaitMs));
    // Scan, until the status dot turns green; start, until the instrument samples.
    const QRect statusDot = kStatusDot.translated(w.topLeft());
    e2e::pause(1000);
    e2e::click(w.topLeft() + e2e::kScanButton);
    EXPECT_TRUE(waitUntil([&] { return e2e::shareOfColour(e2e::grabScreen(shot), statusDot, kGreen) > 0.03; }, kWaitMs))
        << "no device after the scan";
    e2e::pause(500);
    e2e::click(w.topLeft() + e2e::kStartButton);
    EXPECT_TRUE(waitUntil([&] {
        runnerOutput.clear();
        simrun.write("status\n");
        return waitUntil([&] { return runnerOutput.contains(" sampling:"); }, 1000);
    }, kWaitMs)) << runnerOutput.constData();
    e2e::pause(2000);
    const int before = changedPerSecond(sphere, "first_before");

    QProcess second;
    second.setWorkingDirectory(secondDir.path());
    second.setProcessEnvironment(env);
    second.start(secondDir.filePath("Tolvar"), QStringList());
    ASSERT_TRUE(second.waitForStarted(kWaitMs));
    QString secondWindow;
    EXPECT_TRUE(waitUntil([&] { return !(secondWindow = windowOf(second.processId())).isEmpty(); }, kWaitMs));
    // Out of the way of the first one's sphere (there is no window manager).
    QProcess::execute("xdotool", {"windowmove", secondWindow, "600", "0"});
    e2e::pause(2000);
    const int after = changedPerSecond(sphere, "first_after");
    e2e::grabScreen(QStringLiteral(ARTEFACT_DIR "/two_instances.png"));  // for a look
    std::fprintf(stderr, "first instance's sphere area: %d changed pixels per second before the second start, %d after\n",
                 before, after);

    EXPECT_GT(before, 100);
    EXPECT_GT(after, before / 5) << "the first one's viewer stopped drawing";
    EXPECT_FALSE(readFile(viewerLog).contains("Disconn")) << readFile(viewerLog).constData();
    EXPECT_TRUE(second.readAllStandardError().contains("another running server holds the name"));
    EXPECT_FALSE(QFileInfo::exists(secondDir.filePath("log/orbelune.log"))) << "the second one started a viewer";

    e2e::terminate(second, kWaitMs);
    EXPECT_TRUE(e2e::terminate(simrun, kWaitMs));
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
