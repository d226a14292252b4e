// The viewer's socket client against a scripted application server.
#include "ipcmessages.h"
#include "ipcsocket.h"
#include "startup.h"
#include "viewerlog.h"
#include "../viewertestsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Upper bound for every wait; each wait ends as soon as its condition holds, so it only matters
// when a test fails.
constexpr int kWaitMs = 10000;

class IpcSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setupViewerLog(QFile::encodeName(dir.path()).constData());
        ASSERT_TRUE(server.listen(name));
    }
    // The client thread is stopped and waited for before the log closes, so the client never runs
    // against a closed log.
    void TearDown() override
    {
        thread.quit();
        thread.wait();
        closeViewerLog();
    }
    // The client on its own thread, as the panel runs it; every signal it emits is
    // written down as text.
    void startClient(int winId, const QString &serverName)
    {
        // Created without a parent and moved to the thread. Init runs there once the thread
        // starts, and finished triggers deleteLater, so the fixture never deletes client itself.
        client = new IpcSocket(winId, nullptr, serverName);
        client->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, client, &IpcSocket::Init);
        QObject::connect(&thread, &QThread::finished, client, &QObject::deleteLater);
        // The slots live in context on the test thread, so signals from the client thread arrive
        // queued and seen grows only on the test thread, while qWaitFor spins its event loop.
        QObject *ctx = &context;
        QObject::connect(client, &IpcSocket::SigRecvPid, ctx, [this](int64_t pid) { seen << QString("pid %1").arg(pid); });
        QObject::connect(client, &IpcSocket::signalGetSphereWidgetPos, ctx, [this](int a, int b, int c, int d, int e, int f) {
            seen << QString("pos %1 %2 %3 %4 %5 %6").arg(a).arg(b).arg(c).arg(d).arg(e).arg(f);
        });
        QObject::connect(client, &IpcSocket::SigErMode, ctx, [this](bool on) { seen << QString("ermode %1").arg(on); });
        QObject::connect(client, &IpcSocket::SigErMeasure, ctx, [this](bool on) { seen << QString("measure %1").arg(on); });
        QObject::connect(client, &IpcSocket::sigAddStkData, ctx, [this](float a, float b, float c, float d) {
            seen << QString("stk %1 %2 %3 %4").arg(a).arg(b).arg(c).arg(d);
        });
        QObject::connect(client, &IpcSocket::signalFitSettingsChanged, ctx, [this](float r, float p, bool s, bool e, bool d) {
            seen << QString("fit %1 %2 %3 %4 %5").arg(r).arg(p).arg(s).arg(e).arg(d);
        });
        QObject::connect(client, &IpcSocket::SigClearData, ctx, [this] { seen << "clear"; });
        thread.start();
    }
    // Accepts the client and takes its hello.
    QLocalSocket *acceptViewer(QByteArray *hello = nullptr)
    {
        // The hello is the first 8 bytes; readFrom can return fewer on a timeout, or more if more
        // had already arrived.
        if (!server.waitForNewConnection(kWaitMs))
            return nullptr;
        QLocalSocket *peer = server.nextPendingConnection();
        const QByteArray bytes = readFrom(peer, 8);
        if (hello)
            *hello = bytes;
        return peer;
    }
    // Reads until at least size bytes or kWaitMs; readAll can take more than size.
    QByteArray readFrom(QLocalSocket *peer, int size)
    {
        QByteArray bytes;
        QDeadlineTimer deadline(kWaitMs);
        while (bytes.size() < size && !deadline.hasExpired()) {
            peer->waitForReadyRead(100);
            bytes += peer->readAll();
        }
        return bytes;
    }

    QTemporaryDir dir;
    QString name = uniqueSocketName("zv_test_ipcsocket");
    QLocalServer server;
    QThread thread;
    IpcSocket *client = nullptr;
    QObject context;
    QStringList seen;
};

