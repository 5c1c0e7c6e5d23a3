#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Render/MipChain.h"

namespace platform {
namespace {

TEST(MipChainTest, IsExactOnlyWhenBothSidesArePowersOfTwo) {
    const struct {
        int width, height;
        bool exact;
    } cases[] = {{1, 1, true},  {2, 1, true},  {128, 128, true}, {256, 8, true}, {0, 4, false},
                 {4, 0, false}, {3, 4, false}, {4, 6, false},    {-4, 4, false}, {1 << 30, 2, true}};
    for (const auto& c : cases)
        EXPECT_EQ(mipChain::isExact(c.width, c.height), c.exact) << c.width << " x " << c.height;
}

TEST(MipChainTest, AveragesRowPairsFirstAndRoundsEachMeanUp) {
    // One texel of 2 x 2, channel by channel: top pair, bottom pair, expected.
    // (0+1+1)/2 = 1 and (0+0+1)/2 = 0, then (1+0+1)/2 = 1: a plain rounded mean of all four
    // (1/4 -> 0) would differ, and so would pairing columns first for the last channel.
    const std::vector<std::uint8_t> pixels = {
        0, 255, 10, 0,  // top left
        1, 255, 11, 3,  // top right
        0, 0,   10, 0,  // bottom left
        0, 0,   13, 0,  // bottom right
    };
    const std::vector<std::uint8_t> expected = {1, 128, 12, 1};
    EXPECT_EQ(mipChain::halve(pixels, 2, 2), expected);
}

TEST(MipChainTest, ASideOfOnePairsEachTexelWithItself) {
    // 4 x 1 -> 2 x 1: only horizontal pairs; 1 x 2 -> 1 x 1: only the vertical pair.
    const std::vector<std::uint8_t> row = {0, 0, 0, 0, 3, 3, 3, 3, 200, 0, 0, 0, 201, 0, 0, 0};
    const std::vector<std::uint8_t> rowHalf = {2, 2, 2, 2, 201, 0, 0, 0};
    EXPECT_EQ(mipChain::halve(row, 4, 1), rowHalf);
    const std::vector<std::uint8_t> column = {9, 9, 9, 9, 10, 10, 10, 10};
    const std::vector<std::uint8_t> columnHalf = {10, 10, 10, 10};
    EXPECT_EQ(mipChain::halve(column, 1, 2), columnHalf);
    EXPECT_EQ(mipChain::halve(columnHalf, 1, 1), columnHalf) << "a 1 x 1 level halves to itself";
}

}  // namespace
}  // namespace platform
