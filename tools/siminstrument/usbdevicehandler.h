#pragma once
// The kernel side of one emulated instrument: answers the usbfs requests that libusb
// makes on the device node, on umockdev's worker thread. Bulk OUT goes to the
// instrument model, bulk IN comes from it; control transfers answer string descriptors.

#include "instrument.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;
typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace sim {

struct UsbDeviceStats {
    uint64_t inTransfers = 0;   // IN urbs completed with data
    uint64_t inBytes = 0;
    uint64_t outTransfers = 0;  // OUT urbs completed
    uint64_t outBytes = 0;
    uint64_t discarded = 0;     // urbs cancelled by the client (time-outs)
    uint64_t stalls = 0;        // urbs failed with a pipe error
    uint64_t clearHalts = 0;    // CLEAR_HALT requests on the IN endpoint
    uint64_t opens = 0;         // clients that opened the node
    int openClients = 0;
};

class UsbDeviceHandler {
public:
    UsbDeviceHandler(std::shared_ptr<Instrument> instrument, std::string serialNumber);
    // Detach it from the testbed first; the worker thread must still run (the handler's
    // state is released there).
    ~UsbDeviceHandler();
    UsbDeviceHandler(const UsbDeviceHandler &) = delete;
    UsbDeviceHandler &operator=(const UsbDeviceHandler &) = delete;

    UMockdevIoctlBase *ioctlBase() const { return base_; }
    const std::shared_ptr<Instrument> &instrument() const { return instrument_; }

    // Any thread. Take effect at the client's next request.
    void unplug() { unplugged_ = true; }
    void setInStalled(bool on) { inStalled_ = on; }
    bool inStalled() const { return inStalled_; }
    void setOutBlocked(bool on) { outBlocked_ = on; }
    UsbDeviceStats stats() const;

private:
    struct Urb {
        UMockdevIoctlData *urb = nullptr;     // the client's struct usbdevfs_urb
        UMockdevIoctlData *buffer = nullptr;  // its data buffer
        size_t filled = 0;
    };
    struct Client {
        std::deque<Urb> pendingIn;
        std::deque<Urb> pendingOut;
        std::deque<Urb> done;
        int emptyReaps = 0;
    };
    struct DeferredReap;

    static int onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self);
    static void onConnected(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self);
    static void onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self);
    static int onDeferredReap(void *deferred);
    static void forgetDeferredReap(void *deferred);

    void handle(UMockdevIoctlClient *client, unsigned long request);
    void submit(UMockdevIoctlClient *client, Client &state);
    void submitControl(Urb &urb);
    void reap(UMockdevIoctlClient *client, Client &state, bool mayDefer);
    void discard(UMockdevIoctlClient *client, Client &state);
    void clearHalt(UMockdevIoctlClient *client);
    void progress(Client &state);
    void fillIn(Client &state);
    void finish(Client &state, Urb urb, int status);
    static void release(Urb &urb);
    static void releaseAll(Client &state);
    void closeOnWorker();

    UMockdevIoctlBase *base_ = nullptr;
    std::shared_ptr<Instrument> instrument_;
    std::string serialNumber_;
    // Worker thread only.
    std::map<UMockdevIoctlClient *, Client> clients_;
    std::set<GSource *> timers_;
    // The worker thread's context, known from the first request on.
    std::atomic<GMainContext *> worker_{nullptr};
    std::atomic<bool> unplugged_{false};
    std::atomic<bool> inStalled_{false};
    std::atomic<bool> outBlocked_{false};

    std::atomic<uint64_t> inTransfers_{0}, inBytes_{0}, outTransfers_{0}, outBytes_{0},
        discarded_{0}, stalls_{0}, clearHalts_{0}, opens_{0};
    std::atomic<int> openClients_{0};
};

}  // namespace sim
