#pragma once
// The control strip at the top of the main window: menu bar, device page (scan, close,
// start/stop, pause, speed, wavelength, level, offset) and tools page. Owns the sampling
// thread and the device controller on its worker thread, and keeps speed, wavelength and
// level in the settings file.

#include <QWidget>

class AlignWidget;
class EllipseWidget;
class ErModeWidget;
class FileMenu;
class LtmWidget;
class Interaction;
class IpcServer;
class PolariDataWidget;
class QPushButton;
class QThread;
class StkThread;
namespace Ui {
class CtrlMenuWidget;
}

class CtrlMenuWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CtrlMenuWidget(QWidget *parent = nullptr);
    ~CtrlMenuWidget() override;

    StkThread *stkThread() const { return stkThreadPtr; }
    Interaction *controller() const { return interaction; }
    AlignWidget *alignWidget() const { return alignTool; }
    LtmWidget *longTimeMeasurement() const { return ltmWidget; }
    bool isConnected() const { return connected; }
    int currentLevel(int *out) const;
    void speeds(float *real, float *target) const;
    double currentWaveLength() const;
    void startStkThread(IpcServer *server, EllipseWidget *ellipse, PolariDataWidget *data,
                        ErModeWidget *erMode);
    // Ends the sampling thread; its receivers may go after this returns.
    void stopStkThread();

Q_SIGNALS:
    void signal_connectionStatusChanged(bool statu);
    void signal_clearAllData();
    void SigWaveLenChanged(float wave);
    void signal_devSerialNumChanged(QString serial);
    void signal_devVersionChanged(QString ver);
    void SigEnterErMode();
    void signal_grapScreenShot();
    void signal_showHelpWindow();
    void signal_showMessage(QString msg);
    void signalProgressChanged(int progress);
    void signalShowStatBarTips(bool show);

public Q_SLOTS:
    void SlotDeviceMenu();
    void SlotToolsMenu();
    void SlotHelpMenu();
    void SlotMeasureMenu();
    void SlotAlignTool();
    void SlotScanDev();
    void SlotScanFinished(int nDevNum, bool bContainCurId);
    void SlotAdcCtrl(bool bChecked);
    void SlotDisplayCtrl(bool bChecked);
    void SlotDevDisconn();
    void slotUpdataWaveLength(float l);
    void slot_changeToAutoLevel();
    void slotRefreshLevelRange(int min, int max);

private Q_SLOTS:
    void on_pushButton_closeDev_clicked();
    void on_spinBox_speed_editingFinished();
    void on_doubleSpinBox_waveLength_editingFinished();
    void on_spinBox_tapPosition_editingFinished();
    void on_doubleSpinBox_offset_editingFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void createDeviceThreads();
    void createToolWindows();
    void connectButtons();
    void showPage(QPushButton *menuButton, QWidget *page);
    void loadDevParam();
    void saveDevParam();
    void setConnected(bool on);
    void setAdcButtonLook(bool running);
    void setDisplayButtonLook(bool running);
    float wholeWaveLength() const;
    // Tells the ER panel and the instrument, clears the plots and saves the settings.
    void applyWaveLength(float wave);

    Ui::CtrlMenuWidget *ui;
    QWidget *mainWindow = nullptr;
    FileMenu *menu = nullptr;
    AlignWidget *alignTool = nullptr;
    LtmWidget *ltmWidget = nullptr;
    int deviceId = -1;
    StkThread *stkThreadPtr = nullptr;
    Interaction *interaction = nullptr;
    QThread *workerThread = nullptr;
    bool connected = false;
};
