#pragma once
// WAV files of 32-bit float samples (format tag 3, IEEE float), the only kind the kit writes.
//   [X] Write stereo or mono float32 at any rate; read back what was written.
//   [ ] No integer PCM, no extensible format, no other chunks kept on reading.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct WavFloatData {
    std::uint32_t sampleRate = 44100;
    std::uint16_t channelCount = 2;
    std::vector<float> interleaved;

    bool operator==(const WavFloatData&) const = default;
};

// The bytes of the whole file; none when the data cannot be a WAV file (channels do not divide the
// samples, or more than 4 GiB of them).
std::optional<std::string> encodeWavFloat(const WavFloatData& data);
// False when the file cannot be written completely.
[[nodiscard]] bool writeWavFloat(const std::filesystem::path& path, const WavFloatData& data);
// No result for a missing file, another encoding, or a truncated one.
[[nodiscard]] std::optional<WavFloatData> readWavFloat(const std::filesystem::path& path);

}  // namespace platform
