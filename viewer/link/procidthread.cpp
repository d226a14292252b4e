// The watchdog thread that ends the viewer when the application's process is gone.
#include "procidthread.h"

#include "processcheck.h"
#include "viewerlog.h"

#include <QCoreApplication>

namespace {
constexpr unsigned long kPollMs = 20;
constexpr unsigned long kStopWaitMs = 300;
}  // namespace

ProcIdThread::ProcIdThread(QObject *parent) : QThread(parent)
{
}

ProcIdThread::~ProcIdThread()
{
    running.exchange(false);
    // The loop notices within one poll; a stalled machine may need longer than the
    // bounded wait, and a QThread destroyed while running aborts the process.
    if (!wait(kStopWaitMs))
        wait();
}

void ProcIdThread::setPid(qint64 pid)
{
    watchedPid.store(pid);
}

void ProcIdThread::run()
{
    viewerLogInfo("Start proc thread", "Proc");
    while (running.load()) {
        if (processExists(watchedPid.load())) {
            QThread::msleep(kPollMs);
            continue;
        }
        viewerLogInfo("Check app proc not exist, quit.", "Proc");
        running.exchange(false);
        // Quit from the GUI thread's own loop, not from here.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    }
}
