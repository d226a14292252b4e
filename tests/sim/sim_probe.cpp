// Child program of the runner test: lists the instruments it sees through plain libusb,
// asks each for its version, and checks the count (optionally a second count after the
// runner has plugged or unplugged something).
#include "usbclient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    long expect = -1, thenExpect = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--expect")) expect = std::strtol(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--then-expect")) thenExpect = std::strtol(argv[i + 1], nullptr, 10);
    }
    using namespace std::chrono_literals;
    const auto found = simtest::waitForInstruments(static_cast<size_t>(expect), 5s);
    int failures = 0;
    for (const auto &d : found) {
        simtest::UsbClient client;
        std::string version = "(no reply)";
        if (client.open(d.path) && client.send(14) == 0) {
            if (auto f = client.waitFor(14, 2s)) version.assign(f->payload.begin(), f->payload.end());
        }
        if (version != "V1.0.6") ++failures;
        std::printf("%s address %d version %s\n", d.path.toString().c_str(), d.address, version.c_str());
    }
    if (static_cast<long>(found.size()) != expect) {
        std::printf("expected %ld instruments, found %zu\n", expect, found.size());
        return 1;
    }
    if (thenExpect >= 0) {
        const auto later = simtest::waitForInstruments(static_cast<size_t>(thenExpect), 10s);
        std::printf("then %zu instruments\n", later.size());
        if (static_cast<long>(later.size()) != thenExpect) return 1;
    }
    return failures == 0 ? 0 : 1;
}
