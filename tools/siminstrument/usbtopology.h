#pragma once
// Where emulated devices sit on the bus and how sysfs describes them: port paths,
// device and configuration descriptors, the text blocks umockdev reads.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Bus and port numbers from the root hub down, written like sysfs: "1-4.2" is bus 1,
// port 4 of the root hub, port 2 of the hub behind it.
struct PortPath {
    int bus = 1;
    std::vector<int> ports;

    static PortPath parse(const std::string &text);  // throws std::invalid_argument
    std::string toString() const;                    // "1-4.2"
    PortPath parent() const;                         // "1-4" for "1-4.2"
    bool operator<(const PortPath &o) const;
    bool operator==(const PortPath &o) const { return bus == o.bus && ports == o.ports; }
};

struct UsbIds {
    static constexpr uint16_t kVendor = 0x4306;
    static constexpr uint16_t kProduct = 0x5743;
    static constexpr uint8_t kEndpointIn = 0x81;
    static constexpr uint8_t kEndpointOut = 0x01;
};

// Device descriptor followed by the configuration with interface 0 and its two bulk
// endpoints, as the kernel's sysfs "descriptors" file holds them.
std::vector<uint8_t> instrumentDescriptors();
std::vector<uint8_t> hubDescriptors();

// String descriptors the instrument answers: 1 manufacturer, 2 product, 3 serial number.
std::string instrumentString(int index, const std::string &serialNumber);

struct SysfsDevice {
    std::string sysPath;  // "/sys/devices/..." as umockdev names it
    std::string devNode;  // "/dev/bus/usb/001/005"
    std::string description;  // the block for umockdev_testbed_add_from_string
};

// Root hub of a bus ("usb1"); hub or instrument at a port path. devnum: address on the bus.
SysfsDevice rootHubDevice(int bus);
SysfsDevice hubDevice(const PortPath &path, int devnum);
SysfsDevice instrumentDevice(const PortPath &path, int devnum, const std::string &serialNumber);

}  // namespace sim
