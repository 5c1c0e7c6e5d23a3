/*
 * Turns interleaved float samples into the bytes of a WAV file and back. Encoding builds the whole
 * file in memory, with byte helpers that give little-endian fields on any host, and writing stores
 * that string in one go. Reading loads the whole file, then walks its chunks until the sample
 * data, which must come after a format chunk.
 */
#include "Platform/Audio/WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    // Goes from the highest byte down; the unsigned cast keeps bytes from 0x80 up from
    // sign-extending over the others.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}
std::uint16_t get16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      (static_cast<unsigned char>(s[at + 1]) << 8));
}

}  // namespace

std::optional<std::string> encodeWavFloat(const WavFloatData& data) {
    if (data.channelCount == 0 || data.interleaved.size() % data.channelCount != 0) return std::nullopt;
    const std::uint64_t dataBytes = data.interleaved.size() * sizeof(float);
    // Leaves room for the 50 header bytes added to the RIFF size below, so that 32-bit field
    // cannot wrap.
    if (dataBytes > 0xFFFFFF00u) return std::nullopt;
    const auto frames = static_cast<std::uint32_t>(data.interleaved.size() / data.channelCount);
    std::string out;
    out.reserve(58 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 58 header bytes - 8 = 50.
    put32(out, static_cast<std::uint32_t>(50 + dataBytes));
    out += "WAVEfmt ";
    put32(out, 18);
    put16(out, 3);  // IEEE float
    put16(out, data.channelCount);
    put32(out, data.sampleRate);
    // Bytes per second, e.g. 44100 * 2 * 4 = 352800 for stereo.
    put32(out, data.sampleRate * data.channelCount * 4);
    put16(out, static_cast<std::uint16_t>(data.channelCount * 4));
    put16(out, 32);
    put16(out, 0);
    out += "fact";  // required beside non-PCM formats
    put32(out, 4);
    put32(out, frames);
    out += "data";
    put32(out, static_cast<std::uint32_t>(dataBytes));
    for (float f : data.interleaved) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(out, bits);
    }
    return out;
}

bool writeWavFloat(const std::filesystem::path& path, const WavFloatData& data) {
    // Encoded before the file is opened, so refused data does not truncate an existing file.
    const auto out = encodeWavFloat(data);
    if (!out) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out->data(), static_cast<std::streamsize>(out->size()));
    // Closing flushes the buffer, so a late write error still shows in the result.
    file.close();
    return static_cast<bool>(file);
}

std::optional<WavFloatData> readWavFloat(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    const std::string s((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return std::nullopt;
    WavFloatData out;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const std::uint32_t size = get32(s, at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps body within the file, so this subtraction cannot wrap.
        if (size > s.size() - body) return std::nullopt;
        if (id == "fmt ") {
            // The size test comes first: it keeps the field reads up to body + 15 inside the
            // chunk.
            if (size < 16 || get16(s, body) != 3 || get16(s, body + 14) != 32) return std::nullopt;
            out.channelCount = get16(s, body + 2);
            out.sampleRate = get32(s, body + 4);
            if (out.channelCount == 0) return std::nullopt;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat || size % (4u * out.channelCount) != 0) return std::nullopt;
            out.interleaved.resize(size / 4);
            std::memcpy(out.interleaved.data(), s.data() + body, size);
            return out;
        }
        // Chunks start at even offsets: one at 12 with 5 bytes has its body at 20, and the next
        // starts at 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace platform
