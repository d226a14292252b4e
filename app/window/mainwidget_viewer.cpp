// The main window's side of the viewer: the server thread, wrapping the viewer's
// window into the left column, the column's layouts, the sphere position and the ER
// panel's wiring to the viewer.
#include "mainwidget.h"
#include "ui_mainwidget.h"

#include "ermodewidget.h"
#include "ipcserver.h"
#include "x11platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QSet>
#include <QThread>
#include <QWindow>

namespace {
constexpr int kSphereMinimumHeight = 330;
constexpr int kSphereBelowData = 10;
constexpr int kSphereRightOfErPanel = 20;
constexpr int kColumnSpacing = 10;

// The ids of this process's own windows (the main window, its native children, the
// tool windows), not of windows of others wrapped into them.
QSet<quint32> ownWindowIds()
{
    QSet<quint32> ids;
    for (const QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && window->type() != Qt::ForeignWindow)
            ids.insert(quint32(window->winId()));
    return ids;
}
}  // namespace

// Init steps 3 to 5: the server on its own thread, its signals to the window (queued
// to the GUI thread) and the position to the server (queued to its thread).
void MainWidget::startViewerLink()
{
    ipcServer = runningViewerPid > 0 ? new IpcServer(kIpcServerName, runningViewerPid) : new IpcServer;
    ipcThread = new QThread;
    ipcServer->moveToThread(ipcThread);
    connect(ipcThread, &QThread::started, ipcServer, &IpcServer::Init);
    connect(ipcThread, &QThread::finished, ipcServer, &QObject::deleteLater);
    connect(ipcServer, &QObject::destroyed, ipcThread, &QObject::deleteLater);
    connect(ipcServer, &IpcServer::SigShowWindow, this, &MainWidget::SlotShowWindow);
    connect(ipcServer, &IpcServer::SigExpand, this, &MainWidget::SlotSphExpand);
    connect(ipcServer, &IpcServer::SigViewerUnavailable, this, &MainWidget::showViewerTrouble);
    connect(this, &MainWidget::signalSphereWidgetPosition, ipcServer,
            &IpcServer::sendSphereWidgetPosition);
    ipcThread->start(QThread::InheritPriority);
}

// The ER panel starts hidden, left of the left column, with the configured wavelength.
void MainWidget::placeErPanel()
{
    erModeWidget->setWaveLength(ui->wgCtrlMenu->currentWaveLength());
    erModeWidget->hide();
    ui->hLayoutPloar->insertWidget(0, erModeWidget);
}

// The ER mode switches, the wavelength both ways (each side takes the other's value
// without announcing it back), and the measurement to and from the viewer: start, stop
// and fit settings queued to the server's thread in the order emitted, the fit result
// queued back to the GUI thread.
void MainWidget::connectErPanel()
{
    CtrlMenuWidget *menu = ui->wgCtrlMenu;
    ErModeWidget *er = erModeWidget;
    connect(menu, &CtrlMenuWidget::SigEnterErMode, this, &MainWidget::SlotEnterErMode);
    connect(menu, &CtrlMenuWidget::SigWaveLenChanged, er, &ErModeWidget::slotUpdateWaveLength);
    connect(er, &ErModeWidget::signalWaveLengthChanged, menu, &CtrlMenuWidget::slotUpdataWaveLength);
    connect(er, &ErModeWidget::SigExitErMode, this, &MainWidget::SlotExitErMode);
    connect(er, &ErModeWidget::signalErMeasureAction, ipcServer, &IpcServer::sendErMeasureAction);
    connect(er, &ErModeWidget::signalFitSettingsChanged, ipcServer, &IpcServer::sendFitSettings);
    connect(ipcServer, &IpcServer::signalCircleFitterResult, er, &ErModeWidget::slotCircleFitterResult);
}

// Destructor: the viewer's window goes back to the desktop (it would otherwise go down
// with this process's windows), then the server thread ends, the server with it.
void MainWidget::endViewerLink()
{
    releaseSphereWindow();
    if (!ipcThread)
        return;
    ipcThread->quit();
    ipcThread->wait();
    // The server is gone with the thread; the thread's own deferred deletion would
    // need an event loop that no longer runs.
    delete ipcThread;
    ipcThread = nullptr;
    ipcServer = nullptr;
}

void MainWidget::releaseSphereWindow()
{
    if (!sphereContainer || !sphereWindow)
        return;
    sphereWindow->setParent(nullptr);
    sphereWindow->setFlags(Qt::Window);
}

// A container goes with its window handed back first: destroying the container's native
// window would destroy the viewer's window inside it.
void MainWidget::removeSphereContainer()
{
    if (!sphereContainer)
        return;
    if (sphereWindow && !x11Lineage(quint32(sphereWindow->winId())).isEmpty())
        releaseSphereWindow();
    ui->vLayoutGraphic->removeWidget(sphereContainer);
    delete sphereContainer;
}

// Only a live top-level window of the viewer's process is wrapped: one of our own
// windows would pull the main window into itself, a made-up or stale id blanks the area.
bool MainWidget::isViewerWindow(quint32 id) const
{
    const qint64 viewer = ipcServer->viewerProcessId();
    const QVector<X11WindowOwner> lineage = x11Lineage(id);
    if (viewer <= 0 || lineage.isEmpty() || lineage.front().pid != viewer)
        return false;
    const QSet<quint32> own = ownWindowIds();
    for (int i = 0; i < lineage.size(); ++i) {
        // An ancestor of the viewer's own is one of its windows: this one is not top-level.
        if (own.contains(lineage[i].window) || (i > 0 && lineage[i].pid == viewer))
            return false;
    }
    return true;
}

