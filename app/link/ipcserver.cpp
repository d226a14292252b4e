// The local-socket server that starts the viewer and exchanges messages with it.
#include "ipcserver.h"

#include "detachedprocess.h"
#include "ipcmessages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <atomic>
#include <sys/socket.h>
#include <utility>

namespace {
// "./Orbelune", relative to the working directory: the launchers start Tolvar
// from its own folder.
const QString kViewerProgram = QStringLiteral("./Orbelune");
constexpr int kProbeTimeoutMs = 1000;
constexpr int kHelloPollMs = 500;

// The process that connected, as the kernel recorded it; -1 when it can't be told.
qint64 peerProcessId(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.pid;
}
}  // namespace

// The viewer's process id, and whether that process has ended: once it has, its id
// may go to any other process and no longer vouches for a connection.
struct IpcServer::ViewerProcess
{
    std::atomic<qint64> pid{0};
    std::atomic<bool> ended{false};
};

IpcServer::IpcServer(QObject *parent)
    : IpcServer(kIpcServerName, kViewerProgram, {kViewerStartToken}, parent)
{
}

IpcServer::IpcServer(const QString &serverName, const QString &viewerProgram,
                     const QStringList &viewerArguments, QObject *parent)
    : QObject(parent), serverName(serverName), viewerProgram(viewerProgram),
      viewerArguments(viewerArguments), viewer(std::make_shared<ViewerProcess>())
{
    qRegisterMetaType<ViewerTrouble>();  // SigViewerUnavailable crosses to the GUI thread
}

IpcServer::IpcServer(const QString &serverName, qint64 viewerPid, QObject *parent)
    : IpcServer(serverName, QString(), {}, parent)
{
    viewer->pid = viewerPid;
}

qint64 IpcServer::viewerProcessId() const
{
    return viewer->ended ? 0 : viewer->pid.load();
}

void IpcServer::Init()
{
    server = new QLocalServer(this);
    connect(server, &QLocalServer::newConnection, this, &IpcServer::SlotNewConn);
    connect(this, &IpcServer::SigSendStk, this, &IpcServer::SlotSendStkData);
    connect(this, &IpcServer::SigErMode, this, &IpcServer::SlotErMode);
    // A viewer started without the name would join whoever holds it.
    if (nameHeldByLiveServer())
        report(ViewerTrouble::OtherInstance, QStringLiteral("another running server holds the name"));
    else if (!listenForViewer())
        report(ViewerTrouble::NoServer, server->errorString());
    else if (!viewerProgram.isEmpty())
        startViewer();
}

// Listens on the name, for this user alone. A socket file left by a crashed run is
// removed (a name that a running server answers on was checked before).
bool IpcServer::listenForViewer()
{
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (server->listen(serverName))
        return true;
    QLocalServer::removeServer(serverName);
    return server->listen(serverName);
}

bool IpcServer::nameHeldByLiveServer() const
{
    QLocalSocket probe;
    probe.connectToServer(serverName);
    const bool live = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return live;
}

void IpcServer::report(ViewerTrouble why, const QString &detail)
{
    qWarning().noquote() << "IpcServer: no viewer on" << serverName << "-" << detail;
    Q_EMIT SigViewerUnavailable(why);
}

void IpcServer::startViewer()
{
    const std::shared_ptr<ViewerProcess> process = viewer;
    const qint64 pid = startDetachedProcess(viewerProgram, viewerArguments, [process](int) { process->ended = true; });
    if (pid < 0) {
        report(ViewerTrouble::NotStarted, QStringLiteral("cannot start ") + viewerProgram);
        return;
    }
    viewer->pid = pid;
    helloWait = new QTimer(this);
    helloWait->setInterval(kHelloPollMs);
    connect(helloWait, &QTimer::timeout, this, &IpcServer::checkHello);
    sinceStart.start();
    helloWait->start();
}

void IpcServer::checkHello()
{
    if (viewerProcessId() != 0 && !sinceStart.hasExpired(kHelloWaitMs))
        return;
    helloWait->stop();
    report(ViewerTrouble::NoHello, viewerProgram + QStringLiteral(" never said hello"));
}

