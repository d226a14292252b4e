#pragma once
// What the instrument has written towards its IN endpoint: pieces of bytes, each visible
// from a point in time, each ending a USB transfer (a short packet) or not.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace sim {

class DeviceOutput {
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

    // In-order pieces never overtake each other: a piece due before an earlier in-order
    // piece waits for it. Out-of-order pieces (late replies) are due at their own time.
    void schedule(std::vector<uint8_t> bytes, int64_t dueNs, bool endsTransfer, bool inOrder);

    void release(int64_t nowNs);
    int64_t nextDue() const;

    // Bytes of the current transfer, at most max; *endOfTransfer tells whether the
    // firmware's write ended there. Never crosses the end of a transfer.
    size_t read(uint8_t *out, size_t max, bool *endOfTransfer);

    size_t readyBytes() const { return readyBytes_; }
    size_t totalBytes() const { return readyBytes_ + scheduledBytes_; }

private:
    struct Piece {
        std::vector<uint8_t> bytes;
        size_t offset = 0;
        bool endsTransfer = true;
    };

    std::map<std::pair<int64_t, uint64_t>, Piece> scheduled_;
    std::deque<Piece> ready_;
    uint64_t sequence_ = 0;
    int64_t lastInOrderDue_ = std::numeric_limits<int64_t>::min();
    size_t readyBytes_ = 0;
    size_t scheduledBytes_ = 0;
};

}  // namespace sim
