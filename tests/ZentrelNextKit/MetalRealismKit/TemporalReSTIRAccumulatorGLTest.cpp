// The accumulation kernel on real GL (headless EGL, llvmpipe here) against a plain CPU version of
// the same steps, on small textures.
#include "ZentrelNextKit/MetalRealismKit/CascadedVirtualShadowAtlas.h"
#include "ZentrelNextKit/MetalRealismKit/TemporalReSTIRAccumulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

namespace zentrel {
namespace {

namespace gpu = platform::gpu;
using platform::Float4x4;

// Two parallel arrays, row by row, with four entries per pixel. The fourth position value marks
// whether the pixel holds a surface: above 0.5 it does, otherwise the pass leaves the pixel's
// colour alone and its motion zero.
struct Frame {
    int width, height;
    std::vector<float> positions;     // xyzw per pixel
    std::vector<std::uint8_t> color;  // B, G, R, A per pixel
};

// The same arguments give the same frame, because the generator is seeded here and the braced list
// draws its values from left to right. No expected value is written out by hand; the tests compare
// against a CPU run on the same frame. x and y fall in −2 to 2 and z in −8 to −4, so the points
// lie in front of the camera of perspective().
Frame randomFrame(int w, int h, std::uint32_t seed, float validShare = 0.8f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-2, 2), unit(0, 1);
    Frame f{w, h, {}, {}};
    for (int i = 0; i < w * h; ++i) {
        f.positions.insert(f.positions.end(),
                           {pos(rng), pos(rng), pos(rng) - 6, unit(rng) < validShare ? 1.f : 0.f});
        for (int c = 0; c < 3; ++c) f.color.push_back(static_cast<std::uint8_t>(rng() & 0xff));
        // Opaque alpha in every pixel, which is why expectMatches can ask for 255 in every output
        // pixel.
        f.color.push_back(255);
    }
    return f;
}

// A perspective view-projection looking down −z from the origin.
Float4x4 perspective(float shiftX = 0) {
    // With no shift the random points stay on screen: the worst case x = 2, z = −4 gives 1.5 · 2 /
    // 4 = 0.75, inside the −1 to 1 range.
    const float f = 1.5f, nearZ = 0.1f, farZ = 50;
    Float4x4 m;
    m.columns[0] = {f, 0, 0, 0};
    m.columns[1] = {0, f, 0, 0};
    // The −1 makes clip.w equal to −z, so it is positive in front of the camera and negative
    // behind it.
    m.columns[2] = {0, 0, (farZ + nearZ) / (nearZ - farZ), -1};
    // shiftX is added to clip.x before the divide by w, so near points slide further across the
    // screen than far ones.
    m.columns[3] = {shiftX, 0, 2 * farZ * nearZ / (nearZ - farZ), 0};
    return m;
}

float unorm(std::uint8_t v) {
    return static_cast<float>(v) / 255.0f;
}

// The kernel's steps on the CPU; returns the output colour (B, G, R, A) and the motion (x, y).
struct Reference {
    std::vector<float> rgb;  // r, g, b per pixel
    std::vector<float> motion;
};

// Computes one pass without the GPU. history must be the output of the previous pass at the same
// size, and prevVP the matrix that pass was given. With reset set, history is never indexed, so
// callers may hand over an empty vector.
Reference cpuAccumulate(const Frame& f, const std::vector<std::uint8_t>& history, const Float4x4& prevVP,
                        float blendAlpha, bool reset) {
    const int w = f.width, h = f.height;
    Reference out{std::vector<float>(static_cast<std::size_t>(w * h * 3)),
                  std::vector<float>(static_cast<std::size_t>(w * h * 2))};
    const auto rgbAt = [&](const std::vector<std::uint8_t>& img, int x, int y, int c) {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
        // The bytes lie as B, G, R, A, so channel c sits at offset 2 − c: red (0) is read from
        // byte 2 and blue (2) from byte 0.
        return unorm(img[i + static_cast<std::size_t>(2 - c)]);  // c: 0 = r, 1 = g, 2 = b
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            float cur[3] = {rgbAt(f.color, x, y, 0), rgbAt(f.color, x, y, 1), rgbAt(f.color, x, y, 2)};
            // The current colour is the result unless every test below passes, so pixels with no
            // surface, no usable projection or no usable history keep it.
            float final[3] = {cur[0], cur[1], cur[2]};
            float motion[2] = {0, 0};
            const float* p = &f.positions[i * 4];
            const float curU = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            const float curV = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            if (p[3] > 0.5f) {
                const platform::Float4 clip = prevVP * platform::Float4{p[0], p[1], p[2], 1};
                // Points at or behind last frame's camera have a w that is tiny or negative.
                // Dividing by it would give huge or mirrored coordinates, so such pixels keep zero
                // motion.
                if (clip.w > 0.05f) {
                    // v is flipped because pixel rows grow downwards while clip y grows upwards:
                    // y/w = 1 maps to v = 0, the top row.
                    const float prevU = clip.x / clip.w * 0.5f + 0.5f, prevV = 0.5f - clip.y / clip.w * 0.5f;
                    // Motion runs from the current pixel centre to the previous position, in
                    // fractions of the image. It is stored before the history tests, so a reset or
                    // an off-screen position still yields motion.
                    motion[0] = prevU - curU;
                    motion[1] = prevV - curV;
                    // The lowest and highest value of each channel over the 3×3 block around the
                    // pixel. At the borders the coordinates are clamped, so edge pixels are read
                    // more than once instead of reading outside the image.
                    float minC[3] = {cur[0], cur[1], cur[2]}, maxC[3] = {cur[0], cur[1], cur[2]};
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            for (int c = 0; c < 3; ++c) {
                                const float v = rgbAt(f.color, std::clamp(x + dx, 0, w - 1),
                                                      std::clamp(y + dy, 0, h - 1), c);
                                minC[c] = std::min(minC[c], v);
                                maxC[c] = std::max(maxC[c], v);
                            }
                    if (!reset && prevU >= 0 && prevU <= 1 && prevV >= 0 && prevV <= 1) {
                        // The range test admits exactly 1, which would index one past the end: 1 ·
                        // 37 gives column 37, and the clamp brings it back to 36.
                        const int hx = std::clamp(static_cast<int>(prevU * static_cast<float>(w)), 0, w - 1);
                        const int hy = std::clamp(static_cast<int>(prevV * static_cast<float>(h)), 0, h - 1);
                        // At least 8% of the current colour enters each blend, even when the
                        // caller asks for 0, so old history cannot hold a pixel forever.
                        const float a = std::clamp(blendAlpha, 0.08f, 1.0f);
                        for (int c = 0; c < 3; ++c) {
                            // History is held to the range of the neighbourhood, widened by 0.04
                            // (about ten 8-bit steps), so a colour that no longer fits the
                            // surroundings is pulled in before it is blended.
                            const float hist =
                                std::clamp(rgbAt(history, hx, hy, c), minC[c] - 0.04f, maxC[c] + 0.04f);
                            // The alpha weights the current frame: history 0.5 and current 1.0
                            // with a = 0.3 give 0.35 + 0.3 = 0.65.
                            final[c] = hist * (1 - a) + cur[c] * a;
                        }
                    }
                }
            }
            for (int c = 0; c < 3; ++c) out.rgb[i * 3 + static_cast<std::size_t>(c)] = final[c];
            out.motion[i * 2] = motion[0];
            out.motion[i * 2 + 1] = motion[1];
        }
    return out;
}

// Decodes one 16-bit float: a sign bit, five exponent bits and ten mantissa bits.
float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 0x1f, mant = h & 0x3ff;
    // A zero exponent means zero or a subnormal, which has no implied leading one, so the value is
    // the mantissa times 2^−24.
    if (exp == 0) return (sign ? -1.f : 1.f) * std::ldexp(static_cast<float>(mant), -24);
    if (exp == 31) return mant ? NAN : (sign ? -INFINITY : INFINITY);
    // The exponent bias moves from 15 to 127, hence the 112, and the mantissa widens from 10 to 23
    // bits, hence the 13. For example 0x3c00 has exponent 15, which becomes 127 and gives 1.0.
    return std::bit_cast<float>((sign << 31) | ((exp + 112) << 23) | (mant << 13));
}

