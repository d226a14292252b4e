// The main window: wiring of the panels, the 50 ms refresh, title-bar dragging, closing.
#include "mainwidget.h"
#include "ui_mainwidget.h"

#include "alignwidget.h"
#include "curvebatch.h"
#include "devparamfile.h"
#include "ermodewidget.h"
#include "framelesswindow.h"
#include "helpwidget.h"
#include "stkthread.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <memory>

// Delegates with a viewer pid of 0.
MainWidget::MainWidget(QWidget *parent) : MainWidget(0, parent)
{
}

MainWidget::MainWidget(qint64 viewerPid, QWidget *parent)
    : QWidget(parent), ui(new Ui::MainWidget), runningViewerPid(viewerPid)
{
    ui->setupUi(this);
    // The ER panel is a child of the polar area; placeErPanel and connectErPanel set it up during
    // init.
    erModeWidget = new ErModeWidget(ui->wgPolar);
    refreshTimer = new QTimer(this);
    helpWidget = new HelpWidget(this);
    // init runs before the timer starts, so the first refresh finds the sampling thread already
    // running.
    init();
    connect(refreshTimer, &QTimer::timeout, this, &MainWidget::SlotRefreshWidget);
    refreshTimer->setInterval(kRefreshMs);
    refreshTimer->start();
}

MainWidget::~MainWidget()
{
    // The sampling thread hands every record to the viewer's server and to panels of
    // this window: it ends before any of them goes.
    ui->wgCtrlMenu->stopStkThread();
    endViewerLink();
    delete ui;
}

void MainWidget::init()
{
    // No system title bar: wgTitle is the title bar, the border is ours.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    new FramelessWindow(this);  // owned by the window
    // The column boxes start hidden; showTabPage shows them only with the table page.
    setColumnBoxesVisible(false);
    connectPanels();
    startViewerLink();
    connect(ui->wgElliCtrl, &ElliCtrlWidget::SigElliExpand, this, &MainWidget::SlotElliExpand);
    // The curve page is shown first.
    SlotCurveWidget();
    connect(ui->pbCurve, &QPushButton::clicked, this, &MainWidget::SlotCurveWidget);
    connect(ui->pbTable, &QPushButton::clicked, this, &MainWidget::SlotTableWidget);
    placeErPanel();
    connectErPanel();
    // Started last among the panels, after the ER panel is placed and connected, since it hands
    // records to it.
    ui->wgCtrlMenu->startStkThread(ipcServer, ui->wgElliCtrl->ellipseWidget(), ui->wgData, erModeWidget);
    setupRecordTable();
}

