/*
 * Checks how the pool lends its fixed set of pixel buffers and gets them back. A buffer returns
 * when its last owner is destroyed, which fires the return callback and makes the same memory
 * available again. Moving a buffer passes on that duty, and a buffer still lent keeps its memory
 * alive after the pool handle is gone.
 */
#include "Platform/Video/PixelBufferPool.h"

#include <gtest/gtest.h>

#include <atomic>

namespace platform {
namespace {

TEST(PixelBufferPool, LendsEachBufferOnceAndTakesItBackWhenReleased) {
    auto pool = PixelBufferPool::make(30, 4, 2);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->bytesPerRow(), 128u) << "120 bytes of pixels rounded up to whole 64-byte words";
    std::atomic<int> returns = 0;
    pool->setOnReturn([&] { ++returns; });
    auto a = pool->createPixelBuffer();
    auto b = pool->createPixelBuffer();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(pool->createPixelBuffer().has_value()) << "every buffer is lent out";
    std::uint8_t* pa = a->lockBaseAddress();
    std::uint8_t* pb = b->lockBaseAddress();
    ASSERT_TRUE(pa && pb);
    EXPECT_NE(pa, pb);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pa) % 64, 0u);
    // Four rows of 128 bytes make 512, and this index is 511, so the padding after the 120 pixel
    // bytes must be writable even in the last row.
    pa[127 + 3 * 128] = 7;  // the last byte of the last row is the buffer's own
    EXPECT_EQ(a->width(), 30);
    EXPECT_EQ(a->height(), 4);

    PixelBuffer moved = std::move(*a);
    EXPECT_EQ(a->lockBaseAddress(), nullptr) << "a moved-from buffer owns nothing";
    EXPECT_EQ(pool->freeCount(), 0u);
    { PixelBuffer gone = std::move(moved); }
    // Three objects have held this buffer, yet it is returned once: the moved-from ones give
    // nothing back.
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(pool->freeCount(), 1u);
    auto again = pool->createPixelBuffer();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->lockBaseAddress(), pa);
}

TEST(PixelBufferPool, BuffersOutliveThePoolHandle) {
    auto pool = PixelBufferPool::make(8, 8, 1);
    auto buffer = pool->createPixelBuffer();
    pool.reset();
    ASSERT_TRUE(buffer);
    buffer->lockBaseAddress()[0] = 1;  // still valid memory
}

TEST(PixelBufferPool, RefusesImpossibleSizes) {
    EXPECT_FALSE(PixelBufferPool::make(0, 8, 1));
    EXPECT_FALSE(PixelBufferPool::make(8, -1, 1));
    EXPECT_FALSE(PixelBufferPool::make(8, 8, 0));
    EXPECT_FALSE(PixelBufferPool::make(1 << 20, 8, 1));
}

}  // namespace
}  // namespace platform
