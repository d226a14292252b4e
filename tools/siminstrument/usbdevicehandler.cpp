/*
 * Answers the usbdevfs ioctls of one emulated device, raised through a umockdev ioctl base on
 * umockdev's worker thread. Submitted bulk urbs wait in per-client IN and OUT queues; progress
 * passes OUT data to the instrument and fills IN urbs from it, and each finished urb moves to the
 * client's done queue, where reap hands urbs back one at a time. Control urbs on endpoint 0 are
 * answered at submit with the instrument's descriptors. The unplugged, stalled and blocked flags
 * steer progress. The worker's main context is captured on the first request so that teardown can
 * run on that thread.
 */
#include "usbdevicehandler.h"

#include "usbtopology.h"

#include <umockdev.h>

#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <cstring>

namespace sim {
namespace {

// Without these libusb splits large transfers and cannot reap after an unplug.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                   USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
                                   USBDEVFS_CAP_ZERO_PACKET;
// Delay in milliseconds before an empty reap is answered again.
constexpr unsigned kIdleReapDelayMs = 1;

// The resolved argument of a submit holds the client's usbdevfs_urb.
usbdevfs_urb *fields(UMockdevIoctlData *urb) {
    return reinterpret_cast<usbdevfs_urb *>(urb->data);
}

void complete(UMockdevIoctlClient *client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

// The 4-byte value the ioctl argument points to, resolved for reading and writing.
UMockdevIoctlData *resolveU32(UMockdevIoctlClient *client) {
    GError *error = nullptr;
    UMockdevIoctlData *d =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, 4, &error);
    g_clear_error(&error);
    return d;
}

// Each character becomes the low byte of a UTF-16LE unit with a zero high byte, so "AB" gives {6,
// 3, 'A', 0, 'B', 0}.
std::vector<uint8_t> stringDescriptor(const std::string &text) {
    std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * text.size()), 0x03};
    for (char c : text) {
        d.push_back(static_cast<uint8_t>(c));
        d.push_back(0);
    }
    return d;
}

}  // namespace

// Data of a deferred-reap timer; it holds a reference to the client, which forgetDeferredReap
// drops.
struct UsbDeviceHandler::DeferredReap {
    UsbDeviceHandler *self;
    UMockdevIoctlClient *client;
    bool blocking;
};

UsbDeviceHandler::UsbDeviceHandler(std::shared_ptr<Instrument> instrument,
                                   std::string serialNumber)
    : base_(umockdev_ioctl_base_new()),
      instrument_(std::move(instrument)),
      serialNumber_(std::move(serialNumber)) {
    // Connected with this as data, which lets closeOnWorker disconnect all three at once.
    g_signal_connect(base_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    g_signal_connect(base_, "client-connected", G_CALLBACK(onConnected), this);
    g_signal_connect(base_, "client-vanished", G_CALLBACK(onVanished), this);
}

UsbDeviceHandler::~UsbDeviceHandler() {
    // If a worker context was captured, teardown runs on it while this thread waits, so the
    // stack-held job outlives the callback; the reference taken in handle is dropped afterwards.
    if (GMainContext *context = worker_.exchange(nullptr)) {
        // The urbs and timers belong to the worker thread: release them there and wait.
        struct Job {
            UsbDeviceHandler *self;
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
        } job{this, {}, {}, false};
        g_main_context_invoke(context, [](void *data) -> int {
            auto *j = static_cast<Job *>(data);
            j->self->closeOnWorker();
            std::lock_guard<std::mutex> lock(j->mutex);
            j->done = true;
            j->cv.notify_one();
            return G_SOURCE_REMOVE;
        }, &job);
        std::unique_lock<std::mutex> lock(job.mutex);
        job.cv.wait(lock, [&] { return job.done; });
        g_main_context_unref(context);
    } else {
        closeOnWorker();  // no request ever came: nothing was shared
    }
    g_object_unref(base_);
}

// Destroying a pending timer runs forgetDeferredReap, which drops its client reference. releaseAll
// drops every urb still held, reaped or not.
void UsbDeviceHandler::closeOnWorker() {
    // On the worker thread no callback of ours can be running now, and none comes later.
    g_signal_handlers_disconnect_by_data(base_, this);
    for (GSource *timer : timers_) {
        g_source_destroy(timer);  // its data goes with forgetDeferredReap
        g_source_unref(timer);
    }
    timers_.clear();
    for (auto &entry : clients_) releaseAll(entry.second);
    clients_.clear();
}

UsbDeviceStats UsbDeviceHandler::stats() const {
    UsbDeviceStats s;
    s.inTransfers = inTransfers_;
    s.inBytes = inBytes_;
    s.outTransfers = outTransfers_;
    s.outBytes = outBytes_;
    s.discarded = discarded_;
    s.stalls = stalls_;
    s.clearHalts = clearHalts_;
    s.opens = opens_;
    s.openClients = openClients_;
    return s;
}

// --- signal entry points (umockdev's worker thread) ----------------------------------------

int UsbDeviceHandler::onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    // Every ioctl is reported as handled; errors reach the client through complete.
    static_cast<UsbDeviceHandler *>(self)->handle(client,
                                                  umockdev_ioctl_client_get_request(client));
    return TRUE;
}

