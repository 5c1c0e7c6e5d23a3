#include "ZentrelNextKit/ZentrelBonjourBridge/BonjourLineSplitter.h"

#include <algorithm>

namespace zentrel {

namespace {

// Kept capacity beyond this is given back once no line is pending, so idle peers stay cheap.
constexpr std::size_t kIdleCapacityBytes = 1024;

}  // namespace

void BonjourLineSplitter::push(std::span<const std::uint8_t> chunk, const LineHandler& onLine) {
    while (!chunk.empty()) {
        const auto feed = std::find(chunk.begin(), chunk.end(), std::uint8_t{0x0A});
        const auto piece = chunk.first(static_cast<std::size_t>(feed - chunk.begin()));
        const bool complete = feed != chunk.end();
        if (!discarding_ && pending_.size() + piece.size() > maxLineBytes) {
            discarding_ = true;
            pending_.clear();
        }
        if (complete) {
            if (!discarding_) {
                if (pending_.empty()) {
                    onLine(piece);  // the usual case: a whole line inside one chunk, no copy
                } else {
                    pending_.insert(pending_.end(), piece.begin(), piece.end());
                    onLine(pending_);
                }
            }
            discarding_ = false;
            pending_.clear();
            if (pending_.capacity() > kIdleCapacityBytes) std::vector<std::uint8_t>().swap(pending_);
            chunk = chunk.subspan(piece.size() + 1);
        } else {
            if (!discarding_) pending_.insert(pending_.end(), piece.begin(), piece.end());
            chunk = {};
        }
    }
}

void BonjourLineSplitter::finish(const LineHandler& onLine) {
    if (!discarding_ && !pending_.empty()) onLine(pending_);
    discarding_ = false;
    std::vector<std::uint8_t>().swap(pending_);
}

}  // namespace zentrel
