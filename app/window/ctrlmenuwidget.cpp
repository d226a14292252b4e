// The control strip: menu bar, device and tools pages, settings file.
#include "ctrlmenuwidget.h"
#include "ui_ctrlmenuwidget.h"

#include "devparamfile.h"
#include "filemenu.h"
#include "interaction.h"
#include "stkthread.h"
#include "styledbackground.h"
#include "zentrovar.h"

#include <QPainter>
#include <QThread>

namespace {
// Keys in the settings file; loadDevParam reads and saveDevParam writes all three, so a renamed
// key falls back to its default on the next start.
const char *const kKeyWaveLength = "waveLength";
const char *const kKeySpeed = "speed";
const char *const kKeyLevel = "tapPosition";
}

CtrlMenuWidget::CtrlMenuWidget(QWidget *parent) : QWidget(parent), ui(new Ui::CtrlMenuWidget)
{
    ui->setupUi(this);
    // The form must exist before its boxes are filled. Values set here are not sent to the device:
    // the editingFinished slots fire only on user edits, and the values go out when a scan finds a
    // new device.
    loadDevParam();
    createDeviceThreads();
    // The widget the tool windows are centred over; with no parent they centre over this strip
    // instead.
    mainWindow = parent;
    menu = new FileMenu(ui->pbFileMenu);
    ui->pbFileMenu->setMenu(menu);
    // Needs the controller and the sampling thread created above, since the alignment tool is
    // built with both.
    createToolWindows();
    connectButtons();
}

CtrlMenuWidget::~CtrlMenuWidget()
{
    // No library poll should run while the controller releases the library.
    delete stkThreadPtr;
    // Cleared so the long-time measurement's record source, which checks this pointer, yields
    // nothing instead of reaching the deleted thread.
    stkThreadPtr = nullptr;
    // Wait until the worker has ended, however long its last library call takes: the
    // controller (and with it releaseDev) is deleted on the worker as it finishes, and a
    // thread destroyed while still running aborts the program.
    workerThread->quit();
    workerThread->wait();
    delete workerThread;
    delete ui;
}

void CtrlMenuWidget::createDeviceThreads()
{
    // Parented to this widget, but deleted explicitly in the destructor before the worker thread
    // is stopped.
    stkThreadPtr = new StkThread(this);
    // No parent, because moveToThread refuses an object that has one; its lifetime is tied to the
    // worker thread by the connections below.
    interaction = new Interaction();
    workerThread = new QThread();
    interaction->moveToThread(workerThread);
    // Init runs on the worker thread, where the controller now lives, once the thread starts.
    connect(workerThread, &QThread::started, interaction, &Interaction::Init);
    // Shutdown chain: the thread finishing deletes the controller, and the controller's
    // destruction schedules the thread object's own deletion.
    connect(workerThread, &QThread::finished, interaction, &QObject::deleteLater);
    connect(interaction, &QObject::destroyed, workerThread, &QObject::deleteLater);
    // The controller lives on another thread, so these slots run later on the GUI thread, not
    // inside the controller's call.
    connect(interaction, &Interaction::SigScanFinished, this, &CtrlMenuWidget::SlotScanFinished);
    connect(interaction, &Interaction::SigDevDisconn, this, &CtrlMenuWidget::SlotDevDisconn);
    // Signal-to-signal connections: the strip re-emits the controller's news for the main window
    // to pick up.
    connect(interaction, &Interaction::signal_devSerialNumChanged, this,
            &CtrlMenuWidget::signal_devSerialNumChanged);
    connect(interaction, &Interaction::signal_devVersionChanged, this,
            &CtrlMenuWidget::signal_devVersionChanged);
    connect(interaction, &Interaction::signal_devLevelRangeChanged, this,
            &CtrlMenuWidget::slotRefreshLevelRange);
    connect(interaction, &Interaction::signal_showMessage, this, &CtrlMenuWidget::signal_showMessage);
    workerThread->start(QThread::InheritPriority);
}

