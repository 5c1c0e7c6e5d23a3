/*
 * Adds a decaying reverberation to the node's input and blends it with the dry signal. Both
 * channels of the network are fed the same mono sum, and only their different delay lengths make
 * the result stereo. The constructor sizes the delay lines, so rendering allocates nothing and
 * just moves circular indices. Presets and the mix reach the audio thread through atomics read
 * once per block.
 */
#include "Platform/Audio/AudioUnitReverb.h"

#include <cmath>

namespace platform {
namespace {

// Freeverb's delay lengths in samples at 44.1 kHz; the right channel adds the stereo spread.
constexpr std::size_t kCombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::size_t kAllPassTuning[4] = {556, 441, 341, 225};
constexpr std::size_t kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
// Brings the wet signal of broadband input to about the level of the dry one.
constexpr float kWetGain = 2.0f;
constexpr float kAllPassFeedback = 0.5f;

// Decaying feedback would otherwise sink into denormal numbers, which many processors handle far
// more slowly.
inline float flushDenormal(float x) {
    return std::fabs(x) < 1e-20f ? 0.0f : x;
}

}  // namespace

AudioUnitReverb::AudioUnitReverb() {
    for (std::size_t c = 0; c < 2; ++c) {
        // The first comb is 1116 samples long on the left and 1139 on the right.
        const std::size_t spread = c == 0 ? 0 : kStereoSpread;
        for (std::size_t i = 0; i < 8; ++i) combs_[c][i].line.assign(kCombTuning[i] + spread, 0.0f);
        for (std::size_t i = 0; i < 4; ++i) allPasses_[c][i].line.assign(kAllPassTuning[i] + spread, 0.0f);
    }
    loadFactoryPreset(AudioUnitReverbPreset::mediumRoom);
}

void AudioUnitReverb::loadFactoryPreset(AudioUnitReverbPreset preset) {
    switch (preset) {
        case AudioUnitReverbPreset::mediumRoom:
            // Measured from the impulse response: about 1.0 s to fall 60 dB.
            feedback_.store(0.83f);
            damp_.store(0.25f);
            break;
    }
}

void AudioUnitReverb::setWetDryMix(float percent) {
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // becomes 0.
    if (!(percent > 0.0f)) percent = 0.0f;
    if (percent > 100.0f) percent = 100.0f;
    wetDryPercent_.store(percent);
}

void AudioUnitReverb::render(float* left, float* right, std::size_t frames) {
    renderInput(left, right, frames);
    const float feedback = feedback_.load();
    const float damp1 = damp_.load();
    const float damp2 = 1.0f - damp1;
    const float mix = wetDryPercent_.load() / 100.0f;
    // At a mix of 50 the wet gain is 1.0 and the dry gain 0.5.
    const float wet = mix * kWetGain;
    const float dry = 1.0f - mix;
    float* io[2] = {left, right};
    for (std::size_t i = 0; i < frames; ++i) {
        // Taken before the output below overwrites either channel.
        const float input = (left[i] + right[i]) * kInputGain;
        float out[2];
        for (std::size_t c = 0; c < 2; ++c) {
            float acc = 0.0f;
            for (Comb& comb : combs_[c]) {
                const float y = comb.line[comb.index];
                // A one-pole low-pass in the loop makes high frequencies die away faster than low
                // ones. Its two weights add up to 1, so it does not raise the loop gain.
                comb.store = flushDenormal(y * damp2 + comb.store * damp1);
                // The feedback must stay below 1 or the loop would grow. At 0.83 a low tone needs
                // about 37 passes to fall 60 dB, or 0.94 s in the 1116-sample comb.
                comb.line[comb.index] = input + comb.store * feedback;
                if (++comb.index == comb.line.size()) comb.index = 0;
                acc += y;
            }
            for (AllPass& ap : allPasses_[c]) {
                const float buffered = ap.line[ap.index];
                // The line must be written before acc is replaced, since it stores this stage's
                // input rather than its output.
                ap.line[ap.index] = flushDenormal(acc + buffered * kAllPassFeedback);
                if (++ap.index == ap.line.size()) ap.index = 0;
                acc = buffered - acc;
            }
            out[c] = acc;
        }
        for (std::size_t c = 0; c < 2; ++c) io[c][i] = out[c] * wet + io[c][i] * dry;
    }
}

}  // namespace platform
