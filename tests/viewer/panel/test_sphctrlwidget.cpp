// The viewer's panel under X: expand handshake, ER mode, pop-up placement, the pid
// reaching the watchdog, shut-down, and the colours of its areas.
#include "ipcmessages.h"
#include "ipcreader.h"
#include "procidthread.h"
#include "sphctrlwidget.h"
#include "spherewidget.h"
#include "startup.h"
#include "viewerlog.h"
#include "../viewertestsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;

class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setupViewerLog(QFile::encodeName(dir.path()).constData());
        ASSERT_TRUE(server.listen(name));
        panel = std::make_unique<SphCtrlWidget>(nullptr, name);
        ASSERT_TRUE(server.waitForNewConnection(kWaitMs));
        app = server.nextPendingConnection();
        const auto hello = readFrames(1);
        ASSERT_EQ(hello.size(), 1u);
        ASSERT_EQ(hello[0].type, quint8(IpcMsgType::MsgHello));
        panel->move(50, 50);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    void TearDown() override
    {
        panel.reset();
        closeViewerLog();
    }
    std::vector<IpcFrame> readFrames(size_t count, int timeoutMs = kWaitMs)
    {
        std::vector<IpcFrame> frames;
        QDeadlineTimer deadline(timeoutMs);
        IpcFrame frame;
        while (frames.size() < count && !deadline.hasExpired()) {
            while (frames.size() < count && reader.next(frame))
                frames.push_back(frame);
            if (frames.size() < count && app->waitForReadyRead(50))
                reader.append(app->readAll());
        }
        return frames;
    }
    // The expand bytes the panel has sent since the last call.
    QByteArray sentExpands()
    {
        QTest::qWait(100);
        reader.append(app->readAll());
        QByteArray bytes;
        IpcFrame frame;
        while (reader.next(frame)) {
            bool expand = false;
            if (ipcmsg::readExpand(frame, expand))
                bytes.append(char(expand ? 1 : 0));
        }
        return bytes;
    }
    QPushButton *button(const char *objectName) { return panel->findChild<QPushButton *>(objectName); }
    QString expandStyle() { return button("pbSphExpand")->styleSheet(); }

    QTemporaryDir dir;
    QString name = uniqueSocketName("zv_test_sphctrl");
    QLocalServer server;
    QLocalSocket *app = nullptr;
    IpcFrameReader reader;
    std::unique_ptr<SphCtrlWidget> panel;
};

// Resize and Position are the application's two answers to a request: a new size of
// the sphere area, and the position message it sends after every re-arrangement (also
// one that leaves the sphere's size as it was).
enum Step { Click, Resize, Position, ErOn, ErOff };

struct HandshakeCase
{
    const char *name;
    std::vector<Step> steps;
    SphCtrlWidget::ExpandState state;
    const char *style;  // the button's own style sheet afterwards ("" for none)
    QByteArray expandsSent;
};

void PrintTo(const HandshakeCase &c, std::ostream *os)
{
    *os << c.name;
}

class Handshake : public PanelTest, public ::testing::WithParamInterface<HandshakeCase>
{
protected:
    void apply(Step step)
    {
        switch (step) {
        case Click:
            QTest::mouseClick(button("pbSphExpand"), Qt::LeftButton);
            break;
        case Resize: {
            // The application's answer: a new size of the sphere area.
            const QSize next = panel->size() + QSize(0, (++resizes % 2) ? 40 : -40);
            panel->resize(next);
            EXPECT_TRUE(QTest::qWaitFor([&] { return panel->sphereWidget()->height() + 30 == next.height(); }, kWaitMs));
            QTest::qWait(50);
            break;
        }
        case Position: {
            // Each message a new place, so that its arrival shows at the view pop-up.
            const QPoint onScreen(100 + 10 * ++positions, 200);
            app->write(ipcmsg::spherePos({7, 8, onScreen.x(), onScreen.y(), 480, 500}));
            app->flush();
            QWidget *view = panel->findChild<QWidget *>("DirCtrlWidget");
            EXPECT_TRUE(QTest::qWaitFor([&] { return view->pos().x() == onScreen.x() + 10; }, kWaitMs));
            break;
        }
        case ErOn:
            panel->SlotErMode(true);
            break;
        case ErOff:
            panel->SlotErMode(false);
            break;
        }
    }
    int resizes = 0;
    int positions = 0;
};

