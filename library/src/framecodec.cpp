/*
 * Builds and reads the instrument's USB frames as little-endian 16-bit words. A host frame is
 * sync, command and length words, then the payload and an XOR checksum. A device frame carries a
 * status word before its length, so its payload starts at byte 8. A receiver first sizes the data
 * with parseFrameHeader, then checks a complete frame with checkFrame, and only then reads its
 * command and payload.
 */
#include "framecodec.h"

#include <QDebug>
#include <cstring>

namespace zv {

namespace {

uint16_t readWord(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void writeWord(uint8_t *p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// The length word of a device frame sits at byte 6, after sync, command and status.
int payloadLength(const uint8_t *frame)
{
    return readWord(frame + 6);
}

}  // namespace

uint16_t xorChecksum16(const void *words, int count)
{
    uint16_t sum = 0;
    const auto *p = static_cast<const uint8_t *>(words);
    for (int i = 0; i < count; ++i)
        sum ^= readWord(p + 2 * i);
    return sum;
}

int buildFrame(void *buffer, uint16_t command, const void *payload, int length)
{
    if (!buffer)
        return -1;
    if (length > 0 && !payload) {
        qDebug() << "DataLen > 0, but pData == nullptr";
        return 0;
    }
    if (length < 0)
        length = 0;
    auto *out = static_cast<uint8_t *>(buffer);
    writeWord(out + 4, static_cast<uint16_t>(length));
    writeWord(out, kHostSync);
    writeWord(out + 2, command);
    if (length > 0)
        std::memcpy(out + kHostHeaderSize, payload, static_cast<size_t>(length));
    // The checksum covers the three header words and the payload words and follows them. Example:
    // length 4 gives 5 words, the checksum goes at byte 10, and the frame is 12 bytes.
    const int words = 3 + length / 2;
    writeWord(out + 2 * words, xorChecksum16(out, words));
    return 2 * words + 2;
}

int parseFrameHeader(const void *data, int size, int *totalOut)
{
    if (totalOut)
        *totalOut = 0;
    if (!data)
        return HeaderNoBuffer;
    if (size < kDeviceHeaderSize)
        return HeaderTooShort;
    const auto *p = static_cast<const uint8_t *>(data);
    if (readWord(p) != kDeviceSync)
        return HeaderOutOfSync;
    // Header, payload and checksum together. Example: the detector payload of 8194 bytes gives
    // (4097 + 5) * 2 = 8204 bytes.
    const int total = (payloadLength(p) / 2 + 5) * 2;
    if (totalOut)
        *totalOut = total;
    // A size of 65536 bytes or more counts as 32767 words.
    const int availableWords = size >= 65536 ? 32767 : size / 2;
    return availableWords < total / 2 ? HeaderIncomplete : HeaderComplete;
}

int checkFrame(const void *frame)
{
    if (!frame)
        return CheckNoFrame;
    const auto *p = static_cast<const uint8_t *>(frame);
    if (readWord(p + 4) != 0)
        return CheckBadStatus;
    // Header and payload words; a frame that is not complete reads past its data.
    const int words = 4 + payloadLength(p) / 2;
    return readWord(p + 2 * words) == xorChecksum16(p, words) ? CheckGood : CheckBadChecksum;
}

uint16_t frameCommand(const void *frame)
{
    if (!frame)
        return 0;
    return readWord(static_cast<const uint8_t *>(frame) + 2);
}

const uint8_t *framePayload(const void *frame, int *lengthOut)
{
    if (!frame) {
        if (lengthOut)
            *lengthOut = 0;
        return nullptr;
    }
    const auto *p = static_cast<const uint8_t *>(frame);
    if (lengthOut)
        *lengthOut = payloadLength(p);
    // The length comes from the header and is not checked against any buffer.
    return p + kDeviceHeaderSize;
}

int copyFramePayload(const void *frame, void *destination, int capacity)
{
    if (!frame)
        return -1;
    int length = 0;
    const uint8_t *payload = framePayload(frame, &length);
    if (length > capacity)
        return -1;
    if (length > 0)
        std::memcpy(destination, payload, static_cast<size_t>(length));
    return length;
}

}  // namespace zv
