#pragma once
// PCM sample buffers: 32-bit float samples, one array per channel (not interleaved), a fixed
// capacity and a frame length within it. Buffers handed to a player are shared immutable values
// (SharedPcmBuffer), so the audio thread can read them while the main thread schedules more.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Only the standard format is supported: 32-bit float, non-interleaved, 1 or 2 channels.
struct AudioFormat {
    double sampleRate = 44100.0;
    std::uint32_t channelCount = 2;

    // No result for a rate that is not positive and finite or a channel count other than 1 or 2.
    [[nodiscard]] static std::optional<AudioFormat> standard(double sampleRate, std::uint32_t channelCount);

    bool operator==(const AudioFormat&) const = default;
};

// The engine's graph runs at one rate in stereo.
inline constexpr double kAudioGraphSampleRate = 44100.0;
inline constexpr std::uint32_t kAudioGraphChannels = 2;

class PcmBuffer {
  public:
    // No buffer when the capacity is 0 or the samples cannot be allocated.
    static std::shared_ptr<PcmBuffer> create(const AudioFormat& format, std::uint32_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    // Clamped to the capacity.
    void setFrameLength(std::uint32_t frames);

    // Null for a channel the format does not have.
    float* floatChannelData(std::uint32_t channel);
    const float* floatChannelData(std::uint32_t channel) const;

    PcmBuffer(const AudioFormat& format, std::uint32_t frameCapacity, std::vector<float> samples);

  private:
    AudioFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::vector<float> samples_;  // channel after channel
};

using SharedPcmBuffer = std::shared_ptr<const PcmBuffer>;

}  // namespace platform
