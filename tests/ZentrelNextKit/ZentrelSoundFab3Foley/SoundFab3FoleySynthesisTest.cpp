/*
 * Builds the sample pools of all cues once and checks the result from several sides: the build
 * report, buffer lengths and format, a digest of the sample bits, and the relation between the two
 * channels. The fixture's tests share one static set of pools and its report, filled before the
 * first of them runs, so they may read the pools but must not change them. The last two tests need
 * no pools: they call the synthesis functions directly, with chosen variants, seeds and times.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleySynthesis.h"

namespace zentrel {
namespace {

using foley_synthesis::buildPools;

// FNV-1a (64-bit) over the bits of every sample: all cues, all variants, left then right.
std::uint64_t digest(const SoundFab3FoleyPools& pools) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](float f) {
        // Hashing the bit pattern and not the value tells apart floats that compare equal, such as
        // 0.0 and -0.0.
        std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
        for (int i = 0; i < 4; ++i) {
            // Shifting takes the low byte first on any host, so the digest does not depend on the
            // machine's byte order.
            h ^= (bits >> (8 * i)) & 0xFF;
            h *= 0x100000001b3ull;
        }
    };
    // The walking order is part of the digest: reordering the cue list changes the result even if
    // no sample does.
    for (SoundFab3FoleyCue cue : kAllSoundFab3FoleyCues) {
        for (const auto& buffer : pools.at(cue)) {
            for (std::uint32_t c = 0; c < 2; ++c) {
                const float* s = buffer->floatChannelData(c);
                for (std::uint32_t j = 0; j < buffer->frameLength(); ++j) mix(s[j]);
            }
        }
    }
    return h;
}

class FoleySynthesisTest : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the suite's first test, which is why the members it fills
    // are static.
    static void SetUpTestSuite() { report_ = buildPools(pools_); }
    static SoundFab3FoleyPools pools_;
    static SoundFab3SynthesisReport report_;
};
SoundFab3FoleyPools FoleySynthesisTest::pools_;
SoundFab3SynthesisReport FoleySynthesisTest::report_;

TEST_F(FoleySynthesisTest, ReportOfANormalBuild) {
    EXPECT_EQ(report_.poolCount, 8);
    EXPECT_EQ(report_.buffersPerPool, 4);
    EXPECT_EQ(report_.totalBuffers, 32);
    EXPECT_LE(report_.maxPeakAmplitude, 0.95f);
    // The lower bound catches a build that is silent or nearly so, which the checks for clipping
    // would let through.
    EXPECT_GT(report_.maxPeakAmplitude, 0.3f);
    EXPECT_FALSE(report_.hasNaNOrClip);
    EXPECT_TRUE(report_.roundRobinVarianceNonZero);
}

TEST_F(FoleySynthesisTest, BuffersHaveTheCuesLengthAndFormat) {
    for (SoundFab3FoleyCue cue : kAllSoundFab3FoleyCues) {
        SCOPED_TRACE(std::string(rawValue(cue)));
        const auto& pool = pools_.at(cue);
        ASSERT_EQ(pool.size(), 4u);
        for (const auto& buffer : pool) {
            // At 44100 Hz these are 0.36 s (0.36 × 44100 = 15876) and 0.22 s (0.22 × 44100 =
            // 9702).
            EXPECT_EQ(buffer->frameLength(), isLongCue(cue) ? 15876u : 9702u);
            EXPECT_EQ(buffer->format(), (platform::AudioFormat{44100.0, 2}));
        }
    }
}

// The samples are pinned bit for bit. If the synthesis is changed on purpose, run this test,
// check the new sound (vantor3d foley render ...), and paste the digest it prints here.
TEST_F(FoleySynthesisTest, GoldenDigestOfAllBuffers) {
    constexpr std::uint64_t kGolden = 0xebf92eb0da9c540dull;
    const std::uint64_t actual = digest(pools_);
    EXPECT_EQ(actual, kGolden) << "digest 0x" << std::hex << actual;

    // Building again into fresh pools shows that no state, such as a running noise generator,
    // carries over from one build to the next.
    SoundFab3FoleyPools again;
    EXPECT_EQ(buildPools(again), report_);
    EXPECT_EQ(digest(again), actual) << "a second build differs";
}

TEST_F(FoleySynthesisTest, NoiseFreeCuesStartAtExactlyZero) {
    for (SoundFab3FoleyCue cue : {SoundFab3FoleyCue::watchEscapement, SoundFab3FoleyCue::subBassThump,
                                  SoundFab3FoleyCue::uiGlassConfirm}) {
        SCOPED_TRACE(std::string(rawValue(cue)));
        for (const auto& buffer : pools_.at(cue)) {
            // Comparing bits with 0 also rejects -0.0, which a float comparison would accept.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer->floatChannelData(0)[0]), 0u);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer->floatChannelData(1)[0]), 0u);
        }
    }
}

TEST_F(FoleySynthesisTest, RightChannelShimmersBelowTheLeft) {
    for (SoundFab3FoleyCue cue : kAllSoundFab3FoleyCues) {
        SCOPED_TRACE(std::string(rawValue(cue)));
        const auto& pool = pools_.at(cue);
        // At frame 0 of variant 0 the sine's argument is 0, so the gain is exactly 0.94.
        EXPECT_EQ(pool[0]->floatChannelData(1)[0], pool[0]->floatChannelData(0)[0] * 0.94f);
        for (std::uint32_t v = 0; v < 4; ++v) {
            const float* l = pool[v]->floatChannelData(0);
            const float* r = pool[v]->floatChannelData(1);
            const float t = 100.0f / 44100.0f;
            // The comparison is exact, so this expression has to round just as the synthesis does;
            // regrouping its terms can break it. The variant number shifts the sine's phase.
            EXPECT_EQ(r[100], l[100] * (0.94f + 0.06f * std::sin(28.0f * t + static_cast<float>(v))));
            // The gain 0.94 ± 0.06 stays between 0.88 and 1, so the right channel can equal the
            // left but not exceed it.
            for (std::uint32_t j = 0; j < pool[v]->frameLength(); ++j)
                ASSERT_LE(std::fabs(r[j]), std::fabs(l[j]));
        }
    }
}

TEST(FoleyVariantTest, PitchFactorsAndNoiseSeeds) {
    struct Row {
        SoundFab3FoleyCue cue;
        std::uint32_t variant;
        float pitch;
        std::uint32_t seed;
    };
    // Pitch rises by 0.045 per variant from 0.955. The seeds fit 2654435769 plus 7919 per cue step
    // and 104729 per variant: rainRoof, three steps from softCloseLatch, has 2654435769 + 3 × 7919
    // + 2 × 104729 = 2654668984 at variant 2.
    const Row rows[] = {
        {SoundFab3FoleyCue::softCloseLatch, 0, 0.955f, 2654435769u},
        {SoundFab3FoleyCue::softCloseLatch, 1, 1.0f, 2654540498u},
        {SoundFab3FoleyCue::hydraulicDoor, 0, 0.955f, 2654443688u},
        {SoundFab3FoleyCue::rainRoof, 2, 1.045f, 2654668984u},
        {SoundFab3FoleyCue::uiGlassConfirm, 3, 1.09f, 2654805389u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.cue)) + " v" + std::to_string(row.variant));
        EXPECT_FLOAT_EQ(foley_synthesis::pitchFactor(row.variant), row.pitch);
        EXPECT_EQ(foley_synthesis::noiseSeed(ordinal(row.cue), row.variant), row.seed);
        EXPECT_FLOAT_EQ(foley_synthesis::variantConstants(row.cue, row.variant).pitchFactor, row.pitch);
    }
    // xorshift32 from 1 is the textbook sequence; noise maps the low 16 bits to [-1, 1).
    EXPECT_EQ(foley_synthesis::xorshift(1u), 270369u);
    // The high bits 0x1234 must have no influence: the low half is 0, and 0 / 32768 - 1 = -1.
    EXPECT_EQ(foley_synthesis::noiseValue(0x12340000u), -1.0f);
    EXPECT_EQ(foley_synthesis::noiseValue(0x0000FFFFu), 65535.0f / 32768.0f - 1.0f);
}

// A gate adds its partial only for u strictly after its delay: at the delay itself the sample
// still follows the closed curve, one step later it jumps by the partial's full amplitude.
TEST(FoleyGateTest, GatesOpenStrictlyAfterTheirDelay) {
    struct Row {
        SoundFab3FoleyCue cue;
        // A fraction of the cue's duration, not seconds.
        float delay;
        float gateAmplitude;  // g times the cue's final factor
    };
    const Row rows[] = {
        {SoundFab3FoleyCue::softCloseLatch, 0.18f, 0.85f * 0.35f},
        {SoundFab3FoleyCue::watchEscapement, 0.32f, 0.42f},
        {SoundFab3FoleyCue::uiGlassConfirm, 0.12f, 0.32f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.cue)));
        const auto k = foley_synthesis::variantConstants(row.cue, 1);
        // The time stays the same in the three calls below and just the fraction passed beside it
        // moves, so any difference between them comes from the gate and not from the oscillators
        // advancing.
        const float t = row.delay * durationSec(row.cue);
        const float partial = std::sin(k.omega2 * t);
        // Near a zero of the sine the jump would be too small to tell from no jump at all.
        ASSERT_GT(std::fabs(partial), 0.05f) << "pick another t";
        // std::nextafter gives the neighbouring float, the smallest step by which the delay can be
        // missed.
        const float below = foley_synthesis::rawSample(row.cue, k, t, std::nextafter(row.delay, 0.0f), 0.0f);
        const float at = foley_synthesis::rawSample(row.cue, k, t, row.delay, 0.0f);
        const float above = foley_synthesis::rawSample(row.cue, k, t, std::nextafter(row.delay, 1.0f), 0.0f);
        EXPECT_NEAR(at, below, 1e-6f);
        EXPECT_NEAR(above - at, row.gateAmplitude * partial, 1e-5f);
    }
}

}  // namespace
}  // namespace zentrel