void MainWidget::SlotShowWindow(int nWinId)
{
    // X11 window ids are 32 bits and cross the socket as int32.
    const quint32 id = static_cast<quint32>(nWinId);
    if (!isViewerWindow(id)) {
        qWarning() << "MainWidget: window" << id << "is no window of the viewer; not embedded";
        return;
    }
    // A repeated hello (a new viewer): one container at a time.
    removeSphereContainer();
    removeSphereNotice();
    sphereWindow = QWindow::fromWinId(static_cast<WId>(id));
    sphereContainer = QWidget::createWindowContainer(sphereWindow, this, Qt::WindowFlags());
    sphereContainer->setMinimumHeight(kSphereMinimumHeight);
    placeInSphereArea(sphereContainer);
    show();
    update();
    sendSpherePosition();
}

// Between the read-out and the ellipse panel, sharing the free height with the latter.
void MainWidget::placeInSphereArea(QWidget *widget)
{
    ui->vLayoutGraphic->insertWidget(1, widget);
    ui->vLayoutGraphic->setStretch(1, 1);
    ui->vLayoutGraphic->setSpacing(kColumnSpacing);
    // A widget added to a shown window would only appear at the next pass of the event
    // loop, and a sphere position sent before would be that of a hidden widget.
    widget->show();
}

// The reason goes to the status bar and, in the sphere's place, stays there.
void MainWidget::showViewerTrouble(ViewerTrouble why)
{
    QString text;
    switch (why) {
    case ViewerTrouble::OtherInstance: text = tr("球面视图不可用：另一个Tolvar正在运行"); break;
    case ViewerTrouble::NoServer: text = tr("球面视图不可用：无法建立本地连接"); break;
    case ViewerTrouble::NotStarted: text = tr("球面视图不可用：无法启动Orbelune"); break;
    case ViewerTrouble::NoHello: text = tr("球面视图不可用：Orbelune未能连接"); break;
    case ViewerTrouble::LinkLost: text = tr("球面视图不可用：与Orbelune的连接已断开"); break;
    }
    ui->wgStatusBar->slot_showMessage(text);
    removeSphereContainer();
    showSphereNotice(text);
}

void MainWidget::showSphereNotice(const QString &text)
{
    if (!sphereNotice) {
        sphereNotice = new QLabel(this);
        sphereNotice->setObjectName(QStringLiteral("lbSphereNotice"));
        sphereNotice->setAlignment(Qt::AlignCenter);
        sphereNotice->setWordWrap(true);
        sphereNotice->setMinimumHeight(kSphereMinimumHeight);
        sphereNotice->setStyleSheet(QStringLiteral("QLabel#lbSphereNotice { background-color: #18191B;"
                                                   " color: rgb(160, 160, 160); }"));
        placeInSphereArea(sphereNotice);
    }
    sphereNotice->setText(text);
}

void MainWidget::removeSphereNotice()
{
    if (!sphereNotice)
        return;
    ui->vLayoutGraphic->removeWidget(sphereNotice);
    delete sphereNotice;
}

void MainWidget::sendSpherePosition()
{
    if (!sphereContainer)
        return;
    // The layout changes just made take effect now, not at the next event loop pass,
    // so the position sent is the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect inApp = sphereContainer->geometry();
    const QWidget *er = erModeWidget;
    QPoint onScreen;
    if (ui->wgData->isVisible())
        onScreen = ui->wgData->mapToGlobal(QPoint(0, ui->wgData->height() + kSphereBelowData));
    else if (!er->isVisible())
        onScreen = sphereContainer->mapToGlobal(QPoint(0, 0));
    else
        onScreen = er->mapToGlobal(QPoint(er->width() + kSphereRightOfErPanel, 0));
    Q_EMIT signalSphereWidgetPosition(inApp.x(), inApp.y(), onScreen.x(), onScreen.y(),
                                      inApp.width(), inApp.height());
}

void MainWidget::SlotSphExpand(bool bExpand)
{
    if (!sphereContainer)
        return;
    arrangeColumn(bExpand, bExpand ? QWIDGETSIZE_MAX : kCollapsedColumnWidth);
}

void MainWidget::SlotEnterErMode()
{
    setErLayout(true);
}

void MainWidget::SlotExitErMode()
{
    setErLayout(false);
}

// The ER panel and the sphere, or back to the normal column. Either way the column
// has no width limit afterwards (unlike after collapsing an expand).
void MainWidget::setErLayout(bool on)
{
    Q_EMIT ipcServer->SigErMode(on);
    arrangeColumn(on, QWIDGETSIZE_MAX, erModeWidget);
}

// The container is hidden and shown again around the change, even where it stays
// visible, so that the viewer's window follows the new layout.
void MainWidget::arrangeColumn(bool panelsHidden, int columnMaxWidth, QWidget *standIn)
{
    if (sphereContainer)
        sphereContainer->hide();
    ui->wgElliCtrl->setVisible(!panelsHidden);
    // None of these layouts is the expanded ellipse, which one of them may have ended.
    ui->wgElliCtrl->showExpanded(false);
    ui->wgData->setVisible(!panelsHidden);
    ui->wgTab->setVisible(!panelsHidden);
    ui->wgGraphic->setMaximumWidth(columnMaxWidth);
    if (standIn)
        standIn->setVisible(panelsHidden);
    if (sphereContainer)
        sphereContainer->show();
    if (sphereNotice)
        sphereNotice->show();
    sendSpherePosition();
}

void MainWidget::moveEvent(QMoveEvent *event)
{
    sendSpherePosition();
    QWidget::moveEvent(event);
}
