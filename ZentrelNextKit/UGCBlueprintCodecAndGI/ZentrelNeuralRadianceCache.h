#pragma once
// A tiny radiance network (8 features, 24 leaky-ReLU hidden units, 3 outputs) trained by plain
// stochastic gradient descent on a handful of probes, then queried anywhere. The kit derives its
// ambient bounce-fill colour from it. Fully deterministic: fixed seed, probe order and pass count.
// Not thread-safe: training changes the weights in place.

#include <array>
#include <cstdint>
#include <vector>

#include "Platform/Core/SimdMath.h"

namespace zentrel {

struct NeuralRadianceProbe {
    platform::Float3 position;
    platform::Float3 radianceRGB;
    friend bool operator==(const NeuralRadianceProbe&, const NeuralRadianceProbe&) = default;
};

struct NeuralRadianceBenchmark {
    float initialMSE = 0;
    float convergedMSE = 0;
    double query1024Ms = 0;
    std::int64_t recommendedTargetHz = 60;
    friend bool operator==(const NeuralRadianceBenchmark&, const NeuralRadianceBenchmark&) = default;
};

class ZentrelNeuralRadianceCache {
  public:
    explicit ZentrelNeuralRadianceCache(std::uint64_t seed);

    // Each component within [0, 1]; a component that is not a number reads as 1.
    platform::Float3 queryRadiance(platform::Float3 position) const;

    // `iterations` passes over the probes in order (≥ 0). No probes: nothing changes and the result
    // is (0, 0, 0, 60).
    NeuralRadianceBenchmark trainOnProbes(const std::vector<NeuralRadianceProbe>& probes,
                                          std::int64_t iterations, float learningRate);

    // Nine probes lit by a warm emitter and a cool sky, a fresh network trained on them for 12
    // passes, and its answer at `samplePoint`.
    static platform::Float3 computeSceneBounceFill(platform::Float3 warmEmitter, platform::Float3 warmColor,
                                                   platform::Float3 coolSkyColor,
                                                   platform::Float3 samplePoint);

    // The nine probes of computeSceneBounceFill, on a 3 × 3 grid at 1.5 m: each channel is
    // clamp(w × warm + 0.55 × sky, 0.05, 1) with w = 0.45 exp(−0.08 |X − emitter|²).
    static std::vector<NeuralRadianceProbe> bounceFillProbes(platform::Float3 warmEmitter,
                                                             platform::Float3 warmColor,
                                                             platform::Float3 coolSkyColor);

    // 120 with at least 12 GiB of physical memory, else 60.
    static std::int64_t recommendedTargetHz(std::uint64_t physicalMemoryBytes);

    std::int64_t inDim = 8;
    std::int64_t hidDim = 24;
    std::int64_t outDim = 3;
    std::array<float, 192> w1{};  // entry 8i + k joins input k to hidden unit i
    std::array<float, 24> b1{};
    std::array<float, 72> w2{};  // entry 24j + i joins hidden unit i to output j
    std::array<float, 3> b2{};

  private:
    struct Forward {
        std::array<float, 8> f;
        std::array<float, 24> h;
        std::array<float, 3> out;  // unclamped
    };
    Forward forward(platform::Float3 p) const;
    float mse(const std::vector<NeuralRadianceProbe>& probes) const;
};

}  // namespace zentrel