TEST_F(IpcSocketTest, IntroducesItsWindowAndFollowsTheApplication)
{
    // As an int this winId is negative, which is why the log line below shows -268435390.
    startClient(int(0xF0000042u), name);
    QByteArray hello;
    QLocalSocket *app = acceptViewer(&hello);
    ASSERT_TRUE(app);
    EXPECT_EQ(hello, ipcmsg::hello(qint32(0xF0000042u)));

    // Valid messages are mixed with malformed ones. The expected list shows that an er ctrl logged
    // as 1 or -1 both turn the mode on, while a measure logged as 2 reads as off. The wrongly
    // sized stk and pid and the unknown type emit nothing, and a clear with extra bytes still
    // clears.
    const QByteArray stream =
        ipcmsg::parentPid(4242) + ipcmsg::spherePos({1, 2, 100, 200, 480, 500})
        + QByteArray::fromHex("aabb040101") + QByteArray::fromHex("aabb0401ff") + QByteArray::fromHex("aabb040100")
        + QByteArray::fromHex("aabb050101") + QByteArray::fromHex("aabb050102") + QByteArray::fromHex("aabb050100")
        + ipcmsg::stkData({0.5f, -0.25f, 1.0f, 99.5f})
        + QByteArray::fromHex("aabb060f") + QByteArray(15, 0)  // stk of the wrong length
        + QByteArray::fromHex("aabb0903010203")                // clear with any length
        + ipcmsg::fitSettings({0.01f, 0.02f, 1, 0, 1})
        + QByteArray::fromHex("aabb2a0100")                    // unknown type
        + QByteArray::fromHex("aabb02040000")                  // pid of the wrong length
        + QByteArray::fromHex("0000") + QByteArray::fromHex("0000");
    // Five-byte writes split headers and payloads across reads, so the client must reassemble
    // messages.
    for (int i = 0; i < stream.size(); i += 5) {
        app->write(stream.mid(i, 5));
        app->flush();
    }
    const QStringList expected{"pid 4242", "pos 1 2 100 200 480 500", "ermode 1", "ermode 1", "ermode 0",
                               "measure 1", "measure 0", "measure 0", "stk 0.5 -0.25 1 99.5", "clear",
                               "fit 0.01 0.02 1 0 1"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= expected.size(); }, kWaitMs));
    // The extra 100 ms lets any signal from the trailing malformed messages show up in the
    // comparison.
    QTest::qWait(100);
    EXPECT_EQ(seen, expected);

    // The position line is flushed on its own; the others wait for a flush.
    const QByteArray unflushed = viewerLogOnDisk(dir.path());
    EXPECT_TRUE(unflushed.contains(
        "[info] <SpherePos> inAppX:1, inAppY:2, onScreenX:100, onScreenY:200, width:480, height:500\r\n"));
    const QByteArray text = flushedViewerLog(dir.path());
    for (const char *line : {"[info] <IpcSocket> Conn success, winId: -268435390\r\n",
                             "[info] <IpcSocket> Recv pid: 4242\r\n", "[info] <IpcSocket> Recv er ctrl: 1\r\n",
                             "[info] <IpcSocket> Recv er ctrl: -1\r\n", "[info] <IpcSocket> Recv er measure: 2\r\n",
                             "[info] <FitSettings> tolR:0.01, tolP:0.02, stop:1, ellipse:0, dop:1\r\n"})
        EXPECT_TRUE(text.contains(line)) << line;
}

TEST_F(IpcSocketTest, WritesExpandAndFitResult)
{
    startClient(7, name);
    QLocalSocket *app = acceptViewer();
    ASSERT_TRUE(app);

    // Emitted on the test thread while the client lives on its own thread, so both are queued and
    // their bytes arrive in emission order, 10 in all.
    Q_EMIT client->SigExpand(true);  // from the GUI thread, queued to the client
    Q_EMIT client->SigExpand(false);
    EXPECT_EQ(readFrom(app, 10).toHex(), (ipcmsg::expand(true) + ipcmsg::expand(false)).toHex());

    // With client as context, the lambda runs on the client's thread; result true goes out as 1.
    QMetaObject::invokeMethod(client, [this] { client->slotCircleFitterResult(true, 0.5f, 0.25f, -1.0f, 3.5f, 10, 9); });
    EXPECT_EQ(readFrom(app, 29), ipcmsg::circleFitterResult({1, 0.5f, 0.25f, -1.0f, 3.5f, 10, 9}));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return viewerLogOnDisk(dir.path()).contains("[info] <CircleFitterResult> Send CircleFitterResult: result:1, "
                                    "center:(0.5,0.25,-1), r:3.5, tolPoint:10, usedPonit:9\r\n");
    }, kWaitMs));

    // A disconnect from the application's side must reach the log as an error line.
    app->disconnectFromServer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return flushedViewerLog(dir.path()).contains("[error] <IpcSocket> Disconn\r\n"); }, kWaitMs));
}

TEST_F(IpcSocketTest, NoApplicationMeansConnectFailAndNoCrash)
{
    // No server listens on this name, so the client must log a connect failure; after that, sends
    // and slot calls must not crash.
    startClient(7, name + "_nobody");
    EXPECT_TRUE(QTest::qWaitFor([&] { return flushedViewerLog(dir.path()).contains("[error] <IpcSocket> Connect fail\r\n"); }, kWaitMs));
    Q_EMIT client->SigExpand(true);  // goes nowhere
    // Blocking waits until the slot has run on the client thread, so the test cannot end before it
    // does.
    QMetaObject::invokeMethod(client, [this] { client->slotCircleFitterResult(false, 0, 0, 0, 0, 0, 0); },
                              Qt::BlockingQueuedConnection);
}

}  // namespace

// The tests need a QCoreApplication for event loops and local sockets, and the viewer's meta types
// registered before any client starts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    registerViewerMetaTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