// Each test gets a new accumulator, so each starts without history. run() carries the state
// forward: the output and matrix of one call are what the next call reprojects from, which makes
// the order of calls within a test matter.
class TemporalReSTIRAccumulatorGLTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = gpu::Device::makeHeadless();
        // A machine without a suitable device skips these tests instead of failing them. A failed
        // assertion below also keeps the test body from running.
        if (!device_) GTEST_SKIP() << "no OpenGL 4.3 device";
        accumulator_ = TemporalReSTIRAccumulator::make(device_);
        ASSERT_TRUE(accumulator_);
        ASSERT_TRUE(accumulator_->isReady()) << accumulator_->buildError();
    }

    // Uploads one half of the frame. The position count is multiplied by 4 because replace takes
    // bytes and each float has four; the colours are bytes already.
    std::shared_ptr<gpu::Texture> upload(const Frame& f, bool positions) {
        auto tex =
            device_->makeTexture({positions ? gpu::PixelFormat::rgba32Float : gpu::PixelFormat::bgra8Unorm,
                                  f.width, f.height, gpu::shaderRead | gpu::shaderWrite});
        if (positions)
            tex->replace({reinterpret_cast<const std::uint8_t*>(f.positions.data()), f.positions.size() * 4});
        else
            tex->replace(f.color);
        return tex;
    }

    // Runs one pass; returns the output bytes and the motion texture's bytes.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> run(const Frame& f, const Float4x4& vp,
                                                                        float alpha) {
        auto commands = device_->makeCommandBuffer();
        const auto shown =
            accumulator_->encodeTemporalAccumulate(*commands, upload(f, true), upload(f, false), vp, alpha);
        commands->commit();
        // The textures are read back only once the GPU has finished; reading earlier could return
        // contents from before the pass.
        commands->waitUntilCompleted();
        return {shown->readBytes(), accumulator_->motionTexture()->readBytes()};
    }

    // Tracks the worst error over the whole image and reports it once, so a wrong kernel does not
    // print a failure per channel. Alpha alone is checked pixel by pixel.
    void expectMatches(const Frame& f,
                       const std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>& got,
                       const Reference& want) {
        int worst = 0;
        float worstMotion = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(f.width * f.height); ++i) {
            for (int c = 0; c < 3; ++c) {
                const int gpuValue = got.first[i * 4 + static_cast<std::size_t>(2 - c)];
                // The reference stays in floating point until here, where it is rounded to the
                // nearest 8-bit step, as a normalised texture stores it.
                const int cpuValue =
                    static_cast<int>(std::lround(want.rgb[i * 3 + static_cast<std::size_t>(c)] * 255));
                worst = std::max(worst, std::abs(gpuValue - cpuValue));
            }
            EXPECT_EQ(got.first[i * 4 + 3], 255);
            for (int m = 0; m < 2; ++m) {
                std::uint16_t half;
                // A motion pixel takes four bytes, x then y as half floats. memcpy reads them
                // without assuming that the bytes are aligned for a 16-bit type.
                std::memcpy(&half, &got.second[i * 4 + static_cast<std::size_t>(m) * 2], 2);
                // Half floats keep about three decimal digits.
                const float expected = want.motion[i * 2 + static_cast<std::size_t>(m)];
                // The error is absolute for motion up to 1 and relative beyond it, so tiny motions
                // do not inflate it: an expected 4 may be off by just under 0.008.
                worstMotion = std::max(worstMotion, std::fabs(halfToFloat(half) - expected) /
                                                        std::max(1.0f, std::fabs(expected)));
            }
        }
        // One step is allowed because a value near the middle between two steps can round either
        // way on the GPU and the CPU.
        EXPECT_LE(worst, 1) << "worst colour difference in 8-bit steps";
        EXPECT_LT(worstMotion, 2e-3) << "worst relative motion difference";
    }

    std::shared_ptr<gpu::Device> device_;
    std::unique_ptr<TemporalReSTIRAccumulator> accumulator_;
};

