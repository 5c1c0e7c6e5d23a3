#pragma once
// The cues are computed, not loaded: every variant of every cue is a short formula of sines,
// exponentials and xorshift noise evaluated in 32-bit floats. The results are sample-exact from
// build to build (this file's source is compiled without floating-point contraction), so tests
// can hold a digest of them.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Audio/PcmBuffer.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleyCue.h"

namespace zentrel {

struct SoundFab3SynthesisReport {
    std::int64_t poolCount = 0;
    std::int64_t buffersPerPool = 0;
    std::int64_t totalBuffers = 0;
    float maxPeakAmplitude = 0.0f;  // largest |left sample| of all cues and variants
    bool hasNaNOrClip = false;      // peak above 0.98
    bool roundRobinVarianceNonZero = false;

    bool operator==(const SoundFab3SynthesisReport&) const = default;
};

// Variant k of a cue is element k.
using SoundFab3FoleyPools = std::map<SoundFab3FoleyCue, std::vector<platform::SharedPcmBuffer>>;

inline constexpr std::uint32_t kFoleyVariantCount = 4;
inline constexpr float kFoleySampleRate = 44100.0f;

// What a variant changes: its pitch, and the frequencies derived from it once per variant.
struct SoundFab3VariantConstants {
    std::uint32_t variant = 0;
    float pitchFactor = 1.0f;  // 0.955, 1.0, 1.045, 1.09
    float twoPiPitch = 0.0f;   // 2π × m, for the sweeps
    float omega1 = 0.0f;       // the cue's first partial, 2π × f × m
    float omega2 = 0.0f;       // its second partial, where it has one
    float scaled = 0.0f;       // rain flutter 90 × m, or the creak's base 240 × m
};

namespace foley_synthesis {

float pitchFactor(std::uint32_t variant);
// c × 7919 + v × 104729 + 0x9E3779B9, modulo 2^32.
std::uint32_t noiseSeed(std::uint32_t cueOrdinal, std::uint32_t variant);
// One xorshift32 step (13, 17, 5).
constexpr std::uint32_t xorshift(std::uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
// The low 16 bits of the state mapped to [-1, 1).
constexpr float noiseValue(std::uint32_t state) {
    return static_cast<float>(state & 0xFFFFu) / 32768.0f - 1.0f;
}

SoundFab3VariantConstants variantConstants(SoundFab3FoleyCue cue, std::uint32_t variant);
// The cue's sample before clamping at time t (seconds), position u = t / duration and noise n.
float rawSample(SoundFab3FoleyCue cue, const SoundFab3VariantConstants& k, float t, float u, float n);

// Synthesises every cue's pool into `pools` (replacing each cue's entry) and reports on them.
// With no buffer format the report is all zero and the pools are left alone.
SoundFab3SynthesisReport buildPools(SoundFab3FoleyPools& pools);

}  // namespace foley_synthesis
}  // namespace zentrel
