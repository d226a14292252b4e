#pragma once
// The instrument's side of the wire format, written independently of the library:
// device frames are built here, host frames parsed here. The reverse directions exist
// too, for test clients that talk to the instrument without the library.
//
// Host frame:   55 AA | command u16 | length u16 | payload | XOR of the words before
// Device frame: AA 55 | command u16 | status u16 | length u16 | payload | XOR
// All words little-endian; the payload occupies 2 * floor(length / 2) bytes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sim::wire {

constexpr int kDetectorFrameCommand = 46;
constexpr size_t kDetectorPayloadBytes = 2 + 2 * 4096;
constexpr size_t kDetectorFrameBytes = 10 + kDetectorPayloadBytes;  // 8204

// XOR of count little-endian 16-bit words starting at bytes.
uint16_t xorWords(const uint8_t *bytes, size_t count);

std::vector<uint8_t> deviceFrame(uint16_t command, uint16_t status,
                                 const std::vector<uint8_t> &payload);
std::vector<uint8_t> hostFrame(uint16_t command, const std::vector<uint8_t> &payload = {});

// Header word of a detector frame: level - 1 in bits 0-3, speed in tenths in bits 4-15.
uint16_t detectorHeader(int level, int speedTenths);

void appendU16(std::vector<uint8_t> &out, uint16_t value);
uint16_t readU16(const uint8_t *bytes);

struct Frame {
    uint16_t command = 0;
    uint16_t status = 0;  // always 0 for host frames
    std::vector<uint8_t> payload;
    bool checksumOk = true;
};

enum class Direction { HostToDevice, DeviceToHost };

// Cuts a byte stream into frames of one direction. Bytes before a sync word are skipped
// and counted; a header announcing more than maxPayload bytes is taken for noise and the
// search goes on behind its sync word.
class FrameParser {
public:
    FrameParser(Direction direction, size_t maxPayload);

    void feed(const uint8_t *data, size_t size);
    // The next complete frame, checked or not (see Frame::checksumOk).
    std::optional<Frame> next();

    size_t skippedBytes() const { return skipped_; }
    size_t buffered() const { return buffer_.size(); }

private:
    size_t headerBytes() const;
    bool syncAt(size_t i) const;

    Direction direction_;
    size_t maxPayload_;
    std::deque<uint8_t> buffer_;
    size_t skipped_ = 0;
};

}  // namespace sim::wire