TEST_F(TemporalReSTIRAccumulatorGLTest, MatchesTheCpuStepsFrameAfterFrame) {
    const Frame first = randomFrame(37, 21, 1);
    // The first frame has no history: the current colour passes through (motion still computed).
    auto out = run(first, perspective(), 0.3f);
    EXPECT_TRUE(accumulator_->hasHistory());
    // The reference takes the identity as the previous matrix, so the first frame's motion is
    // measured against that and not against the matrix passed to run.
    Reference want = cpuAccumulate(first, {}, Float4x4::identity(), 0.3f, true);
    expectMatches(first, out, want);
    std::vector<std::uint8_t> history = out.first;

    // Then history is blended in, reprojected with the previous matrix; blend 0 is raised to 0.08.
    struct Case {
        const char* name;
        float alpha;
        // 40 is enough to push every point off screen: clip.x is at least 40 − 3 = 37 and w at
        // most 8, so x/w stays above 4 where 1 is the edge.
        float shift;
        float validShare;
        bool blends;  // whether history enters some pixels
    } const cases[] = {
        {"blend 0.3", 0.3f, 0.1f, 0.8f, true},
        {"blend 0 raised to the floor", 0.0f, -0.2f, 0.8f, true},
        {"history far off screen", 0.5f, 40.0f, 0.8f, false},
        {"no surfaces", 0.5f, 0, 0.0f, false},
    };
    std::uint32_t seed = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame drawn with the case's matrix becomes the history the next one reprojects into.
        const Float4x4 previous = perspective(c.shift);
        // This pass may itself blend with what the case before left behind. That does not matter,
        // since its actual output is read back and given to the reference as history.
        history = run(randomFrame(37, 21, seed++), previous, c.alpha).first;
        const Frame next = randomFrame(37, 21, seed++, c.validShare);
        out = run(next, perspective(), c.alpha);
        // The reference gets the matrix of the pass before, not the one just passed to run; mixing
        // them up would reproject to the wrong pixels.
        want = cpuAccumulate(next, history, previous, c.alpha, false);
        expectMatches(next, out, want);
        // Counts channels that differ from the current colour by more than half an 8-bit step.
        // Without this check a case meant to test blending could pass while no pixel used history.
        // Index 4 is green of pixel 1, found at byte 1 · 4 + 2 − 1 = 5.
        int blended = 0;
        for (std::size_t i = 0; i < want.rgb.size(); ++i)
            if (std::fabs(want.rgb[i] - unorm(next.color[(i / 3) * 4 + 2 - i % 3])) > 0.5f / 255) ++blended;
        EXPECT_EQ(blended > 0, c.blends) << blended << " channels took history";
    }
}

