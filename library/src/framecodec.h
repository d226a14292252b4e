#pragma once
// Frames of the instrument's USB protocol: 16-bit little-endian words, XOR checksum.
// Pure functions over byte buffers; no state.

#include <cstdint>

namespace zv {

// Command codes of the instrument.
enum Command : uint16_t {
    CmdGetSerialNumber = 11,
    CmdGetVersion = 14,
    CmdSetTargetSpeed = 38,
    CmdGetTargetSpeed = 39,
    CmdGetRealSpeed = 40,
    CmdStartSampling = 46,
    CmdStopSampling = 47,
    CmdGetLevel = 50,
    CmdSetLevel = 51,
    CmdGetDarkOffsets = 52,
    CmdGetAzimuthTable = 54,
    CmdGetAmplitudeTable = 56,
    CmdGetRetardanceCoefficients = 58,
    CmdGetDeltaFactor = 60,
    CmdGetGainRatios = 68,
    CmdGetPowerFactor = 70,
    CmdGetLevelRange = 72,
};

constexpr uint16_t kHostSync = 0xAA55;    // bytes 55 AA on the wire
constexpr uint16_t kDeviceSync = 0x55AA;  // bytes AA 55 on the wire
constexpr int kHostHeaderSize = 6;
constexpr int kDeviceHeaderSize = 8;
constexpr int kHostFrameBufferSize = 64;
constexpr int kSamplesPerRevolution = 4096;
constexpr int kDetectorPayloadSize = 2 + 2 * kSamplesPerRevolution;  // 8194
constexpr int kDetectorFrameSize = 10 + kDetectorPayloadSize;          // 8204

// Results of parseFrameHeader.
enum HeaderResult : int {
    HeaderComplete = 0,
    HeaderIncomplete = 1,
    HeaderOutOfSync = 2,
    HeaderTooShort = 3,
    HeaderNoBuffer = 4,
};

// Results of checkFrame.
enum CheckResult : int {
    CheckGood = 0,
    CheckNoFrame = -1,
    CheckBadStatus = -2,
    CheckBadChecksum = -3,
};

// XOR of count little-endian 16-bit words; 0 when count <= 0.
uint16_t xorChecksum16(const void *words, int count);

// Writes a host frame into buffer; returns its size, -1 for a null buffer, 0 when
// length > 0 but payload is null.
int buildFrame(void *buffer, uint16_t command, const void *payload, int length);

// Measures a received device frame at the start of data. See HeaderResult;
// *totalOut is the frame's whole size once the header is readable, else 0.
int parseFrameHeader(const void *data, int size, int *totalOut);

// Checks status and checksum of a complete device frame. See CheckResult.
int checkFrame(const void *frame);

uint16_t frameCommand(const void *frame);

// Pointer to the payload (byte 8) and its length; null for a null frame.
const uint8_t *framePayload(const void *frame, int *lengthOut);

// Copies the payload into destination; its length, or -1 when frame is null or the
// payload exceeds capacity (nothing copied).
int copyFramePayload(const void *frame, void *destination, int capacity);

}  // namespace zv
