#pragma once
// The device controller: makes the application's library calls for one instrument on a
// worker thread of its own, so that the blocking calls (a scan takes a second, replies
// up to 100 ms) never stall the GUI. Commands arrive as its own signals, emitted on the
// GUI thread and queued here; results leave as signals. A 200 ms timer watches the
// connection, the real rotation speed and the gain level.

#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class QTimer;

class Interaction : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStatusPeriodMs = 200;
    // A wavelength refused because the calibration is still arriving is tried again at
    // this period for this long.
    static constexpr int kWaveRetryPeriodMs = 100;
    static constexpr int kWaveRetryLimitMs = 3000;

    // Opens the library's log in "<current directory>/log".
    explicit Interaction(QObject *parent = nullptr);
    // On the worker thread once its loop has ended: releases the library.
    ~Interaction() override;

    // Read from the GUI thread.
    int deviceId() const;
    int displayLevel() const;
    float realSpeed() const;
    // GUI thread: the 4096 samples of the latest alignment frame; empty on failure.
    QVector<double> alignAdcData() const;

Q_SIGNALS:
    void SigScanDev();
    void SigReset(int nDevId);
    void SigStartAdc();
    void SigStopAdc();
    void SigCloseDev();
    void SigSetLevel(int nLevel);
    void SigSetTarSpeed(int nSpeed);
    void SigSetWaveLen(float fWaveLen);
    void SigAlignCtrl(bool bStat);
    void signal_setOffset(double offset);
    void signal_getDevSerialNum();
    void signal_getDevVersion();
    void signal_getDevLevelRange();

    void SigScanFinished(int nDevNum, bool bContainCurId);
    void SigDevDisconn();
    void signal_devSerialNumChanged(QString serial);
    void signal_devVersionChanged(QString ver);
    void signal_devLevelRangeChanged(int min, int max);
    void signal_showMessage(QString msg);

public Q_SLOTS:
    // On the worker thread's start: connects the command signals to their slots and
    // makes the timers, so every slot runs after it.
    void Init();
    void SlotScanDev();
    void SlotReset(int nDevId);
    void SlotStartAdc();
    void SlotStopAdc();
    void SlotCloseDev();
    void SlotSetLevel(int nLevel);
    void SlotSetTarSpeed(int nSpeed);
    void SlotSetWaveLen(float fWaveLen);
    void SlotAlignCtrl(bool bStat);
    void slot_setOffset(double offset);
    void UpdateStatus();
    void slot_getDevSerialNum();
    void slot_getDevVersion();
    void slot_getDevLevelRange();
    void slot_getRealSpeed();
    void slot_getDisplayLevel();

private:
    void setDeviceId(int id);
    int toInstrumentLevel(int level) const;
    void retryWaveLen();
    void stopWaveRetry();

    int scanIds[6] = {};
    mutable QMutex stateLock;
    // Written on the worker thread only, under stateLock; the worker reads them freely.
    int deviceIdValue = -1;
    std::atomic<bool> statusActive{false};
    QTimer *statusTimer = nullptr;
    float realSpeedValue = 0.0f;
    int displayLevelValue = -1;
    int minLevel = 3;
    int maxLevel = 16;

    QTimer *waveRetryTimer = nullptr;
    float pendingWaveLen = 0.0f;
    QDeadlineTimer waveRetryDeadline;
};