TEST_F(TemporalReSTIRAccumulatorGLTest, CloseOrBehindTheCameraGivesZeroMotionAndTheCurrentColour) {
    // A share of 1 marks the points as surfaces, so in the second pass it is the clip.w test that
    // must reject them, not the missing surface.
    Frame f = randomFrame(16, 16, 7, 1.0f);
    // Leaves history and a previous matrix behind, so the second pass has something it could
    // wrongly blend.
    run(f, perspective(), 0.5f);
    // Every point behind last frame's camera: clip.w ≤ 0.05.
    for (std::size_t i = 0; i < f.positions.size(); i += 4) f.positions[i + 2] = 3;
    const auto out = run(f, perspective(), 0.5f);
    for (std::size_t i = 0; i < 16 * 16; ++i) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out.first[i * 4 + static_cast<std::size_t>(c)],
                      f.color[i * 4 + static_cast<std::size_t>(c)]);
        std::uint32_t motion;
        std::memcpy(&motion, &out.second[i * 4], 4);
        // Both halves are compared as one word, so even a negative zero would fail.
        EXPECT_EQ(motion, 0u);
    }
}

TEST_F(TemporalReSTIRAccumulatorGLTest, ASizeChangeOrResetDropsTheHistory) {
    run(randomFrame(16, 16, 3), perspective(), 0.5f);
    EXPECT_TRUE(accumulator_->hasHistory());
    accumulator_->reset();
    EXPECT_FALSE(accumulator_->hasHistory());
    run(randomFrame(16, 16, 4), perspective(), 0.5f);
    EXPECT_TRUE(accumulator_->hasHistory());

    // A new size: the pass starts again from the current colour, as on a first frame.
    const Frame bigger = randomFrame(24, 20, 5);
    const auto out = run(bigger, perspective(0.1f), 0.5f);
    EXPECT_EQ(accumulator_->motionTexture()->width(), 24);
    // The expected motion uses the unshifted matrix of the 16×16 pass before: a new size drops the
    // colour history, but the previous matrix stays in use.
    expectMatches(bigger, out, cpuAccumulate(bigger, {}, perspective(), 0.5f, true));
}

