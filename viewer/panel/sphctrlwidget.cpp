// The viewer's panel: wiring, expand handshake, ER mode and pop-up placement.
#include "sphctrlwidget.h"

#include "colorbarwidget.h"
#include "dirctrlwidget.h"
#include "ipcsocket.h"
#include "procidthread.h"
#include "spherewidget.h"
#include "tracesetupwidget.h"
#include "ui_sphctrlwidget.h"
#include "viewerlog.h"

#include <QThread>
#include <QTimer>

namespace {
constexpr int kRepaintMs = 30;
constexpr unsigned long kIpcStopWaitMs = 300;
constexpr int kPopupMargin = 10;
}  // namespace

const char *const SphCtrlWidget::kShrinkStyle =
    "background-image: url(:/image/shrink.png);background-origin: content;"
    "background-position: center;background-repeat: no-repeat;";
const char *const SphCtrlWidget::kExpandStyle =
    "background-image: url(:/image/expand.png);background-origin: content;"
    "background-position: center;background-repeat: no-repeat;";

SphCtrlWidget::SphCtrlWidget(QWidget *parent, const QString &serverName)
    : QWidget(parent), ui(new Ui_SphCtrlWidget)
{
    ui->setupUi(this);
    setupColorBar();
    setWindowFlags(Qt::FramelessWindowHint);
    dirCtrl = new DirCtrlWidget(this);
    traceSetup = new TraceSetupWidget(this);

    // The native window exists from here on, with the GL view already inside, so
    // the id sent to the application stays valid. X11 ids are 32 bits.
    const int nativeId = static_cast<int>(static_cast<quint32>(winId()));
    ipcSocket = new IpcSocket(nativeId, nullptr, serverName);
    ipcThread = new QThread;
    ipcSocket->moveToThread(ipcThread);
    connectIpcClient();
    ipcThread->start(QThread::InheritPriority);

    procIdThread = new ProcIdThread;

    SphereWidget *sphere = ui->wgSphere;
    connect(ui->pbSphExpand, &QPushButton::clicked, this, &SphCtrlWidget::SlotExpandCtrl);
    connect(ui->pbSphClear, &QPushButton::clicked, sphere, &SphereWidget::SlotClearData);
    connect(sphere, &SphereWidget::SigResize, this, &SphCtrlWidget::SlotSetExpIcon);
    connect(dirCtrl, &DirCtrlWidget::signalSetPitchYaw, sphere, &SphereWidget::SlotSetPitchYaw);
    connect(dirCtrl, &DirCtrlWidget::signalZoomHome, sphere, &SphereWidget::SlotZoomHome);
    connect(dirCtrl, &DirCtrlWidget::signalOpenView, sphere, &SphereWidget::SlotOpenView);
    connect(dirCtrl, &DirCtrlWidget::signalSaveView, sphere, &SphereWidget::SlotSaveView);
    sphere->repaintOnShowAndHide({dirCtrl, traceSetup});

    repaintTimer = new QTimer(this);
    connect(repaintTimer, &QTimer::timeout, this, &SphCtrlWidget::SlotUpdate);
    repaintTimer->setInterval(kRepaintMs);
    repaintTimer->start();
}

void SphCtrlWidget::setupColorBar()
{
    ColorBarWidget *bar = ui->wgColorBar;
    bar->setRange(95.0, 100.0, 105.0);
    bar->setBarSize(100, 10);
    bar->setTextColor(Qt::white);
    bar->setValueSpacing(3);
    bar->setVertical(0);
    bar->setTitle(QStringLiteral("DOP/%"));
    bar->setTitleColor(Qt::white);
    bar->setTitlePointSize(8);
    bar->setTitleSpacing(6);
    bar->setTitlePosition(0);
}

// The client's signals arrive queued on the GUI thread; the fit result goes queued
// the other way.
void SphCtrlWidget::connectIpcClient()
{
    SphereWidget *sphere = ui->wgSphere;
    connect(ipcThread, &QThread::started, ipcSocket, &IpcSocket::Init);
    connect(ipcThread, &QThread::finished, ipcSocket, &QObject::deleteLater);
    connect(ipcSocket, &QObject::destroyed, ipcThread, &QObject::deleteLater);
    connect(ipcSocket, &IpcSocket::sigAddStkData, this, &SphCtrlWidget::slot_addStdData);
    connect(ipcSocket, &IpcSocket::SigErMode, this, &SphCtrlWidget::SlotErMode);
    connect(ipcSocket, &IpcSocket::SigErMeasure, this, &SphCtrlWidget::SlotErMeasure);
    connect(ipcSocket, &IpcSocket::SigRecvPid, this, &SphCtrlWidget::SlotRecvPid);
    connect(ipcSocket, &IpcSocket::SigClearData, sphere, &SphereWidget::SlotClearData);
    connect(ipcSocket, &IpcSocket::signalFitSettingsChanged, this,
            &SphCtrlWidget::slotFitSettingsChanged);
    connect(ipcSocket, &IpcSocket::signalGetSphereWidgetPos, this,
            &SphCtrlWidget::slotGetSphereWidgetPos);
    connect(sphere, &SphereWidget::signalCircleFitterResult, ipcSocket,
            &IpcSocket::slotCircleFitterResult);
    connect(traceSetup, &TraceSetupWidget::signalUpdateTraceSettings, sphere,
            &SphereWidget::slotUpdateTraceSettings);
}

