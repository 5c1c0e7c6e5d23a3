#pragma once
// A fixed set of 32-bit BGRA pixel buffers a video writer lends to its caller: the caller paints a
// frame straight into a buffer's memory and appends it; the writer reads it and gives it back to
// the pool. Rows are top first; `bytesPerRow` is 4 × width rounded up to 64 bytes so converters
// can read whole vector words.
//
//   if (auto buffer = pool->createPixelBuffer()) {
//       std::uint8_t* pixels = buffer->lockBaseAddress();
//       paint(pixels, buffer->bytesPerRow());
//       buffer->unlockBaseAddress();
//       writer.append(std::move(*buffer), {i, fps});
//   }
//
// Threads: any thread may take and return buffers; one buffer is used by one thread at a time.
// Lifetime: buffers keep the pool's memory alive, so a buffer may outlive the writer.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class PixelBufferPool;

// One buffer of the pool, move-only; destroying it returns the buffer to the pool unused.
class PixelBuffer {
  public:
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer();

    int width() const;
    int height() const;
    std::size_t bytesPerRow() const;
    // The pixels while locked (nullptr once moved from); the writer reads them only after append.
    std::uint8_t* lockBaseAddress();
    void unlockBaseAddress();
    bool isLocked() const { return locked_; }
    // For the writer: the memory without locking, null once moved from.
    const std::uint8_t* data() const;

  private:
    friend class PixelBufferPool;
    PixelBuffer(std::shared_ptr<PixelBufferPool> pool, std::size_t index)
        : pool_(std::move(pool)), index_(index) {}
    void release();

    std::shared_ptr<PixelBufferPool> pool_;
    std::size_t index_ = 0;
    bool locked_ = false;
};

class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool> {
  public:
    // `count` buffers of width × height (each at least 1); nothing for sizes that overflow memory.
    static std::shared_ptr<PixelBufferPool> make(int width, int height, std::size_t count);

    // A free buffer, or nothing when every buffer is lent out.
    std::optional<PixelBuffer> createPixelBuffer();
    std::size_t freeCount() const;
    std::size_t capacity() const { return buffers_.size(); }

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }

    // Called (on the returning thread, outside the pool's lock) whenever a buffer comes back.
    void setOnReturn(std::function<void()> onReturn);

  private:
    friend class PixelBuffer;
    struct Private {};

  public:
    PixelBufferPool(Private, int width, int height, std::size_t count);

  private:
    void giveBack(std::size_t index);

    int width_ = 0, height_ = 0;
    std::size_t bytesPerRow_ = 0;
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::vector<std::unique_ptr<std::uint8_t, Free>> buffers_;
    mutable std::mutex mutex_;
    std::vector<std::size_t> free_;   // guarded by mutex_
    std::function<void()> onReturn_;  // guarded by mutex_
};

}  // namespace platform