TEST_P(Handshake, FollowsTheTable)
{
    const HandshakeCase &c = GetParam();
    for (Step step : c.steps)
        apply(step);
    EXPECT_EQ(panel->expandState(), c.state);
    EXPECT_EQ(expandStyle(), QString::fromLatin1(c.style));
    EXPECT_EQ(sentExpands().toHex(), c.expandsSent.toHex());
}

const char *const kShrink = SphCtrlWidget::kShrinkStyle;
const char *const kExpand = SphCtrlWidget::kExpandStyle;

INSTANTIATE_TEST_SUITE_P(
    Steps, Handshake,
    ::testing::Values(
        HandshakeCase{"ClickAsksOnce", {Click, Click}, SphCtrlWidget::ExpandRequested, "", QByteArray(1, 1)},
        HandshakeCase{"ResizeCompletesExpand", {Click, Resize}, SphCtrlWidget::Expanded, kShrink, QByteArray(1, 1)},
        HandshakeCase{"ResizeWithoutRequestDoesNothing", {Resize, Resize}, SphCtrlWidget::Normal, "", {}},
        HandshakeCase{"OnlyTheFirstResizeCounts", {Click, Resize, Resize}, SphCtrlWidget::Expanded, kShrink,
                      QByteArray(1, 1)},
        HandshakeCase{"ShrinkRoundTrip", {Click, Resize, Click, Click, Resize}, SphCtrlWidget::Normal, kExpand,
                      QByteArray::fromHex("0100")},
        HandshakeCase{"PositionCompletesExpand", {Click, Position}, SphCtrlWidget::Expanded, kShrink,
                      QByteArray(1, 1)},
        HandshakeCase{"PositionWithoutRequestDoesNothing", {Position, Resize}, SphCtrlWidget::Normal, "", {}},
        HandshakeCase{"ShrinkAnsweredWithoutResize", {Click, Resize, Click, Position, Click},
                      SphCtrlWidget::ExpandRequested, kExpand, QByteArray::fromHex("010001")},
        HandshakeCase{"ErModeExpands", {ErOn}, SphCtrlWidget::Expanded, kShrink, {}},
        // Leaving ER mode brings back the normal column: the button offers to expand.
        HandshakeCase{"LeavingErModeShowsNormal", {ErOn, ErOff}, SphCtrlWidget::Normal, kExpand, {}},
        HandshakeCase{"NextClickAfterErAsksToExpand", {ErOn, ErOff, Click, Resize}, SphCtrlWidget::Expanded,
                      kShrink, QByteArray(1, 1)},
        HandshakeCase{"ExpandedBeforeErThenNormal", {Click, Resize, ErOn, ErOff, Click, Position},
                      SphCtrlWidget::Expanded, kShrink, QByteArray::fromHex("0101")},
        HandshakeCase{"LeavingErModeEndsAnOpenShrink", {ErOn, Click, ErOff, Position}, SphCtrlWidget::Normal,
                      kExpand, QByteArray(1, 0)},
        HandshakeCase{"ErModeWhileRequestPending", {Click, ErOn, Resize}, SphCtrlWidget::Expanded, kShrink,
                      QByteArray(1, 1)}),
    [](const ::testing::TestParamInfo<HandshakeCase> &info) { return std::string(info.param.name); });