void CtrlMenuWidget::connectButtons()
{
    // Opens on the device page with its menu button checked.
    SlotDeviceMenu();
    const QList<QWidget *> boxes{ui->spinBox_speed, ui->doubleSpinBox_waveLength, ui->spinBox_tapPosition,
                                 ui->doubleSpinBox_offset};
    // Strong focus: these boxes take focus by tab or click but no longer by the mouse wheel.
    for (QWidget *box : boxes)
        box->setFocusPolicy(Qt::StrongFocus);
    // Starting looks: acquisition stopped, display running, matching setConnected.
    setAdcButtonLook(false);
    setDisplayButtonLook(true);

    connect(ui->pbDeviceMenu, &QPushButton::clicked, this, &CtrlMenuWidget::SlotDeviceMenu);
    connect(ui->pbToolsMenu, &QPushButton::clicked, this, &CtrlMenuWidget::SlotToolsMenu);
    connect(ui->pbHelpMenu, &QPushButton::clicked, this, &CtrlMenuWidget::SlotHelpMenu);
    connect(ui->pbScan, &QPushButton::clicked, this, &CtrlMenuWidget::SlotScanDev);
    connect(ui->pbAdcCtrl, &QPushButton::clicked, this, &CtrlMenuWidget::SlotAdcCtrl);
    connect(ui->pbDisplayCtrl, &QPushButton::clicked, this, &CtrlMenuWidget::SlotDisplayCtrl);
    connect(ui->pbErMode, &QPushButton::clicked, this, &CtrlMenuWidget::SigEnterErMode);
    connect(ui->pbScreenshot, &QPushButton::clicked, this, &CtrlMenuWidget::signal_grapScreenShot);
}

void CtrlMenuWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A QWidget subclass does not draw its style-sheet background by itself, so it is painted here
    // before the base class runs.
    drawStyledBackground(this, painter);
    QWidget::paintEvent(event);
}

// Gives the level both as the return value and through out, which may be null.
int CtrlMenuWidget::currentLevel(int *out) const
{
    const int level = interaction->displayLevel();
    if (out)
        *out = level;
    return level;
}

// real comes from the controller, target from the speed box rather than from the device; either
// pointer may be null.
void CtrlMenuWidget::speeds(float *real, float *target) const
{
    if (real)
        *real = interaction->realSpeed();
    if (target)
        *target = static_cast<float>(ui->spinBox_speed->value());
}

double CtrlMenuWidget::currentWaveLength() const
{
    return ui->doubleSpinBox_waveLength->value();
}

void CtrlMenuWidget::startStkThread(IpcServer *server, EllipseWidget *ellipse, PolariDataWidget *data,
                                    ErModeWidget *erMode)
{
    // Receivers are handed over before start, so the thread never runs without them.
    stkThreadPtr->setReceivers(server, ellipse, data, erMode);
    stkThreadPtr->start(QThread::InheritPriority);
}

void CtrlMenuWidget::stopStkThread()
{
    stkThreadPtr->stop();
}

void CtrlMenuWidget::SlotDeviceMenu()
{
    showPage(ui->pbDeviceMenu, ui->pageDevice);
}

void CtrlMenuWidget::SlotToolsMenu()
{
    showPage(ui->pbToolsMenu, ui->pageTool);
}

void CtrlMenuWidget::showPage(QPushButton *menuButton, QWidget *page)
{
    // The file button opens a menu, not a page, so it is always unchecked; exactly one of the
    // device and tools buttons stays checked.
    ui->pbFileMenu->setChecked(false);
    ui->pbDeviceMenu->setChecked(menuButton == ui->pbDeviceMenu);
    ui->pbToolsMenu->setChecked(menuButton == ui->pbToolsMenu);
    ui->stkCtrl->setCurrentWidget(page);
}

void CtrlMenuWidget::SlotHelpMenu()
{
    Q_EMIT signal_showHelpWindow();
}

