// The viewer's local-socket client.
#include "ipcsocket.h"

#include "ipcmessages.h"
#include "viewerlog.h"

#include <QLocalSocket>

namespace {
// Init blocks up to this long, on the thread this object lives on.
constexpr int kConnectTimeoutMs = 30000;
const char *const kTag = "IpcSocket";
}  // namespace

// No socket is made here. Init creates it, so it must run on the object's own thread for the
// socket to live there too.
IpcSocket::IpcSocket(int winId, QObject *parent, const QString &serverName)
    : QObject(parent), winId(winId), serverName(serverName)
{
}

void IpcSocket::Init()
{
    // Parented to this object, so it is deleted along with it.
    socket = new QLocalSocket(this);
    socket->connectToServer(serverName, QIODevice::ReadWrite);
    if (socket->waitForConnected(kConnectTimeoutMs)) {
        // A connected local socket is open; calling open() again would only report
        // "connection in progress".
        if (socket->isOpen()) {
            // The hello carrying the window id is the first thing written after connecting.
            socket->write(ipcmsg::hello(winId));
            viewerLogInfo(QStringLiteral("Conn success, winId: %1").arg(winId), kTag);
        } else {
            viewerLogError(QStringLiteral("Socket open fail, %1").arg(socket->errorString()), kTag);
        }
    } else {
        viewerLogError("Connect fail", kTag);
    }
    // Wired whether or not the connection succeeded. A SigExpand emitted on the GUI thread reaches
    // SlotExpand queued, so the write runs on this object's thread.
    connect(this, &IpcSocket::SigExpand, this, &IpcSocket::SlotExpand);
    connect(socket, &QLocalSocket::readyRead, this, &IpcSocket::SlotRecvData);
    connect(socket, &QLocalSocket::disconnected, this, &IpcSocket::SlotDisConn);
}

void IpcSocket::SlotRecvData()
{
    // The reader keeps incomplete bytes between reads and hands over each complete frame in order.
    reader.consume(socket->readAll(), [this](const IpcFrame &frame) { dispatch(frame); });
}

// The readers are tried in this order, and the first that accepts the frame decides the signal.
void IpcSocket::dispatch(const IpcFrame &frame)
{
    qint64 pid;
    SpherePos pos;
    quint8 byte;
    StkData stk;
    FitSettings fit;
    if (ipcmsg::readParentPid(frame, pid)) {
        viewerLogInfo(QStringLiteral("Recv pid: %1").arg(pid), kTag);
        Q_EMIT SigRecvPid(pid);
    } else if (ipcmsg::readSpherePos(frame, pos)) {
        viewerLogInfo(QStringLiteral("inAppX:%1, inAppY:%2, onScreenX:%3, onScreenY:%4, width:%5, height:%6")
                          .arg(pos.inAppX).arg(pos.inAppY).arg(pos.onScreenX).arg(pos.onScreenY)
                          .arg(pos.width).arg(pos.height),
                      "SpherePos");
        // Flushed at once, so the position entry is on record before the signal is handled.
        flushViewerLog();
        Q_EMIT signalGetSphereWidgetPos(pos.inAppX, pos.inAppY, pos.onScreenX, pos.onScreenY,
                                        pos.width, pos.height);
    } else if (ipcmsg::readErMode(frame, byte)) {
        // Logged as a signed byte; any nonzero value turns the mode on.
        viewerLogInfo(QStringLiteral("Recv er ctrl: %1").arg(int(qint8(byte))), kTag);
        Q_EMIT SigErMode(byte != 0);
    } else if (ipcmsg::readErMeasure(frame, byte)) {
        viewerLogInfo(QStringLiteral("Recv er measure: %1").arg(uint(byte)), kTag);
        // Only kErMeasureStart means start; every other value is emitted as stop.
        Q_EMIT SigErMeasure(byte == ipcmsg::kErMeasureStart);
    } else if (ipcmsg::readStkData(frame, stk)) {
        // Not logged, unlike the other messages.
        Q_EMIT sigAddStkData(stk.xS, stk.yS, stk.zS, stk.dop);
    } else if (ipcmsg::readFitSettings(frame, fit)) {
        viewerLogInfo(QStringLiteral("tolR:%1, tolP:%2, stop:%3, ellipse:%4, dop:%5")
                          .arg(fit.tolR).arg(fit.tolP).arg(uint(fit.stop)).arg(uint(fit.ellipse)).arg(uint(fit.dop)),
                      "FitSettings");
        Q_EMIT signalFitSettingsChanged(fit.tolR, fit.tolP, fit.stop != 0, fit.ellipse != 0,
                                        fit.dop != 0);
    } else if (ipcmsg::isClearData(frame)) {
        Q_EMIT SigClearData();
    }
    // Anything else, or a known type with the wrong length, is consumed unread.
}

void IpcSocket::SlotDisConn()
{
    viewerLogError("Disconn", kTag);
}

void IpcSocket::SlotExpand(bool bExpand)
{
    // Unconnected, the write simply fails.
    socket->write(ipcmsg::expand(bExpand));
}

void IpcSocket::slotCircleFitterResult(bool result, float cx, float cy, float cz, float r,
                                       int tolPoint, int usedPonit)
{
    // Before Init has run there is no socket, and the result is dropped.
    if (!socket)
        return;
    // The flag goes out as one byte, 1 or 0, followed by the centre, radius and the two counts.
    socket->write(ipcmsg::circleFitterResult({quint8(result ? 1 : 0), cx, cy, cz, r, tolPoint, usedPonit}));
    viewerLogInfo(QStringLiteral("Send CircleFitterResult: result:%1, center:(%2,%3,%4), r:%5, "
                                 "tolPoint:%6, usedPonit:%7")
                      .arg(result ? 1 : 0).arg(cx).arg(cy).arg(cz).arg(r).arg(tolPoint).arg(usedPonit),
                  "CircleFitterResult");
    flushViewerLog();
}
