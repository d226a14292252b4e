#pragma once
// The device controller on its worker thread, wired as the control menu wires it, for
// tests against simulated instruments; its results reach the test's thread queued, as
// they reach the control menu.
#include "interaction.h"
#include "usbemulation.h"

#include <QTest>
#include <QThread>

#include <functional>

// Runs this thread's event loop until pred holds or ms have passed.
inline bool eventually(const std::function<bool()> &pred, int ms = 10000)
{
    return QTest::qWaitFor(pred, ms);
}

// Lets the event loop run for ms.
inline void settle(int ms)
{
    eventually([] { return false; }, ms);
}

// The controller's results as the test's thread received them.
struct Results : QObject {
    int scans = 0;
    int lastFound = -1;
    bool lastContainsCurrent = true;
    int disconnections = 0;
    QStringList serials;
    QStringList versions;
    QVector<QPair<int, int>> levelRanges;
    QStringList messages;
};

class Controller
{
public:
    Controller()
    {
        interaction->moveToThread(&worker);
        QObject::connect(&worker, &QThread::started, interaction, &Interaction::Init);
        QObject::connect(&worker, &QThread::finished, interaction, &QObject::deleteLater);
        QObject::connect(interaction, &Interaction::SigScanFinished, &results, [this](int found, bool contains) {
            results.lastFound = found;
            results.lastContainsCurrent = contains;
            ++results.scans;
        });
        QObject::connect(interaction, &Interaction::SigDevDisconn, &results, [this] { ++results.disconnections; });
        QObject::connect(interaction, &Interaction::signal_devSerialNumChanged, &results,
                         [this](const QString &serial) { results.serials << serial; });
        QObject::connect(interaction, &Interaction::signal_devVersionChanged, &results,
                         [this](const QString &version) { results.versions << version; });
        QObject::connect(interaction, &Interaction::signal_devLevelRangeChanged, &results,
                         [this](int min, int max) { results.levelRanges.append({min, max}); });
        QObject::connect(interaction, &Interaction::signal_showMessage, &results,
                         [this](const QString &msg) { results.messages << msg; });
        worker.start();
        // Init runs on started, before the worker's loop takes its first event.
        QMetaObject::invokeMethod(interaction, [] {}, Qt::BlockingQueuedConnection);
    }

    ~Controller() { shutDown(); }

    // As the application ends: the worker's loop is asked to quit and waited for until it
    // has ended; the controller is then deleted on it and releases the library.
    void shutDown()
    {
        if (!worker.isFinished() && worker.isRunning()) {
            worker.quit();
            worker.wait();
        }
    }

    // Scans until an instrument is opened (news of a plug may take a moment).
    int scan()
    {
        eventually(
            [this] {
                const int before = results.scans;
                Q_EMIT interaction->SigScanDev();
                eventually([&] { return results.scans > before; });
                return results.lastFound > 0;
            },
            15000);
        return interaction->deviceId();
    }

    // The control menu's reset of a scanned instrument. A reply can miss its wait when the
    // machine stalls, so the reset is repeated until serial number, version and level
    // range have come; done tells when the queued commands behind it have run.
    bool reset(int id, const std::function<void()> &queueBehind, const std::function<bool()> &done,
               sim::Instrument &instrument)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            instrument.clearReceived();
            results.serials.clear();
            results.versions.clear();
            results.levelRanges.clear();
            Q_EMIT interaction->SigReset(id);
            queueBehind();
            if (!eventually([&] { return !results.serials.isEmpty() && !results.versions.isEmpty() && done(); }))
                continue;
            settle(50);
            if (!results.serials.first().isEmpty() && !results.versions.first().isEmpty()
                && !results.levelRanges.isEmpty())
                return true;
        }
        return false;
    }

    // The emulated bus exists before the controller can reach libusb.
    sim::UsbEmulation &bus = sim::UsbEmulation::processWide();
    Interaction *interaction = new Interaction;
    QThread worker;
    Results results;
};
