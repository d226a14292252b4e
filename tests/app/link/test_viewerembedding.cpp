// The main window hosting the viewer: wrapping its window (and only a window of the
// viewer), the column layouts, the sphere position by its three rules, the hand-back at
// the end, and what it says when there is no viewer. A plain X window, made on an X
// connection of the test's own and marked with this process's id, stands in for the
// viewer's panel; a plain socket of this process speaks for the viewer.
#include "ermodewidget.h"
#include "ipcmessages.h"
#include "ipcreader.h"
#include "mainwidget.h"
#include "scriptedviewer.h"
#include "ui_mainwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QLabel>
#include <QLocalServer>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <vector>

// Found by lookup from gtest's printers: beside the record's own namespace.
std::ostream &operator<<(std::ostream &os, const SpherePos &p)
{
    return os << "{" << p.inAppX << "," << p.inAppY << " @" << p.onScreenX << "," << p.onScreenY << " "
              << p.width << "x" << p.height << "}";
}

namespace {

const QColor kViewerColour(200, 40, 160);

// A window of a colour found nowhere in the application, not made by Qt: the main
// window must not take it for one of its own. Marked with a process id as Qt marks its
// windows (_NET_WM_PID), this process's unless another is given.
class ViewerWindow
{
public:
    explicit ViewerWindow(qint64 pid = QCoreApplication::applicationPid(), quint32 parent = 0)
        : x(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        window = xcb_generate_id(x);
        const quint32 background = kViewerColour.rgb() & 0xFFFFFF;
        xcb_create_window(x, XCB_COPY_FROM_PARENT, window, parent ? parent : screen->root, 1500, 800, 400, 330, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        const quint32 pidValue = quint32(pid);
        static const char name[] = "_NET_WM_PID";
        auto *atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof name - 1, name), nullptr);
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pidValue);
        free(atom);
        xcb_map_window(x, window);
        sync();
    }
    ~ViewerWindow() { xcb_disconnect(x); }  // the window goes with its connection
    qint32 id() const { return qint32(window); }
    // Gone, its id stale.
    void destroy()
    {
        xcb_destroy_window(x, window);
        sync();
    }

private:
    // Waits until the server has handled everything sent.
    void sync() { free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); }

    xcb_connection_t *x;
    xcb_window_t window;
};

// The sphere position the main window sent next.
SpherePos nextPosition(ScriptedViewer &viewer)
{
    SpherePos pos;
    const IpcFrame frame = viewer.next();
    EXPECT_TRUE(ipcmsg::readSpherePos(frame, pos)) << "type " << int(frame.type);
    return pos;
}

// Counts hide and show events of the container.
class VisibilityCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Hide)
            ++hides;
        if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }
    int hides = 0, shows = 0;
};

class Embedding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWidget>(QCoreApplication::applicationPid());
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        viewer = std::make_unique<ScriptedViewer>();
        viewer->send(ipcmsg::hello(viewerWindow.id()));
        ASSERT_EQ(viewer->next().type, quint8(IpcMsgType::MsgParentPid));
        ASSERT_TRUE(container());
        first = nextPosition(*viewer);
    }
    void TearDown() override { window.reset(); }

    Ui::MainWidget *ui() { return window->form(); }
    QWidget *container() { return ui()->vLayoutGraphic->itemAt(1)->widget(); }
    // The position by the rules: below the read-out panel, else the container's own
    // corner, else right of the ER panel.
    SpherePos expectedPosition()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *c = container();
        const QRect g = c->geometry();
        QPoint screen = c->mapToGlobal(QPoint(0, 0));
        if (ui()->wgData->isVisible())
            screen = ui()->wgData->mapToGlobal(QPoint(0, ui()->wgData->height() + 10));
        else if (erPanel()->isVisible())
            screen = erPanel()->mapToGlobal(QPoint(erPanel()->width() + 20, 0));
        return {g.x(), g.y(), screen.x(), screen.y(), g.width(), g.height()};
    }
    ErModeWidget *erPanel() { return window->erPanel(); }
    bool noFrameFor(int ms) { return viewer->noFrameFor(ms); }

    ViewerWindow viewerWindow;
    std::unique_ptr<MainWidget> window;
    std::unique_ptr<ScriptedViewer> viewer;
    SpherePos first;
};

