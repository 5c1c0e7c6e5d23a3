/*
 * Converts a mono stream between two integer rates with a polyphase FIR filter. The constructor
 * reduces the rates to a ratio up_/down_ and builds one short set of taps per phase. process()
 * appends input to history_ and produce() emits each output whose newest input sample has arrived.
 * first_ is the stream index of history_[0] and next_ the index of the next output, so both must
 * stay in step with the data. flush() drains the filter and resets it.
 */
#include "Platform/Audio/PcmResampler.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace platform {

PcmResampler::PcmResampler(std::uint32_t inputRate, std::uint32_t outputRate) {
    // For 48000 to 44100 the divisor is 300, giving up_ = 147 and down_ = 160.
    const std::uint64_t g = std::gcd(std::uint64_t{inputRate}, std::uint64_t{outputRate});
    up_ = g ? outputRate / g : 1;
    down_ = g ? inputRate / g : 1;
    // A rate of zero would give a zero factor and later a division by zero, so it falls back to
    // 1:1.
    if (up_ == 0 || down_ == 0) up_ = down_ = 1;

    // Prototype low-pass at the up-sampled rate, cut a little below the lower Nyquist frequency,
    // with a gain of up_ so the zero-stuffed signal keeps its level.
    const std::size_t length = up_ * kTapsPerPhase;
    // For 48000 to 44100 this puts the cutoff at 20286 Hz, leaving room for the filter's slope
    // below 22050 Hz.
    const double cutoff = 0.5 * 0.92 / static_cast<double>(std::max(up_, down_));  // cycles per sample
    const double centre = (static_cast<double>(length) - 1.0) / 2.0;
    std::vector<double> h(length);
    for (std::size_t j = 0; j < length; ++j) {
        const double t = static_cast<double>(j) - centre;
        const double x = 2.0 * cutoff * t;
        const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        // A Blackman window, which fades the truncated sinc out at both ends to keep the stopband
        // low.
        const double w = 0.42 -
                         0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / (length - 1.0)) +
                         0.08 * std::cos(4.0 * std::numbers::pi * static_cast<double>(j) / (length - 1.0));
        h[j] = 2.0 * cutoff * sinc * w * static_cast<double>(up_);
    }
    phases_.resize(length);
    // Phase p takes every up_-th tap starting at p. The zeros stuffed between input samples would
    // contribute nothing, so their taps are not computed.
    for (std::uint64_t p = 0; p < up_; ++p) {
        for (int k = 0; k < kTapsPerPhase; ++k)
            phases_[p * kTapsPerPhase + k] = static_cast<float>(h[p + k * up_]);
    }
    // Zeros stand in for the samples before the stream, so the first output can look back a full
    // filter length. The negative first_ gives the first real sample index 0.
    history_.assign(kTapsPerPhase - 1, 0.0f);
    first_ = -(kTapsPerPhase - 1);
}

// Half the filter's length, converted from the up-sampled rate to output frames and rounded down.
std::uint32_t PcmResampler::delayFrames() const {
    const double centre = (static_cast<double>(up_ * kTapsPerPhase) - 1.0) / 2.0;
    return static_cast<std::uint32_t>(centre / static_cast<double>(down_));
}

void PcmResampler::produce(std::vector<float>& out) {
    const std::int64_t last = first_ + static_cast<std::int64_t>(history_.size()) - 1;
    for (;;) {
        // Position of the output at the up-sampled rate. At 147/160 output 1 sits at 160, so its
        // newest input is sample 1 and its phase is 13.
        const std::uint64_t u = next_ * down_;
        const auto i = static_cast<std::int64_t>(u / up_);
        if (i > last) break;
        const float* taps = &phases_[(u % up_) * kTapsPerPhase];
        const float* x = &history_[static_cast<std::size_t>(i - first_)];
        float sum = 0.0f;
        for (int k = 0; k < kTapsPerPhase; ++k) sum += taps[k] * x[-k];
        out.push_back(sum);
        ++next_;
    }
    // Keep only what the next output still reaches back to.
    const auto needed = static_cast<std::int64_t>(next_ * down_ / up_) - (kTapsPerPhase - 1);
    if (needed > first_) {
        // With strong down-sampling the next output may start beyond the stored samples, so the
        // drop is capped at what is there.
        const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(needed - first_, history_.size()));
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
        first_ += static_cast<std::int64_t>(drop);
    }
}

// History and position persist between calls, so splitting the input into chunks does not change
// the output.
void PcmResampler::process(std::span<const float> input, std::vector<float>& out) {
    history_.insert(history_.end(), input.begin(), input.end());
    produce(out);
}

void PcmResampler::flush(std::vector<float>& out) {
    const auto inputEnd =
        static_cast<std::uint64_t>(std::max<std::int64_t>(first_ + std::ssize(history_), 0));
    // Zeros push the last real samples through the filter.
    history_.insert(history_.end(), kTapsPerPhase, 0.0f);
    // Only the outputs the real input reaches: its end, converted, plus the filter's delay.
    const std::uint64_t end = (inputEnd * up_ + down_ - 1) / down_ + delayFrames();
    const std::uint64_t before = next_;
    std::vector<float> tail;
    produce(tail);
    // The zero padding can yield more outputs than the real input accounts for, so the surplus is
    // cut. 480 frames at 147/160 count as 441, plus the delay.
    const std::uint64_t keep = end > before ? std::min<std::uint64_t>(tail.size(), end - before) : 0;
    out.insert(out.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(keep));
    *this = PcmResampler(static_cast<std::uint32_t>(down_), static_cast<std::uint32_t>(up_));
}

}  // namespace platform