TEST_F(PanelTest, PopupsOpenBelowTheTitleByThePosition)
{
    ASSERT_EQ(button("pbSphView")->height(), 30);
    ASSERT_EQ(panel->sphereWidget()->width(), 400);
    QWidget *view = panel->findChild<QWidget *>("DirCtrlWidget");
    QWidget *trace = panel->findChild<QWidget *>("TraceSetupWidget");
    ASSERT_TRUE(view && trace);
    trace->resize(200, trace->height());

    app->write(ipcmsg::spherePos({7, 8, 100, 200, 480, 500}));
    app->flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->pos() == QPoint(110, 240); }, kWaitMs)) << view->pos().x();
    EXPECT_EQ(trace->pos(), QPoint(290, 240));
    EXPECT_EQ(panel->pos(), QPoint(50, 50));  // the panel itself never moves
}

// The sphere area may change size after the last position message (the application
// resizes it right after embedding, and a plain resize sends no position): an opening
// pop-up is placed by the sphere's size at that moment.
TEST_F(PanelTest, TracePopupFollowsTheSphereWidthWhenItOpens)
{
    QWidget *trace = panel->findChild<QWidget *>("TraceSetupWidget");
    ASSERT_TRUE(trace);
    trace->resize(200, trace->height());
    app->write(ipcmsg::spherePos({7, 8, 100, 200, 480, 500}));
    app->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace->pos() == QPoint(290, 240); }, kWaitMs));

    panel->resize(600, panel->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->sphereWidget()->width() == 600; }, kWaitMs));
    QTest::mouseClick(button("pbSphSetting"), Qt::LeftButton);
    EXPECT_EQ(trace->pos(), QPoint(490, 240));
    trace->close();
}

// The pid crosses from the socket thread as int64_t and starts the watchdog once.
TEST_F(PanelTest, ParentPidStartsTheWatchdog)
{
    EXPECT_FALSE(panel->watchdog()->isRunning());
    app->write(ipcmsg::parentPid(getpid()));
    app->flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->watchdog()->isRunning(); }, kWaitMs));
    EXPECT_EQ(panel->watchdog()->pid(), getpid());

    app->write(ipcmsg::parentPid(getppid()));
    app->flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->watchdog()->pid() == getppid(); }, kWaitMs));
    EXPECT_TRUE(panel->watchdog()->isRunning());
}

TEST_F(PanelTest, DestructionLogsExitFlushesAndClosesTheLog)
{
    viewerLogInfo("before exit");
    const QPointer<QThread> socketThread = panel->socketThread();
    panel.reset();
    EXPECT_TRUE(socketThread.isNull()) << "no event loop runs after the panel at exit";
    EXPECT_FALSE(isViewerLogReady());
    const QByteArray text = viewerLogOnDisk(dir.path());
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.endsWith("[info] exit\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("before exit"));
}

TEST_F(PanelTest, FramelessPanelWithItsTitleAndSphereColours)
{
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(panel->size(), QSize(400, 330));
    QTest::qWait(200);  // a few repaints of the sphere view
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint origin = panel->mapToGlobal(QPoint(0, 0));
    // Inside the title bar right of the two text buttons, and the sphere view's top
    // right corner (never covered by the sphere or the colour bar).
    const struct
    {
        QRect area;
        QColor colour;
    } areas[] = {{QRect(150, 5, 150, 20), QColor(0x27, 0x29, 0x2D)}, {QRect(330, 40, 60, 40), QColor(39, 40, 45)}};
    for (const auto &a : areas) {
        for (int y = a.area.top(); y <= a.area.bottom(); y += 5)
            for (int x = a.area.left(); x <= a.area.right(); x += 5) {
                const QColor c = shot.pixelColor(origin + QPoint(x, y));
                ASSERT_LE(std::abs(c.red() - a.colour.red()) + std::abs(c.green() - a.colour.green())
                              + std::abs(c.blue() - a.colour.blue()),
                          6)
                    << "at " << x << "," << y << " " << c.name().toStdString();
            }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    setViewerSurfaceFormat();
    QApplication app(argc, argv);
    registerViewerMetaTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
