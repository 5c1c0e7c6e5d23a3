/*
 * Allocates a fixed set of pixel buffers once and lends them out by index, so no pixel memory is
 * allocated per frame. Each loan is a move-only handle that shares ownership of the pool, and its
 * release puts the index back on the free list and then runs the return callback. The mutex guards
 * the free list and the callback, while sizes and memory stay fixed after construction.
 */
#include "Platform/Video/PixelBufferPool.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace platform {

void PixelBufferPool::Free::operator()(std::uint8_t* p) const {
    std::free(p);
}

std::shared_ptr<PixelBufferPool> PixelBufferPool::make(int width, int height, std::size_t count) {
    if (width <= 0 || height <= 0 || count == 0 || width > (1 << 16) || height > (1 << 16) || count > 64)
        return nullptr;
    try {
        return std::make_shared<PixelBufferPool>(Private{}, width, height, count);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The stride rounds up to 64: width 1080 gives 4320 bytes, stored as 4352. That also makes the
// allocation size a multiple of the alignment, as aligned_alloc requires.
PixelBufferPool::PixelBufferPool(Private, int width, int height, std::size_t count)
    : width_(width), height_(height), bytesPerRow_((static_cast<std::size_t>(width) * 4 + 63) / 64 * 64) {
    for (std::size_t i = 0; i < count; ++i) {
        // Not zeroed: a buffer's pixels are whatever was painted last, like any pool's.
        auto* memory = static_cast<std::uint8_t*>(
            std::aligned_alloc(64, bytesPerRow_ * static_cast<std::size_t>(height)));
        // Unwinding frees the buffers already stored, and make() turns the exception into nullptr.
        if (!memory) throw std::bad_alloc();
        buffers_.emplace_back(memory);
        // Filled in reverse because loans come from the back: with three buffers the list is 2, 1,
        // 0 and index 0 goes out first.
        free_.push_back(count - 1 - i);
    }
}

std::optional<PixelBuffer> PixelBufferPool::createPixelBuffer() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::nullopt;
    const std::size_t index = free_.back();
    free_.pop_back();
    return PixelBuffer(shared_from_this(), index);
}

std::size_t PixelBufferPool::freeCount() const {
    std::lock_guard lock(mutex_);
    return free_.size();
}

void PixelBufferPool::setOnReturn(std::function<void()> onReturn) {
    std::lock_guard lock(mutex_);
    onReturn_ = std::move(onReturn);
}

void PixelBufferPool::giveBack(std::size_t index) {
    std::function<void()> notify;
    {
        std::lock_guard lock(mutex_);
        free_.push_back(index);
        // Copied under the lock but called after it, so the callback may itself use the pool
        // without deadlocking.
        notify = onReturn_;
    }
    if (notify) notify();
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : pool_(std::move(other.pool_)), index_(other.index_), locked_(std::exchange(other.locked_, false)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        release();
        pool_ = std::move(other.pool_);
        index_ = other.index_;
        locked_ = std::exchange(other.locked_, false);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() {
    release();
}

void PixelBuffer::release() {
    // Emptying pool_ first makes a second release a no-op; the temporary keeps the pool alive
    // until giveBack returns, even if this was its last owner.
    if (pool_) std::exchange(pool_, nullptr)->giveBack(index_);
    locked_ = false;
}

int PixelBuffer::width() const {
    return pool_ ? pool_->width_ : 0;
}
int PixelBuffer::height() const {
    return pool_ ? pool_->height_ : 0;
}
std::size_t PixelBuffer::bytesPerRow() const {
    return pool_ ? pool_->bytesPerRow_ : 0;
}

std::uint8_t* PixelBuffer::lockBaseAddress() {
    if (!pool_) return nullptr;
    // Only a flag on this handle: it neither blocks nor restricts access through data().
    locked_ = true;
    return pool_->buffers_[index_].get();
}

void PixelBuffer::unlockBaseAddress() {
    locked_ = false;
}

const std::uint8_t* PixelBuffer::data() const {
    return pool_ ? pool_->buffers_[index_].get() : nullptr;
}

}  // namespace platform
