/*
 * Talks to the instrument through libusb directly. Instruments are found by walking libusb's
 * device list for the vendor and product ids, and are told apart by bus and port path rather than
 * by address. UsbClient opens and claims interface 0 on one of them and sends host frames on the
 * OUT endpoint. Every IN byte goes to a device-to-host FrameParser, whose finished frames queue in
 * frames_. waitFor takes a matching queued frame before reading more, so frames of other commands
 * stay queued for later calls.
 */
#include "usbclient.h"

#include <thread>

namespace simtest {
namespace {

// Returns nullptr, which libusb takes as its default context; the static makes libusb_init run
// only on the first call, and its result goes nowhere else.
libusb_context *context() {
    // The default context, initialised once and never left, as the library does.
    static const bool ready = libusb_init(nullptr) == 0;
    (void)ready;
    return nullptr;
}

// The path is the bus number plus the chain of port numbers, at most 8 deep; a device whose ports
// give no count (n <= 0) yields nullopt, and callers then skip it.
std::optional<sim::PortPath> pathOf(libusb_device *device) {
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(device, ports, 8);
    if (n <= 0) return std::nullopt;
    sim::PortPath p;
    p.bus = libusb_get_bus_number(device);
    p.ports.assign(ports, ports + n);
    return p;
}

// Calls f on each device with the instrument's ids, in libusb's list order, until f returns true.
// The list is freed with unref set, so devices that were not opened are released; opened handles
// keep their own reference.
template <typename F>
void forEachInstrument(F f) {
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(context(), &list);
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
        if (d.idVendor != sim::UsbIds::kVendor || d.idProduct != sim::UsbIds::kProduct) continue;
        if (f(list[i])) break;
    }
    // A failed listing (n < 0) allocated no list, so there is nothing to free.
    if (n >= 0) libusb_free_device_list(list, 1);
}

}  // namespace

std::vector<FoundDevice> listInstruments() {
    std::vector<FoundDevice> out;
    // Returning false keeps the walk going so every instrument is listed.
    forEachInstrument([&](libusb_device *device) {
        if (auto p = pathOf(device)) {
            out.push_back({*p, libusb_get_device_address(device), libusb_get_parent(device) != nullptr});
        }
        return false;
    });
    return out;
}

// Re-lists every 5 ms; stops early only on an exact count match, otherwise returns whatever the
// last listing held when the limit passed.
std::vector<FoundDevice> waitForInstruments(size_t count, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<FoundDevice> found = listInstruments();
    while (found.size() != count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        found = listInstruments();
    }
    return found;
}

UsbClient::~UsbClient() { close(); }

bool UsbClient::open(const sim::PortPath &path) {
    // Closing first releases any handle from an earlier open.
    close();
    forEachInstrument([&](libusb_device *device) {
        auto p = pathOf(device);
        // The first device on the path ends the walk; if none matches, handle_ stays null and
        // lastError_ keeps its earlier value.
        if (!p || !(*p == path)) return false;
        lastError_ = libusb_open(device, &handle_);
        return true;
    });
    if (!handle_) return false;
    // A bound kernel driver would make the claim fail; the detach result itself is not checked.
    if (libusb_kernel_driver_active(handle_, 0) == 1) libusb_detach_kernel_driver(handle_, 0);
    lastError_ = libusb_claim_interface(handle_, 0);
    if (lastError_ == 0) lastError_ = libusb_clear_halt(handle_, sim::UsbIds::kEndpointIn);
    return lastError_ == 0;
}

void UsbClient::close() {
    if (!handle_) return;
    libusb_release_interface(handle_, 0);
    libusb_close(handle_);
    handle_ = nullptr;
}

// Needs a successful open; the sent count is dropped, so a short write shows only through the
// return code.
int UsbClient::send(uint16_t command, const std::vector<uint8_t> &payload, unsigned timeoutMs) {
    std::vector<uint8_t> frame = sim::wire::hostFrame(command, payload);
    int sent = 0;
    lastError_ = libusb_bulk_transfer(handle_, sim::UsbIds::kEndpointOut, frame.data(),
                                      static_cast<int>(frame.size()), &sent, timeoutMs);
    return lastError_;
}

int UsbClient::readOnce(int length, unsigned timeoutMs, int *transferred) {
    std::vector<uint8_t> buf(static_cast<size_t>(length));
    int got = 0;
    lastError_ = libusb_bulk_transfer(handle_, sim::UsbIds::kEndpointIn, buf.data(), length, &got,
                                      timeoutMs);
    // Bytes can arrive together with a timeout error, so they are counted and parsed whatever
    // lastError_ is; a frame split across transfers completes inside the parser on a later call.
    if (got > 0) {
        bytes_ += static_cast<size_t>(got);
        parser_.feed(buf.data(), static_cast<size_t>(got));
        collect();
    }
    if (transferred) *transferred = got;
    return lastError_;
}

void UsbClient::collect() {
    while (auto f = parser_.next()) frames_.push_back(std::move(*f));
}

// Takes the oldest queued frame of the command, leaving all others queued. Otherwise reads once
// (2048 bytes, 1 ms) and looks again; timeouts just loop, any other error returns nullopt. The
// deadline is checked only between reads.
std::optional<sim::wire::Frame> UsbClient::waitFor(uint16_t command,
                                                   std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (auto it = frames_.begin(); it != frames_.end(); ++it) {
            if (it->command != command) continue;
            sim::wire::Frame f = std::move(*it);
            frames_.erase(it);
            return f;
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        const int r = readOnce(2048, 1, nullptr);
        if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return std::nullopt;
    }
}

}  // namespace simtest
