/*
 * Filters its input in place through a chain of biquad bands, each working on the output of the
 * one before. The main thread writes only the atomic parameters of a band. The render call
 * compares them with the values last designed for and recomputes the coefficients itself, so
 * coefficients and filter memory need no lock.
 */
#include "Platform/Audio/AudioUnitEQ.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Platform/Audio/PcmBuffer.h"

namespace platform {
namespace {

// Butterworth response (Q = 1/sqrt 2), coefficients after the Audio EQ Cookbook.
void design(BiquadState& f, AudioUnitEQFilterType type, float hz) {
    const double fs = kAudioGraphSampleRate;
    // A NaN or infinite frequency becomes 1000 Hz before clamping, because std::clamp would let
    // NaN through. The upper limit is 19845 Hz at the graph's rate.
    const double f0 = std::clamp(static_cast<double>(std::isfinite(hz) ? hz : 1000.0f), 10.0, 0.45 * fs);
    const double w0 = 2.0 * std::numbers::pi * f0 / fs;
    const double cosw = std::cos(w0);
    const double alpha = std::sin(w0) / std::numbers::sqrt2;  // sin w0 / (2Q)
    const double a0 = 1.0 + alpha;
    double b0, b1;
    // The low-pass passes a constant signal at gain 1; the high-pass numerator sums to zero there,
    // so it removes any offset.
    if (type == AudioUnitEQFilterType::lowPass) {
        b0 = (1.0 - cosw) / 2.0;
        b1 = 1.0 - cosw;
    } else {
        b0 = (1.0 + cosw) / 2.0;
        b1 = -(1.0 + cosw);
    }
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b0 / a0;
    f.a1 = -2.0 * cosw / a0;
    f.a2 = (1.0 - alpha) / a0;
}

}  // namespace

AudioUnitEQ::AudioUnitEQ(std::size_t numberOfBands) {
    // Bands hold atomics and so cannot be moved; separate allocations let the vector grow and keep
    // references from band() stable.
    for (std::size_t i = 0; i < numberOfBands; ++i) bands_.push_back(std::make_unique<AudioUnitEQBand>());
}

void AudioUnitEQ::render(float* left, float* right, std::size_t frames) {
    renderInput(left, right, frames);
    for (auto& bandPtr : bands_) {
        AudioUnitEQBand& band = *bandPtr;
        if (band.bypass()) continue;
        const AudioUnitEQFilterType type = band.filterType();
        const float hz = band.frequency();
        // designedHz_ starts at -1, which differs from the default 1000 Hz, so the first block
        // that is not bypassed computes real coefficients.
        if (type != band.designedType_ || hz != band.designedHz_) {
            design(band.biquad_, type, hz);
            band.designedType_ = type;
            band.designedHz_ = hz;
        }
        auto& f = band.biquad_;
        float* channels[2] = {left, right};
        for (int c = 0; c < 2; ++c) {
            float* x = channels[c];
            // The filter memory carries over between blocks and across coefficient changes;
            // clearing it here would cause clicks at block boundaries.
            double z1 = f.z1[c], z2 = f.z2[c];
            for (std::size_t i = 0; i < frames; ++i) {  // transposed direct form II
                const double in = x[i];
                const double out = f.b0 * in + z1;
                z1 = f.b1 * in - f.a1 * out + z2;
                z2 = f.b2 * in - f.a2 * out;
                x[i] = static_cast<float>(out);
            }
            f.z1[c] = z1;
            f.z2[c] = z2;
        }
    }
}

}  // namespace platform
