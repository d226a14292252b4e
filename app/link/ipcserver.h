#pragma once
// The application's end of the local socket: listens, starts the viewer, keeps one
// viewer connection, turns its messages into signals and writes what the sampling
// thread, the main window and the ER panel send. Lives on a thread of its own.

#include "ipcreader.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;

// Why there is no sphere view, for the user.
enum class ViewerTrouble {
    OtherInstance,  // another Tolvar of this user holds the server name
    NoServer,       // the name could not be listened on for another reason
    NotStarted,     // the viewer program could not be started
    NoHello,        // started, but it never introduced itself
    LinkLost,       // its connection dropped
};
Q_DECLARE_METATYPE(ViewerTrouble)

class IpcServer : public QObject
{
    Q_OBJECT
public:
    // Queued for the viewer at most; beyond it trace samples are dropped.
    static constexpr qint64 kMaxQueuedBytes = 1 << 20;
    // How long a started viewer has to introduce itself.
    static constexpr int kHelloWaitMs = 20000;

    // The production name "Vexaro_Polarimeter" and viewer "./Orbelune lvxeon".
    explicit IpcServer(QObject *parent = nullptr);
    // Another server name and viewer command; an empty program starts nothing (and no
    // one may then join).
    IpcServer(const QString &serverName, const QString &viewerProgram,
              const QStringList &viewerArguments, QObject *parent = nullptr);
    // A viewer that already runs as viewerPid: nothing is started, and that process
    // alone may join.
    IpcServer(const QString &serverName, qint64 viewerPid, QObject *parent = nullptr);

    // The process that may join: the viewer started or given; 0 before the start, when
    // it failed, and once the started viewer has ended. Any thread.
    qint64 viewerProcessId() const;

Q_SIGNALS:
    // Emitted by other threads; delivered queued to the server's slots.
    void SigSendStk(float xS, float yS, float zS, float dop);
    void SigErMode(bool bStat);
    // From the reader, to the main window and the ER panel.
    void SigShowWindow(int nWinId);
    void SigExpand(bool bExpand);
    void signalCircleFitterResult(bool result, float cx, float cy, float cz, float r,
                                  int tolPoint, int usedPonit);
    // The viewer is not there, or no longer: to the main window.
    void SigViewerUnavailable(ViewerTrouble why);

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
    struct ViewerProcess;

    bool listenForViewer();
    bool nameHeldByLiveServer() const;
    void report(ViewerTrouble why, const QString &detail);
    void startViewer();
    void checkHello();
    void refuse(QLocalSocket *socket, qint64 pid);
    void dispatch(const IpcFrame &frame);
    void writeToPeer(const QByteArray &frame);
    void writeSample(const QByteArray &frame);

    const QString serverName;
    const QString viewerProgram;
    const QStringList viewerArguments;
    // Shared with the started viewer's reaper, which marks its end.
    const std::shared_ptr<ViewerProcess> viewer;
    QLocalServer *server = nullptr;
    QLocalSocket *peer = nullptr;
    IpcFrameReader reader;
    // Polls, until the hello, whether the started viewer is still there and in time.
    QTimer *helloWait = nullptr;
    QElapsedTimer sinceStart;
    bool refusalLogged = false;
    qint64 droppedSamples = 0;
};
