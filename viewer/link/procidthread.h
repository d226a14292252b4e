#pragma once
// The watchdog on the application's process: once started it checks every 20 ms
// and quits the viewer when the application is gone.

#include <QThread>

#include <atomic>

class ProcIdThread : public QThread
{
    Q_OBJECT
public:
    explicit ProcIdThread(QObject *parent = nullptr);
    ~ProcIdThread() override;

    // May be called again while running: the watch moves to the new id.
    void setPid(qint64 pid);
    qint64 pid() const { return watchedPid.load(); }

protected:
    void run() override;

private:
    std::atomic<qint64> watchedPid{0};
    std::atomic<bool> running{true};
};
