/*
 * A small network is fitted to a few coloured probe points and then gives a colour for any
 * position. Training and queries share one forward pass: training uses its raw outputs and kept
 * activations, queries clamp the outputs. The scene helper chains the whole path, from generated
 * probes through a freshly seeded network to one sample. Results depend on the order of weight
 * draws, probes and passes, so reordering any of these changes the colours.
 */
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelNeuralRadianceCache.h"

#include <unistd.h>

#include <chrono>
#include <cmath>

namespace zentrel {

using platform::Float3;

namespace {

// Returns 0 when the system cannot tell, which recommendedTargetHz() maps to 60. Both factors are
// widened before multiplying so that a 32-bit long cannot overflow.
std::uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

float clamp01(float v) {
    // Both comparisons below are false for NaN, so without this test it would pass straight
    // through.
    if (std::isnan(v)) return 1;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

ZentrelNeuralRadianceCache::ZentrelNeuralRadianceCache(std::uint64_t seed) {
    std::uint64_t s = seed;
    const auto draw = [&s] {
        // Linear congruential step that relies on unsigned wrap-around. The top 31 bits, being the
        // better mixed ones, are scaled to 0..1 and then to ±0.32: r = 0.75 gives 0.16. w1 and w2
        // draw from one stream, in that order.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const float r = static_cast<float>(s >> 33) * 0x1p-31f;
        return (2 * r - 1) * 0.32f;
    };
    for (float& w : w1) w = draw();
    b1.fill(0.04f);
    for (float& w : w2) w = draw();
    b2.fill(0.14f);
}

ZentrelNeuralRadianceCache::Forward ZentrelNeuralRadianceCache::forward(Float3 p) const {
    Forward r;
    const float a = 0.08f * p.x, b = 0.12f * p.y, c = 0.08f * p.z;
    r.f = {a,
           b,
           c,
           std::sin(2.1f * a),
           std::cos(2.1f * a),
           std::sin(2.1f * c),
           std::cos(2.1f * c),
           std::sin(2.6f * b)};
    for (std::size_t i = 0; i < 24; ++i) {
        float pre = b1[i];
        for (std::size_t k = 0; k < 8; ++k) pre += w1[8 * i + k] * r.f[k];
        // The small negative slope keeps the sign (-2 becomes -0.1), which lets training tell from
        // h alone which slope applied.
        r.h[i] = pre > 0 ? pre : 0.05f * pre;
    }
    for (std::size_t j = 0; j < 3; ++j) {
        float o = b2[j];
        for (std::size_t i = 0; i < 24; ++i) o += w2[24 * j + i] * r.h[i];
        r.out[j] = o;
    }
    return r;
}

Float3 ZentrelNeuralRadianceCache::queryRadiance(Float3 position) const {
    const Forward r = forward(position);
    return {clamp01(r.out[0]), clamp01(r.out[1]), clamp01(r.out[2])};
}

// Measures the clamped colours, unlike training: an output of 1.2 for a target of 1 adds no error
// here but still produces a gradient. The list must not be empty, or this divides by zero;
// trainOnProbes() returns early in that case.
float ZentrelNeuralRadianceCache::mse(const std::vector<NeuralRadianceProbe>& probes) const {
    float sum = 0;
    for (const NeuralRadianceProbe& p : probes) {
        const Float3 d = queryRadiance(p.position) - p.radianceRGB;
        sum += ((d.x * d.x + d.y * d.y) + d.z * d.z) / 3;
    }
    return sum / static_cast<float>(probes.size());
}

NeuralRadianceBenchmark ZentrelNeuralRadianceCache::trainOnProbes(
    const std::vector<NeuralRadianceProbe>& probes, std::int64_t iterations, float learningRate) {
    if (probes.empty()) return {0, 0, 0, 60};
    NeuralRadianceBenchmark bench;
    bench.initialMSE = mse(probes);
    const float lr = learningRate;
    for (std::int64_t pass = 0; pass < iterations; ++pass) {
        for (const NeuralRadianceProbe& probe : probes) {
            // One pass per probe, before its updates; the next probe already sees the changed
            // weights.
            const Forward r = forward(probe.position);
            const float target[3] = {probe.radianceRGB.x, probe.radianceRGB.y, probe.radianceRGB.z};
            std::array<float, 24> back{};
            for (std::size_t j = 0; j < 3; ++j) {
                // Gradient of the squared error averaged over three channels, 2/3 of the
                // difference: output 0.5 against target 0.2 gives 0.2.
                const float g = (r.out[j] - target[j]) * 0.6666667f;
                b2[j] -= lr * g;
                for (std::size_t i = 0; i < 24; ++i) {
                    // Must read the weight before the next line changes it, so that the hidden
                    // layer gets the gradient of the pass just made.
                    back[i] += w2[24 * j + i] * g;
                    w2[24 * j + i] -= r.h[i] * (lr * g);
                }
            }
            // Runs after the output loop because back[i] is complete only once all three outputs
            // have added their share.
            for (std::size_t i = 0; i < 24; ++i) {
                const float gh = back[i] * (r.h[i] > 0 ? 1.0f : 0.05f) * lr;
                b1[i] -= gh;
                for (std::size_t k = 0; k < 8; ++k) w1[8 * i + k] -= r.f[k] * gh;
            }
        }
    }
    bench.convergedMSE = mse(probes);

    const auto start = std::chrono::steady_clock::now();
    float sink = 0;
    for (int n = 0; n < 1024; ++n) {
        const float t = static_cast<float>(n);
        // Spreads the timed points over x and z within ±6 and heights 1 to 4.
        const Float3 q =
            queryRadiance({6 * std::sin(0.17f * t), static_cast<float>(n % 4 + 1), 6 * std::cos(0.23f * t)});
        sink += q.x;
    }
    // Keeps the timed queries from being optimised away.
    volatile float keep = sink;
    (void)keep;
    // This time varies from run to run, so two benchmarks with equal errors can still compare
    // unequal.
    bench.query1024Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    bench.recommendedTargetHz = recommendedTargetHz(physicalMemoryBytes());
    return bench;
}

std::int64_t ZentrelNeuralRadianceCache::recommendedTargetHz(std::uint64_t bytes) {
    return bytes >= 3ull * (1ull << 32) ? 120 : 60;
}

std::vector<NeuralRadianceProbe> ZentrelNeuralRadianceCache::bounceFillProbes(Float3 warmEmitter,
                                                                              Float3 warmColor,
                                                                              Float3 coolSkyColor) {
    std::vector<NeuralRadianceProbe> probes;
    const float grid[3] = {-2.5f, 0, 2.5f};
    const auto channel = [](float v) { return v < 0.05f ? 0.05f : v > 1.0f ? 1.0f : v; };
    for (float x : grid)
        for (float z : grid) {
            const Float3 X{x, 1.5f, z};
            const Float3 d = X - warmEmitter;
            // The warm share is 0.45 at the emitter and about 0.27 at a distance of 2.5, since
            // exp(-0.5) is about 0.61.
            const float w = 0.45f * std::exp(-0.08f * ((d.x * d.x + d.y * d.y) + d.z * d.z));
            const Float3 rad = w * warmColor + 0.55f * coolSkyColor;
            probes.push_back({X, {channel(rad.x), channel(rad.y), channel(rad.z)}});
        }
    return probes;
}

Float3 ZentrelNeuralRadianceCache::computeSceneBounceFill(Float3 warmEmitter, Float3 warmColor,
                                                          Float3 coolSkyColor, Float3 samplePoint) {
    ZentrelNeuralRadianceCache net(6191129159936ull);  // 0x5A17C0DE900
    // Makes 9 × 12 = 108 weight updates. Each call also pays for the two error measurements and
    // the 1024 timed queries inside trainOnProbes().
    net.trainOnProbes(bounceFillProbes(warmEmitter, warmColor, coolSkyColor), 12, 0.045f);
    return net.queryRadiance(samplePoint);
}

}  // namespace zentrel
