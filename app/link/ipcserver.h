#pragma once
// The application's end of the local socket: listens, starts the viewer, keeps one
// viewer connection, turns its messages into signals and writes what the sampling
// thread, the main window and the ER panel send. Lives on a thread of its own.

#include "ipcreader.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class IpcServer : public QObject
{
    Q_OBJECT
public:
    // The production name "Vexaro_Polarimeter" and viewer "./Orbelune lvxeon".
    explicit IpcServer(QObject *parent = nullptr);
    // Another server name and viewer command; an empty program starts nothing.
    IpcServer(const QString &serverName, const QString &viewerProgram,
              const QStringList &viewerArguments, QObject *parent = nullptr);

Q_SIGNALS:
    // Emitted by other threads; delivered queued to the server's slots.
    void SigSendStk(float xS, float yS, float zS, float dop);
    void SigErMode(bool bStat);
    // From the reader, to the main window and the ER panel.
    void SigShowWindow(int nWinId);
    void SigExpand(bool bExpand);
    void signalCircleFitterResult(bool result, float cx, float cy, float cz, float r,
                                  int tolPoint, int usedPonit);

public Q_SLOTS:
    void Init();
    void SlotNewConn();
    void SlotDisConn();
    void SlotRecvData();
    void SlotSendStkData(float xS, float yS, float zS, float dop);
    void SlotErMode(bool bStat);
    void sendErMeasureAction(bool act);
    void sendFitSettings(float tolR, float tolP, bool stop, bool ellipse, bool dop);
    void sendSphereWidgetPosition(int inAppX, int inAppY, int onScreenX, int onScreenY,
                                  int width, int height);

private:
    QString listenForViewer();
    bool nameHeldByLiveServer() const;
    void dispatch(const IpcFrame &frame);
    void writeToPeer(const QByteArray &frame);

    const QString serverName;
    const QString viewerProgram;
    const QStringList viewerArguments;
    QLocalServer *server = nullptr;
    QLocalSocket *peer = nullptr;
    IpcFrameReader reader;
};
