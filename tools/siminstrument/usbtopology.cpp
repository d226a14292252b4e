/*
 * Turns port paths into the text blocks umockdev_testbed_add_from_string reads. describe() writes
 * one block per device: its sysfs path nested under a per-bus controller directory, the node name,
 * uevent properties, sysfs attributes and the descriptor bytes in hex. rootHubDevice, hubDevice
 * and instrumentDevice only choose the ids, class, descriptors and extra attributes it gets.
 * PortPath converts between the "1-4.2" notation and bus and port numbers, and orders paths for
 * use as map keys.
 */
#include "usbtopology.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace sim {
namespace {

// Two uppercase hex digits per byte, no separators: {0x12, 0x01} gives "1201".
std::string hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

std::string busDirectory(int bus) {
    // One host controller per bus, so that buses are independent like on a real PC.
    char buf[64];
    // Bus 1 gives "/devices/pci0000:00/0000:00:11.0/usb1"; each bus gets its own slot number 0x10
    // + bus.
    std::snprintf(buf, sizeof buf, "/devices/pci0000:00/0000:00:%02x.0/usb%d", 0x10 + bus, bus);
    return buf;
}

// Sysfs directory of a device: nested under each hub on its way.
std::string sysDirectory(const PortPath &path) {
    // Each hub on the way adds a directory named by the path so far: "1-4.2" gives
    // .../usb1/1-4/1-4.2, and an empty port list gives the bus directory itself.
    std::string dir = busDirectory(path.bus);
    PortPath partial{path.bus, {}};
    for (int port : path.ports) {
        partial.ports.push_back(port);
        dir += "/" + partial.toString();
    }
    return dir;
}

// A nonzero deviceClass is written as bDeviceClass 09, zero as 00; extraAttributes is pasted in
// verbatim and must already be in the block's line format.
struct Identity {
    uint16_t vendor, product;
    int deviceClass;
    std::vector<uint8_t> descriptors;
    std::string extraAttributes;
};

SysfsDevice describe(const PortPath &path, int devnum, const Identity &id) {
    char node[32], numbers[160], ids[96];
    std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", path.bus, devnum);
    // The minor counts 128 per bus from zero: bus 1 devnum 5 gives 4, bus 2 devnum 1 gives 128.
    std::snprintf(numbers, sizeof numbers,
                  "E: BUSNUM=%03d\nE: DEVNUM=%03d\nE: MAJOR=189\nE: MINOR=%d\n"
                  "A: busnum=%d\\n\nA: devnum=%d\\n\n",
                  path.bus, devnum, (path.bus - 1) * 128 + devnum - 1, path.bus, devnum);
    std::snprintf(ids, sizeof ids, "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\nE: PRODUCT=%x/%x/100\n",
                  id.vendor, id.product, id.vendor, id.product);
    std::string devpath;
    // Ports joined by dots, "4.2" for 1-4.2; the root hub, with no ports, gets "0".
    for (size_t i = 0; i < path.ports.size(); ++i) {
        devpath += (i ? "." : "") + std::to_string(path.ports[i]);
    }
    if (devpath.empty()) devpath = "0";

    SysfsDevice d;
    d.sysPath = "/sys" + sysDirectory(path);
    d.devNode = std::string("/dev/") + node;
    std::ostringstream s;
    // Attribute values end in a written \n escape so they read back with a trailing newline like
    // sysfs files; the real newline ends the line.
    s << "P: " << sysDirectory(path) << "\n"
      << "N: " << node << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
      << "E: DEVNAME=/dev/" << node << "\n"
      << numbers << ids
      << "A: devpath=" << devpath << "\\n\n"
      << "A: speed=480\\n\nA: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\n"
      << "A: bNumInterfaces= 1\\n\n"
      << "A: bDeviceClass=" << (id.deviceClass ? "09" : "00") << "\\n\n"
      << id.extraAttributes << "H: descriptors=" << hex(id.descriptors) << "\n";
    d.description = s.str();
    return d;
}

}  // namespace

