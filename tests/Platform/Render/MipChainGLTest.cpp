// The CPU mip levels are the driver's own: a texture uploaded with them samples exactly as one
// whose levels glGenerateMipmap made, so frames drawn with them are unchanged.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Platform/Render/EglOffscreenContext.h"
#include "Platform/Render/MipChain.h"

namespace platform {
namespace {

// Each level is halved from the CPU level before it, not from the driver's copy, so a rounding
// slip at one size would carry on into the smaller ones.
TEST(MipChainGLTest, EveryLevelEqualsTheDriversGeneratedMipmap) {
    auto made = EglOffscreenContext::create();
    ASSERT_TRUE(made) << made.error().message;
    // Powers of two only, as isExact demands. The uneven sizes reach a side of one early: 32 x 8
    // goes 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1. The 1 x 1 case never enters the level loop.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {2, 2}, {16, 16}, {32, 8}, {4, 64}, {128, 128}, {256, 1}};
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(18);
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        ASSERT_TRUE(mipChain::isExact(size.width, size.height));
        std::vector<std::uint8_t> level(static_cast<std::size_t>(size.width * size.height * 4));
        for (std::uint8_t& byte : level) byte = static_cast<std::uint8_t>(random());
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     level.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        int w = size.width, h = size.height;
        for (int index = 1; w > 1 || h > 1; ++index) {
            // halve needs the size of the level it reads, so w and h shrink only afterwards; from
            // then on they describe the new level.
            level = mipChain::halve(level, w, h);
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            std::vector<std::uint8_t> driver(level.size());
            glGetTexImage(GL_TEXTURE_2D, index, GL_RGBA, GL_UNSIGNED_BYTE, driver.data());
            std::size_t differing = 0;
            // Counting first gives one failure per level instead of one per byte.
            for (std::size_t i = 0; i < level.size(); ++i) differing += level[i] != driver[i];
            EXPECT_EQ(differing, 0u) << "level " << index << " (" << w << " x " << h << ")";
        }
        glDeleteTextures(1, &texture);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

}  // namespace
}  // namespace platform
