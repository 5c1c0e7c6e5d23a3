#pragma once
// Streaming sample-rate conversion of one channel by a rational factor (polyphase windowed-sinc
// low-pass), e.g. speech at 22 050 Hz up to the graph's 44 100 Hz. Chunks may have any size: the
// output does not depend on how the input was cut. One instance per stream; not thread-safe.
//
//     PcmResampler up(22050, 44100);
//     std::vector<float> out;
//     up.process(chunk, out);   // as chunks arrive
//     up.flush(out);            // once at the end: the filter's tail

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class PcmResampler {
  public:
    // Taps per output phase: 32 keeps images of a 2x up-sampling below -60 dB.
    static constexpr int kTapsPerPhase = 32;

    // Rates in Hz, both positive.
    PcmResampler(std::uint32_t inputRate, std::uint32_t outputRate);

    // Appends the output that `input` completes.
    void process(std::span<const float> input, std::vector<float>& out);
    // Appends what the filter still holds, as if silence followed; the stream then starts afresh.
    void flush(std::vector<float>& out);

    // Output samples by which the result lags the input (the filter's group delay), rounded down.
    std::uint32_t delayFrames() const;

  private:
    void produce(std::vector<float>& out);

    std::uint64_t up_;            // output rate / gcd: up-sampling factor
    std::uint64_t down_;          // input rate / gcd: down-sampling factor
    std::vector<float> phases_;   // up_ rows of kTapsPerPhase taps, newest input first
    std::vector<float> history_;  // input samples from index first_ on
    std::int64_t first_ = 0;      // input index of history_[0]
    std::uint64_t next_ = 0;      // index of the next output sample
};

}  // namespace platform