TEST_F(Embedding, HelloWrapsTheViewerIntoTheLeftColumn)
{
    QWidget *c = container();
    EXPECT_STREQ(c->metaObject()->className(), "QWindowContainer");
    EXPECT_EQ(ui()->vLayoutGraphic->indexOf(ui()->wgData), 0);
    EXPECT_EQ(ui()->vLayoutGraphic->indexOf(ui()->wgElliCtrl), 2);
    EXPECT_EQ(c->minimumHeight(), 330);
    EXPECT_EQ(ui()->vLayoutGraphic->stretch(1), 1);
    EXPECT_EQ(ui()->vLayoutGraphic->stretch(2), 1);
    EXPECT_EQ(ui()->vLayoutGraphic->spacing(), 10);
    EXPECT_EQ(first, expectedPosition()) << first;
    EXPECT_GT(first.width, 100);  // measured after the layout, not as a fresh widget

    // The viewer's colour fills the container's rectangle on screen.
    QTest::qWait(300);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
    int viewerPixels = 0, samples = 0;
    for (int y = r.top() + 5; y < r.bottom() - 5; y += 10)
        for (int x = r.left() + 5; x < r.right() - 5; x += 10, ++samples)
            viewerPixels += screen.pixelColor(x, y) == kViewerColour;
    EXPECT_GT(viewerPixels, samples * 9 / 10) << viewerPixels << " of " << samples;
}

TEST_F(Embedding, MovingSendsThePositionResizingDoesNot)
{
    window->move(40, 25);
    const SpherePos moved = nextPosition(*viewer);
    EXPECT_EQ(moved.onScreenX - first.onScreenX, 40) << moved;
    EXPECT_EQ(moved.onScreenY - first.onScreenY, 25) << moved;
    EXPECT_EQ(moved, expectedPosition()) << moved;

    window->resize(window->width() - 200, window->height() - 100);
    EXPECT_TRUE(noFrameFor(500));
}

enum class Act { ExpandSphere, CollapseSphere, EnterEr, ExitEr, ExpandEllipse, CollapseEllipse };

struct LayoutCase
{
    const char *name;
    std::vector<Act> before;  // brings the column into the starting layout
    Act act;
    bool panelsShown;         // wgData and wgTab
    bool ellipseShown;
    int maxWidth;
    int erModeByte;           // MsgErMode sent first, or -1
    bool positionSent;
    bool containerShown;
};

class ColumnLayouts : public Embedding, public ::testing::WithParamInterface<LayoutCase>
{
protected:
    void apply(Act act)
    {
        switch (act) {
        case Act::ExpandSphere: viewer->send(ipcmsg::expand(true)); break;
        case Act::CollapseSphere: viewer->send(ipcmsg::expand(false)); break;
        case Act::EnterEr: window->SlotEnterErMode(); break;
        case Act::ExitEr: window->SlotExitErMode(); break;
        case Act::ExpandEllipse: window->SlotElliExpand(true); break;
        case Act::CollapseEllipse: window->SlotElliExpand(false); break;
        }
    }
};

TEST_P(ColumnLayouts, FollowTheTable)
{
    const LayoutCase &c = GetParam();
    for (Act a : c.before)
        apply(a);
    viewer->drain();  // what the starting steps sent
    VisibilityCounter counter;
    container()->installEventFilter(&counter);

    apply(c.act);
    if (c.erModeByte >= 0) {
        quint8 byte = 0xFF;
        EXPECT_TRUE(ipcmsg::readErMode(viewer->next(), byte));
        EXPECT_EQ(byte, c.erModeByte);
    }
    if (c.positionSent) {
        const SpherePos pos = nextPosition(*viewer);
        EXPECT_EQ(pos, expectedPosition()) << pos;
        // Hidden and shown again around the change, even where it stays visible.
        EXPECT_EQ(counter.hides, 1);
        EXPECT_EQ(counter.shows, 1);
    } else {
        EXPECT_TRUE(noFrameFor(300));
    }
    EXPECT_EQ(!ui()->wgData->isHidden(), c.panelsShown);
    EXPECT_EQ(!ui()->wgTab->isHidden(), c.panelsShown);
    EXPECT_EQ(!ui()->wgElliCtrl->isHidden(), c.ellipseShown);
    EXPECT_EQ(ui()->wgGraphic->maximumWidth(), c.maxWidth);
    EXPECT_EQ(!container()->isHidden(), c.containerShown);
    EXPECT_EQ(!erPanel()->isHidden(), c.act == Act::EnterEr);
}

