/*
 * Allocates and addresses float sample storage in which the channels lie one after another in a
 * single vector. create() checks the format and sizes the storage to match the capacity. A new
 * buffer is silent with frame length 0, so the writer must set the length after filling it.
 */
#include "Platform/Audio/PcmBuffer.h"

#include <cmath>
#include <new>

namespace platform {

std::optional<AudioFormat> AudioFormat::standard(double sampleRate, std::uint32_t channelCount) {
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0 || channelCount < 1 || channelCount > 2) {
        return std::nullopt;
    }
    return AudioFormat{sampleRate, channelCount};
}

PcmBuffer::PcmBuffer(const AudioFormat& format, std::uint32_t frameCapacity, std::vector<float> samples)
    : format_(format), frameCapacity_(frameCapacity), samples_(std::move(samples)) {}

std::shared_ptr<PcmBuffer> PcmBuffer::create(const AudioFormat& format, std::uint32_t frameCapacity) {
    // AudioFormat is a plain struct that can be filled with any values, so the format is checked
    // again here.
    if (frameCapacity == 0 || !AudioFormat::standard(format.sampleRate, format.channelCount)) {
        return nullptr;
    }
    try {
        // Widened before multiplying, so a large stereo capacity does not wrap in 32 bits.
        std::vector<float> samples(static_cast<std::size_t>(frameCapacity) * format.channelCount, 0.0f);
        return std::make_shared<PcmBuffer>(format, frameCapacity, std::move(samples));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PcmBuffer::setFrameLength(std::uint32_t frames) {
    frameLength_ = frames < frameCapacity_ ? frames : frameCapacity_;
}

float* PcmBuffer::floatChannelData(std::uint32_t channel) {
    if (channel >= format_.channelCount) return nullptr;
    // The stride is the capacity, not the length: with capacity 1000 and length 300, channel 1
    // still starts at sample 1000.
    return samples_.data() + static_cast<std::size_t>(channel) * frameCapacity_;
}

const float* PcmBuffer::floatChannelData(std::uint32_t channel) const {
    if (channel >= format_.channelCount) return nullptr;
    return samples_.data() + static_cast<std::size_t>(channel) * frameCapacity_;
}

}  // namespace platform
