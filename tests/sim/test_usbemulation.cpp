// The emulated bus through unmodified libusb: what the library will meet. Runs with
// LD_PRELOAD=libumockdev-preload.so.0; one emulation serves the whole process.
#include "usbclient.h"
#include "usbemulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;
using simtest::UsbClient;
using sim::PortPath;

PortPath port(const char *text) { return PortPath::parse(text); }

class UsbEmulationTest : public ::testing::Test {
protected:
    // Created before libusb is first initialised, kept for the whole process.
    static void SetUpTestSuite() { sim::UsbEmulation::processWide(); }
    static sim::UsbEmulation &usb() { return sim::UsbEmulation::processWide(); }

    // Unplugs everything and waits until libusb lists no instruments, so each test starts with an
    // empty bus.
    void TearDown() override {
        usb().unplugAll();
        EXPECT_TRUE(simtest::waitForInstruments(0, 5s).empty());
    }

    std::shared_ptr<sim::Instrument> plug(const char *at, sim::InstrumentConfig config = {},
                                          std::shared_ptr<const sim::Clock> clock = nullptr) {
        // Waits until libusb enumerates as many instruments as are plugged, so a test never opens
        // a device that libusb cannot see yet.
        auto instrument = usb().plug(port(at), std::move(config), std::move(clock));
        const size_t count = usb().plugged().size();
        EXPECT_EQ(simtest::waitForInstruments(count, 5s).size(), count);
        return instrument;
    }

    // Sends the command until its reply comes: a shared machine may stall any thread.
    std::optional<sim::wire::Frame> ask(UsbClient &client, uint16_t command,
                                        const std::vector<uint8_t> &payload = {}) {
        // Up to five tries of one second each; a failed send returns at once instead of being
        // retried.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (client.send(command, payload) != 0) return std::nullopt;
            if (auto f = client.waitFor(command, 1s)) return f;
        }
        return std::nullopt;
    }
};

TEST_F(UsbEmulationTest, EnumeratesInstrumentsOnTwoBusesWithTheirPortPaths) {
    sim::InstrumentConfig a, b;
    a.serialNumber = "A-0001";
    b.serialNumber = "B-0002";
    plug("1-4", a);
    plug("2-1.3", b);
    auto found = simtest::listInstruments();
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end(),
              [](const auto &x, const auto &y) { return x.path < y.path; });
    EXPECT_EQ(found[0].path.toString(), "1-4");
    EXPECT_EQ(found[1].path.toString(), "2-1.3");  // behind a hub on bus 2
    // Both devices must report a parent device.
    EXPECT_TRUE(found[0].hasParent);
    EXPECT_TRUE(found[1].hasParent);

    UsbClient client;
    ASSERT_TRUE(client.open(port("2-1.3"))) << libusb_error_name(client.lastError());
    libusb_device *device = libusb_get_device(client.handle());
    libusb_config_descriptor *config = nullptr;
    ASSERT_EQ(libusb_get_config_descriptor(device, 0, &config), 0);
    ASSERT_EQ(config->bNumInterfaces, 1);
    const libusb_interface_descriptor &alt = config->interface[0].altsetting[0];
    ASSERT_EQ(alt.bNumEndpoints, 2);
    // The single interface has one bulk IN endpoint (0x81) and one bulk OUT endpoint (0x01).
    EXPECT_EQ(alt.endpoint[0].bEndpointAddress, 0x81);
    EXPECT_EQ(alt.endpoint[0].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_BULK);
    EXPECT_EQ(alt.endpoint[1].bEndpointAddress, 0x01);
    EXPECT_EQ(alt.endpoint[1].bmAttributes & 3, LIBUSB_TRANSFER_TYPE_BULK);
    libusb_free_config_descriptor(config);

    unsigned char serial[64] = {};
    // String descriptor 3 must carry the configured serial number.
    ASSERT_GT(libusb_get_string_descriptor_ascii(client.handle(), 3, serial, sizeof serial), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(serial), "B-0002");
    // No kernel driver holds interface 0, so the client can use it without detaching one.
    EXPECT_EQ(libusb_kernel_driver_active(client.handle(), 0), 0);
    EXPECT_EQ(usb().stats(port("2-1.3")).openClients, 1);
    EXPECT_EQ(usb().stats(port("1-4")).openClients, 0);
}

