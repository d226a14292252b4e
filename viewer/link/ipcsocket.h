#pragma once
// The viewer's end of the local socket: connects once, introduces the panel's window,
// turns the application's messages into signals and writes the expand request and
// the circle-fit result. Lives on a thread of its own.

#include "ipcreader.h"

#include <QObject>
#include <QString>
#include <cstdint>

class QLocalSocket;

class IpcSocket : public QObject
{
    Q_OBJECT
public:
    // winId: the panel's native window id (a 32-bit X11 id).
    explicit IpcSocket(int winId, QObject *parent = nullptr,
                       const QString &serverName = kIpcServerName);

Q_SIGNALS:
    // Emitted by the panel on the GUI thread; written as MsgExpand.
    void SigExpand(bool bExpand);
    void SigClearData();
    void SigErMode(bool bStat);
    void SigErMeasure(bool bAct);
    void SigRecvPid(int64_t nPid);
    void sigAddStkData(float s2, float s3, float s1, float dop);
    void signalFitSettingsChanged(float tolR, float tolP, bool stop, bool ellipse, bool dop);
    void signalGetSphereWidgetPos(int inAppX, int inAppY, int onScreenX, int onScreenY, int width,
                                  int height);

public Q_SLOTS:
    void Init();
    void SlotRecvData();
    void SlotDisConn();
    void SlotExpand(bool bExpand);
    void slotCircleFitterResult(bool result, float cx, float cy, float cz, float r, int tolPoint,
                                int usedPonit);

private:
    void dispatch(const IpcFrame &frame);

    QLocalSocket *socket = nullptr;
    const int winId;
    const QString serverName;
    IpcFrameReader reader;
};
