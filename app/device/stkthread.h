#pragma once
// The sampling thread: polls the library for the instrument's Stokes records (or, in
// alignment mode, its alignment ratio), converts them and feeds the averaging window,
// the curve batch, the viewer and, at most every 50 ms, the panels. It never touches a
// widget: the panels' store operations are thread-safe and the GUI thread shows them.

#include "averagingwindow.h"
#include "curvebatch.h"
#include "publicationtick.h"
#include "zentrovar.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

class IpcServer;
class EllipseWidget;
class PolariDataWidget;
class ErModeWidget;

class StkThread : public QThread
{
    Q_OBJECT
public:
    // Records fetched from the library per call.
    static constexpr int kFetchCount = 30;

    explicit StkThread(QObject *parent = nullptr);
    ~StkThread() override;

    // Before the start; a null receiver is skipped.
    void setReceivers(IpcServer *server, EllipseWidget *ellipse, PolariDataWidget *data, ErModeWidget *er);
    // The instrument to poll (≤ 0: none); the pending curve batch is dropped first.
    void setDevice(int id);
    void setDisplayEnabled(bool on);
    void setAlignMode(bool on);
    float alignRatio() const;
    void setAverageCount(int n);
    PolarResult averagedRecord() const;
    // The latest converted record; count, when given, receives the number of records
    // taken in so far (0: none yet), read with it, so a caller can tell a new record
    // from one it has seen.
    PolarResult currentRecord(quint64 *count = nullptr) const;
    // The batch gathered since the last call, when it holds two points or more; the
    // caller owns and deletes it. Null otherwise.
    CurveBatch *takeCurveBatch();

    // Asks the loop to end and waits until it has. A library call under way ends first
    // (a scan holds the library's table for about a second; every call has a limit).
    void stop();

    // What a pass does with the records it fetched, at the clock's elapsed time. run()
    // calls it after each non-empty fetch; tests feed records and time through it.
    void acceptRecords(const StokesRecord *records, int count, qint64 elapsedMs);

protected:
    void run() override;

private:
    bool pass();
    void dropRequestedBatch();
    void appendToCurveBatch(const PolarResult &rec);
    void publish(const PolarResult &rec);
    void sendToViewer(const StokesRecord &rec, float dop);
    void showOnErPanel(const PolarResult &rec);

    IpcServer *ipcServer = nullptr;
    EllipseWidget *ellipseWidget = nullptr;
    PolariDataWidget *polariDataWidget = nullptr;
    ErModeWidget *erModeWidget = nullptr;

    std::atomic<bool> displayEnabled{true};
    std::atomic<bool> clearRequest{false};
    std::atomic<int> deviceId{-1};
    QElapsedTimer clock;
    PublicationTick publicationTick;  // sampling thread only

    std::unique_ptr<CurveBatch> curveBatch;
    mutable QMutex batchLock;
    PolarResult current{};
    quint64 currentCount = 0;  // records taken in, under currentLock
    mutable QMutex currentLock;
    AveragingWindow window;
    std::atomic<int> averageCount{1};
    mutable QMutex windowLock;
    std::atomic<bool> alignMode{false};
    std::atomic<float> alignRatioValue{0.0f};
    std::atomic<bool> running{true};
};