void UsbDeviceHandler::onConnected(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    auto *h = static_cast<UsbDeviceHandler *>(self);
    // Creates empty state for the client.
    h->clients_[client];
    ++h->opens_;
    ++h->openClients_;
}

void UsbDeviceHandler::onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    // Transfers belong to the file descriptor that submitted them; they go with it.
    auto *h = static_cast<UsbDeviceHandler *>(self);
    auto it = h->clients_.find(client);
    if (it == h->clients_.end()) return;
    releaseAll(it->second);
    h->clients_.erase(it);
    --h->openClients_;
}

// The timer's reference is dropped only while timers_ still tracks it. The blocking flag becomes
// mayDefer, so a blocking reap keeps rescheduling until a urb is done, while a non-blocking one
// gets EAGAIN after a single delay.
int UsbDeviceHandler::onDeferredReap(void *data) {
    auto *d = static_cast<DeferredReap *>(data);
    GSource *timer = g_main_current_source();
    if (d->self->timers_.erase(timer)) g_source_unref(timer);
    auto it = d->self->clients_.find(d->client);
    if (it != d->self->clients_.end()) d->self->reap(d->client, it->second, d->blocking);
    return G_SOURCE_REMOVE;
}

void UsbDeviceHandler::forgetDeferredReap(void *data) {
    // Also called when the worker's context goes away with the timer still pending.
    auto *d = static_cast<DeferredReap *>(data);
    g_object_unref(d->client);
    delete d;
}

// --- requests -------------------------------------------------------------------------------

void UsbDeviceHandler::handle(UMockdevIoctlClient *client, unsigned long request) {
    // Captured only once, from the first request that runs with a thread-default context; the
    // destructor drops this reference.
    if (!worker_.load()) {
        if (GMainContext *context = g_main_context_get_thread_default()) {
            worker_ = g_main_context_ref(context);
        }
    }
    // operator[] also gives state to a client whose connect signal was never seen.
    Client &state = clients_[client];
    // Reap and discard still work after an unplug, so the host can collect urbs finished with
    // ESHUTDOWN.
    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
        reap(client, state, true);
        return;
    }
    if (request == USBDEVFS_DISCARDURB) {
        discard(client, state);
        return;
    }
    // After an unplug, every other request fails with ENODEV.
    if (unplugged_) {
        complete(client, -1, ENODEV);
        return;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES:
        if (UMockdevIoctlData *caps = resolveU32(client)) {
            std::memcpy(caps->data, &kCapabilities, 4);
            complete(client, 0, 0);
            g_object_unref(caps);
        } else {
            complete(client, -1, EFAULT);
        }
        break;
    case USBDEVFS_SUBMITURB:
        submit(client, state);
        break;
    case USBDEVFS_CLEAR_HALT:
        clearHalt(client);
        break;
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET:
    case USBDEVFS_DISCONNECT_CLAIM:
    case USBDEVFS_CONNECTINFO:
        complete(client, 0, 0);
        break;
    case USBDEVFS_GET_SPEED:
        complete(client, USB_SPEED_HIGH, 0);
        break;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        complete(client, -1, ENODATA);  // no kernel driver is bound
        break;
    default:
        complete(client, -1, ENOTTY);
        break;
    }
}

