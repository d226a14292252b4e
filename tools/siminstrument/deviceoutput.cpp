/*
 * Buffers outgoing bytes in two stages: schedule files each non-empty piece by due time, then by
 * arrival; release moves every piece due by a given time into the ready queue; read serves bytes
 * from the front ready piece.
 */
#include "deviceoutput.h"

#include <algorithm>
#include <cstring>

namespace sim {

void DeviceOutput::schedule(std::vector<uint8_t> bytes, int64_t dueNs, bool endsTransfer,
                            bool inOrder) {
    if (bytes.empty()) return;
    if (inOrder) {
        // Raising the due time to the latest in-order one keeps in-order pieces in schedule order:
        // a piece due at 5 scheduled after one due at 8 becomes due at 8.
        dueNs = std::max(dueNs, lastInOrderDue_);
        lastInOrderDue_ = dueNs;
    }
    scheduledBytes_ += bytes.size();
    Piece piece;
    piece.bytes = std::move(bytes);
    piece.endsTransfer = endsTransfer;
    scheduled_.emplace(std::make_pair(dueNs, sequence_++), std::move(piece));
}

void DeviceOutput::release(int64_t nowNs) {
    while (!scheduled_.empty() && scheduled_.begin()->first.first <= nowNs) {
        Piece &piece = scheduled_.begin()->second;
        scheduledBytes_ -= piece.bytes.size();
        readyBytes_ += piece.bytes.size();
        ready_.push_back(std::move(piece));
        scheduled_.erase(scheduled_.begin());
    }
}

int64_t DeviceOutput::nextDue() const {
    return scheduled_.empty() ? kNever : scheduled_.begin()->first.first;
}

size_t DeviceOutput::read(uint8_t *out, size_t max, bool *endOfTransfer) {
    if (endOfTransfer) *endOfTransfer = false;
    if (ready_.empty() || max == 0) return 0;
    Piece &front = ready_.front();
    // A read stops at the piece's end, so it can return fewer than max bytes even when more pieces
    // are ready.
    const size_t n = std::min(max, front.bytes.size() - front.offset);
    std::memcpy(out, front.bytes.data() + front.offset, n);
    front.offset += n;
    readyBytes_ -= n;
    if (front.offset == front.bytes.size()) {
        if (endOfTransfer) *endOfTransfer = front.endsTransfer;
        ready_.pop_front();
    }
    return n;
}

}  // namespace sim
