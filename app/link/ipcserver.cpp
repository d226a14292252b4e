// The local-socket server that starts the viewer and exchanges messages with it.
#include "ipcserver.h"

#include "detachedprocess.h"
#include "ipcmessages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// "./Orbelune", relative to the working directory: the launchers start Tolvar
// from its own folder.
const QString kViewerProgram = QStringLiteral("./Orbelune");
constexpr int kProbeTimeoutMs = 1000;
}  // namespace

IpcServer::IpcServer(QObject *parent)
    : IpcServer(kIpcServerName, kViewerProgram, {kViewerStartToken}, parent)
{
}

IpcServer::IpcServer(const QString &serverName, const QString &viewerProgram,
                     const QStringList &viewerArguments, QObject *parent)
    : QObject(parent), serverName(serverName), viewerProgram(viewerProgram),
      viewerArguments(viewerArguments)
{
}

void IpcServer::Init()
{
    server = new QLocalServer(this);
    connect(server, &QLocalServer::newConnection, this, &IpcServer::SlotNewConn);
    connect(this, &IpcServer::SigSendStk, this, &IpcServer::SlotSendStkData);
    connect(this, &IpcServer::SigErMode, this, &IpcServer::SlotErMode);
    const QString failure = listenForViewer();
    if (!failure.isEmpty()) {
        // A viewer started now would join whoever holds the name.
        qWarning().noquote() << "IpcServer: cannot listen on" << serverName << "-" << failure
                             << "- the viewer is not started";
        return;
    }
    if (!viewerProgram.isEmpty() && startDetachedProcess(viewerProgram, viewerArguments) < 0)
        qWarning().noquote() << "IpcServer: cannot start" << viewerProgram;
}

// Listens on the name, for this user alone. A socket file left by a crashed run is
// removed; a name that a running server answers on is left to it. Returns why it
// failed, or an empty text.
QString IpcServer::listenForViewer()
{
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (nameHeldByLiveServer())
        return QStringLiteral("another running server holds the name");
    if (server->listen(serverName))
        return QString();
    QLocalServer::removeServer(serverName);
    if (server->listen(serverName))
        return QString();
    return server->errorString();
}

bool IpcServer::nameHeldByLiveServer() const
{
    QLocalSocket probe;
    probe.connectToServer(serverName);
    const bool live = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return live;
}

void IpcServer::SlotNewConn()
{
    if (!server->hasPendingConnections())
        return;
    if (peer)
        peer->disconnectFromServer();  // its disconnected may arrive now or later
    peer = server->nextPendingConnection();
    // A partial frame of the old viewer would swallow the new viewer's hello.
    reader.clear();
    connect(peer, &QLocalSocket::disconnected, this, &IpcServer::SlotDisConn);
    connect(peer, &QLocalSocket::readyRead, this, &IpcServer::SlotRecvData);
}

void IpcServer::SlotDisConn()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (socket && socket != peer) {
        // A replaced viewer's late goodbye: the current peer stays.
        socket->deleteLater();
        return;
    }
    if (peer)
        peer->deleteLater();
    peer = nullptr;
}

void IpcServer::SlotRecvData()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (socket && socket != peer) {
        socket->readAll();  // leftovers of a replaced viewer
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

void IpcServer::SlotSendStkData(float xS, float yS, float zS, float dop)
{
    writeToPeer(ipcmsg::stkData({xS, yS, zS, dop}));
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