// The urb struct is resolved first, then the memory its buffer field points to, so writes reach
// the client. Resetting emptyReaps makes the next empty reap answer at once. progress runs before
// the reply, so an IN urb may already be done when submit returns. Control urbs shorter than the
// 8-byte setup, and other endpoints, fail with ENOENT.
void UsbDeviceHandler::submit(UMockdevIoctlClient *client, Client &state) {
    GError *error = nullptr;
    Urb urb;
    urb.urb = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0,
                                          sizeof(usbdevfs_urb), &error);
    if (!urb.urb) {
        g_clear_error(&error);
        complete(client, -1, EFAULT);
        return;
    }
    usbdevfs_urb *u = fields(urb.urb);
    if (u->buffer_length > 0) {
        urb.buffer = umockdev_ioctl_data_resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                                                 static_cast<gsize>(u->buffer_length), &error);
        g_clear_error(&error);
        if (!urb.buffer) {
            release(urb);
            complete(client, -1, EFAULT);
            return;
        }
    }
    u->status = 0;
    u->actual_length = 0;
    state.emptyReaps = 0;
    if (u->type == USBDEVFS_URB_TYPE_CONTROL && u->endpoint == 0 && u->buffer_length >= 8) {
        submitControl(urb);
        state.done.push_back(urb);
    } else if (u->type == USBDEVFS_URB_TYPE_BULK && u->endpoint == UsbIds::kEndpointIn) {
        state.pendingIn.push_back(urb);
    } else if (u->type == USBDEVFS_URB_TYPE_BULK && u->endpoint == UsbIds::kEndpointOut) {
        state.pendingOut.push_back(urb);
    } else {
        release(urb);
        complete(client, -1, ENOENT);
        return;
    }
    progress(state);
    complete(client, 0, 0);
}

// Only a standard device-to-host GET_DESCRIPTOR is answered. Other IN requests stall with -EPIPE,
// and OUT requests succeed without data. The first 18 bytes of instrumentDescriptors are the
// device descriptor and the rest the configuration. String index 0 is the language table, and an
// unknown string stalls.
void UsbDeviceHandler::submitControl(Urb &urb) {
    usbdevfs_urb *u = fields(urb.urb);
    uint8_t *setup = static_cast<uint8_t *>(urb.buffer->data);
    const int requestType = setup[0], request = setup[1];
    const int value = setup[2] | setup[3] << 8;
    const size_t length = static_cast<size_t>(setup[6] | setup[7] << 8);
    if (requestType != 0x80 || request != USB_REQ_GET_DESCRIPTOR) {
        u->status = (requestType & USB_DIR_IN) ? -EPIPE : 0;  // OUT requests succeed
        return;
    }
    std::vector<uint8_t> descriptor;
    const std::vector<uint8_t> all = instrumentDescriptors();
    switch (value >> 8) {
    case USB_DT_DEVICE: descriptor.assign(all.begin(), all.begin() + 18); break;
    case USB_DT_CONFIG: descriptor.assign(all.begin() + 18, all.end()); break;
    case USB_DT_STRING:
        if ((value & 0xFF) == 0) {
            descriptor = {4, USB_DT_STRING, 0x09, 0x04};  // English (US)
        } else {
            const std::string text = instrumentString(value & 0xFF, serialNumber_);
            if (!text.empty()) descriptor = stringDescriptor(text);
        }
        break;
    default: break;
    }
    if (descriptor.empty()) {
        u->status = -EPIPE;
        return;
    }
    // Limited by wLength, the descriptor size and the room after the setup packet: a configuration
    // request with wLength 9 gets the first 9 bytes. submit ensures buffer_length is at least 8,
    // so the subtraction cannot wrap.
    const size_t n = std::min({length, descriptor.size(), static_cast<size_t>(u->buffer_length) - 8});
    std::memcpy(setup + 8, descriptor.data(), n);
    u->actual_length = static_cast<int>(n);
}