void CtrlMenuWidget::SlotScanDev()
{
    setAdcButtonLook(false);
    // One scan at a time: the button comes back when the scan has finished.
    ui->pbScan->setEnabled(false);
    // Emitted on the controller's behalf; SlotScanFinished re-enables the button when the result
    // comes back.
    Q_EMIT interaction->SigScanDev();
}

void CtrlMenuWidget::SlotScanFinished(int nDevNum, bool bContainCurId)
{
    // Cases: 2 devices, current id not among them: a new device is taken and set up; 1 device that
    // is the current one: nothing is resent; 0 devices: only the disconnected state is shown.
    const bool found = nDevNum > 0;
    if (found && !bContainCurId) {
        deviceId = interaction->deviceId();
        stkThreadPtr->setDevice(deviceId);
        Q_EMIT interaction->SigReset(deviceId);
        // Sent after the reset, in this order, so the device receives the form's level, whole
        // wavelength and target speed once it is reset.
        Q_EMIT interaction->SigSetLevel(ui->spinBox_tapPosition->value());
        Q_EMIT interaction->SigSetWaveLen(wholeWaveLength());
        Q_EMIT interaction->SigSetTarSpeed(ui->spinBox_speed->value());
    }
    setConnected(found);
    Q_EMIT signal_connectionStatusChanged(found);
    ui->pbScan->setEnabled(true);
}

void CtrlMenuWidget::SlotAdcCtrl(bool bChecked)
{
    if (bChecked) {
        Q_EMIT interaction->SigStartAdc();
        // Starting acquisition also clears the plots; stopping keeps them.
        Q_EMIT signal_clearAllData();
    } else {
        Q_EMIT interaction->SigStopAdc();
    }
    // The button's look follows the requested state; closeEvent calls this with false to stop
    // acquisition on exit.
    setAdcButtonLook(bChecked);
}

void CtrlMenuWidget::SlotDisplayCtrl(bool bChecked)
{
    // Pause only changes the sampling thread's display flag; no signal reaches the controller, so
    // the device keeps acquiring.
    stkThreadPtr->setDisplayEnabled(bChecked);
    setDisplayButtonLook(bChecked);
}

void CtrlMenuWidget::SlotDevDisconn()
{
    // Unlike the close button, no stop or close goes to the controller here; the device is closed
    // directly by its id.
    closeDev(deviceId);
    setConnected(false);
    setAdcButtonLook(false);
    Q_EMIT signal_connectionStatusChanged(false);
}

void CtrlMenuWidget::on_pushButton_closeDev_clicked()
{
    setAdcButtonLook(false);
    // Acquisition is stopped before the close request, in this order on the controller.
    Q_EMIT interaction->SigStopAdc();
    Q_EMIT interaction->SigCloseDev();
    Q_EMIT signal_connectionStatusChanged(false);
    Q_EMIT signal_clearAllData();
}

void CtrlMenuWidget::on_spinBox_speed_editingFinished()
{
    Q_EMIT interaction->SigSetTarSpeed(ui->spinBox_speed->value());
    // Data taken at the old setting is cleared, then all three settings are saved.
    Q_EMIT signal_clearAllData();
    saveDevParam();
}

void CtrlMenuWidget::on_doubleSpinBox_waveLength_editingFinished()
{
    // The wavelength goes out whole: 632.8 typed in is sent and announced as 632.
    applyWaveLength(wholeWaveLength());
}

void CtrlMenuWidget::on_spinBox_tapPosition_editingFinished()
{
    Q_EMIT interaction->SigSetLevel(ui->spinBox_tapPosition->value());
    Q_EMIT signal_clearAllData();
    saveDevParam();
}

void CtrlMenuWidget::on_doubleSpinBox_offset_editingFinished()
{
    // The offset is neither saved nor does it clear the plots.
    Q_EMIT interaction->signal_setOffset(ui->doubleSpinBox_offset->value());
}

void CtrlMenuWidget::slotUpdataWaveLength(float l)
{
    ui->doubleSpinBox_waveLength->setValue(l);
    // Unlike a typed edit, l is passed on as given, fractions included: 632.8 goes out as 632.8.
    applyWaveLength(l);
}

