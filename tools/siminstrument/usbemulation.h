#pragma once
// Emulated USB buses with simulated instruments on them, built on umockdev. Unmodified
// libusb code in a process started with LD_PRELOAD=libumockdev-preload.so.0 (and this
// object's UMOCKDEV_DIR) enumerates them, opens them and exchanges bulk transfers.
//
// In-process: create the emulation before the first libusb_init and keep it for the
// whole process (processWide()); plug and unplug instruments between tests. Across
// processes: create it, then start the child with childEnvironment().

#include "instrument.h"
#include "usbdevicehandler.h"
#include "usbtopology.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace sim {

class UsbEmulation {
public:
    UsbEmulation();  // sets UMOCKDEV_DIR of this process
    ~UsbEmulation();
    UsbEmulation(const UsbEmulation &) = delete;
    UsbEmulation &operator=(const UsbEmulation &) = delete;

    // One emulation for the whole process, never destroyed (libusb outlives every test).
    static UsbEmulation &processWide();

    // umockdev's testbed itself needs the preload (its uevents go through the emulated
    // /sys). True when this process runs under it.
    static bool preloaded();
    // The preload entry for LD_PRELOAD, after what the variable holds already.
    static std::string preloadWith(const char *existing);
    // ASAN_OPTIONS that let a sanitized program start with the preload first.
    static std::string asanOptionsWith(const char *existing);

    // The testbed directory (the value of UMOCKDEV_DIR).
    std::string rootDirectory() const;
    // Environment a child process needs to see these devices: LD_PRELOAD, UMOCKDEV_DIR and
    // the AddressSanitizer option the preload needs, each as NAME=value.
    std::vector<std::string> childEnvironment() const;

    // Attaches an instrument at the port path (hubs on the way appear as needed) and
    // announces it to hotplug listeners. Throws std::logic_error if the port is taken.
    std::shared_ptr<Instrument> plug(const PortPath &path, InstrumentConfig config = {},
                                     std::shared_ptr<const Clock> clock = nullptr);
    void plug(const PortPath &path, std::shared_ptr<Instrument> instrument);
    // Detaches it: pending and later transfers fail with "no device". False if none there.
    bool unplug(const PortPath &path);
    void unplugAll();

    std::vector<PortPath> plugged() const;
    std::shared_ptr<Instrument> instrument(const PortPath &path) const;
    std::string deviceNode(const PortPath &path) const;

    // IN endpoint halted: transfers fail with a pipe error until the client clears the halt.
    void setInStalled(const PortPath &path, bool on);
    bool inStalled(const PortPath &path) const;
    // OUT endpoint stops taking data: OUT transfers stay pending until cancelled.
    void setOutBlocked(const PortPath &path, bool on);
    UsbDeviceStats stats(const PortPath &path) const;

private:
    struct Plugged {
        SysfsDevice sysfs;
        std::unique_ptr<UsbDeviceHandler> handler;
    };

    void addDevice(const SysfsDevice &device);
    void ensureBus(int bus);
    void ensureHubs(const PortPath &path);
    int nextDeviceNumber(int bus);
    void retireNode(const std::string &devNode);
    const Plugged &at(const PortPath &path) const;

    mutable std::mutex mutex_;
    UMockdevTestbed *testbed_ = nullptr;
    std::string root_;
    std::set<int> buses_;
    std::set<PortPath> hubs_;
    std::map<PortPath, Plugged> devices_;
    std::map<int, int> lastDeviceNumber_;
    std::set<std::pair<int, int>> usedNumbers_;  // (bus, devnum)
    // Handlers of unplugged devices stay attached while clients may still hold the node.
    std::map<std::string, std::unique_ptr<UsbDeviceHandler>> retired_;
};

}  // namespace sim
