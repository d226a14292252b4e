// The main window hosting the viewer: wrapping its window, the column layouts, the
// sphere position by its three rules, and the hand-back at the end. A window of this
// process stands in for the viewer's panel; a plain socket speaks for the viewer.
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
#include <QScreen>
#include <QTest>

#include <memory>

// Found by lookup from gtest's printers: beside the record's own namespace.
std::ostream &operator<<(std::ostream &os, const SpherePos &p)
{
    return os << "{" << p.inAppX << "," << p.inAppY << " @" << p.onScreenX << "," << p.onScreenY << " "
              << p.width << "x" << p.height << "}";
}

namespace {

const QColor kViewerColour(200, 40, 160);

// A plain window of a colour found nowhere in the application.
std::unique_ptr<QWidget> makeViewerWindow()
{
    auto w = std::make_unique<QWidget>();
    w->setWindowFlags(Qt::FramelessWindowHint);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, kViewerColour);
    w->setPalette(p);
    w->resize(400, 330);
    w->move(1500, 800);
    // Shown like the viewer's panel: a window never shown stays unpainted.
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
}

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
        window = std::make_unique<MainWidget>();
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        viewer = std::make_unique<ScriptedViewer>();
        viewer->send(ipcmsg::hello(qint32(quint32(viewerWindow->winId()))));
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

    std::unique_ptr<QWidget> viewerWindow = makeViewerWindow();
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
    auto second = makeViewerWindow();
    ScriptedViewer newViewer;
    newViewer.send(ipcmsg::hello(qint32(quint32(second->winId()))));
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
    const QString viewerId = QString::number(viewerWindow->winId());
    window.reset();
    EXPECT_TRUE(viewer->socket.state() == QLocalSocket::UnconnectedState
                || viewer->socket.waitForDisconnected(ScriptedViewer::kWaitMs));
    QProcess query;
    query.start("xdotool", {"getwindowgeometry", viewerId});
    ASSERT_TRUE(query.waitForFinished(ScriptedViewer::kWaitMs));
    EXPECT_EQ(query.exitCode(), 0) << "the viewer's window is gone: " << query.readAllStandardError().constData();
}

}  // namespace
