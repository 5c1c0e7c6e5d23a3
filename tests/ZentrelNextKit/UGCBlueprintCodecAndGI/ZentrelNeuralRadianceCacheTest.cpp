/*
 * Checks the radiance network from its seeded weights through training to the values it returns.
 * Fixed reference numbers tie down the generator and the training arithmetic, and exact
 * comparisons show where nothing may change. Further tests cover the limits on queried and probe
 * colours, and the memory size at which the recommended rate changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelNeuralRadianceCache.h"

using namespace zentrel;
using platform::Float3;

namespace {

const Float3 emitter{0, 2.8f, -2.5f}, warm{0.95f, 0.82f, 0.68f}, sky{0.38f, 0.65f, 0.92f};

}  // namespace

TEST(ZentrelNeuralRadianceCacheTest, SeededAndDeterministic) {
    // Equal seeds must give bit-identical weights, and another seed different ones.
    const ZentrelNeuralRadianceCache a(6191129159936ull), b(6191129159936ull), c(1);
    EXPECT_EQ(a.w1, b.w1);
    EXPECT_EQ(a.w2, b.w2);
    EXPECT_NE(a.w1, c.w1);
    // From an independent 32-bit reference of the generator and the training.
    EXPECT_FLOAT_EQ(a.w1[0], -0.25960082f);
    EXPECT_FLOAT_EQ(a.w2[71], 0.006163711f);
    EXPECT_EQ(a.b1[23], 0.04f);
    EXPECT_EQ(a.b2[2], 0.14f);
    // The tolerance of 2e-7 leaves room for only a few rounding steps. The repeated call below
    // must match exactly, so no state may carry over from one call to the next.
    const Float3 fill = ZentrelNeuralRadianceCache::computeSceneBounceFill(emitter, warm, sky, {0, 1.4f, 0});
    EXPECT_NEAR(fill.x, 0.36368516f, 2e-7f);
    EXPECT_NEAR(fill.y, 0.467846f, 2e-7f);
    EXPECT_NEAR(fill.z, 0.64677656f, 2e-7f);
    EXPECT_EQ(fill, ZentrelNeuralRadianceCache::computeSceneBounceFill(emitter, warm, sky, {0, 1.4f, 0}));
}

TEST(ZentrelNeuralRadianceCacheTest, TrainingLowersTheErrorAndLearningRateZeroChangesNothing) {
    const auto probes = ZentrelNeuralRadianceCache::bounceFillProbes(emitter, warm, sky);
    ZentrelNeuralRadianceCache net(6191129159936ull);
    const auto before = net;
    // A rate of zero scales every update to nothing, so weights, biases and error must stay
    // exactly equal. The network is then still in its seeded state for the real training below.
    const NeuralRadianceBenchmark still = net.trainOnProbes(probes, 12, 0);
    EXPECT_EQ(net.w1, before.w1);
    EXPECT_EQ(net.b1, before.b1);
    EXPECT_EQ(net.w2, before.w2);
    EXPECT_EQ(net.b2, before.b2);
    EXPECT_EQ(still.convergedMSE, still.initialMSE);

    const NeuralRadianceBenchmark trained = net.trainOnProbes(probes, 12, 0.045f);
    EXPECT_FLOAT_EQ(trained.initialMSE, 0.17975737f);
    // The error has to fall below a tenth of 0.1798, about 0.018. The query time depends on the
    // machine, so it is only required not to be negative.
    EXPECT_LT(trained.convergedMSE, trained.initialMSE / 10);
    EXPECT_GE(trained.query1024Ms, 0);

    ZentrelNeuralRadianceCache untouched(5);
    const auto copy = untouched;
    // With no probes there is nothing to average: the errors are 0 and the weights stay as they
    // were.
    EXPECT_EQ(untouched.trainOnProbes({}, 12, 0.045f), (NeuralRadianceBenchmark{0, 0, 0, 60}));
    EXPECT_EQ(untouched.w1, copy.w1);
}

TEST(ZentrelNeuralRadianceCacheTest, QueriesAreClamped) {
    const struct {
        const char* name;
        float bias;
        float expected;
    } cases[] = {
        {"far above one", 7, 1},
        {"far below zero", -7, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZentrelNeuralRadianceCache net(42);
        // A bias of 7 or -7 pushes all three outputs past the range at each position tried. NaN
        // has to come out as 1, so a clamp that lets NaN through fails here.
        net.b2.fill(c.bias);
        for (const Float3 p : {Float3{0, 0, 0}, Float3{50, -20, 90}, Float3{-6, 4, 6}}) {
            const Float3 q = net.queryRadiance(p);
            EXPECT_EQ(q, (Float3{c.expected, c.expected, c.expected}));
        }
    }
    const ZentrelNeuralRadianceCache plain(42);
    for (int n = 0; n < 64; ++n) {
        // The positions run from (-200, -90, 300) to (241, 99, -393), far beyond the probes'
        // surroundings in both directions.
        const Float3 q = plain.queryRadiance({n * 7.0f - 200, n * 3.0f - 90, 300 - n * 11.0f});
        for (float v : {q.x, q.y, q.z}) ASSERT_TRUE(v >= 0 && v <= 1) << n;
    }
}

TEST(ZentrelNeuralRadianceCacheTest, ProbesHaveAFloorAndMemorySetsTheRate) {
    // Far from the emitter under a black sky the radiance would be almost nothing.
    for (const auto& p :
         ZentrelNeuralRadianceCache::bounceFillProbes({400, 400, 400}, {1, 1, 1}, {0, 0, 0})) {
        // Each channel is raised to at least 0.05, and the probes share the height 1.5.
        EXPECT_EQ(p.radianceRGB, (Float3{0.05f, 0.05f, 0.05f}));
        EXPECT_EQ(p.position.y, 1.5f);
    }
    const auto bright = ZentrelNeuralRadianceCache::bounceFillProbes({0, 1.5f, 0}, {9, 9, 9}, {1, 1, 1});
    EXPECT_EQ(bright[4].radianceRGB, (Float3{1, 1, 1}));  // the centre probe sits on the emitter

    // The switch lies at exactly 12 GiB, inclusive: one byte less still gives 60.
    const struct {
        std::uint64_t bytes;
        std::int64_t hz;
    } cases[] = {{8ull << 30, 60}, {(12ull << 30) - 1, 60}, {12ull << 30, 120}, {16ull << 30, 120}};
    for (const auto& c : cases)
        EXPECT_EQ(ZentrelNeuralRadianceCache::recommendedTargetHz(c.bytes), c.hz) << c.bytes;
}