TEST_F(UsbEmulationTest, AnswersTheStartUpCommands) {
    auto instrument = plug("1-2");
    UsbClient client;
    ASSERT_TRUE(client.open(port("1-2")));
    // Start-up commands with their expected payload sizes; the calibration commands match the
    // partPayload sizes checked in the sample generator tests.
    const std::pair<uint16_t, size_t> sequence[] = {{14, 6},  {52, 32}, {54, 256}, {56, 384},
                                                    {58, 32}, {60, 8},  {68, 60},  {70, 4},
                                                    {72, 4},  {50, 2},  {40, 2}};
    for (auto [command, size] : sequence) {
        const auto reply = ask(client, command);
        ASSERT_TRUE(reply) << command;
        EXPECT_EQ(reply->payload.size(), size) << command;
        EXPECT_EQ(reply->status, 0);
        EXPECT_TRUE(reply->checksumOk);
    }
    const auto received = instrument->receivedFrames();
    // At least 11, since ask may resend a command.
    ASSERT_GE(received.size(), 11u);
    EXPECT_EQ(received.front().command, 14);
    EXPECT_EQ(received.back().command, 40);
}

TEST_F(UsbEmulationTest, StreamsFiftyRevolutionsPerSecondForTenSecondsWithoutLoss) {
    // Simulated time: the clock moves one revolution at a time once the last frame is in.
    auto clock = std::make_shared<sim::ManualClock>();
    clock->set(5s);
    auto instrument = plug("1-5", {}, clock);
    UsbClient client;
    ASSERT_TRUE(client.open(port("1-5")));
    ASSERT_EQ(client.send(46), 0);
    std::vector<sim::wire::Frame> frames;
    for (int i = 1; i <= 500; ++i) {
        // Each step moves the clock 20 ms, one revolution at 50 per second, which should release
        // exactly one more frame.
        clock->set(5s + i * 20ms);
        auto f = client.waitFor(46, 10s);
        ASSERT_TRUE(f) << "frame " << i;
        frames.push_back(std::move(*f));
    }
    for (const auto &f : frames) {
        ASSERT_TRUE(f.checksumOk);
        ASSERT_EQ(f.payload.size(), sim::wire::kDetectorPayloadBytes);
        ASSERT_EQ(sim::wire::readU16(f.payload.data()) >> 4, 500);
    }
    const auto n = instrument->counters();
    EXPECT_EQ(n.detectorFrames, 500u);
    EXPECT_EQ(n.detectorFramesDropped, 0u);
    // Nothing may be left queued after the 500 frames have been read.
    EXPECT_EQ(instrument->available(), 0u);
    // 2048-byte requests: four full transfers and the 12-byte rest per frame.
    EXPECT_EQ(usb().stats(port("1-5")).inBytes, 500u * sim::wire::kDetectorFrameBytes);
}

TEST_F(UsbEmulationTest, EachFrameEndsItsTransferAsAShortPacketWould) {
    // A real device ends a transfer with a short packet: a detector frame (8204 bytes =
    // 16 x 512 + 12) or a reply fills one transfer of 16 KiB and nothing of the next
    // frame comes with it. A frame written in pieces without a break is one transfer.
    auto clock = std::make_shared<sim::ManualClock>();
    auto instrument = plug("1-9", {}, clock);
    UsbClient client;
    ASSERT_TRUE(client.open(port("1-9")));
    // The replies to 50 and 40 come first as two 12-byte transfers, followed by the detector
    // frames.
    ASSERT_EQ(client.send(50), 0);
    ASSERT_EQ(client.send(40), 0);
    ASSERT_EQ(client.send(46), 0);
    clock->advance(70ms);  // three revolutions at 50 per second
    std::vector<int> sizes;
    // Reads until a 300 ms time-out; each successful read records one transfer's length.
    for (int got = 0; client.readOnce(16384, 300, &got) == 0;) sizes.push_back(got);
    const int detector = static_cast<int>(sim::wire::kDetectorFrameBytes);
    EXPECT_EQ(sizes, (std::vector<int>{12, 12, detector, detector, detector}));

    sim::StreamFaults pieces;
    // Pieces of 1000 bytes with no gap that do not end transfers must still arrive as one whole
    // frame in one read.
    pieces.pieceMin = pieces.pieceMax = 1000;
    pieces.piecesEndTransfers = false;
    instrument->setStreamFaults(pieces);
    clock->advance(20ms);
    int got = 0;
    EXPECT_EQ(client.readOnce(16384, 1000, &got), 0);
    EXPECT_EQ(got, detector);
    instrument->clearFaults();
}