void MainWidget::connectPanels()
{
    CtrlMenuWidget *menu = ui->wgCtrlMenu;
    StatusBar *status = ui->wgStatusBar;
    connect(ui->pbShowMin, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(ui->pbShowMax, &QPushButton::clicked, this, &MainWidget::SlotShowMax);
    // Close goes through closeEvent, which stops acquisition first.
    connect(ui->pbClose, &QPushButton::clicked, this, &QWidget::close);
    connect(menu, &CtrlMenuWidget::signal_connectionStatusChanged, status, &StatusBar::slot_devStatusChanged);
    connect(menu, &CtrlMenuWidget::signal_connectionStatusChanged, erModeWidget,
            &ErModeWidget::slotUpdateMeasureEnable);
    connect(menu, &CtrlMenuWidget::signal_showMessage, status, &StatusBar::slot_showMessage);
    connect(menu, &CtrlMenuWidget::signalProgressChanged, status, &StatusBar::slot_updateMeasureProgress);
    connect(menu, &CtrlMenuWidget::signalShowStatBarTips, status, &StatusBar::slot_showStatBarTips);
    connect(menu, &CtrlMenuWidget::signal_devSerialNumChanged, this, &MainWidget::slot_showDevSerialNum);
    connect(menu, &CtrlMenuWidget::signal_clearAllData, ui->wgCurve, &CurveWidget::SlotClearCurve);
    connect(menu, &CtrlMenuWidget::signal_grapScreenShot, this, &MainWidget::slot_grabScreenShot);
    connect(menu, &CtrlMenuWidget::signal_devVersionChanged, helpWidget, &HelpWidget::slot_showDevVersion);
    connect(menu, &CtrlMenuWidget::signal_showHelpWindow, this, &MainWidget::slot_showHelpWindow);
    // A failed settings write shows up in the status bar.
    connect(&DevParamFile::instance(), &DevParamFile::writeFailed, status, &StatusBar::slot_showMessage);
}

void MainWidget::SlotShowMax()
{
    // The maximise button is checkable; its checked state picks maximised or normal.
    if (ui->pbShowMax->isChecked())
        showMaximized();
    else
        showNormal();
}

void MainWidget::SlotClose()
{
    close();
}

void MainWidget::SlotElliExpand(bool bExpand)
{
    // Expanding drops the data, tab and sphere areas and lifts the width cap; collapsing brings
    // them back and caps the column at kCollapsedColumnWidth.
    if (bExpand && sphereContainer)
        sphereContainer->hide();
    ui->wgData->setVisible(!bExpand);
    ui->wgTab->setVisible(!bExpand);
    ui->wgGraphic->setMaximumWidth(bExpand ? QWIDGETSIZE_MAX : kCollapsedColumnWidth);
    if (sphereContainer)
        sphereContainer->setVisible(!bExpand);
    // The word on why there is no sphere goes with the sphere's place.
    if (sphereNotice)
        sphereNotice->setVisible(!bExpand);
}

void MainWidget::SlotCurveWidget()
{
    showTabPage(ui->pageCurve);
}

void MainWidget::SlotTableWidget()
{
    showTabPage(ui->pageTable);
}

void MainWidget::showTabPage(QWidget *page)
{
    // The two buttons are set as a pair, and the column boxes follow the table page.
    const bool table = page == ui->pageTable;
    ui->pbCurve->setChecked(!table);
    ui->pbTable->setChecked(table);
    ui->stkTab->setCurrentWidget(page);
    setColumnBoxesVisible(table);
}

void MainWidget::SlotRefreshWidget()
{
    CtrlMenuWidget *menu = ui->wgCtrlMenu;
    // The counter runs only while connected; reaching kStatusEveryTicks + 1 updates the status bar
    // and resets it to 0, so the update comes every kStatusEveryTicks + 1 ticks.
    if (menu->isConnected() && ++statusTicks > kStatusEveryTicks) {
        statusTicks = 0;
        float real = 0, target = 0;
        menu->speeds(&real, &target);
        ui->wgStatusBar->setRealSpeed(real);
        ui->wgStatusBar->setTargetSpeed(target);
        int level = 0;
        menu->currentLevel(&level);
        ui->wgStatusBar->setLevel(level);
    }
    // While the alignment tool runs, curve batches stay with the sampling thread.
    if (AlignWidget *align = menu->alignWidget(); align && align->isRunning()) {
        // Returns before a batch is taken, so curve data stays with the sampling thread while
        // alignment runs.
        align->updateAlignDegree();
        return;
    }
    // The batch is handed over and deleted when this scope ends; none means no new data, so
    // nothing is redrawn.
    const std::unique_ptr<CurveBatch> batch(menu->stkThread()->takeCurveBatch());
    if (!batch)
        return;
    // UpdateData runs first because the curves are scaled by the power coefficient and unit read
    // right after it.
    ui->wgData->UpdateData();
    ui->wgCurve->addData(batch.get(), ui->wgData->powerCoefficient(), ui->wgData->powerUnit());
    ui->wgCurve->replotAll();
    ui->wgElliCtrl->updateEllipse();
}

void MainWidget::slot_showDevSerialNum(QString serial)
{
    ui->wgStatusBar->setDeviceId(serial);
}

void MainWidget::changeEvent(QEvent *event)
{
    // Language changes reach only this window's form here; panels with their own forms handle
    // their own.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void MainWidget::closeEvent(QCloseEvent *event)
{
    // Stops acquisition and resets the start button, without clearing the plots.
    ui->wgCtrlMenu->SlotAdcCtrl(false);
    // Give the worker time to send the stop before the application winds down.
    QThread::msleep(100);
    QWidget::closeEvent(event);
}

void MainWidget::mousePressEvent(QMouseEvent *event)
{
    // Dragging starts only with the left button inside the title area and never while maximised.
    if (event->button() == Qt::LeftButton && ui->wgTitle->geometry().contains(event->pos())
        && !isMaximized()) {
        event->accept();
        // A window manager moves the window itself; without one we follow the pointer.
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        dragging = true;
        // In window coordinates: pressed at (200,15) and moved to (230,20), the window shifts by
        // (30,5) and the pointer is back at about (200,15) relative to it.
        dragStart = event->pos();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MainWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging) {
        move(pos() + (event->pos() - dragStart));
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MainWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends a hand-made drag, whichever button it was.
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}
