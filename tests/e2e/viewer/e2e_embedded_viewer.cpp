// The two programs together: Tolvar (from a copy of the run folder) starts Orbelune,
// which joins it and shows inside the main window's left column; when Tolvar is
// killed, Orbelune notices and ends with code 0. The test is a child subreaper, so the
// detached viewer becomes its child and its exit can be waited for.
#include "e2edriver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 30000;

using e2e::readFile;
using e2e::shareOfColour;
using e2e::waitUntil;
using e2e::windowGeometry;

// The Orbelune process that Tolvar started: its child, in a session of its own; once
// Tolvar is gone it is handed to the nearest subreaper, this test.
pid_t findViewer(pid_t parent)
{
    for (qint64 child : e2e::childrenOf(parent))
        if (readFile(QString("/proc/%1/comm").arg(child)) == "Orbelune\n")
            return pid_t(child);
    return 0;
}

TEST(EmbeddedViewer, ShowsInTheLeftColumnAndEndsWithTheApplication)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QTemporaryDir runDir, tmpDir;
    ASSERT_TRUE(runDir.isValid() && tmpDir.isValid());
    ASSERT_TRUE(e2e::copyRunFolder(QStringLiteral(ZV_RUN_DIR), runDir.path()));

    QProcess tolvar;
    tolvar.setWorkingDirectory(runDir.path());
    QProcessEnvironment env = e2e::programEnvironment();
    env.insert("TMPDIR", tmpDir.path());
    tolvar.setProcessEnvironment(env);
    tolvar.start(runDir.filePath("Tolvar"), QStringList());
    ASSERT_TRUE(tolvar.waitForStarted(kWaitMs));

    // The viewer logs (and flushes) the first sphere position once it is embedded.
    const QString viewerLog = runDir.filePath("log/orbelune.log");
    std::vector<QRect> areas;
    ASSERT_TRUE(waitUntil([&] { return !(areas = e2e::spherePositions(readFile(viewerLog))).empty(); }, kWaitMs))
        << readFile(viewerLog).constData();
    const QRect sphereArea = areas.front();
    EXPECT_GE(sphereArea.width(), 300);
    EXPECT_GE(sphereArea.height(), 330);

    const pid_t viewer = findViewer(pid_t(tolvar.processId()));
    ASSERT_GT(viewer, 0);

    // The viewer's own window lies exactly on the sphere area: it is the container's
    // content, not a window of its own beside the application.
    QRect viewerWindow;
    EXPECT_TRUE(waitUntil([&] { return (viewerWindow = windowGeometry("^Orbelune$")) == sphereArea; }, kWaitMs))
        << "viewer window " << viewerWindow.x() << "," << viewerWindow.y() << " " << viewerWindow.width() << "x"
        << viewerWindow.height() << ", sphere area " << sphereArea.x() << "," << sphereArea.y() << " "
        << sphereArea.width() << "x" << sphereArea.height();

    QThread::msleep(1000);  // a few of the viewer's 30 ms repaints at its new size
    // Inside that rectangle: the viewer's title bar and the sphere view's background
    // (the top right corner, which the sphere never reaches); around it the column.
    const QString shot = QStringLiteral(ARTEFACT_DIR "/tolvar_with_viewer.png");
    QImage screen;
    const QRect title(sphereArea.left() + 150, sphereArea.top() + 5, sphereArea.width() - 230, 20);
    const QRect corner(sphereArea.right() - 60, sphereArea.top() + 40, 50, 40);
    EXPECT_TRUE(waitUntil([&] {
        QProcess::execute(QStringLiteral(GRABSCREEN), {shot});
        screen = QImage(shot);
        return shareOfColour(screen, title, QColor(0x27, 0x29, 0x2D)) > 0.9
               && shareOfColour(screen, corner, QColor(39, 40, 45)) > 0.9;
    }, kWaitMs)) << "title " << shareOfColour(screen, title, QColor(0x27, 0x29, 0x2D)) << ", sphere corner "
                 << shareOfColour(screen, corner, QColor(39, 40, 45)) << "; see " << shot.toStdString();

    // The expand round trip: the viewer's button asks, the application lays the column
    // out anew and reports the new sphere area, which the viewer's window then fills.
    const auto lastArea = [&] {
        const std::vector<QRect> all = e2e::spherePositions(readFile(viewerLog));
        return all.empty() ? QRect() : all.back();
    };
    const QPoint expandButton = sphereArea.topRight() + QPoint(-44, 15);
    e2e::click(expandButton);
    QRect expanded;
    EXPECT_TRUE(waitUntil([&] { return (expanded = lastArea()).width() > 2 * sphereArea.width(); }, kWaitMs))
        << "width after expand " << expanded.width();
    EXPECT_TRUE(waitUntil([&] { return windowGeometry("^Orbelune$") == expanded; }, kWaitMs));
    QThread::msleep(500);
    QProcess::execute(QStringLiteral(GRABSCREEN), {QStringLiteral(ARTEFACT_DIR "/tolvar_viewer_expanded.png")});

    QElapsedTimer sinceKill;
    ::kill(tolvar.processId(), SIGKILL);
    sinceKill.start();
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return waitpid(viewer, &status, WNOHANG) == viewer; }, kWaitMs));
    const qint64 lifetime = sinceKill.elapsed();
    tolvar.waitForFinished(kWaitMs);

    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // About one watchdog check (20 ms); the bound leaves room for a stalled machine.
    EXPECT_LT(lifetime, 5000);
    std::fprintf(stderr, "the viewer ended %lld ms after the application was killed\n",
                 static_cast<long long>(lifetime));
    const QByteArray log = readFile(viewerLog);
    EXPECT_TRUE(log.contains("[info] <Proc> Check app proc not exist, quit.\r\n")) << log.constData();
    EXPECT_TRUE(log.endsWith("[info] exit\r\n")) << log.constData();
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
