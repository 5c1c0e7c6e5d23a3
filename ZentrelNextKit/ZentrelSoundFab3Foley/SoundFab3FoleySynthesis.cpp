// Compiled with -ffp-contract=off: a fused multiply-add would change the samples' last bits
// between builds. Every product is written in the order the formulas read, left to right.
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleySynthesis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>

namespace zentrel::foley_synthesis {
namespace {

constexpr float kTwoPi = 6.283185f;
// Half of kTwoPi, used to sweep a sine envelope from zero up to its peak at mid-cue and back.
constexpr float kHalfTurn = 3.1415925f;
constexpr float kClamp = 0.95f;

float omega(float hz, float m) {
    return kTwoPi * hz * m;
}

}  // namespace

// Variant 1 is the nominal pitch; variant 0 gives 0.955 and variant 2 gives 1.045.
float pitchFactor(std::uint32_t variant) {
    return 1.0f + 0.045f * (static_cast<float>(variant) - 1.0f);
}

// Unsigned arithmetic wraps, so no input overflows. The eight ordinals span 7 * 7919 = 55433, less
// than one variant step of 104729, so neighbouring variants of different cues don't share a seed.
// Changing a factor, or the order of the cues, changes the noise in the samples.
std::uint32_t noiseSeed(std::uint32_t cueOrdinal, std::uint32_t variant) {
    return cueOrdinal * 7919u + variant * 104729u + 0x9E3779B9u;
}

// Computes once per variant what rawSample would otherwise multiply out on each frame. Only the
// fields that the cue's formula reads are filled in; the two must be changed together.
SoundFab3VariantConstants variantConstants(SoundFab3FoleyCue cue, std::uint32_t variant) {
    SoundFab3VariantConstants k;
    k.variant = variant;
    const float m = pitchFactor(variant);
    k.pitchFactor = m;
    k.twoPiPitch = kTwoPi * m;
    switch (cue) {
        case SoundFab3FoleyCue::softCloseLatch:
            k.omega1 = omega(115.0f, m);
            k.omega2 = omega(1450.0f, m);
            break;
        // These two glide in pitch, so rawSample builds their frequency per frame from twoPiPitch.
        case SoundFab3FoleyCue::hydraulicDoor:
        case SoundFab3FoleyCue::subBassThump:
            break;
        case SoundFab3FoleyCue::timberStep:
            k.omega1 = omega(165.0f, m);
            break;
        case SoundFab3FoleyCue::rainRoof:
            k.omega1 = omega(820.0f, m);
            k.scaled = 90.0f * m;
            break;
        case SoundFab3FoleyCue::steelHawserCreak:
            // In hertz here, since the formula multiplies by kTwoPi later; for rainRoof the same
            // field is already in radians per second.
            k.scaled = 240.0f * m;
            break;
        case SoundFab3FoleyCue::watchEscapement:
            k.omega1 = omega(3200.0f, m);
            k.omega2 = omega(2400.0f, m);
            break;
        case SoundFab3FoleyCue::uiGlassConfirm:
            k.omega1 = omega(880.0f, m);
            k.omega2 = omega(1320.0f, m);
            break;
    }
    return k;
}

// Here `t` is seconds, `u` the elapsed fraction of the cue from 0 towards 1, and `n` the frame's
// noise. Envelopes follow `u`, so they stretch with the cue's duration, while oscillators follow
// `t` and keep their pitch. The result is not limited; the caller clamps it.
float rawSample(SoundFab3FoleyCue cue, const SoundFab3VariantConstants& k, float t, float u, float n) {
    using std::exp;
    using std::sin;
    switch (cue) {
        case SoundFab3FoleyCue::softCloseLatch: {
            // A second, higher hit starts at u = 0.18, about 40 ms into the 0.22 s cue. `g` keeps
            // it silent until then and `d` restarts its decay from zero, so it enters at full
            // strength.
            const float d = std::fmax(u - 0.18f, 0.0f);
            const float g = u > 0.18f ? 0.35f : 0.0f;
            return 0.85f * (0.65f * exp(-14.0f * u) * sin(k.omega1 * t) +
                            g * exp(-32.0f * d) * sin(k.omega2 * t) + 0.12f * n * exp(-18.0f * u));
        }
        case SoundFab3FoleyCue::hydraulicDoor:
            // The frequency term is itself multiplied by `t`, so the heard pitch moves twice as
            // fast as the formula suggests: at nominal pitch it climbs from 180 Hz to about 370
            // Hz, not 275 Hz.
            return 0.85f * (0.24f * n * sin(kHalfTurn * u) +
                            0.38f * exp(-6.5f * u) * sin(k.twoPiPitch * (180.0f + 95.0f * u) * t));
        case SoundFab3FoleyCue::timberStep:
            return 0.85f * (0.58f * exp(-16.0f * u) * sin(k.omega1 * t) + 0.22f * n * exp(-22.0f * u));
        case SoundFab3FoleyCue::rainRoof:
            return 0.8f * (0.45f * n * (0.35f + 0.45f * sin(k.scaled * t)) * exp(-3.5f * u) +
                           0.18f * exp(-12.0f * u) * sin(k.omega1 * t));
        case SoundFab3FoleyCue::steelHawserCreak:
            return 0.85f * exp(-6.5f * u) *
                   (0.14f * n + 0.48f * sin(kTwoPi * (k.scaled + 35.0f * sin(42.0f * t)) * t));
        // The wobble of 35 sits inside the product with `t`, so its phase swing widens as the cue
        // runs on.
        case SoundFab3FoleyCue::watchEscapement: {
            const float d = std::fmax(u - 0.32f, 0.0f);
            const float g = u > 0.32f ? 0.42f : 0.0f;
            return 0.55f * exp(-48.0f * u) * sin(k.omega1 * t) + g * exp(-44.0f * d) * sin(k.omega2 * t);
        }
        case SoundFab3FoleyCue::subBassThump:
            // As with the door, the real glide is doubled: 92 - 96u Hz at nominal pitch, which
            // reaches zero near u = 0.96, where the envelope is already under one percent.
            return 0.82f * exp(-5.2f * u) * sin(k.twoPiPitch * (92.0f - 48.0f * u) * t);
        case SoundFab3FoleyCue::uiGlassConfirm: {
            const float d = std::fmax(u - 0.12f, 0.0f);
            const float g = u > 0.12f ? 0.32f : 0.0f;
            return 0.36f * exp(-9.0f * u) * sin(k.omega1 * t) + g * exp(-10.0f * d) * sin(k.omega2 * t);
        }
    }
    return 0.0f;
}

namespace {

struct VariantJob {
    SoundFab3FoleyCue cue;
    std::uint32_t variant;
    std::shared_ptr<platform::PcmBuffer> buffer;  // null: left out of the pool
    float peak = 0.0f;
    float energy = 0.0f;
};

// Requires a buffer with two channels and room for frameCount(cue) frames, which buildPools
// checks. It touches nothing but its own job, so jobs can run side by side.
void synthesise(VariantJob& job) {
    const SoundFab3FoleyCue cue = job.cue;
    const std::uint32_t v = job.variant;
    const float duration = durationSec(cue);
    const std::uint32_t frames = frameCount(cue);
    float* left = job.buffer->floatChannelData(0);
    float* right = job.buffer->floatChannelData(1);
    const SoundFab3VariantConstants k = variantConstants(cue, v);
    const float shimmerPhase = static_cast<float>(v);
    std::uint32_t s = noiseSeed(ordinal(cue), v);
    float peak = 0.0f;
    float energy = 0.0f;
    for (std::uint32_t j = 0; j < frames; ++j) {
        // Time is derived from the frame index instead of being summed, so rounding errors don't
        // build up along the cue.
        const float t = static_cast<float>(j) / kFoleySampleRate;
        const float u = t / duration;
        s = xorshift(s);  // every frame of every cue, used or not
        const float n = noiseValue(s);
        float y = std::fmin(rawSample(cue, k, t, u, n), kClamp);
        y = std::fmax(y, -kClamp);
        peak = std::fmax(peak, std::fabs(y));
        left[j] = y;
        // The gain swings between 0.88 and 1.0, so the right channel never exceeds the left and
        // the peak taken from the left covers both. The variant shifts the phase of the swing.
        right[j] = y * (0.94f + 0.06f * std::sin(28.0f * t + shimmerPhase));
        energy = energy + y * y;
    }
    job.peak = peak;
    job.energy = energy;
}

// The variants are independent, so they are computed on a few threads; each result is the same
// as computed alone, and they are combined in cue and variant order afterwards.
void synthesiseAll(std::vector<VariantJob>& jobs) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add hands each index to exactly one thread, so no job is computed twice and no
        // lock is needed.
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            if (jobs[i].buffer) synthesise(jobs[i]);
        }
    };
    // hardware_concurrency may return 0; raising it to 1 first keeps the subtraction from
    // wrapping. Eight cores give 7 helpers, sixteen also 7, and one gives none.
    const unsigned helpers = std::min(std::max(std::thread::hardware_concurrency(), 1u) - 1, 7u);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers; the calling thread does the rest
        }
    }
    work();
    // Joining has to come before the return: the helpers use `next`, `work` and `jobs` by
    // reference, and the caller reads the peaks and energies straight afterwards.
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