TEST_F(UsbEmulationTest, TimeOutsWithAndWithoutData) {
    auto clock = std::make_shared<sim::ManualClock>();
    auto instrument = plug("1-6", {}, clock);
    UsbClient client;
    ASSERT_TRUE(client.open(port("1-6")));
    int got = -1;
    // With nothing queued the read times out and reports zero bytes.
    EXPECT_EQ(client.readOnce(2048, 5, &got), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(got, 0);

    // A reply that never comes, then one that does.
    instrument->addFault({sim::FaultRule::NoReply, 72, 1});
    ASSERT_EQ(client.send(72), 0);
    EXPECT_FALSE(client.waitFor(72, 100ms));
    EXPECT_TRUE(ask(client, 72));

    // A frame whose pieces trickle in: the transfer times out holding the first piece.
    sim::StreamFaults pieces;
    pieces.pieceMin = pieces.pieceMax = 1000;
    pieces.pieceGap = 5ms;
    pieces.piecesEndTransfers = false;
    instrument->setStreamFaults(pieces);
    ASSERT_EQ(client.send(46), 0);
    clock->advance(20ms);
    got = -1;
    // The read times out but hands over the 1000 bytes already sent.
    EXPECT_EQ(client.readOnce(2048, 20, &got), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(got, 1000);
    clock->advance(40ms);  // the other pieces
    const auto frame = client.waitFor(46, 5s);
    ASSERT_TRUE(frame);
    // The piece held at the time-out was delivered once: the frame is whole.
    EXPECT_TRUE(frame->checksumOk);
    EXPECT_EQ(frame->payload.size(), sim::wire::kDetectorPayloadBytes);
    // The port's discarded counter must record at least one discard.
    EXPECT_GE(usb().stats(port("1-6")).discarded, 1u);
    instrument->clearFaults();
}

TEST_F(UsbEmulationTest, UnplugFailsPendingAndLaterTransfers) {
    plug("1-3");
    UsbClient client;
    ASSERT_TRUE(client.open(port("1-3")));
    ASSERT_TRUE(ask(client, 14));
    int result = 0;
    const auto start = std::chrono::steady_clock::now();
    // The reader blocks in a 20-second IN transfer that the unplug must end early.
    std::thread reader([&] {
        std::vector<uint8_t> buf(2048);
        int got = 0;
        result = libusb_bulk_transfer(client.handle(), 0x81, buf.data(), 2048, &got, 20000);
    });
    // Gives the reader time to be waiting before the unplug.
    std::this_thread::sleep_for(100ms);
    // Recorded so that the re-plugged device can be shown to have a new address.
    const int address = simtest::listInstruments().at(0).address;
    ASSERT_TRUE(usb().unplug(port("1-3")));
    reader.join();
    EXPECT_EQ(result, LIBUSB_ERROR_NO_DEVICE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(client.send(14), LIBUSB_ERROR_NO_DEVICE);
    int got = 0;
    EXPECT_EQ(client.readOnce(2048, 1, &got), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_TRUE(simtest::waitForInstruments(0, 5s).empty());
    client.close();

    // Plugged in again later: libusb, initialised long ago, sees a new device.
    plug("1-3");
    const auto found = simtest::listInstruments();
    ASSERT_EQ(found.size(), 1u);
    // A re-plug gives the device a new bus address.
    EXPECT_NE(found[0].address, address);
    ASSERT_TRUE(client.open(port("1-3")));
    EXPECT_TRUE(ask(client, 14));
}

TEST_F(UsbEmulationTest, StalledInEndpointFailsUntilTheHaltIsCleared) {
    plug("1-7");
    UsbClient client;
    ASSERT_TRUE(client.open(port("1-7")));
    ASSERT_TRUE(ask(client, 14));
    const uint64_t clearsBefore = usb().stats(port("1-7")).clearHalts;
    // Only the IN endpoint is stalled.
    usb().setInStalled(port("1-7"), true);
    ASSERT_EQ(client.send(50), 0);  // OUT still works; the reply waits in the instrument
    int got = 0;
    EXPECT_EQ(client.readOnce(2048, 10, &got), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(client.readOnce(2048, 10, &got), LIBUSB_ERROR_PIPE);
    // Clearing the halt unstalls the endpoint and counts in the port's stats; the reply queued
    // while stalled is then read.
    EXPECT_EQ(libusb_clear_halt(client.handle(), 0x81), 0);
    EXPECT_FALSE(usb().inStalled(port("1-7")));
    EXPECT_EQ(usb().stats(port("1-7")).clearHalts, clearsBefore + 1);
    const auto reply = client.waitFor(50, 2s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload.size(), 2u);
}

TEST_F(UsbEmulationTest, BlockedOutEndpointTimesOutAndDeliversNothing) {
    auto instrument = plug("1-8");
    UsbClient client;
    ASSERT_TRUE(client.open(port("1-8")));
    usb().setOutBlocked(port("1-8"), true);
    // The send is given a 50 ms time-out; while OUT is blocked it times out and the instrument
    // receives nothing.
    EXPECT_EQ(client.send(14, {}, 50), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(instrument->countReceived(14), 0u);
    usb().setOutBlocked(port("1-8"), false);
    EXPECT_TRUE(ask(client, 14));
    EXPECT_GE(instrument->countReceived(14), 1u);
    // The port's discarded counter must record at least one discard after the blocked send.
    EXPECT_GE(usb().stats(port("1-8")).discarded, 1u);
}

}  // namespace
