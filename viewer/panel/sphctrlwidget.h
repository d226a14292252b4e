#pragma once
// The viewer's only window, the one the application embeds: a title bar of four
// buttons over the sphere view. It owns the socket client and its thread, the
// watchdog, the pop-ups and the repaint timer, and runs the expand handshake.

#include "ipcframe.h"

#include <QPoint>
#include <QWidget>

#include <optional>
#include <cstdint>

class DirCtrlWidget;
class IpcSocket;
class ProcIdThread;
class QThread;
class QTimer;
class SphereWidget;
class TraceSetupWidget;
class Ui_SphCtrlWidget;

class SphCtrlWidget : public QWidget
{
    Q_OBJECT
public:
    enum ExpandState : qint32 { Normal = 0, Expanded = 1, ExpandRequested = 2, ShrinkRequested = 3 };

    // serverName: the application's socket; tests give their own.
    explicit SphCtrlWidget(QWidget *parent = nullptr, const QString &serverName = kIpcServerName);
    ~SphCtrlWidget() override;

    ExpandState expandState() const { return expand; }
    SphereWidget *sphereWidget() const;
    ProcIdThread *watchdog() const { return procIdThread; }
    QThread *socketThread() const { return ipcThread; }

    static const char *const kShrinkStyle;
    static const char *const kExpandStyle;

public Q_SLOTS:
    void slot_addStdData(float fS2, float fS3, float fS1, float dop);
    void slotFitSettingsChanged(float tolR, float tolP, bool stop, bool ellipse, bool dop);
    void slotGetSphereWidgetPos(int inAppX, int inAppY, int onScreenX, int onScreenY, int width,
                                int height);
    void SlotUpdate();
    void SlotExpandCtrl();
    void SlotSetExpIcon();
    void SlotErMode(bool bStat);
    void SlotErMeasure(bool bAct);
    void SlotRecvPid(int64_t nPid);
    void on_pbSphView_clicked();
    void on_pbSphSetting_clicked();

private:
    void setupColorBar();
    void connectIpcClient();
    void showPopup(QWidget *popup);
    void placePopups();
    void showExpanded(bool expanded);

    Ui_SphCtrlWidget *ui;
    DirCtrlWidget *dirCtrl = nullptr;
    TraceSetupWidget *traceSetup = nullptr;
    ExpandState expand = Normal;
    std::optional<QPoint> sphereOnScreen;  // from the application's last position message
    QTimer *repaintTimer = nullptr;
    IpcSocket *ipcSocket = nullptr;
    QThread *ipcThread = nullptr;
    ProcIdThread *procIdThread = nullptr;
};
