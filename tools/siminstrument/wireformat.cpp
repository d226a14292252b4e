/*
 * Builds and parses a framed byte stream: two sync bytes, 16-bit little-endian header words, the
 * payload, then the XOR of all preceding words. Host frames carry command and length, device
 * frames command, status and length, and each direction has its own sync pair. FrameParser buffers
 * fed bytes and hands out whole frames one at a time. It resynchronizes on the sync pair and
 * leaves checksum failures to the caller through Frame::checksumOk.
 */
#include "wireformat.h"

#include <algorithm>

namespace sim::wire {
namespace {

constexpr uint8_t kHostSync[2] = {0x55, 0xAA};
constexpr uint8_t kDeviceSync[2] = {0xAA, 0x55};

std::vector<uint8_t> frame(const uint8_t sync[2], std::initializer_list<uint16_t> header,
                           const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> out{sync[0], sync[1]};
    for (uint16_t word : header) appendU16(out, word);
    // An odd last payload byte is not sent, while the header still holds the full size; the
    // parser's length / 2 reads the same words, so 5 bytes give 4 on the wire.
    const size_t payloadBytes = payload.size() / 2 * 2;
    out.insert(out.end(), payload.begin(), payload.begin() + static_cast<long>(payloadBytes));
    // Every byte count so far is even, so the checksum covers all words, sync included.
    appendU16(out, xorWords(out.data(), out.size() / 2));
    return out;
}

}  // namespace

uint16_t xorWords(const uint8_t *bytes, size_t count) {
    uint16_t x = 0;
    for (size_t i = 0; i < count; ++i) x ^= readU16(bytes + 2 * i);
    return x;
}

void appendU16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

uint16_t readU16(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

std::vector<uint8_t> deviceFrame(uint16_t command, uint16_t status,
                                 const std::vector<uint8_t> &payload) {
    return frame(kDeviceSync, {command, status, static_cast<uint16_t>(payload.size())}, payload);
}

std::vector<uint8_t> hostFrame(uint16_t command, const std::vector<uint8_t> &payload) {
    return frame(kHostSync, {command, static_cast<uint16_t>(payload.size())}, payload);
}

uint16_t detectorHeader(int level, int speedTenths) {
    const int tenths = std::clamp(speedTenths, 0, 0xFFF);
    // Level minus one goes in the low four bits, and the tenths, clamped to 0..4095, go above
    // them: level 3 at 25 tenths gives 25 << 4 | 2 = 0x192.
    return static_cast<uint16_t>(tenths << 4 | ((level - 1) & 0xF));
}

FrameParser::FrameParser(Direction direction, size_t maxPayload)
    : direction_(direction), maxPayload_(maxPayload) {}

size_t FrameParser::headerBytes() const {
    return direction_ == Direction::HostToDevice ? 6 : 8;
}

bool FrameParser::syncAt(size_t i) const {
    const uint8_t *sync = direction_ == Direction::HostToDevice ? kHostSync : kDeviceSync;
    return buffer_[i] == sync[0] && buffer_[i + 1] == sync[1];
}

void FrameParser::feed(const uint8_t *data, size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
}

std::optional<Frame> FrameParser::next() {
    for (;;) {
        // Drop everything in front of the next sync word; keep a last byte that may start one.
        size_t start = 0;
        while (start + 1 < buffer_.size() && !syncAt(start)) ++start;
        // No sync pair was found: keep only a final byte equal to the first sync byte, since the
        // next feed may complete it.
        if (start + 1 >= buffer_.size() && !buffer_.empty()) {
            const uint8_t *sync = direction_ == Direction::HostToDevice ? kHostSync : kDeviceSync;
            start = buffer_.back() == sync[0] ? buffer_.size() - 1 : buffer_.size();
        }
        skipped_ += start;
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(start));

        const size_t header = headerBytes();
        if (buffer_.size() < header) return std::nullopt;
        uint8_t head[8];
        std::copy(buffer_.begin(), buffer_.begin() + static_cast<long>(header), head);
        const uint16_t length = readU16(head + header - 2);
        // A length beyond maxPayload marks a false sync: its two bytes are dropped and the search
        // starts again.
        if (length > maxPayload_) {
            skipped_ += 2;
            buffer_.erase(buffer_.begin(), buffer_.begin() + 2);
            continue;
        }
        // A host frame with length 4 spans 3 + 2 words plus the checksum: 12 bytes.
        const size_t words = header / 2 + length / 2;
        const size_t total = 2 * words + 2;
        if (buffer_.size() < total) return std::nullopt;

        std::vector<uint8_t> bytes(buffer_.begin(), buffer_.begin() + static_cast<long>(total));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(total));
        Frame f;
        f.command = readU16(&bytes[2]);
        f.status = direction_ == Direction::DeviceToHost ? readU16(&bytes[4]) : 0;
        f.payload.assign(bytes.begin() + static_cast<long>(header), bytes.end() - 2);
        // A bad checksum still returns the frame, with checksumOk false.
        f.checksumOk = xorWords(bytes.data(), words) == readU16(&bytes[total - 2]);
        return f;
    }
}

}  // namespace sim::wire
