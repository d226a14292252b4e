// The device controller's slots: every library call of the application but the
// sampling thread's polls.
#include "interaction.h"

#include "zentrovar.h"

#include <QDir>
#include <QThread>
#include <QTimer>

namespace {

// A reply text of at most 32 bytes (version, serial number), read up to its first zero.
template <typename Query>
QString queryText(int id, Query query)
{
    char buffer[33] = {};
    query(id, buffer, 32);
    return QString::fromLatin1(buffer);
}

}  // namespace

Interaction::Interaction(QObject *parent) : QObject(parent)
{
    openLog((QDir::currentPath() + "/log").toUtf8().constData());
}

Interaction::~Interaction()
{
    releaseDev();
    QThread::msleep(10);
}

int Interaction::deviceId() const
{
    QMutexLocker lock(&stateLock);
    return deviceIdValue;
}

int Interaction::displayLevel() const
{
    QMutexLocker lock(&stateLock);
    return displayLevelValue;
}

float Interaction::realSpeed() const
{
    QMutexLocker lock(&stateLock);
    return realSpeedValue;
}

QVector<double> Interaction::alignAdcData() const
{
    QVector<unsigned short> samples(4096);
    if (getAlignAdcData(deviceId(), samples.data(), samples.size()) < 0)
        return {};
    QVector<double> out;
    out.reserve(samples.size());
    for (unsigned short sample : samples)
        out.append(sample);
    return out;
}

void Interaction::Init()
{
    connect(this, &Interaction::SigScanDev, this, &Interaction::SlotScanDev);
    connect(this, &Interaction::SigReset, this, &Interaction::SlotReset);
    connect(this, &Interaction::SigStartAdc, this, &Interaction::SlotStartAdc);
    connect(this, &Interaction::SigStopAdc, this, &Interaction::SlotStopAdc);
    connect(this, &Interaction::SigCloseDev, this, &Interaction::SlotCloseDev);
    connect(this, &Interaction::SigSetLevel, this, &Interaction::SlotSetLevel);
    connect(this, &Interaction::SigSetTarSpeed, this, &Interaction::SlotSetTarSpeed);
    connect(this, &Interaction::SigSetWaveLen, this, &Interaction::SlotSetWaveLen);
    connect(this, &Interaction::SigAlignCtrl, this, &Interaction::SlotAlignCtrl);
    connect(this, &Interaction::signal_setOffset, this, &Interaction::slot_setOffset);
    connect(this, &Interaction::signal_getDevSerialNum, this, &Interaction::slot_getDevSerialNum);
    connect(this, &Interaction::signal_getDevVersion, this, &Interaction::slot_getDevVersion);
    connect(this, &Interaction::signal_getDevLevelRange, this, &Interaction::slot_getDevLevelRange);

    statusTimer = new QTimer(this);
    statusTimer->setInterval(kStatusPeriodMs);
    connect(statusTimer, &QTimer::timeout, this, &Interaction::UpdateStatus);

    waveRetryTimer = new QTimer(this);
    waveRetryTimer->setInterval(kWaveRetryPeriodMs);
    connect(waveRetryTimer, &QTimer::timeout, this, &Interaction::retryWaveLen);
}

void Interaction::setDeviceId(int id)
{
    QMutexLocker lock(&stateLock);
    deviceIdValue = id;
}

// The controller's lock is taken only around its field updates, not across the scan's
// library calls, so the GUI's getters never wait for a scan.
void Interaction::SlotScanDev()
{
    stopWaveRetry();
    if (deviceIdValue > 0) {
        stopSample(deviceIdValue);
        closeDev(deviceIdValue);
        setDeviceId(0);
    }
    int opened = 0;
    const int found = scanAndOpenDev(scanIds, 6, &opened);
    // Always false: the current id is 0 or -1 here, which no instrument has. The control
    // menu skips the reset of an instrument it already holds on true.
    bool containsCurrent = false;
    for (int i = 0; i < found && i < 6; ++i)
        containsCurrent = containsCurrent || scanIds[i] == deviceIdValue;
    setDeviceId(opened);
    Q_EMIT SigScanFinished(found, containsCurrent);
}

