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

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = ScriptedViewer::kWaitMs;

QString uniqueName()
{
    static int counter = 0;
    return QStringLiteral("zv_test_ipcserver_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The server on its own thread, started and ended as the main window does it. Unless it
// starts a program, this test's process stands for the viewer it expects.
class ServerOnThread
{
public:
    explicit ServerOnThread(const QString &name)
        : ServerOnThread(new IpcServer(name, QCoreApplication::applicationPid()))
    {
    }
    ServerOnThread(const QString &name, const QString &program, const QStringList &arguments)
        : ServerOnThread(new IpcServer(name, program, arguments))
    {
    }
    explicit ServerOnThread(IpcServer *s) : server(s)
    {
        QObject::connect(server, &IpcServer::SigViewerUnavailable, &receiver,
                         [this](ViewerTrouble why) { troubles << why; });
        QObject::connect(server, &IpcServer::SigShowWindow, &receiver, [this](int id) { shown << id; });
        QObject::connect(server, &IpcServer::SigExpand, &receiver, [this](bool e) { expands << e; });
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
    // What the server said of the viewer's absence, the windows it was told to show
    // and the expands asked for, as the main window would hear them.
    QList<ViewerTrouble> troubles;
    QList<int> shown;
    QList<bool> expands;
    QObject receiver;
};

const QByteArray kPidAnswer = ipcmsg::parentPid(QCoreApplication::applicationPid());

// This test program started as a viewer by the server (see main): it joins, says hello
// with this window id, answers MsgErMode 1 with MsgExpand 1 and leaves on MsgErMode 0.
const char kViewerMode[] = "--scripted-viewer";
constexpr qint32 kStartedViewerWindow = 77;

// The server's socket file, for clients that are not Qt sockets.
sockaddr_un socketAddress(const QString &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    memcpy(address.sun_path, path.constData(), std::min(size_t(path.size()), sizeof address.sun_path - 1));
    return address;
}

// A plain socket connected to the server, or -1. Safe between fork and exec.
int connectTo(const sockaddr_un &address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A client in a process of its own, a child of this one and so not the viewer: it
// connects `connects` times, writes the bytes on each connection and tells by its exit
// code whether the server closed the last one at once (0), kept it (1), or whether it
// could not connect (2).
int foreignClient(const sockaddr_un &address, const QByteArray &bytes, int connects)
{
    const pid_t child = fork();
    if (child == 0) {
        // Nothing but system calls until _exit: the parent has threads.
        int fd = -1;
        for (int i = 0; i < connects; ++i) {
            if (fd >= 0)
                ::close(fd);
            if ((fd = connectTo(address)) < 0)
                _exit(2);
            // Refused before it got to write is refused all the same.
            if (!bytes.isEmpty() && ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) < 0)
                _exit(0);
        }
        pollfd ready{fd, POLLIN, 0};
        char byte;
        _exit(::poll(&ready, 1, kWaitMs) == 1 && ::read(fd, &byte, 1) <= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// Whatever else connects (a second Tolvar checking whether the name is taken, garbage,
// a length field announcing 255 bytes, a burst of connections) is closed at once; the
// viewer's link goes on, a frame it had half sent included.
TEST_F(IpcServerTest, ForeignConnectionsLeaveTheViewersLinkAlone)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        int connects;
    } cases[] = {
        {"a bare connection", {}, 1},
        {"garbage", QByteArray("GET / HTTP/1.0\r\n\r\n") + QByteArray(300, '\xff'), 1},
        {"a 255-byte length field", QByteArray::fromHex("aabb00ff") + QByteArray(100, 'x'), 1},
        {"a forged hello", ipcmsg::hello(0x123), 1},
        {"1000 rapid connections", {}, 1000},
    };
    ServerOnThread s(name);
    QList<int> &shown = s.shown;
    QList<bool> &expands = s.expands;
    ScriptedViewer viewer(name);
    viewer.send(ipcmsg::hello(7));
    ASSERT_EQ(viewer.nextWire(), kPidAnswer);
    const sockaddr_un address = socketAddress(name);

    for (const auto &c : cases) {
        const QByteArray expand = ipcmsg::expand(true);
        viewer.send(expand.left(3));
        QTest::qWait(100);  // let the server take the first half in
        s.sync();
        EXPECT_EQ(foreignClient(address, c.bytes, c.connects), 0) << c.what << ": not closed at once";
        viewer.send(expand.mid(3));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !expands.isEmpty(); }, kWaitMs)) << c.what;
        expands.clear();
        s.call([](IpcServer *srv) { srv->SlotErMode(true); });
        EXPECT_EQ(viewer.nextWire(), ipcmsg::erMode(true)) << c.what;
        EXPECT_EQ(viewer.socket.state(), QLocalSocket::ConnectedState) << c.what;
    }
    EXPECT_EQ(shown, QList<int>{7});
    EXPECT_TRUE(s.troubles.isEmpty());
}

// The viewer the server started takes the link; this test's own process, not being it,
// is turned away. When the viewer goes, so does the link, for good: its process id
// opens the door no more.
TEST_F(IpcServerTest, OnlyTheStartedViewerTakesTheLink)
{
    ServerOnThread s(name, QCoreApplication::applicationFilePath(), {kViewerMode, name});
    QList<int> &shown = s.shown;
    QList<bool> &expands = s.expands;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs));
    EXPECT_EQ(shown, QList<int>{kStartedViewerWindow});
    const qint64 viewerPid = s.server->viewerProcessId();
    EXPECT_GT(viewerPid, 0);
    EXPECT_NE(viewerPid, QCoreApplication::applicationPid());

    QLocalSocket stranger;
    stranger.connectToServer(name);
    ASSERT_TRUE(stranger.waitForConnected(kWaitMs));
    EXPECT_TRUE(stranger.state() == QLocalSocket::UnconnectedState || stranger.waitForDisconnected(kWaitMs));

    s.call([](IpcServer *srv) { srv->SlotErMode(true); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return expands == QList<bool>{true}; }, kWaitMs)) << "the viewer's link broke";

    s.call([](IpcServer *srv) { srv->SlotErMode(false); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.troubles.isEmpty(); }, kWaitMs));
    EXPECT_EQ(s.troubles, QList<ViewerTrouble>{ViewerTrouble::LinkLost});
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.server->viewerProcessId() == 0; }, kWaitMs));
}

