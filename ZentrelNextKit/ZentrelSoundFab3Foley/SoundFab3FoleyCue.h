#pragma once
// The kit's sound effects. Declaration order is each cue's ordinal, which seeds its noise.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentrel {

enum class SoundFab3FoleyCue : std::uint8_t {
    softCloseLatch,
    hydraulicDoor,
    timberStep,
    rainRoof,
    steelHawserCreak,
    watchEscapement,
    subBassThump,
    uiGlassConfirm,
};

inline constexpr std::array<SoundFab3FoleyCue, 8> kAllSoundFab3FoleyCues = {
    SoundFab3FoleyCue::softCloseLatch,   SoundFab3FoleyCue::hydraulicDoor,
    SoundFab3FoleyCue::timberStep,       SoundFab3FoleyCue::rainRoof,
    SoundFab3FoleyCue::steelHawserCreak, SoundFab3FoleyCue::watchEscapement,
    SoundFab3FoleyCue::subBassThump,     SoundFab3FoleyCue::uiGlassConfirm,
};

constexpr std::uint32_t ordinal(SoundFab3FoleyCue cue) {
    return static_cast<std::uint32_t>(cue);
}

// The raw value, which is also the cue's id.
constexpr std::string_view rawValue(SoundFab3FoleyCue cue) {
    constexpr std::array<std::string_view, 8> names = {
        "softCloseLatch",   "hydraulicDoor",   "timberStep",   "rainRoof",
        "steelHawserCreak", "watchEscapement", "subBassThump", "uiGlassConfirm",
    };
    return names[ordinal(cue)];
}

constexpr std::optional<SoundFab3FoleyCue> soundFab3FoleyCueFromRawValue(std::string_view raw) {
    for (SoundFab3FoleyCue cue : kAllSoundFab3FoleyCues) {
        if (rawValue(cue) == raw) return cue;
    }
    return std::nullopt;
}

// The longer cues are the doors, the rain and the thump.
constexpr bool isLongCue(SoundFab3FoleyCue cue) {
    return cue == SoundFab3FoleyCue::hydraulicDoor || cue == SoundFab3FoleyCue::rainRoof ||
           cue == SoundFab3FoleyCue::subBassThump;
}

// Seconds, as the 32-bit value the synthesis divides by.
constexpr float durationSec(SoundFab3FoleyCue cue) {
    return isLongCue(cue) ? 0.36f : 0.22f;
}

// Frames per channel: duration × 44100, truncated.
constexpr std::uint32_t frameCount(SoundFab3FoleyCue cue) {
    return isLongCue(cue) ? 15876 : 9702;
}

}  // namespace zentrel