// progress runs first so data that arrived since the last ioctl is picked up. Done urbs come back
// oldest first; the client's pointer is made to point at the finished urb in its own memory before
// our references are dropped.
void UsbDeviceHandler::reap(UMockdevIoctlClient *client, Client &state, bool mayDefer) {
    progress(state);
    if (!state.done.empty()) {
        Urb urb = state.done.front();
        state.done.pop_front();
        // The argument points to the client's urb pointer, which is set to the finished urb.
        GError *error = nullptr;
        UMockdevIoctlData *slot = umockdev_ioctl_data_resolve(
            umockdev_ioctl_client_get_arg(client), 0, sizeof(void *), &error);
        g_clear_error(&error);
        if (slot) {
            umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
            complete(client, 0, 0);
            g_object_unref(slot);
        } else {
            complete(client, -1, EFAULT);
        }
        release(urb);
        state.emptyReaps = 0;
        return;
    }
    const bool blocking = umockdev_ioctl_client_get_request(client) == USBDEVFS_REAPURB;
    // The node is a plain file, so libusb's poll never waits and it reaps without pause.
    // Every empty reap after the first is answered a little later to keep the CPU idle.
    if (mayDefer && (blocking || state.emptyReaps++ > 0)) {
        if (GMainContext *context = g_main_context_get_thread_default()) {
            g_object_ref(client);
            GSource *timer = g_timeout_source_new(kIdleReapDelayMs);
            g_source_set_callback(timer, onDeferredReap,
                                  new DeferredReap{this, client, blocking && !unplugged_},
                                  forgetDeferredReap);
            g_source_attach(timer, context);
            timers_.insert(timer);  // keeps our reference until it fires or is cancelled
            return;
        }
        // Without a context to schedule on, it sleeps inline and retries just once, since mayDefer
        // is false.
        g_usleep(kIdleReapDelayMs * 1000);
        progress(state);
        if (!state.done.empty()) {
            reap(client, state, false);
            return;
        }
    }
    complete(client, -1, unplugged_ ? ENODEV : EAGAIN);
}

// The argument is the client's urb address, matched against client_addr in both pending queues.
// The discarded urb goes to done with -ENOENT, so a later reap returns it. progress runs first, so
// a urb that could finish now completes instead; one not found gets EINVAL.
void UsbDeviceHandler::discard(UMockdevIoctlClient *client, Client &state) {
    progress(state);
    unsigned long address = 0;
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    // Copies at most sizeof(unsigned long) bytes, fewer if the argument is shorter.
    std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, static_cast<size_t>(arg->data_len)));
    for (std::deque<Urb> *queue : {&state.pendingIn, &state.pendingOut}) {
        auto it = std::find_if(queue->begin(), queue->end(),
                               [address](const Urb &u) { return u.urb->client_addr == address; });
        if (it == queue->end()) continue;
        Urb urb = *it;
        queue->erase(it);
        ++discarded_;
        finish(state, urb, -ENOENT);  // keeps what an IN urb had received: a partial time-out
        complete(client, 0, 0);
        return;
    }
    complete(client, -1, EINVAL);  // already completed
}

// Only clearing the IN endpoint ends a stall; other endpoints succeed with no effect.
void UsbDeviceHandler::clearHalt(UMockdevIoctlClient *client) {
    UMockdevIoctlData *endpoint = resolveU32(client);
    if (!endpoint) {
        complete(client, -1, EFAULT);
        return;
    }
    unsigned int ep = 0;
    std::memcpy(&ep, endpoint->data, 4);
    g_object_unref(endpoint);
    if (ep == UsbIds::kEndpointIn) {
        ++clearHalts_;
        inStalled_ = false;
    }
    complete(client, 0, 0);
}

