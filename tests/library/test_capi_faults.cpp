// The C interface when the bus or the instrument misbehaves, and with several
// instruments.

#include "capifixture.h"

#include <QElapsedTimer>

using namespace capi;

TEST_F(CapiTest, ScanWithNothingAttached)
{
    int ids[6] = {-7, -7, -7, -7, -7, -7};
    int opened = -7;
    // With nothing attached the scan returns 0 and leaves both the id array and opened untouched.
    EXPECT_EQ(scanAndOpenDev(ids, 6, &opened), 0);
    EXPECT_EQ(ids[0], -7);
    EXPECT_EQ(opened, -7);
    EXPECT_EQ(openDev(4), -1);
    EXPECT_EQ(closeDev(4), -1);
}

TEST_F(CapiTest, TwoInstrumentsOnDifferentPorts)
{
    sim::LightState horizontal;
    sim::LightState diagonal;
    diagonal.s1 = 0.0;
    diagonal.s2 = 1.0;
    sim::InstrumentConfig first;
    first.light = sim::fixedLight(horizontal);
    sim::InstrumentConfig second;
    second.light = sim::fixedLight(diagonal);
    plug("1-4", first);
    // The ids come from the port digits: "1-4" gives 4 and "1-2.3" gives 23.
    plug("1-2.3", second);

    std::vector<int> ids;
    const int opened = scanAndOpen(2, &ids);
    ASSERT_NE(opened, -1);
    std::vector<int> both = {ids[0], ids[1]};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, std::vector<int>({4, 23}));
    EXPECT_EQ(ids[2], -7);
    const int other = opened == 4 ? 23 : 4;
    // scanAndOpen opens one instrument; the other one needs its own openDev.
    EXPECT_EQ(openDev(other), 0);

    for (const int id : {4, 23}) {
        ASSERT_TRUE(calibrated(id)) << id;
        ASSERT_EQ(startSample(id), 0);
    }
    for (const int id : {4, 23}) {
        const auto records = collect(id, 5);
        ASSERT_GE(records.size(), 5u) << id;
        PolarResult result{};
        caculatePolarData(&records.back(), &result);
        // Diagonal light (s2 = 1) gives an azimuth of 0.5·atan2(1, 0) = 45°. The horizontal light
        // is expected at 0°.
        EXPECT_NEAR(result.azimuth, id == 4 ? 0.0 : 45.0, 0.05) << id;
    }

    int limited[6] = {-7, -7, -7, -7, -7, -7};
    int again = -1;
    // The return still counts both attached instruments, but only maxCount ids are written.
    EXPECT_EQ(scanAndOpenDev(limited, 1, &again), 2);
    EXPECT_NE(limited[0], -7);
    EXPECT_EQ(limited[1], -7) << "maxCount 1 writes one id";
}

TEST_F(CapiTest, PortPathsFormTheIds)
{
    // Port paths 1-12 and 11-2 both read 112; ten digits do not fit an int.
    plug("1-1.12");
    plug("1-11.2");
    plug("1-99.99.99.99.99");
    std::vector<int> ids;
    const int opened = scanAndOpen(3, &ids);
    ASSERT_NE(opened, -1);
    std::vector<int> three(ids.begin(), ids.begin() + 3);
    std::sort(three.begin(), three.end());
    // The duplicate 112 is kept as two entries, and the ten-digit path shows up as 0.
    EXPECT_EQ(three, std::vector<int>({0, 112, 112}));

    int two[2] = {-7, -7};
    int again = -1;
    EXPECT_EQ(scanAndOpenDev(two, 2, &again), 1) << "three attached, room for two ids";
}

