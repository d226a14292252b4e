// A device record whose threads are slow to start, as on a loaded machine: a close that
// comes before they are under way must still end them.

#include "devicerecord.h"
#include "procthread.h"
#include "splitthread.h"
#include "usbdev.h"
#include "usbemulation.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>

using namespace zv;

namespace {

constexpr unsigned long kStartDelayMs = 250;

// A thread whose body begins only some time after start().
template <typename Thread>
class LateStart : public Thread
{
public:
    using Thread::Thread;

protected:
    void run() override
    {
        QThread::msleep(kStartDelayMs);
        Thread::run();
    }
};

class LateStartRecord : public ::testing::Test
{
protected:
    static sim::UsbEmulation &bus() { return sim::UsbEmulation::processWide(); }

    void SetUp() override { instrument = bus().plug(sim::PortPath::parse("1-4")); }
    void TearDown() override { bus().unplugAll(); }

    // A record for the instrument at 1-4 (id 4) whose three threads start late, opened.
    static std::unique_ptr<DeviceRecord> openLateRecord()
    {
        auto record = std::make_unique<DeviceRecord>();
        record->id = 4;
        record->split = std::make_unique<LateStart<SplitThread>>(record.get());
        record->proc = std::make_unique<LateStart<ProcThread>>(record.get());
        record->usb = std::make_unique<LateStart<UsbDev>>(kVendorId, kProductId, record.get());
        // The bus learns of a new instrument through a hot-plug event.
        QElapsedTimer timer;
        timer.start();
        while (!record->usb->openById(4) && timer.elapsed() < 3000)
            QThread::msleep(5);
        return record;
    }

    // Releases the record on another thread; a join that never ends cannot be undone, so
    // the test program ends there.
    static void releaseWithin(std::unique_ptr<DeviceRecord> record, int seconds)
    {
        auto released = std::async(std::launch::async, [&record] { record.reset(); });
        if (released.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
            ADD_FAILURE() << "the record's threads did not end";
            std::fprintf(stderr, "release hangs: giving up\n");
            std::_Exit(1);
        }
    }

    std::shared_ptr<sim::Instrument> instrument;
};

}  // namespace

TEST_F(LateStartRecord, StopBeforeTheThreadsRunWins)
{
    auto record = openLateRecord();
    ASSERT_TRUE(record->usb->isConnected());
    record->start();
    // Well within the start delay: none of the three bodies has begun.
    releaseWithin(std::move(record), 20);
}

TEST_F(LateStartRecord, ThreadsThatStartLateWorkAsUsual)
{
    auto record = openLateRecord();
    record->start();
    record->usb->runHandshake();  // queued before the USB thread runs; sent once it does
    QElapsedTimer timer;
    timer.start();
    while ((!record->proc->calculator().isReady() || record->proc->level() != 10) && timer.elapsed() < 5000)
        QThread::msleep(5);
    EXPECT_TRUE(record->proc->calculator().isReady());
    EXPECT_EQ(record->proc->level(), 10) << "reported by the start-up sequence";
    releaseWithin(std::move(record), 20);
}
