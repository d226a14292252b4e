// The watchdog thread that ends the viewer when the application's process is gone.
#include "procidthread.h"

#include "processcheck.h"
#include "viewerlog.h"

#include <QCoreApplication>

namespace {
constexpr unsigned long kPollMs = 20;
}  // namespace

ProcIdThread::ProcIdThread(QObject *parent) : QThread(parent)
{
}

ProcIdThread::~ProcIdThread()
{
    running.exchange(false);
    // Unbounded, though the loop leaves within one poll: a QThread destroyed while running aborts.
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