constexpr int kNoLimit = QWIDGETSIZE_MAX;

INSTANTIATE_TEST_SUITE_P(
    Acts, ColumnLayouts,
    ::testing::Values(
        LayoutCase{"SphereExpands", {}, Act::ExpandSphere, false, false, kNoLimit, -1, true, true},
        LayoutCase{"SphereCollapsesTo350", {Act::ExpandSphere}, Act::CollapseSphere, true, true, 350, -1, true, true},
        LayoutCase{"CollapseWithoutExpand", {}, Act::CollapseSphere, true, true, 350, -1, true, true},
        LayoutCase{"ErModeShowsThePanelAndSphere", {}, Act::EnterEr, false, false, kNoLimit, 1, true, true},
        LayoutCase{"LeavingErModeHasNoWidthLimit", {Act::EnterEr}, Act::ExitEr, true, true, kNoLimit, 0, true, true},
        LayoutCase{"EllipseExpandHidesTheSphere", {}, Act::ExpandEllipse, false, true, kNoLimit, -1, false, false},
        LayoutCase{"EllipseCollapseShowsIt", {Act::ExpandEllipse}, Act::CollapseEllipse, true, true, 350, -1, false,
                   true}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// In ER mode the pop-ups open right of the ER panel.
TEST_F(Embedding, ErModePositionIsRightOfTheErPanel)
{
    window->SlotEnterErMode();
    ASSERT_EQ(viewer->next().type, quint8(IpcMsgType::MsgErMode));
    const SpherePos pos = nextPosition(*viewer);
    const QPoint erCorner = erPanel()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(pos.onScreenX, erCorner.x() + erPanel()->width() + 20) << pos;
    EXPECT_EQ(pos.onScreenY, erCorner.y()) << pos;
}

// A new viewer's hello replaces the container; the old window goes back to the desktop.
TEST_F(Embedding, RepeatedHelloKeepsOneContainer)
{
    QWidget *old = container();
    QPointer<QWidget> oldGuard(old);
    ViewerWindow second;
    ScriptedViewer newViewer;
    newViewer.send(ipcmsg::hello(second.id()));
    ASSERT_EQ(newViewer.next().type, quint8(IpcMsgType::MsgParentPid));
    nextPosition(newViewer);
    EXPECT_TRUE(oldGuard.isNull());
    const auto containers = ui()->wgGraphic->findChildren<QWidget *>();
    int count = 0;
    for (QWidget *w : containers)
        count += QByteArray(w->metaObject()->className()) == "QWindowContainer";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ui()->vLayoutGraphic->indexOf(container()), 1);
    EXPECT_EQ(ui()->vLayoutGraphic->count(), 3);
}

// At the end the viewer's window is handed back to the desktop, so that it is not
// destroyed with the main window's windows, and the server thread ends, closing
// the socket.
TEST_F(Embedding, DestructionHandsTheWindowBackAndEndsTheServer)
{
    const QString viewerId = QString::number(quint32(viewerWindow.id()));
    window.reset();
    EXPECT_TRUE(viewer->socket.state() == QLocalSocket::UnconnectedState
                || viewer->socket.waitForDisconnected(ScriptedViewer::kWaitMs));
    QProcess query;
    query.start("xdotool", {"getwindowgeometry", viewerId});
    ASSERT_TRUE(query.waitForFinished(ScriptedViewer::kWaitMs));
    EXPECT_EQ(query.exitCode(), 0) << "the viewer's window is gone: " << query.readAllStandardError().constData();
}

// A hello whose window is not a live top-level window of the viewer is not wrapped:
// the main window's own (it would vanish into itself), a stale id, another process's
// window, a window inside the viewer's. The pid answer still goes to the viewer.
struct RefusedCase
{
    const char *name;
    std::function<qint32(MainWidget &, std::vector<std::unique_ptr<ViewerWindow>> &)> windowId;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedHello : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedHello, LeavesTheColumnAsItWas)
{
    MainWidget window(QCoreApplication::applicationPid());
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<std::unique_ptr<ViewerWindow>> others;
    const qint32 id = GetParam().windowId(window, others);
    ScriptedViewer viewer;
    viewer.send(ipcmsg::hello(id));
    ASSERT_EQ(viewer.next().type, quint8(IpcMsgType::MsgParentPid));
    QTest::qWait(300);  // time for the queued embedding that must not happen
    EXPECT_TRUE(window.findChildren<QWindow *>().isEmpty());
    EXPECT_EQ(window.form()->vLayoutGraphic->count(), 2);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(viewer.noFrameFor(300)) << "a sphere position was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Ids, RefusedHello,
    ::testing::Values(
        RefusedCase{"TheMainWindowItself", [](MainWidget &w, auto &) { return qint32(quint32(w.winId())); }},
        RefusedCase{"AStaleId",
                    [](MainWidget &, auto &others) {
                        others.push_back(std::make_unique<ViewerWindow>());
                        others.back()->destroy();
                        return others.back()->id();
                    }},
        RefusedCase{"AnotherProcesssWindow",
                    [](MainWidget &, auto &others) {
                        others.push_back(std::make_unique<ViewerWindow>(1));
                        return others.back()->id();
                    }},
        RefusedCase{"AWindowInsideTheViewers",
                    [](MainWidget &, auto &others) {
                        others.push_back(std::make_unique<ViewerWindow>());
                        const quint32 parent = quint32(others.back()->id());
                        others.push_back(std::make_unique<ViewerWindow>(QCoreApplication::applicationPid(), parent));
                        return others.back()->id();
                    }}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

QLabel *sphereNotice(MainWidget &window)
{
    return window.findChild<QLabel *>("lbSphereNotice");
}

QString statusMessage(MainWidget &window)
{
    return window.findChild<QLabel *>("lbOutInfo")->text();
}

// The notice stands where the sphere would, between the read-out and the ellipse.
void expectNoticeInTheSphereArea(MainWidget &window, const QString &text)
{
    QLabel *notice = sphereNotice(window);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), text);
    EXPECT_EQ(window.form()->vLayoutGraphic->indexOf(notice), 1);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_GE(notice->height(), 330);
}

// When the viewer goes, the user is told so, and the empty area says why.
TEST_F(Embedding, LostViewerIsToldInTheStatusBarAndTheSphereArea)
{
    const QString text = QStringLiteral("球面视图不可用：与Orbelune的连接已断开");
    viewer->socket.disconnectFromServer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusMessage(*window) == text; }, ScriptedViewer::kWaitMs))
        << statusMessage(*window).toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    expectNoticeInTheSphereArea(*window, text);
    EXPECT_TRUE(window->findChildren<QWindow *>().isEmpty()) << "the container stayed";
}

// A viewer that can't be had: ./Orbelune missing (the test's working folder has none),
// or another Tolvar holding the name. The status bar says why, and so does the column.
TEST(NoViewer, WhyIsShownInTheStatusBarAndTheSphereArea)
{
    const struct
    {
        const char *what;
        bool nameHeld;
        QString text;
    } cases[] = {
        {"./Orbelune missing", false, QStringLiteral("球面视图不可用：无法启动Orbelune")},
        {"another instance", true, QStringLiteral("球面视图不可用：另一个Tolvar正在运行")},
    };
    for (const auto &c : cases) {
        QLocalServer other;
        ASSERT_TRUE(!c.nameHeld || other.listen(kIpcServerName)) << c.what;
        MainWidget window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return statusMessage(window) == c.text; }, ScriptedViewer::kWaitMs))
            << c.what << ": " << statusMessage(window).toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        expectNoticeInTheSphereArea(window, c.text);
    }
}

}  // namespace
