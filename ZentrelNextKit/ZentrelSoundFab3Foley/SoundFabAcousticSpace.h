#pragma once
// The room a cue is heard in: the equaliser's low-pass cut-off and the reverb's wet share.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentrel {

enum class SoundFabAcousticSpace : std::uint8_t {
    outdoorOpen,
    studioIndoor,
    muffledInterior,
    concertArena,
};

inline constexpr std::array<SoundFabAcousticSpace, 4> kAllSoundFabAcousticSpaces = {
    SoundFabAcousticSpace::outdoorOpen, SoundFabAcousticSpace::studioIndoor,
    SoundFabAcousticSpace::muffledInterior, SoundFabAcousticSpace::concertArena};

constexpr std::string_view rawValue(SoundFabAcousticSpace space) {
    constexpr std::array<std::string_view, 4> names = {"outdoorOpen", "studioIndoor", "muffledInterior",
                                                       "concertArena"};
    return names[static_cast<std::size_t>(space)];
}

constexpr std::optional<SoundFabAcousticSpace> soundFabAcousticSpaceFromRawValue(std::string_view raw) {
    for (SoundFabAcousticSpace space : kAllSoundFabAcousticSpaces) {
        if (rawValue(space) == raw) return space;
    }
    return std::nullopt;
}

constexpr float lowPassHz(SoundFabAcousticSpace space) {
    constexpr std::array<float, 4> hz = {15575.0f, 6800.0f, 800.0f, 12000.0f};
    return hz[static_cast<std::size_t>(space)];
}

constexpr float reverbWetDryPercent(SoundFabAcousticSpace space) {
    constexpr std::array<float, 4> percent = {8.0f, 24.0f, 34.0f, 48.0f};
    return percent[static_cast<std::size_t>(space)];
}

}  // namespace zentrel