// Pins the byte offsets the kernel reads: the matrix by columns in bytes 0 to 63, then width,
// height, blend alpha and the reset flag in four bytes each. Reordering the fields would still
// compile but feed the kernel wrong values.
TEST(TemporalReSTIRUniformsTest, TheBlockIsEightyBytesInTheKernelsLayout) {
    TemporalReSTIRUniforms u;
    u.prevViewProj.columns[3] = {1, 2, 3, 4};
    u.width = 960;
    u.height = 680;
    u.blendAlpha = 0.25f;
    u.resetHistory = 1;
    const auto b = u.bytes();
    // Joins four bytes, lowest first. The top byte is cast before its shift because a byte
    // promotes to signed int, where a set high bit would land in the sign.
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(b[at]) | b[at + 1] << 8 | b[at + 2] << 16 |
               static_cast<std::uint32_t>(b[at + 3]) << 24;
    };
    EXPECT_EQ(std::bit_cast<float>(word(0)), 1.0f);   // column 0, row 0 of the identity
    EXPECT_EQ(std::bit_cast<float>(word(48)), 1.0f);  // column 3 x
    EXPECT_EQ(std::bit_cast<float>(word(60)), 4.0f);  // column 3 w
    EXPECT_EQ(word(64), 960u);
    EXPECT_EQ(word(68), 680u);
    EXPECT_EQ(std::bit_cast<float>(word(72)), 0.25f);
    EXPECT_EQ(word(76), 1u);
    EXPECT_EQ(b[64], 0xc0);  // little-endian 960
    EXPECT_EQ(b[65], 0x03);
}

TEST(CascadedVirtualShadowAtlasGLTest, TheAtlasIsOneDepthTextureForBothCascades) {
    // Checked before a device is made, so it also runs on machines where the rest is skipped.
    EXPECT_EQ(CascadedVirtualShadowAtlas::make(nullptr), nullptr);
    auto device = gpu::Device::makeHeadless();
    if (!device) GTEST_SKIP() << "no OpenGL 4.3 device";
    const auto atlas = CascadedVirtualShadowAtlas::make(device);
    ASSERT_TRUE(atlas && atlas->atlasTexture());
    EXPECT_EQ(atlas->atlasTexture()->descriptor(),
              (gpu::TextureDescriptor{gpu::PixelFormat::depth32Float, 2048, 1024,
                                      gpu::shaderRead | gpu::renderTarget}));
    // Identity matrices until the first update.
    EXPECT_EQ(atlas->lastUniforms().nearLightVP, Float4x4::identity());
    const CascadedVSMUniforms& u = atlas->updateCascades({0.3f, 0.9f, 0.32f}, {0, 1.6f, 4}, {0, 0, -1});
    // The addresses are compared: updateCascades returns a reference to the stored block, not a
    // separate result.
    EXPECT_EQ(&u, &atlas->lastUniforms());
    // The matrices come from the plain CascadedShadowMath function, so the atlas must pass its
    // arguments through unchanged and in the same order.
    EXPECT_EQ(u, CascadedShadowMath::cascades({0.3f, 0.9f, 0.32f}, {0, 1.6f, 4}, {0, 0, -1}));
}

// Needs no GL, so it stands outside the fixture and is not skipped with it.
TEST(TemporalReSTIRAccumulatorTest, NoDeviceNoAccumulator) {
    EXPECT_EQ(TemporalReSTIRAccumulator::make(nullptr), nullptr);
}

}  // namespace
}  // namespace zentrel
