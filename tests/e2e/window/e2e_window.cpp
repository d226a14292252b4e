// The real Tolvar (from a copy of the run folder) with its embedded Orbelune, under the
// simulated instrument's runner, on whatever screen this test's X server has (it runs at
// 1920 x 1200 and at 1920 x 1080): the main window opens at its form's size where the
// screen holds it and inside the screen where it does not; and after the ER mode the
// sphere's expand button still widens the sphere, and its next click narrows it again.
// The screenshots stay beside the test, named by the screen's height.
#include "e2edriver.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kWaitMs = 30000;
const QSize kFormSize(1700, 1160);
// In the window, from the forms: the tools menu and its ER button in the control menu,
// the ER panel's close button at the right end of its 30-pixel title, the status dot
// at the left end of the status bar (35 pixels above the window's lower edge), and the
// sphere's expand button, left of the settings button at the right end of its title.
const QPoint kToolsMenu(311, 82);
const QPoint kErButton(80, 137);
const QPoint kErExit(276, 196);
const QRect kStatusDotFromBottomLeft(15, -35, 30, 20);
const QPoint kExpandFromTopRight(-44, 15);

bool green(const QColor &c)
{
    return c.green() > 150 && c.red() < 100;
}

void printRect(const char *what, const QRect &r)
{
    std::fprintf(stderr, "%s: %d,%d %dx%d\n", what, r.x(), r.y(), r.width(), r.height());
}

class WindowEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runDir.isValid());
        ASSERT_TRUE(e2e::copyRunFolder(QStringLiteral(ZV_RUN_DIR), runDir.path()));
        e2e::prepareRunner(runner, runDir.path());
        runner.start(QStringLiteral(SIMRUN), {"-n", "1", "--", "./Tolvar"});
        ASSERT_TRUE(runner.waitForStarted(kWaitMs));
        // The window is measured once the viewer has joined: the sphere's minimum height
        // is then part of the layout's.
        ASSERT_TRUE(e2e::waitUntil([&] { return viewerLog().contains("<SpherePos>"); }, kWaitMs))
            << "the viewer never joined";
        ASSERT_TRUE(e2e::waitUntil([&] { return (window = e2e::windowGeometry("^Polarimeter$")).isValid(); },
                                   kWaitMs));
        e2e::pause(500);
        window = e2e::windowGeometry("^Polarimeter$");
        printRect("window", window);
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "--- viewer log ---\n%s\n--- runner ---\n%s\n", viewerLog().constData(),
                         e2e::readFile(runDir.filePath("runner.err")).constData());
        e2e::terminate(runner, kWaitMs);
    }

    QByteArray viewerLog() { return e2e::readFile(runDir.filePath("log/orbelune.log")); }
    QString shotPath(const char *name)
    {
        return QStringLiteral(ARTEFACT_DIR "/%1_%2.png").arg(QLatin1String(name)).arg(screen.height());
    }
    QImage grab(const char *name) { return e2e::grabScreen(shotPath(name)); }
    void click(const QPoint &inWindow) { e2e::click(window.topLeft() + inWindow); }
    // Scans; the status bar's dot turns green when the simulated instrument is connected.
    bool connectInstrument()
    {
        click(e2e::kScanButton);
        const QRect dot = kStatusDotFromBottomLeft.translated(window.bottomLeft() + QPoint(0, 1));
        return e2e::waitUntil([&] { return e2e::shareOf(grab("window"), dot, green) > 0.1; }, kWaitMs);
    }
    QRect sphere() { return e2e::windowGeometry("^Orbelune$"); }
    // Waits until the sphere area's width passes the test, and keeps a screenshot.
    bool sphereBecomes(const std::function<bool(int)> &widthTest, const char *shot)
    {
        QRect area;
        const bool ok = e2e::waitUntil([&] { return widthTest((area = sphere()).width()); }, kWaitMs);
        printRect(shot, area);
        e2e::pause(500);  // a few of the viewer's repaints at its new size
        grab(shot);
        return ok;
    }

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTemporaryDir runDir;
    QProcess runner;
    QRect window;
};

TEST_F(WindowEndToEnd, OpensAtItsFormSizeWhereTheScreenHoldsItElseInsideTheScreen)
{
    printRect("screen", screen);
    if (screen.width() >= kFormSize.width() && screen.height() >= kFormSize.height()) {
        EXPECT_EQ(window, QRect(QPoint(0, 0), kFormSize));
    } else {
        EXPECT_TRUE(screen.contains(window));
        EXPECT_EQ(window.width(), qMin(kFormSize.width(), screen.width()));
        EXPECT_EQ(window.height(), qMin(kFormSize.height(), screen.height()));
    }
    EXPECT_TRUE(connectInstrument()) << "no green status dot on the screen; see " << shotPath("window").toStdString();
    EXPECT_EQ(e2e::windowGeometry("^Polarimeter$"), window) << "the window changed its size";
}

// ER mode widens the sphere beside the ER panel; closing the panel brings back the
// normal column. The sphere's button then offers to expand, and does.
TEST_F(WindowEndToEnd, SphereExpandsAndShrinksAfterTheErMode)
{
    ASSERT_TRUE(connectInstrument());
    const int half = window.width() / 2;
    const auto wide = [&](int width) { return width > half; };
    const auto narrow = [&](int width) { return width > 0 && width < half; };
    ASSERT_TRUE(sphereBecomes(narrow, "sphere_before_er"));

    click(kToolsMenu);
    click(kErButton);
    ASSERT_TRUE(sphereBecomes(wide, "sphere_in_er")) << "the sphere did not widen in ER mode";
    click(kErExit);
    ASSERT_TRUE(sphereBecomes(narrow, "sphere_after_er")) << "the normal column did not come back";

    e2e::click(sphere().topRight() + kExpandFromTopRight);
    EXPECT_TRUE(sphereBecomes(wide, "sphere_expanded")) << "the expand button did not widen the sphere";
    e2e::click(sphere().topRight() + kExpandFromTopRight);
    EXPECT_TRUE(sphereBecomes(narrow, "sphere_shrunk")) << "the shrink button did not narrow the sphere";
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