// --- moving data ----------------------------------------------------------------------------

void UsbDeviceHandler::progress(Client &state) {
    // After an unplug, every pending urb finishes with -ESHUTDOWN, OUT before IN.
    if (unplugged_) {
        while (!state.pendingOut.empty()) {
            finish(state, state.pendingOut.front(), -ESHUTDOWN);
            state.pendingOut.pop_front();
        }
        while (!state.pendingIn.empty()) {
            finish(state, state.pendingIn.front(), -ESHUTDOWN);
            state.pendingIn.pop_front();
        }
        return;
    }
    // OUT urbs go to the instrument whole and in order; while blocked they wait. A zero-length urb
    // completes without reaching the instrument.
    while (!outBlocked_ && !state.pendingOut.empty()) {
        Urb urb = state.pendingOut.front();
        state.pendingOut.pop_front();
        const usbdevfs_urb *u = fields(urb.urb);
        if (urb.buffer) {
            instrument_->receive(static_cast<const uint8_t *>(urb.buffer->data),
                                 static_cast<size_t>(u->buffer_length));
        }
        urb.filled = static_cast<size_t>(u->buffer_length);
        ++outTransfers_;
        outBytes_ += urb.filled;
        finish(state, urb, 0);
    }
    // While stalled, each pending IN urb fails with -EPIPE and counts as a stall until a clear
    // halt.
    if (inStalled_) {
        while (!state.pendingIn.empty()) {
            ++stalls_;
            finish(state, state.pendingIn.front(), -EPIPE);
            state.pendingIn.pop_front();
        }
        return;
    }
    fillIn(state);
}

// Only the oldest IN urb is filled, and the next is tried once it completes. A partly filled urb
// keeps its count in filled for the next progress. A zero-length IN urb is already full and
// completes at once.
void UsbDeviceHandler::fillIn(Client &state) {
    while (!state.pendingIn.empty()) {
        Urb &urb = state.pendingIn.front();
        const size_t capacity = static_cast<size_t>(fields(urb.urb)->buffer_length);
        bool endOfTransfer = false;
        size_t n = 0;
        while (urb.filled < capacity && !endOfTransfer) {
            n = instrument_->read(static_cast<uint8_t *>(urb.buffer->data) + urb.filled,
                                  capacity - urb.filled, &endOfTransfer);
            if (n == 0) break;
            urb.filled += n;
        }
        // A urb completes when full or when the instrument's write ends (a short packet);
        // otherwise it waits, holding what it has.
        if (urb.filled < capacity && !endOfTransfer) return;
        ++inTransfers_;
        inBytes_ += urb.filled;
        finish(state, urb, 0);
        state.pendingIn.pop_front();
    }
}

void UsbDeviceHandler::finish(Client &state, Urb urb, int status) {
    usbdevfs_urb *u = fields(urb.urb);
    u->status = status;
    // Control urbs keep the actual_length set by submitControl.
    if (u->type != USBDEVFS_URB_TYPE_CONTROL) u->actual_length = static_cast<int>(urb.filled);
    state.done.push_back(urb);
}

void UsbDeviceHandler::release(Urb &urb) {
    if (urb.buffer) g_object_unref(urb.buffer);
    if (urb.urb) g_object_unref(urb.urb);
    // Nulled so that a second release of the same urb does nothing.
    urb.buffer = urb.urb = nullptr;
}

void UsbDeviceHandler::releaseAll(Client &state) {
    // Includes finished urbs that were never reaped.
    for (std::deque<Urb> *queue : {&state.pendingIn, &state.pendingOut, &state.done}) {
        for (Urb &urb : *queue) release(urb);
        queue->clear();
    }
}

}  // namespace sim
