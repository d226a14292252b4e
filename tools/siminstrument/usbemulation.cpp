/*
 * Keeps a umockdev testbed filled with emulated USB buses, hubs and instruments. plug() adds the
 * bus's root hub and any missing hubs on the way, takes a free device address, adds the
 * instrument's sysfs description and attaches a UsbDeviceHandler to its device node. unplug()
 * announces the removal, frees the address and moves the handler into retired_, where it stays
 * attached until a later plug reuses that node or the emulation is destroyed. Public calls take
 * mutex_, and at() and the private topology helpers run only with it held.
 */
#include "usbemulation.h"

#include <umockdev.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace sim {
namespace {

// Takes ownership of a GLib-allocated string: copies it, frees it, and turns null into an empty
// string.
std::string takeString(gchar *s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

std::string devNumberOf(const std::string &devNode) {
    // The digits after the last slash: "/dev/bus/usb/001/005" gives "005", which std::stoi in
    // unplug() reads as 5.
    return devNode.substr(devNode.rfind('/') + 1);
}

}  // namespace

UsbEmulation::UsbEmulation() : testbed_(umockdev_testbed_new()) {
    root_ = takeString(umockdev_testbed_get_root_dir(testbed_));
}

UsbEmulation::~UsbEmulation() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &entry : devices_) {
        // Live handlers are marked unplugged and then detached; retired ones were already marked
        // by unplug() and only need detaching.
        entry.second.handler->unplug();
        umockdev_testbed_detach_ioctl(testbed_, entry.second.sysfs.devNode.c_str(), nullptr);
    }
    for (auto &entry : retired_) {
        umockdev_testbed_detach_ioctl(testbed_, entry.first.c_str(), nullptr);
    }
    // The handlers release their state on umockdev's worker thread, which ends with the
    // testbed: they go first.
    devices_.clear();
    retired_.clear();
    g_object_unref(testbed_);
    testbed_ = nullptr;
}

UsbEmulation &UsbEmulation::processWide() {
    static UsbEmulation *emulation = [] {
        auto *e = new UsbEmulation();
        // Copied into a static because std::atexit takes a plain function pointer, so the lambda
        // below cannot capture it.
        static std::string root = e->rootDirectory();
        // The object stays (libusb may still use it at exit), its directory does not.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return e;
    }();
    return *emulation;
}

std::string UsbEmulation::rootDirectory() const { return root_; }

bool UsbEmulation::preloaded() {
    // umockdev_in_mock_environment() answers only once a testbed exists.
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload");
}

std::string UsbEmulation::preloadWith(const char *existing) {
    const std::string preload = "libumockdev-preload.so.0";
    const std::string e = existing ? existing : "";
    // An entry already present is returned unchanged, so repeated calls never add it twice;
    // "libasan.so" becomes "libasan.so:libumockdev-preload.so.0".
    if (e.find("libumockdev-preload") != std::string::npos) return e;
    return e.empty() ? preload : e + ":" + preload;  // a sanitizer runtime there stays first
}

std::string UsbEmulation::asanOptionsWith(const char *existing) {
    const std::string option = "verify_asan_link_order=0";
    const std::string e = existing ? existing : "";
    // Same rule: "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0", and a value
    // that already holds the option is kept.
    if (e.find(option) != std::string::npos) return e;
    return e.empty() ? option : e + ":" + option;
}

std::vector<std::string> UsbEmulation::childEnvironment() const {
    // Built from this process's current variables, so a child inherits what is already set plus
    // the additions.
    return {"LD_PRELOAD=" + preloadWith(std::getenv("LD_PRELOAD")), "UMOCKDEV_DIR=" + root_,
            "ASAN_OPTIONS=" + asanOptionsWith(std::getenv("ASAN_OPTIONS"))};
}

// --- topology -------------------------------------------------------------------------------

void UsbEmulation::addDevice(const SysfsDevice &device) {
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, device.description.c_str(), &error)) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev cannot add " + device.sysPath + ": " + message);
    }
}

void UsbEmulation::ensureBus(int bus) {
    // Only the first request for a bus adds anything; address 1 is recorded as the root hub's.
    if (!buses_.insert(bus).second) return;
    usedNumbers_.insert({bus, 1});
    addDevice(rootHubDevice(bus));
}

void UsbEmulation::ensureHubs(const PortPath &path) {
    PortPath hub{path.bus, {}};
    // Visits every proper prefix of the path: for "1-4.2.3" it ensures hubs at "1-4" and "1-4.2";
    // the last port is the instrument's own, and a prefix held by an instrument throws.
    for (size_t i = 0; i + 1 < path.ports.size(); ++i) {
        hub.ports.push_back(path.ports[i]);
        if (devices_.count(hub)) throw std::logic_error("an instrument sits at " + hub.toString());
        if (!hubs_.insert(hub).second) continue;
        const int devnum = nextDeviceNumber(hub.bus);
        addDevice(hubDevice(hub, devnum));
    }
}