TEST_F(CapiTest, UnplugWhileSampling)
{
    plug("1-4");
    ASSERT_TRUE(openAndSample());
    const int id = 4;

    // After the unplug the status becomes 0 rather than -1: the record stays until it is closed or
    // scanned away.
    ASSERT_TRUE(bus().unplug(sim::PortPath::parse("1-4")));
    ASSERT_TRUE(eventually([&] { return getConnStatus(id) == 0; }));
    // With the connection down, stopSample gives -2 without sending anything, and the cached level
    // stays readable.
    EXPECT_EQ(stopSample(id), -2) << "refused: never sent";
    EXPECT_GE(getLevel(id), 1) << "the level held from before";

    QElapsedTimer timer;
    timer.start();
    // Closing the disconnected record must not wait on the gone device; two seconds is the bound.
    EXPECT_EQ(closeDev(id), 0);
    EXPECT_LT(timer.elapsed(), 2000);

    plug("1-4");
    // The same port gives the same id once it is plugged in again.
    EXPECT_EQ(scanAndOpen(), 4) << "a new scan finds the instrument plugged in again";
    ASSERT_TRUE(calibrated(4));

    const QByteArray log = logText();
    EXPECT_TRUE(log.contains("[warning] <RecvData><4>ConnStatus is false, can not send data.\r\n"));
}

TEST_F(CapiTest, ScanForgetsAnInstrumentThatWasUnplugged)
{
    plug("1-4");
    plug("1-5");
    const int opened = scanAndOpen(2);
    ASSERT_NE(opened, -1);
    const int other = opened == 4 ? 5 : 4;
    ASSERT_EQ(openDev(other), 0);
    // The unplugged port is built from the opened id, which works because single-port ids equal
    // the port number here.
    ASSERT_TRUE(bus().unplug(sim::PortPath::parse("1-" + std::to_string(opened))));
    ASSERT_TRUE(eventually([&] { return getConnStatus(opened) == 0; }));

    int ids[6] = {-7, -7, -7, -7, -7, -7};
    int again = -1;
    // The rescan drops the disconnected record, so only the other id is listed and reported.
    // Afterwards the unplugged id reads -1 rather than 0.
    EXPECT_EQ(scanAndOpenDev(ids, 6, &again), 1) << "the unplugged record is released";
    EXPECT_EQ(ids[0], other);
    EXPECT_EQ(again, other);
    EXPECT_EQ(getConnStatus(opened), -1);
}

TEST_F(CapiTest, StalledInEndpointIsClearedAndTheStreamResumes)
{
    plug("1-4");
    ASSERT_TRUE(openAndSample());
    const int id = 4;

    const auto path = sim::PortPath::parse("1-4");
    const uint64_t clearsBefore = bus().stats(path).clearHalts;
    // The bus counts clear-halt requests, so a rise shows the library cleared the stalled IN
    // endpoint itself.
    bus().setInStalled(path, true);
    EXPECT_TRUE(eventually([&] { return bus().stats(path).clearHalts > clearsBefore; }));
    StokesRecord drain[1000];
    // Records left over from before the stall are drained, so the collect that follows counts only
    // new ones.
    getStkData(id, drain, 1000);
    EXPECT_GE(collect(id, 10).size(), 10u);
    EXPECT_EQ(getConnStatus(id), 1);
}

TEST_F(CapiTest, GarbageAndBadFramesAreLoggedAndSkipped)
{
    auto instrument = plug("1-4");
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);
    ASSERT_TRUE(calibrated(id));

    sim::StreamFaults garbage;
    // Every third output gets garbage. Two detector frames (46) come with a bad checksum and one
    // with a bad status.
    garbage.garbageEvery = 3;
    instrument->setStreamFaults(garbage);
    sim::FaultRule badSum;
    badSum.kind = sim::FaultRule::BadChecksum;
    badSum.command = 46;
    badSum.count = 2;
    instrument->addFault(badSum);
    sim::FaultRule badStatus;
    badStatus.kind = sim::FaultRule::BadStatus;
    badStatus.command = 46;
    badStatus.count = 1;
    instrument->addFault(badStatus);
    ASSERT_EQ(startSample(id), 0);
    EXPECT_GE(collect(id, 20).size(), 20u) << "good frames between the bad ones";

    const QByteArray log = logText();
    // The garbage shows up as a head-removal line, and the two bad-frame kinds show up under the
    // two different error codes.
    EXPECT_TRUE(log.contains("[info] <SplitData><4>recv data, remove head, num: "));
    EXPECT_TRUE(log.contains("[warning] <Crc><4>analayzeError ... -3\r\n"));
    EXPECT_TRUE(log.contains("[warning] <Crc><4>analayzeError ... -2\r\n"));
}