void Interaction::SlotReset(int nDevId)
{
    statusTimer->stop();
    stopWaveRetry();
    setDeviceId(nDevId);
    statusActive.exchange(true);
    Q_EMIT signal_getDevSerialNum();
    Q_EMIT signal_getDevVersion();
    Q_EMIT signal_getDevLevelRange();
    statusTimer->start();
}

void Interaction::SlotStartAdc()
{
    startSample(deviceIdValue);
}

void Interaction::SlotStopAdc()
{
    stopSample(deviceIdValue);
}

void Interaction::SlotCloseDev()
{
    stopWaveRetry();
    closeDev(deviceIdValue);
    setDeviceId(-1);
}

int Interaction::toInstrumentLevel(int level) const
{
    return level == 0 ? 0 : level - 1 + minLevel;
}

void Interaction::SlotSetLevel(int nLevel)
{
    setLevel(deviceIdValue, short(toInstrumentLevel(nLevel)));
}

void Interaction::SlotSetTarSpeed(int nSpeed)
{
    setTargetSpeed(deviceIdValue, float(nSpeed));
}

// The library refuses a wavelength until enough of the calibration block has arrived;
// the calculator would then stay at its previous wavelength and every value would be
// wrong. So a refused wavelength is tried again, without blocking this thread's loop.
void Interaction::SlotSetWaveLen(float fWaveLen)
{
    stopWaveRetry();
    if (setWaveLen(deviceIdValue, fWaveLen) == 0 || deviceIdValue <= 0)
        return;
    pendingWaveLen = fWaveLen;
    waveRetryDeadline.setRemainingTime(kWaveRetryLimitMs);
    waveRetryTimer->start();
}

void Interaction::retryWaveLen()
{
    if (setWaveLen(deviceIdValue, pendingWaveLen) == 0) {
        stopWaveRetry();
    } else if (waveRetryDeadline.hasExpired()) {
        stopWaveRetry();
        Q_EMIT signal_showMessage(tr("波长设置失败：校准数据未就绪"));
    }
}

void Interaction::stopWaveRetry()
{
    waveRetryTimer->stop();
}

void Interaction::SlotAlignCtrl(bool bStat)
{
    alignControl(deviceIdValue, bStat);
}

void Interaction::slot_setOffset(double offset)
{
    setOffset(deviceIdValue, offset);
}

void Interaction::UpdateStatus()
{
    if (!statusActive.load())
        return;
    if (getConnStatus(deviceIdValue) == 0) {
        statusActive.exchange(false);
        stopWaveRetry();
        Q_EMIT SigDevDisconn();
        statusTimer->stop();
        return;
    }
    slot_getRealSpeed();
    slot_getDisplayLevel();
}

void Interaction::slot_getRealSpeed()
{
    const float speed = getRealSpeed(deviceIdValue);
    if (speed > 0.0f) {
        QMutexLocker lock(&stateLock);
        realSpeedValue = speed;
    }
}

void Interaction::slot_getDisplayLevel()
{
    const int level = getLevel(deviceIdValue);
    if (level >= 1) {
        QMutexLocker lock(&stateLock);
        displayLevelValue = level - minLevel + 1;
    }
}

void Interaction::slot_getDevSerialNum()
{
    Q_EMIT signal_devSerialNumChanged(queryText(deviceIdValue, getSerialNum));
}

void Interaction::slot_getDevVersion()
{
    Q_EMIT signal_devVersionChanged(queryText(deviceIdValue, getDevVersion));
}

void Interaction::slot_getDevLevelRange()
{
    int min = 0;
    int max = 0;
    if (!getLevelRange(deviceIdValue, &min, &max))
        return;
    {
        QMutexLocker lock(&stateLock);
        minLevel = min;
        maxLevel = max;
    }
    Q_EMIT signal_devLevelRangeChanged(min, max);
}
