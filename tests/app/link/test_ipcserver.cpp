// The application's local-socket server against scripted viewer sockets.
#include "ipcmessages.h"
#include "ipcserver.h"
#include "scriptedviewer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = ScriptedViewer::kWaitMs;

QString uniqueName()
{
    static int counter = 0;
    return QStringLiteral("zv_test_ipcserver_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The server on its own thread, started and ended as the main window does it.
class ServerOnThread
{
public:
    explicit ServerOnThread(const QString &name, const QString &program = QString(),
                            const QStringList &arguments = {})
        : server(new IpcServer(name, program, arguments))
    {
        server->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, server, &IpcServer::Init);
        QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
        thread.start();
        sync();
    }
    ~ServerOnThread()
    {
        thread.quit();
        thread.wait();
    }
    // Returns once the server thread has handled everything queued to it so far.
    void sync() { QMetaObject::invokeMethod(server, [] {}, Qt::BlockingQueuedConnection); }
    void call(std::function<void(IpcServer *)> f)
    {
        QMetaObject::invokeMethod(server, [this, f] { f(server); }, Qt::BlockingQueuedConnection);
    }

    QThread thread;
    IpcServer *server;
};

const QByteArray kPidAnswer = ipcmsg::parentPid(QCoreApplication::applicationPid());

class IpcServerTest : public ::testing::Test
{
protected:
    QString name = uniqueName();
};

TEST_F(IpcServerTest, HelloIsEmbeddedAndAnsweredWithTheProcessId)
{
    ServerOnThread s(name);
    QList<int> shown;
    QObject::connect(s.server, &IpcServer::SigShowWindow, QCoreApplication::instance(), [&](int id) { shown << id; });

    ScriptedViewer viewer(name);
    viewer.send(ipcmsg::hello(qint32(0xF0000123u)));
    const QByteArray answer = viewer.nextWire();
    EXPECT_EQ(answer.size(), 12);
    EXPECT_EQ(answer, kPidAnswer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs));
    EXPECT_EQ(quint32(shown.value(0)), 0xF0000123u);

    // Each hello gets its own answer; a hello of the wrong length gets none.
    viewer.send(ipcmsg::hello(1) + QByteArray::fromHex("aabb00050102030405") + ipcmsg::hello(2));
    EXPECT_EQ(viewer.nextWire(), kPidAnswer);
    EXPECT_EQ(viewer.nextWire(), kPidAnswer);
    EXPECT_TRUE(viewer.nextWire(300).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.size() == 3; }, kWaitMs));
    EXPECT_EQ(shown, (QList<int>{int(0xF0000123u), 1, 2}));
}

TEST_F(IpcServerTest, ViewerMessagesBecomeSignals)
{
    ServerOnThread s(name);
    QList<bool> expands;
    QList<QList<QVariant>> fits;
    QObject::connect(s.server, &IpcServer::SigExpand, QCoreApplication::instance(), [&](bool e) { expands << e; });
    QObject::connect(s.server, &IpcServer::signalCircleFitterResult, QCoreApplication::instance(),
                     [&](bool ok, float cx, float cy, float cz, float r, int tol, int used) {
                         fits << QList<QVariant>{ok, cx, cy, cz, r, tol, used};
                     });
    ScriptedViewer viewer(name);
    // Split deliveries, wrong lengths and an unknown type in between.
    const QByteArray stream = ipcmsg::expand(true) + QByteArray::fromHex("aabb01020101")
                              + QByteArray::fromHex("aabb0101") + QByteArray::fromHex("80")
                              + QByteArray::fromHex("aabb2a03010203")
                              + ipcmsg::circleFitterResult({0, 0.5f, 0.25f, -1.0f, 3.5f, 10, 9})
                              + ipcmsg::expand(false);
    for (int i = 0; i < stream.size(); i += 7) {
        viewer.send(stream.mid(i, 7));
        QTest::qWait(5);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return expands.size() == 3; }, kWaitMs));
    EXPECT_EQ(expands, (QList<bool>{true, false, false}));
    ASSERT_EQ(fits.size(), 1);
    EXPECT_EQ(fits[0], (QList<QVariant>{false, 0.5f, 0.25f, -1.0f, 3.5f, 10, 9}));
}

TEST_F(IpcServerTest, WritersProduceTheirFrames)
{
    ServerOnThread s(name);
    // Without a viewer everything is dropped, not queued.
    s.call([](IpcServer *srv) { srv->SlotErMode(true); });
    ScriptedViewer viewer(name);
    viewer.send(ipcmsg::hello(5));
    ASSERT_EQ(viewer.nextWire(), kPidAnswer);

    const struct
    {
        const char *what;
        std::function<void(IpcServer *)> write;
        QByteArray expected;
    } cases[] = {
        {"stk signal", [](IpcServer *srv) { Q_EMIT srv->SigSendStk(0.5f, -0.5f, 1.0f, 99.0f); },
         ipcmsg::stkData({0.5f, -0.5f, 1.0f, 99.0f})},
        {"er mode on", [](IpcServer *srv) { Q_EMIT srv->SigErMode(true); }, ipcmsg::erMode(true)},
        {"er mode off", [](IpcServer *srv) { srv->SlotErMode(false); }, ipcmsg::erMode(false)},
        {"measure start", [](IpcServer *srv) { srv->sendErMeasureAction(true); },
         QByteArray::fromHex("aabb050101")},
        {"measure stop", [](IpcServer *srv) { srv->sendErMeasureAction(false); },
         QByteArray::fromHex("aabb050102")},
        {"fit settings", [](IpcServer *srv) { srv->sendFitSettings(0.01f, 0.02f, true, false, true); },
         ipcmsg::fitSettings({0.01f, 0.02f, 1, 0, 1})},
        {"sphere pos", [](IpcServer *srv) { srv->sendSphereWidgetPosition(10, 60, 30, 280, 480, 500); },
         ipcmsg::spherePos({10, 60, 30, 280, 480, 500})},
    };
    for (const auto &c : cases) {
        s.call(c.write);
        EXPECT_EQ(viewer.nextWire().toHex(), c.expected.toHex()) << c.what;
    }
    // Signals from another thread reach the server queued, as the sampling thread's do.
    QThread emitter;
    QObject context;
    context.moveToThread(&emitter);
    emitter.start();
    QMetaObject::invokeMethod(&context, [&] { Q_EMIT s.server->SigSendStk(1, 2, 3, 4); },
                              Qt::BlockingQueuedConnection);
    emitter.quit();
    emitter.wait();
    EXPECT_EQ(viewer.nextWire(), ipcmsg::stkData({1, 2, 3, 4}));
}