SoundFab3SynthesisReport buildPools(SoundFab3FoleyPools& pools) {
    const std::optional<platform::AudioFormat> format =
        platform::AudioFormat::standard(static_cast<double>(kFoleySampleRate), 2);
    // Without a format, `pools` is left untouched and the report keeps its defaults.
    if (!format) return {};

    std::vector<VariantJob> jobs;
    for (SoundFab3FoleyCue cue : kAllSoundFab3FoleyCues) {
        for (std::uint32_t v = 0; v < kFoleyVariantCount; ++v) {
            VariantJob job{cue, v, platform::PcmBuffer::create(*format, frameCount(cue))};
            if (job.buffer) {
                job.buffer->setFrameLength(frameCount(cue));
                if (job.buffer->floatChannelData(0) == nullptr ||
                    job.buffer->floatChannelData(1) == nullptr) {
                    job.buffer.reset();
                }
            }
            // Jobs without a buffer are added too, because the combining loop finds a job at c *
            // kFoleyVariantCount + v; leaving one out would shift all that follow.
            jobs.push_back(std::move(job));
        }
    }
    synthesiseAll(jobs);

    float peak = 0.0f;
    bool variance = true;
    for (std::size_t c = 0; c < kAllSoundFab3FoleyCues.size(); ++c) {
        std::vector<platform::SharedPcmBuffer> pool;
        std::vector<float> energies;
        for (std::uint32_t v = 0; v < kFoleyVariantCount; ++v) {
            VariantJob& job = jobs[c * kFoleyVariantCount + v];
            if (!job.buffer) continue;
            peak = std::fmax(peak, job.peak);
            pool.push_back(std::move(job.buffer));
            energies.push_back(job.energy);
        }
        // Compares the first two variants that got a buffer. A pool with fewer than two has
        // nothing to compare and leaves the flag as it is.
        if (energies.size() >= 2 && std::fabs(energies[0] - energies[1]) < 0.000001f) variance = false;
        // Replaces whatever the cue held before; a cue whose buffers all failed still gets an
        // entry, with an empty pool.
        pools[kAllSoundFab3FoleyCues[c]] = std::move(pool);
    }

    SoundFab3SynthesisReport report;
    report.poolCount = static_cast<std::int64_t>(pools.size());
    // This is the intended size per pool, whereas totalBuffers counts those really present, so the
    // two disagree when a buffer could not be made.
    report.buffersPerPool = kFoleyVariantCount;
    for (const auto& [cue, pool] : pools) report.totalBuffers += static_cast<std::int64_t>(pool.size());
    report.maxPeakAmplitude = peak;
    report.hasNaNOrClip = peak > 0.98f;
    report.roundRobinVarianceNonZero = variance;
    return report;
}

}  // namespace zentrel::foley_synthesis