// A second Tolvar finds the name taken: it starts no viewer and says that another
// instance runs, while the first one's viewer keeps its link.
TEST_F(IpcServerTest, SecondInstanceIsToldAndTheFirstKeepsItsViewer)
{
    ServerOnThread first(name, QCoreApplication::applicationFilePath(), {kViewerMode, name});
    QList<int> &shown = first.shown;
    QList<bool> &expands = first.expands;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString started = dir.filePath("started");
    ServerOnThread second(name, "/bin/sh", {"-c", "touch \"$0\"", started});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second.troubles.isEmpty(); }, kWaitMs));
    EXPECT_EQ(second.troubles, QList<ViewerTrouble>{ViewerTrouble::OtherInstance});
    EXPECT_FALSE(QFileInfo::exists(started));

    first.call([](IpcServer *srv) { srv->SlotErMode(true); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return expands.size() == 1; }, kWaitMs)) << "the first's viewer was cut off";
    EXPECT_TRUE(first.troubles.isEmpty());
}

// A viewer that can't be started, or never says hello, is reported, not only logged.
TEST_F(IpcServerTest, AViewerThatIsNotThereIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath("Orbelune");
    ASSERT_TRUE(QFile(plainFile).open(QIODevice::WriteOnly));
    const struct
    {
        const char *what;
        QString program;
        ViewerTrouble why;
    } cases[] = {
        {"missing", "./no-such-viewer", ViewerTrouble::NotStarted},
        {"not executable", plainFile, ViewerTrouble::NotStarted},
        {"ends without a hello", "/bin/true", ViewerTrouble::NoHello},
    };
    int n = 0;
    for (const auto &c : cases) {
        ServerOnThread s(name + QString::number(++n), c.program, {});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.troubles.isEmpty(); }, kWaitMs)) << c.what;
        EXPECT_EQ(s.troubles, QList<ViewerTrouble>{c.why}) << c.what;
    }
}

// A viewer that doesn't read (stopped, or a client that only connects) must not grow
// the application without bound: trace samples give way, control messages still go.
TEST_F(IpcServerTest, QueueForAViewerThatDoesNotReadIsBounded)
{
    ServerOnThread s(name);
    const int fd = connectTo(socketAddress(name));  // this process: the expected viewer
    ASSERT_GE(fd, 0);
    auto queued = [&] {
        qint64 bytes = -1;
        s.call([&](IpcServer *srv) {
            if (auto *peer = srv->findChild<QLocalSocket *>())
                bytes = peer->bytesToWrite();
        });
        return bytes;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued() >= 0; }, kWaitMs));
    constexpr int kSamples = 200000;  // 4 MB of frames
    s.call([](IpcServer *srv) {
        for (int i = 0; i < kSamples; ++i)
            srv->SlotSendStkData(float(i), 0, 0, 0);
    });
    EXPECT_LE(queued(), IpcServer::kMaxQueuedBytes);
    const QByteArray control = ipcmsg::erMode(true) + ipcmsg::fitSettings({0.01f, 0.02f, 1, 0, 1});
    s.call([](IpcServer *srv) {
        srv->SlotErMode(true);
        srv->sendFitSettings(0.01f, 0.02f, true, false, true);
    });
    EXPECT_LE(queued(), IpcServer::kMaxQueuedBytes + control.size());

    // The viewer reads again: whole frames, fewer samples than sent, the control last.
    ASSERT_EQ(fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    IpcFrameReader reader;
    QByteArray lastTwo;
    int samples = 0;
    QDeadlineTimer deadline(4 * kWaitMs);
    while (lastTwo != control && !deadline.hasExpired()) {
        char chunk[65536];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            QThread::msleep(5);
            continue;
        }
        IpcFrame frame;
        reader.append(QByteArray(chunk, int(got)));
        while (reader.next(frame)) {
            samples += frame.is(IpcMsgType::MsgStkData);
            lastTwo = lastTwo.right(5) + IpcFrame::encode(IpcMsgType(frame.type), frame.payload);
        }
    }
    ::close(fd);
    EXPECT_EQ(lastTwo.toHex(), control.toHex());
    EXPECT_LT(samples, kSamples);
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

namespace {

// The viewer that some tests have the server start: this program again, with the
// server's name.
int runAsViewer(const QString &serverName)
{
    ScriptedViewer viewer(serverName);
    viewer.send(ipcmsg::hello(kStartedViewerWindow));
    QDeadlineTimer deadline(6 * kWaitMs);  // gone at the latest when the test gives up
    while (viewer.socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        quint8 on = 0;
        if (!ipcmsg::readErMode(viewer.next(200), on))
            continue;
        if (!on)
            return 0;
        viewer.send(ipcmsg::expand(true));
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kViewerMode) == 0)
        return runAsViewer(QString::fromLocal8Bit(argv[2]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