int UsbEmulation::nextDeviceNumber(int bus) {
    // Like the kernel: the next free address after the last one given, wrapping at 127.
    int &last = lastDeviceNumber_[bus];
    for (int tries = 0; tries < 127; ++tries) {
        last = last >= 127 ? 2 : std::max(last + 1, 2);
        if (usedNumbers_.insert({bus, last}).second) return last;
    }
    throw std::runtime_error("bus " + std::to_string(bus) + " is full");
}

void UsbEmulation::retireNode(const std::string &devNode) {
    // A handler retired from this node is still attached; it is detached and destroyed before a
    // new device takes the node. No entry means nothing to do.
    auto it = retired_.find(devNode);
    if (it == retired_.end()) return;
    umockdev_testbed_detach_ioctl(testbed_, devNode.c_str(), nullptr);
    retired_.erase(it);
}

// --- plugging -------------------------------------------------------------------------------

std::shared_ptr<Instrument> UsbEmulation::plug(const PortPath &path, InstrumentConfig config,
                                               std::shared_ptr<const Clock> clock) {
    auto instrument = std::make_shared<Instrument>(std::move(config), std::move(clock));
    plug(path, instrument);
    return instrument;
}

void UsbEmulation::plug(const PortPath &path, std::shared_ptr<Instrument> instrument) {
    if (path.ports.empty()) throw std::invalid_argument("an instrument needs a port");
    std::lock_guard<std::mutex> lock(mutex_);
    if (devices_.count(path) || hubs_.count(path)) {
        throw std::logic_error("port " + path.toString() + " is taken");
    }
    ensureBus(path.bus);
    ensureHubs(path);
    const std::string serial = instrument->config().serialNumber;
    Plugged p;
    p.sysfs = instrumentDevice(path, nextDeviceNumber(path.bus), serial);
    p.handler = std::make_unique<UsbDeviceHandler>(std::move(instrument), serial);
    // Clears any retired handler still attached to the reused node before the new one is attached
    // there.
    retireNode(p.sysfs.devNode);
    addDevice(p.sysfs);
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, p.sysfs.devNode.c_str(), p.handler->ioctlBase(),
                                       &error)) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev cannot emulate " + p.sysfs.devNode + ": " + message);
    }
    // Recorded only after the attach succeeded; if anything above throws, p and its handler are
    // destroyed on the way out.
    devices_.emplace(path, std::move(p));
}

bool UsbEmulation::unplug(const PortPath &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(path);
    if (it == devices_.end()) return false;
    Plugged &p = it->second;
    p.handler->unplug();
    // Removing the device sends no event; hotplug listeners need one.
    umockdev_testbed_uevent(testbed_, p.sysfs.sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, p.sysfs.sysPath.c_str());
    // The address is read back from the node name and freed for reuse.
    const int devnum = std::stoi(devNumberOf(p.sysfs.devNode));
    usedNumbers_.erase({path.bus, devnum});
    // The handler stays attached under its node name; retireNode() or the destructor detaches it.
    retired_[p.sysfs.devNode] = std::move(p.handler);
    devices_.erase(it);
    return true;
}

void UsbEmulation::unplugAll() {
    // Iterates a copy taken under the lock, since each unplug() locks again and erases from
    // devices_.
    for (const PortPath &path : plugged()) unplug(path);
}

// --- queries and run-time faults --------------------------------------------------------------

const UsbEmulation::Plugged &UsbEmulation::at(const PortPath &path) const {
    // Called with mutex_ held; throws std::out_of_range when nothing is plugged there.
    auto it = devices_.find(path);
    if (it == devices_.end()) throw std::out_of_range("no instrument at " + path.toString());
    return it->second;
}

std::vector<PortPath> UsbEmulation::plugged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PortPath> out;
    for (const auto &entry : devices_) out.push_back(entry.first);
    return out;
}

std::shared_ptr<Instrument> UsbEmulation::instrument(const PortPath &path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(path);
    // Unlike deviceNode() and the fault setters, an empty port gives nullptr instead of throwing.
    return it == devices_.end() ? nullptr : it->second.handler->instrument();
}

std::string UsbEmulation::deviceNode(const PortPath &path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return at(path).sysfs.devNode;
}

void UsbEmulation::setInStalled(const PortPath &path, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    at(path).handler->setInStalled(on);
}

bool UsbEmulation::inStalled(const PortPath &path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return at(path).handler->inStalled();
}

void UsbEmulation::setOutBlocked(const PortPath &path, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    at(path).handler->setOutBlocked(on);
}

UsbDeviceStats UsbEmulation::stats(const PortPath &path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return at(path).handler->stats();
}

}  // namespace sim