TEST_F(CapiTest, InstrumentThatStopsTakingDataCannotHangTheLibrary)
{
    plug("1-4");
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);
    ASSERT_TRUE(calibrated(id));
    // With the OUT endpoint blocked, setters that wait for a reply give -1 within bounded time.
    bus().setOutBlocked(sim::PortPath::parse("1-4"), true);

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(setLevel(id, 5), -1);
    EXPECT_EQ(setTargetSpeed(id, 60.0f), -1);
    for (int i = 0; i < 20; ++i)
        getRealSpeed(id);  // queue plenty for the stuck endpoint
    EXPECT_LT(timer.elapsed(), 2000);

    timer.restart();
    // Closing with sends still queued must finish in 1.5 s; releaseDev is held to the same bound
    // below.
    EXPECT_EQ(closeDev(id), 0);
    EXPECT_LT(timer.elapsed(), 1500) << "the USB thread ends with its current send";

    plug("1-5");
    ASSERT_EQ(scanAndOpen(), 5);
    bus().setOutBlocked(sim::PortPath::parse("1-5"), true);
    getRealSpeed(5);
    timer.restart();
    EXPECT_EQ(releaseDev(), 0);
    EXPECT_LT(timer.elapsed(), 1500);
}

TEST_F(CapiTest, ReadingGoesOnWhileTheOutEndpointTakesNoData)
{
    // A buffer of 32 revolutions, 0.64 s at 50 rev/s. While the OUT endpoint is stuck
    // the status poll keeps the send queue full; sends that held the USB thread for
    // their whole time-out let it read about ten transfers a second, and the instrument
    // dropped more than half of its revolutions.
    sim::InstrumentConfig config;
    // The instrument can buffer only 32 detector frames before it drops them.
    config.outputLimitBytes = 32 * sim::wire::kDetectorFrameBytes;
    auto instrument = plug("1-4", config);
    ASSERT_TRUE(openAndSample());
    const sim::PortPath path = sim::PortPath::parse("1-4");
    const sim::InstrumentCounters before = instrument->counters();
    bus().setOutBlocked(path, true);
    // Each round polls status, speed and level and reads for at most 50 ms, so sends keep piling
    // up while the endpoint stays blocked.
    for (int i = 0; i < 60; ++i) {
        getConnStatus(4);
        getRealSpeed(4);
        getLevel(4);
        collect(4, 1000, 50);
    }
    bus().setOutBlocked(path, false);
    const sim::InstrumentCounters after = instrument->counters();
    const uint64_t dropped = after.detectorFramesDropped - before.detectorFramesDropped;
    // Revolutions turned are those delivered plus those dropped. With 150 turned, at most 14 may
    // be dropped.
    const uint64_t turned = after.detectorFrames - before.detectorFrames + dropped;
    EXPECT_GE(turned, 100u);
    EXPECT_LT(dropped * 10, turned) << dropped << " of " << turned << " revolutions dropped";
    // Once the endpoint is unblocked, commands are accepted again within ten seconds.
    EXPECT_TRUE(eventually([&] { return setLevel(4, 5) == 0; }, 10000)) << "commands go out again";
}

TEST_F(CapiTest, ReleaseClosesTheLog)
{
    plug("1-4");
    ASSERT_EQ(scanAndOpen(), 4);
    // releaseDev closes every record, so id 4 then reads -1. It also writes the final exit line
    // and closes the log.
    ASSERT_EQ(releaseDev(), 0);
    EXPECT_EQ(getConnStatus(4), -1);
    const QByteArray log = logText();
    EXPECT_TRUE(log.startsWith("["));
    EXPECT_TRUE(log.contains("[info] start polarimeter log system\r\n"));
    EXPECT_TRUE(log.endsWith("[info] exit polarimeter dll\r\n"));
}
