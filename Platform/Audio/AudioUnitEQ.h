#pragma once
// An equaliser of a fixed number of bands, each a second-order (biquad) filter. Band parameters
// are set on the main thread and picked up by the audio thread at the next block; coefficients
// are recomputed there only when a parameter changed.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "Platform/Audio/AudioNode.h"

namespace platform {

enum class AudioUnitEQFilterType { lowPass, highPass };

// Normalised coefficients and per-channel state of one biquad.
struct BiquadState {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1[2] = {0, 0}, z2[2] = {0, 0};
};

class AudioUnitEQBand {
  public:
    AudioUnitEQFilterType filterType() const { return filterType_.load(); }
    void setFilterType(AudioUnitEQFilterType type) { filterType_.store(type); }
    // Hz; the filter clamps it to 10 Hz .. 0.45 × the sample rate. Typical 800 to 16000.
    float frequency() const { return frequencyHz_.load(); }
    void setFrequency(float hz) { frequencyHz_.store(hz); }
    // A bypassed band passes its input unchanged.
    [[nodiscard]] bool bypass() const { return bypass_.load(); }
    void setBypass(bool on) { bypass_.store(on); }

  private:
    friend class AudioUnitEQ;
    std::atomic<AudioUnitEQFilterType> filterType_{AudioUnitEQFilterType::lowPass};
    std::atomic<float> frequencyHz_{1000.0f};
    std::atomic<bool> bypass_{true};

    // Audio thread only.
    BiquadState biquad_;
    AudioUnitEQFilterType designedType_ = AudioUnitEQFilterType::lowPass;
    float designedHz_ = -1.0f;
};

class AudioUnitEQ final : public AudioNode {
  public:
    explicit AudioUnitEQ(std::size_t numberOfBands);

    std::size_t bandCount() const { return bands_.size(); }
    AudioUnitEQBand& band(std::size_t index) { return *bands_.at(index); }

    void render(float* left, float* right, std::size_t frames) override;

  private:
    std::vector<std::unique_ptr<AudioUnitEQBand>> bands_;
};

}  // namespace platform