void CtrlMenuWidget::applyWaveLength(float wave)
{
    // The ER panel hears first, then the instrument; the plots are cleared and the three settings
    // saved.
    Q_EMIT SigWaveLenChanged(wave);
    Q_EMIT interaction->SigSetWaveLen(wave);
    Q_EMIT signal_clearAllData();
    saveDevParam();
}

void CtrlMenuWidget::slot_changeToAutoLevel()
{
    // Level 0 is automatic levelling; it goes out as if the user had entered it.
    ui->spinBox_tapPosition->setValue(0);
    // Goes through the same path as a user edit, so the device gets level 0, the plots clear and
    // the setting is saved.
    on_spinBox_tapPosition_editingFinished();
}

void CtrlMenuWidget::slotRefreshLevelRange(int min, int max)
{
    // Only the maximum changes, to the number of levels: min 1, max 8 gives 8; min 0, max 7 also
    // gives 8.
    ui->spinBox_tapPosition->setMaximum(max - min + 1);
}

void CtrlMenuWidget::loadDevParam()
{
    DevParamFile &file = DevParamFile::instance();
    // Defaults when a key is missing: wavelength 532, speed 50, level 0; setValue clamps each to
    // its box's range.
    const float wave = file.read(kKeyWaveLength, 532).toFloat();
    const int speed = file.read(kKeySpeed, 50).toInt();
    const int level = file.read(kKeyLevel, 0).toInt();
    ui->doubleSpinBox_waveLength->setValue(wave);
    ui->spinBox_speed->setValue(speed);
    ui->spinBox_tapPosition->setValue(level);
}

void CtrlMenuWidget::saveDevParam()
{
    // All three are written in one call; a failed write is reported through DevParamFile's
    // writeFailed signal.
    DevParamFile::instance().write({
        {kKeyWaveLength, QVariant(static_cast<float>(ui->doubleSpinBox_waveLength->value()))},
        {kKeySpeed, ui->spinBox_speed->value()},
        {kKeyLevel, ui->spinBox_tapPosition->value()},
    });
}

void CtrlMenuWidget::setConnected(bool on)
{
    // Read by isConnected; the main window's refresh updates the status bar only while this is
    // true.
    connected = on;
    ui->pbAdcCtrl->setEnabled(on);
    ui->pbDisplayCtrl->setEnabled(on);
    // Losing the device also shows acquisition stopped; the display button returns to its running
    // look either way.
    if (!on)
        setAdcButtonLook(false);
    setDisplayButtonLook(true);
}

void CtrlMenuWidget::setAdcButtonLook(bool running)
{
    // The checkable button's checked state moves with its text, so the next click asks for the
    // opposite state.
    ui->pbAdcCtrl->setChecked(running);
    if (running) {
        ui->pbAdcCtrl->setText(tr("停止"));
        ui->pbAdcCtrl->setStyleSheet(QStringLiteral("icon: url(:/image/stop.png);icon-size: 21px;"));
    } else {
        ui->pbAdcCtrl->setText(tr("启动"));
        ui->pbAdcCtrl->setStyleSheet(QStringLiteral("icon: url(:/image/start.png);icon-size: 22px;"));
    }
}

void CtrlMenuWidget::setDisplayButtonLook(bool running)
{
    if (running) {
        ui->pbDisplayCtrl->setText(tr("暂停"));
        ui->pbDisplayCtrl->setStyleSheet(QStringLiteral("icon: url(:/image/pause.png);icon-size: 19px;"));
    } else {
        ui->pbDisplayCtrl->setText(tr("继续"));
        ui->pbDisplayCtrl->setStyleSheet(QStringLiteral("icon: url(:/image/start.png);icon-size: 22px;"));
    }
}

float CtrlMenuWidget::wholeWaveLength() const
{
    // The cast through long long drops the fraction toward zero: 532.9 becomes 532.
    return static_cast<float>(static_cast<long long>(ui->doubleSpinBox_waveLength->value()));
}
