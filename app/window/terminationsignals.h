#pragma once
// SIGTERM and SIGHUP as a Qt signal on the GUI thread, so that a terminated application
// closes its window (stops sampling, releases the instrument) instead of just vanishing.
// The handler only writes one byte to a pipe; everything else runs in the event loop.

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers for the process; one instance at a time. A second signal of
    // the same kind, should the first not end the program, takes the default action.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
};