// Only the viewer's own process may take the link: anything else that connects (a
// second Tolvar checking whether the name is taken, a stray client) is closed at once
// and leaves the viewer's link and its reader as they were.
void IpcServer::SlotNewConn()
{
    QLocalSocket *socket = server->nextPendingConnection();
    if (!socket)
        return;
    const qint64 pid = peerProcessId(socket);
    if (pid <= 0 || pid != viewerProcessId()) {
        refuse(socket, pid);
        return;
    }
    // The viewer connecting anew: its old socket's goodbye must not clear the new one.
    if (QLocalSocket *old = std::exchange(peer, nullptr))
        old->disconnectFromServer();
    peer = socket;
    // A partial frame of the old connection would swallow the new hello.
    reader.clear();
    connect(peer, &QLocalSocket::disconnected, this, &IpcServer::SlotDisConn);
    connect(peer, &QLocalSocket::readyRead, this, &IpcServer::SlotRecvData);
}

void IpcServer::refuse(QLocalSocket *socket, qint64 pid)
{
    if (!refusalLogged)
        qWarning() << "IpcServer: refused a connection from process" << pid
                   << "- not the viewer (further refusals are not logged)";
    refusalLogged = true;
    socket->abort();
    socket->deleteLater();
}

void IpcServer::SlotDisConn()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (socket && socket != peer) {
        // A replaced connection's late goodbye: the current peer stays.
        socket->deleteLater();
        return;
    }
    if (!peer)
        return;
    peer->deleteLater();
    peer = nullptr;
    if (helloWait)
        helloWait->stop();
    report(ViewerTrouble::LinkLost, QStringLiteral("the viewer's connection dropped"));
}

void IpcServer::SlotRecvData()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (socket && socket != peer) {
        socket->readAll();  // leftovers of a replaced connection
        return;
    }
    if (!peer)
        return;
    reader.consume(peer->readAll(), [this](const IpcFrame &frame) { dispatch(frame); });
}

void IpcServer::dispatch(const IpcFrame &frame)
{
    qint32 winId;
    bool expand;
    CircleFitterResult fit;
    if (ipcmsg::readHello(frame, winId)) {
        if (helloWait)
            helloWait->stop();
        Q_EMIT SigShowWindow(winId);
        writeToPeer(ipcmsg::parentPid(QCoreApplication::applicationPid()));
    } else if (ipcmsg::readExpand(frame, expand)) {
        Q_EMIT SigExpand(expand);
    } else if (ipcmsg::readCircleFitterResult(frame, fit)) {
        Q_EMIT signalCircleFitterResult(fit.result != 0, fit.cx, fit.cy, fit.cz, fit.r,
                                        fit.tolPoint, fit.usedPonit);
    }
    // Anything else, or a known type with the wrong length, is consumed unread.
}

void IpcServer::writeToPeer(const QByteArray &frame)
{
    if (peer)
        peer->write(frame);
}

// A viewer that falls behind, or stops reading, must not grow this process without
// bound: while the queue is full, trace samples are dropped (control messages never
// are), and each such stretch is logged once.
void IpcServer::writeSample(const QByteArray &frame)
{
    if (!peer)
        return;
    if (peer->bytesToWrite() + frame.size() <= kMaxQueuedBytes) {
        if (droppedSamples > 0)
            qWarning() << "IpcServer: the viewer reads again;" << droppedSamples << "trace samples were dropped";
        droppedSamples = 0;
        peer->write(frame);
        return;
    }
    if (droppedSamples++ == 0)
        qWarning() << "IpcServer: the viewer does not keep up; trace samples are dropped";
}

void IpcServer::SlotSendStkData(float xS, float yS, float zS, float dop)
{
    writeSample(ipcmsg::stkData({xS, yS, zS, dop}));
}

void IpcServer::SlotErMode(bool bStat)
{
    writeToPeer(ipcmsg::erMode(bStat));
}

void IpcServer::sendErMeasureAction(bool act)
{
    writeToPeer(ipcmsg::erMeasure(act));
}

void IpcServer::sendFitSettings(float tolR, float tolP, bool stop, bool ellipse, bool dop)
{
    writeToPeer(ipcmsg::fitSettings({tolR, tolP, quint8(stop), quint8(ellipse), quint8(dop)}));
}

void IpcServer::sendSphereWidgetPosition(int inAppX, int inAppY, int onScreenX, int onScreenY,
                                         int width, int height)
{
    writeToPeer(ipcmsg::spherePos({inAppX, inAppY, onScreenX, onScreenY, width, height}));
    // Out now, not at the event loop's next pass: the viewer's pop-ups follow the window.
    if (peer)
        peer->flush();
}