SphCtrlWidget::~SphCtrlWidget()
{
    ipcThread->quit();
    // Its end has deleted the client; the thread object goes here, as its own queued
    // deletion would only run in an event loop that is over by now. One that does not
    // stop in time is left behind: deleting a running QThread aborts.
    if (ipcThread->wait(kIpcStopWaitMs))
        delete ipcThread;
    delete procIdThread;
    procIdThread = nullptr;
    repaintTimer->stop();
    delete ui;
    viewerLogInfo("exit");
    flushViewerLog();
    closeViewerLog();
}

SphereWidget *SphCtrlWidget::sphereWidget() const
{
    return ui->wgSphere;
}

void SphCtrlWidget::slot_addStdData(float fS2, float fS3, float fS1, float dop)
{
    ui->wgSphere->addStokesPoint(fS2, fS3, fS1, dop);
}

void SphCtrlWidget::slotFitSettingsChanged(float tolR, float tolP, bool stop, bool ellipse, bool dop)
{
    ui->wgSphere->setFitSettings(tolR, tolP, stop, ellipse, dop);
}

// Only the on-screen corner is used: the pop-ups open just below the title bar,
// the view pop-up at the left, the trace pop-up right-aligned. The application sends
// the position after every re-arrangement of its column, also one that leaves the
// sphere's size as it was: it answers an open expand request as well as a resize does,
// so the button never waits for a resize that is not coming.
void SphCtrlWidget::slotGetSphereWidgetPos(int, int, int onScreenX, int onScreenY, int, int)
{
    sphereOnScreen = QPoint(onScreenX, onScreenY);
    placePopups();
    SlotSetExpIcon();
}

// Also run when a pop-up opens: the position may have come before the application
// resized the sphere area (right after embedding, or on a plain resize, which sends
// none), and the trace pop-up is aligned to the sphere's current right edge.
void SphCtrlWidget::placePopups()
{
    if (!sphereOnScreen)
        return;
    const int y = sphereOnScreen->y() + ui->pbSphView->height() + kPopupMargin;
    dirCtrl->move(sphereOnScreen->x() + kPopupMargin, y);
    traceSetup->move(sphereOnScreen->x() + ui->wgSphere->width() - traceSetup->width() - kPopupMargin,
                     y);
}

// Only a changed picture is drawn again: an idle sphere costs no CPU.
void SphCtrlWidget::SlotUpdate()
{
    ui->wgSphere->updateIfChanged();
}

// The application decides the sphere's size; the panel asks and then follows the
// application's answer (the sphere's next resize or its next position message). A
// click while a request is open does nothing.
void SphCtrlWidget::SlotExpandCtrl()
{
    if (expand == Normal) {
        Q_EMIT ipcSocket->SigExpand(true);
        ui->wgSphere->setExpandPending();
        expand = ExpandRequested;
    } else if (expand == Expanded) {
        Q_EMIT ipcSocket->SigExpand(false);
        ui->wgSphere->setExpandPending();
        expand = ShrinkRequested;
    }
}

void SphCtrlWidget::SlotSetExpIcon()
{
    if (expand == ExpandRequested)
        showExpanded(true);
    else if (expand == ShrinkRequested)
        showExpanded(false);
}

// The application shows the sphere wide beside the ER panel, and leaving ER mode brings
// back its normal column: the button follows, so that its next click asks for what its
// image shows (a shrink request there would change nothing and get no answer).
void SphCtrlWidget::SlotErMode(bool bStat)
{
    showExpanded(bStat);
    ui->wgSphere->setErMode(bStat);
}

// The settled state and the image that offers its opposite.
void SphCtrlWidget::showExpanded(bool expanded)
{
    ui->pbSphExpand->setStyleSheet(QString::fromLatin1(expanded ? kShrinkStyle : kExpandStyle));
    expand = expanded ? Expanded : Normal;
}

void SphCtrlWidget::SlotErMeasure(bool bAct)
{
    ui->wgSphere->setErMeasuring(bAct);
}

void SphCtrlWidget::SlotRecvPid(int64_t nPid)
{
    procIdThread->setPid(nPid);
    procIdThread->start(QThread::InheritPriority);  // no effect while it runs
}

void SphCtrlWidget::on_pbSphView_clicked()
{
    showPopup(dirCtrl);
}

void SphCtrlWidget::on_pbSphSetting_clicked()
{
    showPopup(traceSetup);
}

// Activated, so that it closes itself when the user clicks elsewhere.
void SphCtrlWidget::showPopup(QWidget *popup)
{
    placePopups();
    popup->show();
    popup->raise();
    popup->activateWindow();
}