TEST_F(IpcServerTest, SecondViewerReplacesTheFirst)
{
    ServerOnThread s(name);
    ScriptedViewer first(name);
    first.send(ipcmsg::hello(1));
    ASSERT_EQ(first.nextWire(), kPidAnswer);

    ScriptedViewer second(name);
    second.send(ipcmsg::hello(2));
    ASSERT_EQ(second.nextWire(), kPidAnswer);
    EXPECT_TRUE(first.socket.state() == QLocalSocket::UnconnectedState
                || first.socket.waitForDisconnected(kWaitMs));

    s.call([](IpcServer *srv) { srv->SlotErMode(true); });
    EXPECT_EQ(second.nextWire(), ipcmsg::erMode(true));
}

// A partial frame left by a viewer that went away must not swallow the next
// viewer's hello (its 0xAA would be read as the length).
TEST_F(IpcServerTest, StalePartialFrameOfTheOldViewerIsDropped)
{
    ServerOnThread s(name);
    ScriptedViewer first(name);
    first.send(ipcmsg::hello(1));
    ASSERT_EQ(first.nextWire(), kPidAnswer);
    first.send(ipcmsg::hello(1).left(3));
    QTest::qWait(100);  // let the server take the partial frame in
    s.sync();

    ScriptedViewer second(name);
    second.send(ipcmsg::hello(2));
    EXPECT_EQ(second.nextWire(), kPidAnswer);
}

// The replaced socket's disconnected arrives only after its unwritten data has gone
// out; it must not clear the newer viewer.
TEST_F(IpcServerTest, LateDisconnectOfTheReplacedViewerKeepsTheNewOne)
{
    ServerOnThread s(name);
    ScriptedViewer first(name);
    first.send(ipcmsg::hello(1));
    ASSERT_EQ(first.nextWire(), kPidAnswer);
    // More than the socket buffers hold, so the server's side keeps data to write.
    s.call([](IpcServer *srv) {
        for (int i = 0; i < 50000; ++i)
            srv->SlotSendStkData(float(i), 0, 0, 0);
    });

    ScriptedViewer second(name);
    second.send(ipcmsg::hello(2));
    ASSERT_EQ(second.nextWire(), kPidAnswer);

    // The first viewer drains; only then does the server see it go.
    QDeadlineTimer deadline(kWaitMs);
    while (first.socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired()) {
        first.socket.waitForReadyRead(100);
        first.socket.readAll();
    }
    ASSERT_EQ(first.socket.state(), QLocalSocket::UnconnectedState);
    s.sync();

    s.call([](IpcServer *srv) { srv->SlotErMode(true); });
    EXPECT_EQ(second.nextWire(), ipcmsg::erMode(true));
}

// A socket file left by a crashed run does not stop the server, and the socket is
// this user's alone.
TEST_F(IpcServerTest, StaleSocketFileIsReclaimedWithUserOnlyAccess)
{
    const QString path = QDir::tempPath() + QLatin1Char('/') + name;
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        ASSERT_LT(size_t(native.size()), sizeof addr.sun_path);
        memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);  // the file stays, nobody listens: a crashed run's leftover
    }
    ASSERT_TRUE(QFileInfo::exists(path));

    ServerOnThread s(name);
    ScriptedViewer viewer(name);
    viewer.send(ipcmsg::hello(3));
    EXPECT_EQ(viewer.nextWire(), kPidAnswer);

    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & others, QFile::Permissions());
}

// The viewer is started once the server listens, and not at all when a live server
// holds the name (it would join that one instead).
TEST_F(IpcServerTest, ViewerStartsOnlyWhenListening)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString started = dir.filePath("started");
    const QStringList touch{"-c", "touch \"$0\"", started};
    {
        ServerOnThread s(name, "/bin/sh", touch);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(started); }, kWaitMs));
    }
    QFile::remove(started);

    QLocalServer holder;
    ASSERT_TRUE(holder.listen(name + "_held"));
    {
        ServerOnThread s(name + "_held", "/bin/sh", touch);
        QTest::qWait(500);
        EXPECT_FALSE(QFileInfo::exists(started));
    }
    // The name stays with its holder.
    QLocalSocket client;
    client.connectToServer(name + "_held");
    ASSERT_TRUE(client.waitForConnected(kWaitMs));
    EXPECT_TRUE(holder.waitForNewConnection(kWaitMs));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