PortPath PortPath::parse(const std::string &text) {
    PortPath p;
    size_t pos = 0;
    // Reads one number starting at pos, moves pos past it, and accepts only 1..127; text that is
    // not a number, or too large for int, is reported as a missing number.
    auto number = [&](const char *what) {
        size_t used = 0;
        int v = 0;
        try {
            v = std::stoi(text.substr(pos), &used);
        } catch (const std::exception &) {
            throw std::invalid_argument("port path '" + text + "': " + what + " expected");
        }
        if (v < 1 || v > 127) throw std::invalid_argument("port path '" + text + "': bad number");
        pos += used;
        return v;
    };
    // Example: "1-4.2" gives bus 1 and ports {4, 2}; "1", "1-" and "1-4." throw. Depth is checked
    // only once the whole path is read.
    p.bus = number("bus number");
    if (pos >= text.size() || text[pos] != '-') {
        throw std::invalid_argument("port path '" + text + "': '-' expected after the bus");
    }
    ++pos;
    p.ports.push_back(number("port number"));
    while (pos < text.size()) {
        if (text[pos] != '.') throw std::invalid_argument("port path '" + text + "': '.' expected");
        ++pos;
        p.ports.push_back(number("port number"));
    }
    if (p.ports.size() > 7) throw std::invalid_argument("port path '" + text + "': too deep");
    return p;
}

std::string PortPath::toString() const {
    std::string s = std::to_string(bus) + "-";
    for (size_t i = 0; i < ports.size(); ++i) s += (i ? "." : "") + std::to_string(ports[i]);
    return s;
}

PortPath PortPath::parent() const {
    PortPath p = *this;
    if (!p.ports.empty()) p.ports.pop_back();
    return p;
}

bool PortPath::operator<(const PortPath &o) const {
    // Bus first, then the port lists lexicographically, so a hub sorts right before the devices
    // behind it: "1-4" < "1-4.2" < "1-5".
    return bus != o.bus ? bus < o.bus : ports < o.ports;
}

std::vector<uint8_t> instrumentDescriptors() {
    // Vendor, product and endpoint addresses come from UsbIds; the ids are split low byte first,
    // the order descriptors store them in.
    return {
        // device: USB 2.0, vendor-specific, EP0 64 bytes, strings 1..3, one configuration
        0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40,
        UsbIds::kVendor & 0xFF, UsbIds::kVendor >> 8, UsbIds::kProduct & 0xFF, UsbIds::kProduct >> 8,
        0x00, 0x01, 0x01, 0x02, 0x03, 0x01,
        // configuration 1: one interface, bus powered, 100 mA
        0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32,
        // interface 0: two endpoints, vendor-specific class
        0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00,
        // bulk IN 0x81 and bulk OUT 0x01, 512-byte packets
        0x07, 0x05, UsbIds::kEndpointIn, 0x02, 0x00, 0x02, 0x00,
        0x07, 0x05, UsbIds::kEndpointOut, 0x02, 0x00, 0x02, 0x00,
    };
}

std::vector<uint8_t> hubDescriptors() {
    return {
        0x12, 0x01, 0x00, 0x02, 0x09, 0x00, 0x01, 0x40, 0x6B, 0x1D, 0x02, 0x00,
        0x01, 0x06, 0x03, 0x02, 0x01, 0x01,
        0x09, 0x02, 0x19, 0x00, 0x01, 0x01, 0x00, 0xE0, 0x00,
        0x09, 0x04, 0x00, 0x00, 0x01, 0x09, 0x00, 0x00, 0x00,
        0x07, 0x05, 0x81, 0x03, 0x04, 0x00, 0x0C,
    };
}

std::string instrumentString(int index, const std::string &serialNumber) {
    switch (index) {
    case 1: return "Simulated instruments";
    case 2: return "USB polarimeter (simulated)";
    case 3: return serialNumber;
    default: return {};
    }
}

SysfsDevice rootHubDevice(int bus) {
    return describe(PortPath{bus, {}}, 1,
                    {0x1D6B, 0x0002, 9, hubDescriptors(), "A: maxchild=15\\n\n"});
}

SysfsDevice hubDevice(const PortPath &path, int devnum) {
    return describe(path, devnum, {0x1D6B, 0x0002, 9, hubDescriptors(), "A: maxchild=7\\n\n"});
}

SysfsDevice instrumentDevice(const PortPath &path, int devnum, const std::string &serialNumber) {
    // The manufacturer, product and serial attributes hold the same text as string descriptors 1
    // to 3, so sysfs and control transfers agree.
    const std::string strings = "A: manufacturer=" + instrumentString(1, serialNumber) +
                                "\\n\nA: product=" + instrumentString(2, serialNumber) +
                                "\\n\nA: serial=" + serialNumber + "\\n\n";
    return describe(path, devnum,
                    {UsbIds::kVendor, UsbIds::kProduct, 0, instrumentDescriptors(), strings});
}

}  // namespace sim
