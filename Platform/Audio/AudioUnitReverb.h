#pragma once
// A room reverb: a Schroeder–Moorer network after Jezar's Freeverb (eight damped feedback combs
// in parallel, four all-pass filters in series, per channel, the right channel's delays spread a
// little longer). Presets set the combs' feedback and damping; the wet/dry mix is a percentage.
// Parameters are set on the main thread and read by the audio thread at the next block.

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

#include "Platform/Audio/AudioNode.h"

namespace platform {

enum class AudioUnitReverbPreset {
    mediumRoom,  // about 1 s decay
};

class AudioUnitReverb final : public AudioNode {
  public:
    AudioUnitReverb();

    void loadFactoryPreset(AudioUnitReverbPreset preset);
    // 0 = dry only, 100 = wet only; clamped to 0..100 (NaN counts as 0).
    void setWetDryMix(float percent);
    float wetDryMix() const { return wetDryPercent_.load(); }

    void render(float* left, float* right, std::size_t frames) override;

  private:
    struct Comb {
        std::vector<float> line;
        std::size_t index = 0;
        float store = 0.0f;
    };
    struct AllPass {
        std::vector<float> line;
        std::size_t index = 0;
    };
    std::array<std::array<Comb, 8>, 2> combs_;
    std::array<std::array<AllPass, 4>, 2> allPasses_;
    std::atomic<float> feedback_{0.83f};
    std::atomic<float> damp_{0.25f};
    std::atomic<float> wetDryPercent_{50.0f};
};

}  // namespace platform
