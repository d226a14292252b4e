// The sampling thread's loop and its hand-overs to the GUI thread.
#include "stkthread.h"

#include "ellipsewidget.h"
#include "ermodewidget.h"
#include "ipcserver.h"
#include "polaridatawidget.h"
#include "polarrecord.h"

#include <algorithm>

StkThread::StkThread(QObject *parent) : QThread(parent) {}

StkThread::~StkThread()
{
    // Ends and joins the loop before the members it uses are destroyed.
    stop();
}

void StkThread::setReceivers(IpcServer *server, EllipseWidget *ellipse, PolariDataWidget *data, ErModeWidget *er)
{
    ipcServer = server;
    ellipseWidget = ellipse;
    polariDataWidget = data;
    erModeWidget = er;
}

void StkThread::setDevice(int id)
{
    deviceId.store(id);
    // The loop drops the batch at the start of its next pass, so points gathered for the previous
    // instrument are not handed out.
    clearRequest.store(true);
}

void StkThread::setDisplayEnabled(bool on)
{
    displayEnabled.store(on);
}

void StkThread::setAlignMode(bool on)
{
    alignMode.store(on);
}

float StkThread::alignRatio() const
{
    return alignRatioValue.load();
}

void StkThread::setAverageCount(int n)
{
    // Counts below 1 become 1, matching AveragingWindow's own clamp.
    averageCount.store(std::max(n, 1));
}

PolarResult StkThread::averagedRecord() const
{
    QMutexLocker lock(&windowLock);
    // Takes windowLock so the mean is not computed while the sampling thread appends.
    return window.average(averageCount.load());
}

PolarResult StkThread::currentRecord(quint64 *count) const
{
    QMutexLocker lock(&currentLock);
    if (count)
        *count = currentCount;
    return current;
}

CurveBatch *StkThread::takeCurveBatch()
{
    QMutexLocker lock(&batchLock);
    // A missing batch, or one with a single point, stays with the thread. release hands ownership
    // to the caller, and appendToCurveBatch then starts a new batch.
    if (!curveBatch || curveBatch->size() < 2)
        return nullptr;
    return curveBatch.release();
}

void StkThread::stop()
{
    running.store(false);
    // Waiting from inside run() would block on itself, so the thread's own call only clears the
    // flag.
    if (QThread::currentThread() != this)
        wait();
}

void StkThread::run()
{
    clock.start();
    while (running.load()) {
        // Sleeps 2 ms only when a pass did nothing, so a steady stream of records is drained
        // without delay.
        if (!pass())
            QThread::msleep(2);
    }
}

// One pass of the loop; false when there was nothing to do.
bool StkThread::pass()
{
    dropRequestedBatch();
    const int id = deviceId.load();
    if (id <= 0)
        return false;
    if (alignMode.load()) {
        // In alignment mode no Stokes records are fetched. Returning false makes run() sleep
        // between polls.
        alignRatioValue.exchange(getAlignRet(id));
        return false;
    }
    StokesRecord records[kFetchCount];
    // Fetched also while paused, so the library's queue stays short.
    const int n = getStkData(id, records, kFetchCount);
    if (!displayEnabled.load() || n <= 0)
        return false;
    acceptRecords(records, n, clock.elapsed());
    return true;
}

void StkThread::dropRequestedBatch()
{
    if (!clearRequest.load())
        return;
    {
        QMutexLocker lock(&batchLock);
        curveBatch.reset();
    }
    clearRequest.store(false);
}

void StkThread::acceptRecords(const StokesRecord *records, int count, qint64 elapsedMs)
{
    PolarResult latest{};
    for (int i = 0; i < count; ++i) {
        // Each record is converted and stored in order; latest ends up holding the last record of
        // the fetch.
        latest = toPolarResult(records[i]);
        {
            QMutexLocker lock(&currentLock);
            current = latest;
            ++currentCount;
        }
        {
            QMutexLocker lock(&windowLock);
            window.append(latest, averageCount.load());
        }
        sendToViewer(records[i], latest.dop);
        appendToCurveBatch(latest);
    }
    // The panels get only the fetch's last result, at most once per 50 ms tick. Every result still
    // reaches the window, the batch and the viewer.
    if (count > 0 && publicationTick.due(elapsedMs))
        publish(latest);
}

void StkThread::appendToCurveBatch(const PolarResult &rec)
{
    QMutexLocker lock(&batchLock);
    if (!curveBatch)
        curveBatch = std::make_unique<CurveBatch>();
    curveBatch->append(rec);
}

void StkThread::publish(const PolarResult &rec)
{
    if (ellipseWidget)
        ellipseWidget->setEllipse(rec.azimuth, rec.ellipticityTan);
    if (polariDataWidget)
        polariDataWidget->setData(rec);
    showOnErPanel(rec);
}

void StkThread::sendToViewer(const StokesRecord &rec, float dop)
{
    // Queued to the server's thread: one message per sample, in order.
    if (ipcServer)
        Q_EMIT ipcServer->SigSendStk(rec.s2, rec.s3, rec.s1, dop);
}

void StkThread::showOnErPanel(const PolarResult &rec)
{
    // The ER panel gets the data panel's power text, or an empty text when there is no data panel.
    if (erModeWidget)
        erModeWidget->showLiveValues(rec, polariDataWidget ? polariDataWidget->powerText() : QString());
}
